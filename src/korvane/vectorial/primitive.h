// The vectorial renderer's geometric vocabulary: double-precision vectors,
// feedback vertices (window position plus colour), axis-aligned boxes, and the
// three primitive classes (Point, Segment, Polygone) that the feedback parser
// produces and every later stage (culling, sorting, hidden-part removal,
// export) works on. Primitives are heap objects owned by the PrimitiveList
// that holds them; the stage that removes one deletes it.
#ifndef KORVANE_VECTORIAL_PRIMITIVE_H
#define KORVANE_VECTORIAL_PRIMITIVE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace ombrex {

class Vector3;

// A 2D vector of doubles.
class Vector2
{
public:
    Vector2();
    Vector2(double x, double y);
    explicit Vector2(const Vector3& v); // keeps x and y

    double x() const;
    double y() const;
    void setX(double x);
    void setY(double y);

    // Index 0 or 1; any other index throws std::runtime_error.
    double operator[](int i) const;

    double norm() const;
    double squareNorm() const;
    double infNorm() const;

    static Vector2 mini(const Vector2& a, const Vector2& b);
    static Vector2 maxi(const Vector2& a, const Vector2& b);

private:
    double x_;
    double y_;
};

Vector2 operator+(const Vector2& a, const Vector2& b);
Vector2 operator-(const Vector2& a, const Vector2& b);
Vector2 operator-(const Vector2& a);
Vector2 operator*(double f, const Vector2& a);
Vector2 operator*(const Vector2& a, double f);
double operator*(const Vector2& a, const Vector2& b); // dot product
double operator^(const Vector2& a, const Vector2& b); // 2D cross product a.x b.y - a.y b.x

// A 3D vector of doubles.
class Vector3
{
public:
    Vector3();
    Vector3(double x, double y, double z);

    double x() const;
    double y() const;
    double z() const;
    void setX(double x);
    void setY(double y);
    void setZ(double z);

    // Index 0 to 2; any other index throws std::runtime_error.
    double operator[](int i) const;

    Vector3& operator+=(const Vector3& v);
    Vector3& operator-=(const Vector3& v);
    Vector3& operator*=(double f);
    Vector3& operator/=(double f);

    double norm() const;       // Euclidean norm
    double squareNorm() const;
    double infNorm() const;    // largest absolute component

    static Vector3 mini(const Vector3& a, const Vector3& b);
    static Vector3 maxi(const Vector3& a, const Vector3& b);

private:
    double x_;
    double y_;
    double z_;
};

Vector3 operator+(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a, const Vector3& b);
Vector3 operator-(const Vector3& a);
Vector3 operator*(double f, const Vector3& a);
Vector3 operator*(const Vector3& a, double f);
Vector3 operator/(const Vector3& a, double f);
double operator*(const Vector3& a, const Vector3& b);  // dot product
Vector3 operator^(const Vector3& a, const Vector3& b); // cross product

// A 3D vector of unit length. Default value (1, 0, 0).
class NVector3
{
public:
    NVector3();
    // With normalization set, divides by the Euclidean norm and throws
    // std::runtime_error("Attempt to normalize a null 3D vector.") when the
    // vector is null; otherwise stores the components as given.
    NVector3(double x, double y, double z, bool normalization = true);
    explicit NVector3(const Vector3& v, bool normalization = true);

    double x() const;
    double y() const;
    double z() const;

    // Index 0 to 2; any other index throws std::runtime_error.
    double operator[](int i) const;

    Vector3 toVector3() const;
    operator Vector3() const;

private:
    void normalize();

    double x_;
    double y_;
    double z_;
};

double operator*(const NVector3& a, const Vector3& b);
double operator*(const Vector3& a, const NVector3& b);

// An axis-aligned box. The default box is empty (minimum above maximum on
// every axis); include() widens it to contain a point.
class AxisBox
{
public:
    AxisBox();
    explicit AxisBox(const Vector3& p);
    AxisBox(const Vector3& a, const Vector3& b);

    const Vector3& mini() const;
    const Vector3& maxi() const;

    void include(const Vector3& p);
    void include(const AxisBox& b);

    // The box with these corners as they are, not reordered.
    static AxisBox fromBounds(const Vector3& mini, const Vector3& maxi);

    static constexpr double emptyBound = 3.4028234663852886e38;

private:
    Vector3 min_;
    Vector3 max_;
};

// One vertex as the GL_3D_COLOR feedback type gives it: window position and
// RGBA colour. Alpha is carried along but never written to a file.
class FeedbackVertex
{
public:
    FeedbackVertex();
    // Seven consecutive feedback floats: x, y, z, r, g, b, a.
    explicit FeedbackVertex(const float* words);
    FeedbackVertex(const Vector3& position, float r, float g, float b, float a = 1.0f);

    const Vector3& position() const;
    operator const Vector3&() const;
    double x() const;
    double y() const;
    double z() const;

    float red() const;
    float green() const;
    float blue() const;
    float alpha() const;
    const float* rgba() const;

    void setPosition(const Vector3& p);

    // Sum and product act on all seven components, so that (1 - t) * A + t * B
    // interpolates both position and colour along an edge.
    FeedbackVertex& operator+=(const FeedbackVertex& v);
    FeedbackVertex& operator*=(double f);

private:
    Vector3 position_;
    float rgba_[4];
};

FeedbackVertex operator+(const FeedbackVertex& a, const FeedbackVertex& b);
FeedbackVertex operator*(double f, const FeedbackVertex& a);
FeedbackVertex operator*(const FeedbackVertex& a, double f);

// The vertices of a polygon as a read-only range: size, index and iteration
// like a const std::vector, without owning them. The first three vertices
// and the others may lie apart (see Polygone).
class VertexRange
{
public:
    class Iterator
    {
    public:
        Iterator(const VertexRange* range, std::size_t i);
        const FeedbackVertex& operator*() const;
        const FeedbackVertex* operator->() const;
        Iterator& operator++();
        bool operator==(const Iterator& other) const;
        bool operator!=(const Iterator& other) const;

    private:
        const VertexRange* range_;
        std::size_t i_;
    };

    // Vertex i is head[i] below 3, tail[i - 3] from 3 on.
    VertexRange(const FeedbackVertex* head, const FeedbackVertex* tail, std::size_t count);

    std::size_t size() const;
    bool empty() const;
    const FeedbackVertex& operator[](std::size_t i) const;
    const FeedbackVertex& front() const;
    const FeedbackVertex& back() const;
    Iterator begin() const;
    Iterator end() const;

private:
    const FeedbackVertex* head_;
    const FeedbackVertex* tail_;
    std::size_t count_;
};

// A drawn primitive in window coordinates.
class Primitive
{
public:
    virtual ~Primitive();
    virtual const FeedbackVertex& colorVertex(int i) const = 0;
    virtual const Vector3& vertex(int i) const;   // position of colorVertex(i)
    virtual AxisBox boundingBox() const = 0;
    virtual int vertexCount() const = 0;

protected:
    Primitive() = default;
    Primitive(const Primitive&) = default;
    Primitive& operator=(const Primitive&) = default;
};

class Point : public Primitive
{
public:
    explicit Point(const FeedbackVertex& v);
    ~Point() override;

    const FeedbackVertex& colorVertex(int i) const override; // every index: the vertex
    const Vector3& vertex(int i) const override;
    AxisBox boundingBox() const override;
    int vertexCount() const override;

private:
    FeedbackVertex vertex_;
};

class Segment : public Primitive
{
public:
    Segment(const FeedbackVertex& first, const FeedbackVertex& second);
    ~Segment() override;

    const FeedbackVertex& colorVertex(int i) const override; // vertex i & 1
    const Vector3& vertex(int i) const override;
    AxisBox boundingBox() const override;
    int vertexCount() const override;

    const FeedbackVertex& first() const;
    const FeedbackVertex& second() const;

private:
    FeedbackVertex first_;
    FeedbackVertex second_;
};

// A planar polygon (the parser keeps triangles only; the sorts may cut them
// into polygons with more vertices). The normal always points towards the
// viewer (negative window z); planeDistance() is positive on that side.
// The first three vertices live inside the object, any others in a separate
// array: a parsed triangle is one block of 168 bytes (a scene of a million
// triangles holds a million of them), where a vertex array beside the object
// and a stored bounding box took 256. The box and the flatness are computed
// from the vertices when asked.
class Polygone : public Primitive
{
public:
    explicit Polygone(const std::vector<FeedbackVertex>& vertices);
    // The count vertices from first on, without a vector in between.
    Polygone(const FeedbackVertex* first, std::size_t count);
    ~Polygone() override;
    Polygone(const Polygone& other);
    Polygone& operator=(const Polygone& other);

    const FeedbackVertex& colorVertex(int i) const override; // vertex i modulo count
    const Vector3& vertex(int i) const override;
    // Final, so that the sorts' pair tests on two Polygone get the box of a
    // triangle inline.
    AxisBox boundingBox() const final;
    int vertexCount() const override;

    // Recomputes normal, flatness and plane constant from the vertices.
    virtual void initNormal();

    const NVector3& normal() const;
    double planeConstant() const;
    double c() const; // same as planeConstant()
    // The largest sine of the angle between two consecutive edges met by
    // the search for the normal (it stops above 1e-5): below 1e-5 the
    // polygon is flat.
    double flatness() const;
    VertexRange vertices() const;

    double planeDistance(const Vector3& p) const;

private:
    // The normal (not yet normalised, null for a flat polygon) and the
    // flatness, from the vertices.
    void searchNormal(Vector3& best, double& flatness) const;
    AxisBox othersBox() const; // the box of a polygon other than a triangle

    // The vertices of a polygon other than a triangle: how many, and those
    // after the third.
    struct Others
    {
        std::size_t count;
        std::vector<FeedbackVertex> tail;
    };

    FeedbackVertex head_[3];        // the first three vertices (fewer for a smaller polygon)
    std::unique_ptr<Others> others_; // null for a triangle
    NVector3 normal_;
    double planeConstant_;
};

// The primitives of one render, in drawing order. Entries may be null once a
// stage has removed a primitive; the exporters skip them.
typedef std::vector<Primitive*> PrimitiveList;

// The primitive as a Polygone, or null (also for a null primitive): the
// result of dynamic_cast, found at once for the exact class, which is what
// the parser and the cuts make.
const Polygone* asPolygone(const Primitive* p);
Polygone* asPolygone(Primitive* p);

// Degenerate-primitive checks. Each takes ownership of the primitive, may
// delete it (setting the reference to null) and returns the primitive to keep:
// the same one, a simpler one, or null.
// A segment whose ends coincide within 1e-5 (infinity norm) becomes a Point at
// its first vertex.
Primitive* checkSegment(Segment*& s);
// Only triangles are kept (others are reported on standard output and
// dropped); a flat triangle becomes a Segment or a Point.
Primitive* checkPolygon(Polygone*& p);

// Inline members

inline Vector2::Vector2() : x_(0.0), y_(0.0) {}
inline Vector2::Vector2(double x, double y) : x_(x), y_(y) {}
inline double Vector2::x() const { return x_; }
inline double Vector2::y() const { return y_; }
inline void Vector2::setX(double x) { x_ = x; }
inline void Vector2::setY(double y) { y_ = y; }
inline double Vector2::norm() const { return std::sqrt(x_ * x_ + y_ * y_); }
inline double Vector2::squareNorm() const { return x_ * x_ + y_ * y_; }
inline double Vector2::infNorm() const { return std::fmax(std::fabs(x_), std::fabs(y_)); }
inline Vector2 operator+(const Vector2& a, const Vector2& b) { return Vector2(a.x() + b.x(), a.y() + b.y()); }
inline Vector2 operator-(const Vector2& a, const Vector2& b) { return Vector2(a.x() - b.x(), a.y() - b.y()); }
inline Vector2 operator-(const Vector2& a) { return Vector2(-a.x(), -a.y()); }
inline Vector2 operator*(double f, const Vector2& a) { return Vector2(f * a.x(), f * a.y()); }
inline Vector2 operator*(const Vector2& a, double f) { return Vector2(f * a.x(), f * a.y()); }
inline double operator*(const Vector2& a, const Vector2& b) { return a.x() * b.x() + a.y() * b.y(); }
inline double operator^(const Vector2& a, const Vector2& b) { return a.x() * b.y() - a.y() * b.x(); }

inline Vector3::Vector3() : x_(0.0), y_(0.0), z_(0.0) {}
inline Vector3::Vector3(double x, double y, double z) : x_(x), y_(y), z_(z) {}
inline double Vector3::x() const { return x_; }
inline double Vector3::y() const { return y_; }
inline double Vector3::z() const { return z_; }
inline void Vector3::setX(double x) { x_ = x; }
inline void Vector3::setY(double y) { y_ = y; }
inline void Vector3::setZ(double z) { z_ = z; }
inline Vector3& Vector3::operator+=(const Vector3& v) { x_ += v.x_; y_ += v.y_; z_ += v.z_; return *this; }
inline Vector3& Vector3::operator-=(const Vector3& v) { x_ -= v.x_; y_ -= v.y_; z_ -= v.z_; return *this; }
inline Vector3& Vector3::operator*=(double f) { x_ *= f; y_ *= f; z_ *= f; return *this; }
inline Vector3& Vector3::operator/=(double f) { x_ /= f; y_ /= f; z_ /= f; return *this; }
inline double Vector3::norm() const { return std::sqrt(x_ * x_ + y_ * y_ + z_ * z_); }
inline double Vector3::squareNorm() const { return x_ * x_ + y_ * y_ + z_ * z_; }
inline double Vector3::infNorm() const
{ return std::fmax(std::fabs(x_), std::fmax(std::fabs(y_), std::fabs(z_))); }
inline Vector3 Vector3::mini(const Vector3& a, const Vector3& b)
{ return Vector3(std::min(a.x_, b.x_), std::min(a.y_, b.y_), std::min(a.z_, b.z_)); }
inline Vector3 Vector3::maxi(const Vector3& a, const Vector3& b)
{ return Vector3(std::max(a.x_, b.x_), std::max(a.y_, b.y_), std::max(a.z_, b.z_)); }
inline Vector3 operator+(const Vector3& a, const Vector3& b)
{ return Vector3(a.x() + b.x(), a.y() + b.y(), a.z() + b.z()); }
inline Vector3 operator-(const Vector3& a, const Vector3& b)
{ return Vector3(a.x() - b.x(), a.y() - b.y(), a.z() - b.z()); }
inline Vector3 operator-(const Vector3& a) { return Vector3(-a.x(), -a.y(), -a.z()); }
inline Vector3 operator*(double f, const Vector3& a) { return Vector3(f * a.x(), f * a.y(), f * a.z()); }
inline Vector3 operator*(const Vector3& a, double f) { return Vector3(f * a.x(), f * a.y(), f * a.z()); }
inline Vector3 operator/(const Vector3& a, double f) { return Vector3(a.x() / f, a.y() / f, a.z() / f); }
inline double operator*(const Vector3& a, const Vector3& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
inline Vector3 operator^(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y() * b.z() - a.z() * b.y(),
                   a.z() * b.x() - a.x() * b.z(),
                   a.x() * b.y() - a.y() * b.x());
}

inline NVector3::NVector3() : x_(1.0), y_(0.0), z_(0.0) {}
inline double NVector3::x() const { return x_; }
inline double NVector3::y() const { return y_; }
inline double NVector3::z() const { return z_; }
inline Vector3 NVector3::toVector3() const { return Vector3(x_, y_, z_); }
inline NVector3::operator Vector3() const { return Vector3(x_, y_, z_); }
inline double operator*(const NVector3& a, const Vector3& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
inline double operator*(const Vector3& a, const NVector3& b) { return b * a; }

inline AxisBox::AxisBox()
    : min_(emptyBound, emptyBound, emptyBound), max_(-emptyBound, -emptyBound, -emptyBound) {}
inline AxisBox::AxisBox(const Vector3& p) : min_(p), max_(p) {}
inline AxisBox::AxisBox(const Vector3& a, const Vector3& b)
    : min_(Vector3::mini(a, b)), max_(Vector3::maxi(a, b)) {}
inline const Vector3& AxisBox::mini() const { return min_; }
inline const Vector3& AxisBox::maxi() const { return max_; }
inline void AxisBox::include(const Vector3& p) { min_ = Vector3::mini(min_, p); max_ = Vector3::maxi(max_, p); }
inline void AxisBox::include(const AxisBox& b) { include(b.min_); include(b.max_); }
inline AxisBox AxisBox::fromBounds(const Vector3& mini, const Vector3& maxi)
{
    AxisBox box;
    box.min_ = mini;
    box.max_ = maxi;
    return box;
}

inline const Vector3& FeedbackVertex::position() const { return position_; }
inline FeedbackVertex::operator const Vector3&() const { return position_; }
inline double FeedbackVertex::x() const { return position_.x(); }
inline double FeedbackVertex::y() const { return position_.y(); }
inline double FeedbackVertex::z() const { return position_.z(); }
inline float FeedbackVertex::red() const { return rgba_[0]; }
inline float FeedbackVertex::green() const { return rgba_[1]; }
inline float FeedbackVertex::blue() const { return rgba_[2]; }
inline float FeedbackVertex::alpha() const { return rgba_[3]; }
inline const float* FeedbackVertex::rgba() const { return rgba_; }
inline void FeedbackVertex::setPosition(const Vector3& p) { position_ = p; }

inline VertexRange::Iterator::Iterator(const VertexRange* range, std::size_t i) : range_(range), i_(i) {}
inline const FeedbackVertex& VertexRange::Iterator::operator*() const { return (*range_)[i_]; }
inline const FeedbackVertex* VertexRange::Iterator::operator->() const { return &(*range_)[i_]; }
inline VertexRange::Iterator& VertexRange::Iterator::operator++() { ++i_; return *this; }
inline bool VertexRange::Iterator::operator==(const Iterator& other) const { return i_ == other.i_; }
inline bool VertexRange::Iterator::operator!=(const Iterator& other) const { return i_ != other.i_; }
inline VertexRange::VertexRange(const FeedbackVertex* head, const FeedbackVertex* tail, std::size_t count)
    : head_(head), tail_(tail), count_(count)
{
}
inline std::size_t VertexRange::size() const { return count_; }
inline bool VertexRange::empty() const { return count_ == 0; }
inline const FeedbackVertex& VertexRange::operator[](std::size_t i) const { return i < 3 ? head_[i] : tail_[i - 3]; }
inline const FeedbackVertex& VertexRange::front() const { return head_[0]; }
inline const FeedbackVertex& VertexRange::back() const { return (*this)[count_ - 1]; }
inline VertexRange::Iterator VertexRange::begin() const { return Iterator(this, 0); }
inline VertexRange::Iterator VertexRange::end() const { return Iterator(this, count_); }

inline const Vector3& Primitive::vertex(int i) const { return colorVertex(i).position(); }

inline const FeedbackVertex& Segment::first() const { return first_; }
inline const FeedbackVertex& Segment::second() const { return second_; }

inline const Polygone* asPolygone(const Primitive* p)
{
    if (p && typeid(*p) == typeid(Polygone))
        return static_cast<const Polygone*>(p);
    return dynamic_cast<const Polygone*>(p);
}
inline Polygone* asPolygone(Primitive* p)
{
    return const_cast<Polygone*>(asPolygone(static_cast<const Primitive*>(p)));
}

inline const NVector3& Polygone::normal() const { return normal_; }
inline double Polygone::planeConstant() const { return planeConstant_; }
inline double Polygone::c() const { return planeConstant_; }
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline AxisBox Polygone::boundingBox() const
{
    if (others_)
        return othersBox();
    // What including the three vertices one after the other into the empty
    // box gives, without the stores in between.
    const Vector3& a = head_[0].position();
    const Vector3& b = head_[1].position();
    const Vector3& c = head_[2].position();
    constexpr double e = AxisBox::emptyBound;
    return AxisBox::fromBounds(Vector3(std::min(std::min(std::min(e, a.x()), b.x()), c.x()),
                                       std::min(std::min(std::min(e, a.y()), b.y()), c.y()),
                                       std::min(std::min(std::min(e, a.z()), b.z()), c.z())),
                               Vector3(std::max(std::max(std::max(-e, a.x()), b.x()), c.x()),
                                       std::max(std::max(std::max(-e, a.y()), b.y()), c.y()),
                                       std::max(std::max(std::max(-e, a.z()), b.z()), c.z())));
}

inline VertexRange Polygone::vertices() const
{
    return others_ ? VertexRange(head_, others_->tail.data(), others_->count) : VertexRange(head_, nullptr, 3);
}
inline double Polygone::planeDistance(const Vector3& p) const { return normal_ * p - planeConstant_; }

} // namespace ombrex

#endif
