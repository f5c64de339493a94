// Vec: the library's three-component single-precision vector, for points,
// directions and translations.
#ifndef KORVANE_GEOMETRY_VEC_H
#define KORVANE_GEOMETRY_VEC_H

#include <korvane/config.h>

#include <QDomDocument>
#include <QDomElement>
#include <QMetaType>
#include <QString>

#include <cmath>
#include <type_traits>

class QDebug;

namespace korvane {

/// A three-component single-precision vector: points, directions and
/// translations.
///
/// The three public floats x, y, z are contiguous, so that a Vec can be given
/// to OpenGL as a pointer to three floats: glVertex3fv(v), glNormal3fv(v).
/// Vec is a plain value type (no virtual functions, no allocation, no
/// sharing); nothing is checked (normalizing the null vector or dividing by
/// zero gives non-finite components: test norm() first).
class KORVANE_EXPORT Vec
{
public:
    float x, y, z;

    /// The null vector.
    Vec();
    Vec(float x, float y, float z);
    /// Reads the attributes "x", "y" and "z" (default 0 each, one warning per
    /// missing or malformed attribute).
    explicit Vec(const QDomElement& element);

    void setValue(float x, float y, float z);

    /// Component i: 0 is x, 1 is y, 2 is z. No bounds check.
    float operator[](int i) const;
    float& operator[](int i);
    /// Other integer types (size_t, long...), which would otherwise be
    /// ambiguous with subscripting the const float* conversion.
    template <typename Index, typename = std::enable_if_t<std::is_integral<Index>::value>>
    float operator[](Index i) const;
    template <typename Index, typename = std::enable_if_t<std::is_integral<Index>::value>>
    float& operator[](Index i);

    /// The address of x, a valid pointer to the three components.
    operator const float*() const;
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older name of the conversion above; warns that it is deprecated.
    KORVANE_DEPRECATED("use operator const float*") const float* address() const;
#endif

    Vec& operator+=(const Vec& a);
    Vec& operator-=(const Vec& a);
    Vec& operator*=(float k);
    Vec& operator/=(float k);

    float squaredNorm() const;
#ifndef KORVANE_DISABLE_DEPRECATED
    /// Older name of squaredNorm().
    KORVANE_DEPRECATED("use squaredNorm()") float sqNorm() const;
#endif
    /// The Euclidean length.
    float norm() const;
    /// Divides the vector by its norm and returns the norm it had.
    float normalize();
    /// A normalized copy; this vector is left unchanged.
    Vec unit() const;

    /// Orthogonal projection on the line through the origin along direction,
    /// and on the plane through the origin of the given normal. Neither
    /// argument needs unit length.
    void projectOnAxis(const Vec& direction);
    void projectOnPlane(const Vec& normal);

    /// An element of tag `name` with the attributes "x", "y" and "z".
    QDomElement domElement(const QString& name, QDomDocument& document) const;
    /// Reads such an element (see the constructor from an element).
    void initFromDOMElement(const QDomElement& element);
};

Vec operator+(const Vec& a, const Vec& b);
Vec operator-(const Vec& a, const Vec& b);
Vec operator-(const Vec& a);
Vec operator*(const Vec& a, float k);
Vec operator*(float k, const Vec& a);
Vec operator/(const Vec& a, float k);
/// Exact component-wise comparison. Without these, a == b would silently
/// compare the addresses given by the conversion to const float*.
bool operator==(const Vec& a, const Vec& b);
bool operator!=(const Vec& a, const Vec& b);
/// The cross product a x b.
Vec cross(const Vec& a, const Vec& b);
/// The dot product a . b.
float dot(const Vec& a, const Vec& b);

KORVANE_EXPORT QDebug operator<<(QDebug debug, const Vec& v);

// ---------------------------------------------------------------------------
// Inline implementation

inline Vec::Vec() : x(0.0f), y(0.0f), z(0.0f) {}

inline Vec::Vec(float x, float y, float z) : x(x), y(y), z(z) {}

inline void Vec::setValue(float x, float y, float z)
{
    this->x = x;
    this->y = y;
    this->z = z;
}

inline float Vec::operator[](int i) const { return (&x)[i]; }

inline float& Vec::operator[](int i) { return (&x)[i]; }

template <typename Index, typename>
inline float Vec::operator[](Index i) const { return (&x)[i]; }

template <typename Index, typename>
inline float& Vec::operator[](Index i) { return (&x)[i]; }

inline Vec::operator const float*() const { return &x; }

inline Vec& Vec::operator+=(const Vec& a)
{
    x += a.x;
    y += a.y;
    z += a.z;
    return *this;
}

inline Vec& Vec::operator-=(const Vec& a)
{
    x -= a.x;
    y -= a.y;
    z -= a.z;
    return *this;
}

inline Vec& Vec::operator*=(float k)
{
    x *= k;
    y *= k;
    z *= k;
    return *this;
}

inline Vec& Vec::operator/=(float k)
{
    const float inv = 1.0f / k;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
}

inline float Vec::squaredNorm() const { return x * x + y * y + z * z; }

#ifndef KORVANE_DISABLE_DEPRECATED
inline float Vec::sqNorm() const { return squaredNorm(); }
#endif

inline float Vec::norm() const { return std::sqrt(squaredNorm()); }

inline float Vec::normalize()
{
    const float n = norm();
    *this /= n;
    return n;
}

inline Vec Vec::unit() const
{
    Vec v = *this;
    v.normalize();
    return v;
}

inline Vec operator+(const Vec& a, const Vec& b) { return Vec(a.x + b.x, a.y + b.y, a.z + b.z); }

inline Vec operator-(const Vec& a, const Vec& b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }

inline Vec operator-(const Vec& a) { return Vec(-a.x, -a.y, -a.z); }

inline Vec operator*(const Vec& a, float k) { return Vec(a.x * k, a.y * k, a.z * k); }

inline Vec operator*(float k, const Vec& a) { return a * k; }

inline Vec operator/(const Vec& a, float k)
{
    const float inv = 1.0f / k;
    return Vec(a.x * inv, a.y * inv, a.z * inv);
}

inline bool operator==(const Vec& a, const Vec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline bool operator!=(const Vec& a, const Vec& b) { return !(a == b); }

inline Vec cross(const Vec& a, const Vec& b)
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline void Vec::projectOnAxis(const Vec& direction)
{
    *this = (dot(*this, direction) / direction.squaredNorm()) * direction;
}

inline void Vec::projectOnPlane(const Vec& normal)
{
    *this -= (dot(*this, normal) / normal.squaredNorm()) * normal;
}

inline void Vec::initFromDOMElement(const QDomElement& element) { *this = Vec(element); }

static_assert(sizeof(Vec) == 3 * sizeof(float), "Vec must be exactly three floats");
static_assert(std::is_standard_layout<Vec>::value, "Vec must have standard layout");
static_assert(std::is_trivially_copyable<Vec>::value, "Vec must be trivially copyable");

} // namespace korvane

Q_DECLARE_TYPEINFO(korvane::Vec, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(korvane::Vec)

#endif
