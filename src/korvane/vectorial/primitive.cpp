// Vector types, feedback vertices and the primitive classes of the vectorial
// renderer, with the checks that collapse degenerate primitives.
#include <korvane/vectorial/primitive.h>

#include <algorithm>
#include <cstdio>

namespace ombrex {

namespace {
// Below this size an edge or a sine counts as null.
constexpr double flatEpsilon = 1e-5;
}

// Vector2

Vector2::Vector2(const Vector3& v) : x_(v.x()), y_(v.y()) {}

double Vector2::operator[](int i) const
{
    switch (i) {
    case 0: return x_;
    case 1: return y_;
    default: throw std::runtime_error("Out of bounds in Vector2::operator[]");
    }
}

// Works per component, so the result can be a point that is neither argument: (1, 5) and (3, 2)
// give (1, 2).
Vector2 Vector2::mini(const Vector2& a, const Vector2& b)
{
    return Vector2(std::min(a.x_, b.x_), std::min(a.y_, b.y_));
}

Vector2 Vector2::maxi(const Vector2& a, const Vector2& b)
{
    return Vector2(std::max(a.x_, b.x_), std::max(a.y_, b.y_));
}

// Vector3

double Vector3::operator[](int i) const
{
    switch (i) {
    case 0: return x_;
    case 1: return y_;
    case 2: return z_;
    default: throw std::runtime_error("Out of bounds in Vector3::operator[]");
    }
}

// NVector3

NVector3::NVector3(double x, double y, double z, bool normalization) : x_(x), y_(y), z_(z)
{
    // With normalization off the components are stored as given, and unit length is then up to the
    // caller.
    if (normalization)
        normalize();
}

NVector3::NVector3(const Vector3& v, bool normalization) : x_(v.x()), y_(v.y()), z_(v.z())
{
    if (normalization)
        normalize();
}

void NVector3::normalize()
{
    const double n2 = x_ * x_ + y_ * y_ + z_ * z_;
    // Written as a negated test so that a NaN component is rejected along with a null vector,
    // before the division below.
    if (!(n2 > 0.0))
        throw std::runtime_error("Attempt to normalize a null 3D vector.");
    const double n = std::sqrt(n2);
    x_ /= n;
    y_ /= n;
    z_ /= n;
}

double NVector3::operator[](int i) const
{
    switch (i) {
    case 0: return x_;
    case 1: return y_;
    case 2: return z_;
    default: throw std::runtime_error("Out of bounds in NVector3::operator[]");
    }
}

// FeedbackVertex

FeedbackVertex::FeedbackVertex() : rgba_{0.0f, 0.0f, 0.0f, 1.0f} {}

// Reads seven consecutive floats from w: x, y, z, then the four colour components.
FeedbackVertex::FeedbackVertex(const float* w)
    : position_(w[0], w[1], w[2]), rgba_{w[3], w[4], w[5], w[6]}
{
}

FeedbackVertex::FeedbackVertex(const Vector3& position, float r, float g, float b, float a)
    : position_(position), rgba_{r, g, b, a}
{
}

// Adds colour components, alpha included, along with the position and without clamping. Together
// with the scaling below this interpolates when the weights sum to 1: 0.75 * a + 0.25 * b with
// reds 0 and 1 gives red 0.25.
FeedbackVertex& FeedbackVertex::operator+=(const FeedbackVertex& v)
{
    position_ += v.position_;
    for (int i = 0; i < 4; ++i)
        rgba_[i] += v.rgba_[i];
    return *this;
}

FeedbackVertex& FeedbackVertex::operator*=(double f)
{
    position_ *= f;
    for (int i = 0; i < 4; ++i)
        rgba_[i] = float(rgba_[i] * f);
    return *this;
}

FeedbackVertex operator+(const FeedbackVertex& a, const FeedbackVertex& b)
{
    FeedbackVertex r(a);
    r += b;
    return r;
}

FeedbackVertex operator*(double f, const FeedbackVertex& a)
{
    FeedbackVertex r(a);
    r *= f;
    return r;
}

FeedbackVertex operator*(const FeedbackVertex& a, double f)
{
    return f * a;
}

// Primitive

Primitive::~Primitive() = default;

// Point

Point::Point(const FeedbackVertex& v) : vertex_(v) {}
Point::~Point() = default;
// The index is ignored, so cyclic loops written for larger primitives also work on a point.
const FeedbackVertex& Point::colorVertex(int) const { return vertex_; }
const Vector3& Point::vertex(int) const { return vertex_.position(); }
AxisBox Point::boundingBox() const { return AxisBox(vertex_.position()); }
int Point::vertexCount() const { return 1; }

// Segment

Segment::Segment(const FeedbackVertex& first, const FeedbackVertex& second)
    : first_(first), second_(second)
{
}

Segment::~Segment() = default;

const FeedbackVertex& Segment::colorVertex(int i) const
{
    // Indices wrap by parity: 0 and 2 give the first end, 1 and -1 the second.
    return (i & 1) ? second_ : first_;
}

const Vector3& Segment::vertex(int i) const
{
    return colorVertex(i).position();
}

AxisBox Segment::boundingBox() const
{
    return AxisBox(first_.position(), second_.position());
}

int Segment::vertexCount() const { return 2; }

// Polygone

Polygone::Polygone(const std::vector<FeedbackVertex>& vertices) : Polygone(vertices.data(), vertices.size()) {}

// The first three vertices live in head_, and a null others_ means exactly three, which spares
// triangles a heap allocation. With 5 vertices, others_ holds count 5 and a tail of vertices 3 and
// 4; with 2, count 2 and an empty tail. The accessors rely on this encoding.
Polygone::Polygone(const FeedbackVertex* first, std::size_t count) : planeConstant_(0.0)
{
    std::copy(first, first + std::min<std::size_t>(count, 3), head_);
    if (count != 3)
        others_.reset(new Others{count, std::vector<FeedbackVertex>(first + std::min<std::size_t>(count, 3),
                                                                    first + count)});
    // initNormal reads vertex(0), which throws for an empty polygon.
    if (count > 0)
        initNormal();
}

Polygone::Polygone(const Polygone& other)
    : Primitive(other), normal_(other.normal_), planeConstant_(other.planeConstant_)
{
    std::copy(other.head_, other.head_ + 3, head_);
    if (other.others_)
        others_.reset(new Others(*other.others_));
}

Polygone& Polygone::operator=(const Polygone& other)
{
    if (this != &other) {
        // The copy is allocated before a member changes, so a failed allocation leaves this
        // polygon as it was. It stays null when other is a triangle, which also releases an old
        // tail.
        std::unique_ptr<Others> copy;
        if (other.others_)
            copy.reset(new Others(*other.others_));
        std::copy(other.head_, other.head_ + 3, head_);
        others_ = std::move(copy);
        normal_ = other.normal_;
        planeConstant_ = other.planeConstant_;
    }
    return *this;
}

Polygone::~Polygone() = default;

// Indices are cyclic, so callers can ask for i + 1 or i + 2 without wrapping. The remainder keeps
// the sign of i, hence the correction: in a triangle -1 becomes 2, and with 5 vertices -1 becomes
// 4, found at tail[1].
const FeedbackVertex& Polygone::colorVertex(int i) const
{
    if (!others_) {
        i %= 3;
        if (i < 0)
            i += 3;
        return head_[i];
    }
    const int n = int(others_->count);
    // Must precede the remainder, since dividing by zero is undefined.
    if (n == 0)
        throw std::runtime_error("Vertex of a polygon without vertices.");
    i %= n;
    if (i < 0)
        i += n;
    return i < 3 ? head_[i] : others_->tail[std::size_t(i - 3)];
}

const Vector3& Polygone::vertex(int i) const
{
    return colorVertex(i).position();
}

AxisBox Polygone::othersBox() const
{
    AxisBox box;
    for (const FeedbackVertex& v : vertices())
        box.include(v.position());
    return box;
}

int Polygone::vertexCount() const { return others_ ? int(others_->count) : 3; }

// Tries the corners in turn and yields the normal, not normalized, of the first whose sine exceeds
// flatEpsilon, or else of the least flat one. Despite its name, flatness is that sine: 0 for
// collinear vertices, 1 for a right angle. Needs at least one vertex.
void Polygone::searchNormal(Vector3& best, double& flatness) const
{
    const int n = vertexCount();
    best = Vector3(0.0, 0.0, 0.0);
    flatness = 0.0;
    double previousLength = (vertex(1) - vertex(0)).norm();

    for (int i = 0; i < n; ++i) {
        const Vector3 a = vertex(i) - vertex(i + 1);
        const Vector3 b = vertex(i + 2) - vertex(i + 1);
        Vector3 candidate = b ^ a;
        if (candidate.z() > 0.0)
            candidate = -candidate; // point towards the viewer (negative z)
        const double currentLength = b.norm();
        if (previousLength > 0.0 && currentLength > 0.0) {
            // The cross product's length over both edge lengths is the sine, independent of the
            // polygon's size. For (0,0,0), (1,0,0), (0,1,0) the first corner gives 1 / 1 / 1.414 =
            // 0.707, and the search stops there.
            const double s = candidate.norm() / previousLength / currentLength;
            if (s > flatness) {
                flatness = s;
                best = candidate;
            }
        }
        // This corner's outgoing edge is the next one's incoming edge, so its length is reused.
        previousLength = currentLength;
        if (flatness > flatEpsilon)
            break;
    }
}

void Polygone::initNormal()
{
    Vector3 best;
    double flatness = 0.0;
    searchNormal(best, flatness);
    // When no corner yields a direction, normal_ keeps its default value, because a null vector
    // cannot be normalized.
    if (best.squareNorm() > 0.0)
        normal_ = NVector3(best);
    // Points p of the plane satisfy normal_ * p = planeConstant_, so this must follow the update
    // of normal_.
    planeConstant_ = normal_ * vertex(0);
}

double Polygone::flatness() const
{
    if (vertexCount() == 0)
        return 0.0;
    Vector3 best;
    double flatness = 0.0;
    searchNormal(best, flatness);
    return flatness;
}

// Degenerate-primitive checks

Primitive* checkSegment(Segment*& s)
{
    if (!s)
        return nullptr;
    if ((s->first().position() - s->second().position()).infNorm() < flatEpsilon) {
        // The point takes the first end's position and colour, and is built before the segment
        // holding them is deleted. The caller's pointer is nulled; only the returned one remains
        // valid.
        Point* p = new Point(s->first());
        delete s;
        s = nullptr;
        return p;
    }
    return s;
}

Primitive* checkPolygon(Polygone*& p)
{
    if (!p)
        return nullptr;
    // Accepts triangles only. Other polygons are destroyed and null is returned, so callers must
    // handle a null result even for non-null input.
    if (p->vertexCount() != 3) {
        std::printf("unexpected case: Polygon with %d vertices !\n", p->vertexCount());
        delete p;
        p = nullptr;
        return nullptr;
    }
    // Here p stays set and equals the returned pointer: one object, to be deleted once.
    if (p->flatness() >= flatEpsilon)
        return p;

    // A flat triangle: keep the segment that spans it, or a point.
    Primitive* kept = nullptr;
    for (int b = 0; b < 3; ++b) {
        if ((p->vertex(b + 1) - p->vertex(b)).norm() > flatEpsilon) {
            Segment* s = new Segment(p->colorVertex(b + 1), p->colorVertex(b + 2));
            kept = checkSegment(s);
            break;
        }
    }
    // No edge was longer than flatEpsilon, so the first vertex stands for all three.
    if (!kept)
        kept = new Point(p->colorVertex(0));
    // Deleted last, because the replacement copies its vertices from p.
    delete p;
    p = nullptr;
    return kept;
}

} // namespace ombrex
