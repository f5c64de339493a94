// PolygonClipper: fixed-point conversion and the clipper calls behind the
// intersection, difference and union of the vectorial renderer.
#include <korvane/vectorial/polygonclipper_p.h>

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

namespace ombrex {

namespace {

// The clipper refuses coordinates beyond its 62-bit range; stay below it.
constexpr double maxUnits = 4.0e18;

[[noreturn]] void fail(const std::string& reason)
{
    throw std::runtime_error("Polygon clipper: " + reason);
}

long long toUnits(double pixels)
{
    const double u = pixels * PolygonClipper::unitsPerPixel;
    if (!(std::fabs(u) <= maxUnits)) {
        if (!std::isfinite(u))
            fail("coordinate is not finite.");
        fail("coordinate out of range.");
    }
    // Nearest unit, halves away from zero.
    return static_cast<long long>(u < 0.0 ? u - 0.5 : u + 0.5);
}

ClipperLib::Path toPath(const ClipContour& c)
{
    ClipperLib::Path path;
    path.reserve(c.size());
    for (const ClipPoint& p : c)
        path.push_back(ClipperLib::IntPoint(p.x, p.y));
    return path;
}

ClipRegion toRegion(const ClipperLib::Paths& paths)
{
    ClipRegion region;
    region.reserve(paths.size());
    for (const ClipperLib::Path& path : paths) {
        ClipContour c;
        c.reserve(path.size());
        for (const ClipperLib::IntPoint& p : path)
            c.push_back(ClipPoint{p.X, p.Y});
        region.push_back(std::move(c));
    }
    return region;
}

// Runs one clipper operation; subjects and clips are added by the caller's
// function, which tells whether any contour was accepted (the clipper
// refuses degenerate ones, and reports an operation on nothing as a
// failure). Every failure becomes a runtime_error.
template <typename AddPaths>
ClipRegion execute(ClipperLib::ClipType type, AddPaths addPaths)
{
    try {
        ClipperLib::Clipper clipper;
        if (!addPaths(clipper))
            return ClipRegion();
        ClipperLib::Paths result;
        if (!clipper.Execute(type, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            fail("clipping failed.");
        return toRegion(result);
    } catch (const ClipperLib::clipperException& e) {
        fail(e.what());
    } catch (const std::bad_alloc&) {
        fail("out of memory.");
    }
}

// Side of p relative to the line through a and b: the sign of the cross
// product, exact in 128-bit integers.
int side(const ClipPoint& a, const ClipPoint& b, const ClipPoint& p)
{
    const __int128 c = __int128(b.x - a.x) * __int128(p.y - a.y) - __int128(b.y - a.y) * __int128(p.x - a.x);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// The same in 64-bit integers, exact while coordinate differences stay
// below 2^31 (windows up to 32768 pixels).
int smallSide(const ClipPoint& a, const ClipPoint& b, const ClipPoint& p)
{
    const long long c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// A read-only view of the points of a contour.
struct Points
{
    const ClipPoint* p;
    std::size_t n;
    const ClipPoint& operator[](std::size_t i) const { return p[i]; }
    const ClipPoint* begin() const { return p; }
    const ClipPoint* end() const { return p + n; }
};

Points view(const ClipContour& c)
{
    return Points{c.data(), c.size()};
}

// Whether the line of some edge of e has all of e on one closed side and all
// of o on the other.
template <int (*side)(const ClipPoint&, const ClipPoint&, const ClipPoint&)>
bool separatedByEdgeOf(Points e, Points o)
{
    const std::size_t n = e.n;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const ClipPoint& a = e[j];
        const ClipPoint& b = e[i];
        if (a.x == b.x && a.y == b.y)
            continue;
        int eMin = 0, eMax = 0;
        for (const ClipPoint& p : e) {
            const int s = side(a, b, p);
            eMin = std::min(eMin, s);
            eMax = std::max(eMax, s);
        }
        if (eMin < 0 && eMax > 0)
            continue; // the polygon itself lies on both sides
        const int away = eMax > 0 ? -1 : 1;
        bool apart = true;
        for (const ClipPoint& p : o)
            if (side(a, b, p) == -away) {
                apart = false;
                break;
            }
        if (apart)
            return true;
    }
    return false;
}

// Two contours separated by a line have an intersection without area, for
// which the clipper returns nothing: this cheap test spares it the common
// case of neighbouring polygons that only share an edge or a vertex.
bool separated(Points a, Points b)
{
    constexpr long long small = 1LL << 30;
    bool fits = true;
    for (Points c : {a, b})
        for (const ClipPoint& p : c)
            if (p.x >= small || p.x <= -small || p.y >= small || p.y <= -small)
                fits = false;
    if (fits)
        return separatedByEdgeOf<smallSide>(a, b) || separatedByEdgeOf<smallSide>(b, a);
    return separatedByEdgeOf<side>(a, b) || separatedByEdgeOf<side>(b, a);
}

// The same test for two convex contours of known orientation (1
// counter-clockwise, -1 clockwise): a convex contour lies on its inner side of
// each of its edges, so only the other contour's points need to be placed.
// Such contours have no repeated consecutive points and coordinates within
// the exact range of side().
template <int (*side)(const ClipPoint&, const ClipPoint&, const ClipPoint&)>
bool convexSeparatedByEdgeOf(Points e, int orientation, Points o)
{
    const std::size_t n = e.n;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        bool apart = true;
        for (const ClipPoint& p : o)
            if (side(e[j], e[i], p) == orientation) {
                apart = false;
                break;
            }
        if (apart)
            return true;
    }
    return false;
}

bool convexSeparated(Points a, int orientationA, Points b, int orientationB)
{
    constexpr long long small = 1LL << 30;
    bool fits = true;
    for (Points c : {a, b})
        for (const ClipPoint& p : c)
            if (p.x >= small || p.x <= -small || p.y >= small || p.y <= -small)
                fits = false;
    if (fits)
        return convexSeparatedByEdgeOf<smallSide>(a, orientationA, b)
               || convexSeparatedByEdgeOf<smallSide>(b, orientationB, a);
    return convexSeparatedByEdgeOf<side>(a, orientationA, b) || convexSeparatedByEdgeOf<side>(b, orientationB, a);
}

// Largest contour intersected directly, and the coordinates up to which
// that is exact in doubles (with room).
constexpr std::size_t maxConvex = 8;
constexpr long long exactLimit = 1LL << 40;

// Orientation (1 counter-clockwise, -1 clockwise) of a small convex contour,
// 0 if it is not convex, too large for the direct intersection below, or
// degenerate.
int convexOrientation(Points c)
{
    const std::size_t n = c.n;
    if (n < 3 || n > maxConvex)
        return 0;
    for (const ClipPoint& p : c)
        if (p.x > exactLimit || p.x < -exactLimit || p.y > exactLimit || p.y < -exactLimit)
            return 0;
    // A triangle is convex unless its points are collinear (or repeated),
    // and every corner turns the same way.
    if (n == 3)
        return side(c[0], c[1], c[2]);
    int orientation = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        if (c[j].x == c[i].x && c[j].y == c[i].y)
            return 0;
        for (const ClipPoint& p : c) {
            const int s = side(c[j], c[i], p);
            if (s == 0)
                continue;
            if (orientation == 0)
                orientation = s;
            else if (s != orientation)
                return 0;
        }
    }
    return orientation;
}

// The nearest integer, halves away from zero: std::llround for the
// coordinates of the direct intersection, which stay far below 2^52.
inline long long roundToUnit(double v)
{
    long long i = static_cast<long long>(v); // towards zero
    const double f = v - double(i);          // exact below 2^52
    if (f >= 0.5)
        ++i;
    else if (f <= -0.5)
        --i;
    return i;
}

struct DoublePoint2
{
    double x, y;
};

// Intersection of two convex contours: a clipped by each edge of b. The
// clipper would return the same polygon (its vertices rounded to the same
// fixed-point units), at several times the cost; this is the common case
// of two triangles of the scene. Each clipping step adds at most one
// vertex to a convex polygon; should rounding make a working polygon grow
// past its room, the result is left to the clipper (false).
constexpr std::size_t workingRoom = 4 * maxConvex;

// The rounded points of the intersection, or none (count 0) when nothing is
// left.
struct ConvexResult
{
    ClipPoint points[workingRoom];
    std::size_t count = 0;
};

bool convexIntersection(Points a, int orientationA, Points b, int orientationB, ConvexResult& result)
{
    DoublePoint2 buffers[2][workingRoom];
    DoublePoint2* poly = buffers[0];
    DoublePoint2* next = buffers[1];
    std::size_t count = a.n;
    for (std::size_t i = 0; i < a.n; ++i) {
        const ClipPoint& p = orientationA > 0 ? a[i] : a[a.n - 1 - i];
        poly[i] = DoublePoint2{double(p.x), double(p.y)};
    }

    const std::size_t m = b.n;
    for (std::size_t k = 0; k < m && count > 0; ++k) {
        // Edge of b, counter-clockwise: the inside is on its left.
        const ClipPoint& e0 = orientationB > 0 ? b[k] : b[(m - k) % m];
        const ClipPoint& e1 = orientationB > 0 ? b[(k + 1) % m] : b[m - 1 - k];
        const double ex = double(e1.x) - double(e0.x);
        const double ey = double(e1.y) - double(e0.y);
        auto inside = [&](const DoublePoint2& p) {
            return ex * (p.y - double(e0.y)) - ey * (p.x - double(e0.x));
        };
        std::size_t kept = 0;
        const DoublePoint2* prev = &poly[count - 1];
        double dp = inside(*prev);
        for (std::size_t i = 0; i < count; ++i) {
            if (kept + 2 > workingRoom)
                return false;
            const DoublePoint2& cur = poly[i];
            const double dc = inside(cur);
            if (dc >= 0.0) {
                if (dp < 0.0) {
                    const double t = dp / (dp - dc);
                    next[kept++] = DoublePoint2{prev->x + t * (cur.x - prev->x), prev->y + t * (cur.y - prev->y)};
                }
                next[kept++] = cur;
            } else if (dp >= 0.0) {
                const double t = dp / (dp - dc);
                next[kept++] = DoublePoint2{prev->x + t * (cur.x - prev->x), prev->y + t * (cur.y - prev->y)};
            }
            prev = &cur;
            dp = dc;
        }
        std::swap(poly, next);
        count = kept;
    }

    ClipPoint* rounded = result.points;
    std::size_t r = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const ClipPoint q{roundToUnit(poly[i].x), roundToUnit(poly[i].y)};
        if (r == 0 || rounded[r - 1].x != q.x || rounded[r - 1].y != q.y)
            rounded[r++] = q;
    }
    while (r > 1 && rounded[r - 1].x == rounded[0].x && rounded[r - 1].y == rounded[0].y)
        --r;
    result.count = 0;
    if (r < 3)
        return true;
    __int128 twiceArea = 0;
    for (std::size_t i = 0, j = r - 1; i < r; j = i++)
        twiceArea += __int128(rounded[j].x) * rounded[i].y - __int128(rounded[i].x) * rounded[j].y;
    if (twiceArea > 0) // else nothing left, or a sliver that rounding turned over
        result.count = r;
    return true;
}

// Winding number of the contour around (x, y), and the squared distance
// from the point to the contour's outline (in units), the smaller of it and
// the given one.
void windingAndDistance(Points c, double x, double y, int& winding, double& distance2)
{
    const std::size_t n = c.n;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double ax = double(c[j].x), ay = double(c[j].y);
        const double bx = double(c[i].x), by = double(c[i].y);
        const double ex = bx - ax, ey = by - ay;
        const double cross = ex * (y - ay) - ey * (x - ax);
        if (ay <= y) {
            if (by > y && cross > 0.0)
                ++winding;
        } else if (by <= y && cross < 0.0) {
            --winding;
        }
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0.0 ? ((x - ax) * ex + (y - ay) * ey) / len2 : 0.0;
        t = std::min(1.0, std::max(0.0, t));
        const double dx = x - ax - t * ex;
        const double dy = y - ay - t * ey;
        distance2 = std::min(distance2, dx * dx + dy * dy);
    }
}

// Answers of the quick coverage tests.
enum class Coverage { Covered, Uncovered, Unknown };

// The centre of the subject, well inside it and well outside every clip
// shape, shows part of the subject uncovered: a disk of `clearance` units
// stays, which no rounding of the clipper's can remove.
Coverage centreTest(Points subject, const std::vector<const ClipRegion*>& regions,
                    const std::vector<const ClipContour*>& contours)
{
    constexpr double clearance = PolygonClipper::unitsPerPixel / 256.0;
    constexpr double clearance2 = clearance * clearance;
    if (subject.n == 0)
        return Coverage::Unknown;
    double cx = 0.0, cy = 0.0;
    for (const ClipPoint& p : subject) {
        cx += double(p.x);
        cy += double(p.y);
    }
    cx /= double(subject.n);
    cy /= double(subject.n);
    int winding = 0;
    double distance2 = 4.0 * clearance2;
    windingAndDistance(subject, cx, cy, winding, distance2);
    if (winding == 0 || distance2 <= clearance2)
        return Coverage::Unknown;
    winding = 0;
    for (const ClipRegion* region : regions)
        if (region)
            for (const ClipContour& c : *region)
                windingAndDistance(view(c), cx, cy, winding, distance2);
    for (const ClipContour* c : contours) {
        int w = 0;
        windingAndDistance(view(*c), cx, cy, w, distance2);
        if (w != 0)
            winding = 1;
    }
    return winding == 0 && distance2 > clearance2 ? Coverage::Uncovered : Coverage::Unknown;
}

// A convex piece of the subject, counter-clockwise, in units.
struct Piece
{
    DoublePoint2 v[workingRoom];
    std::size_t n = 0;
    // Relative to the first vertex: the coordinates are large, the pieces
    // small.
    double area() const
    {
        double a = 0.0;
        for (std::size_t i = 2; i < n; ++i)
            a += (v[i - 1].x - v[0].x) * (v[i].y - v[0].y) - (v[i].x - v[0].x) * (v[i - 1].y - v[0].y);
        return 0.5 * a;
    }
    double perimeter() const
    {
        double p = 0.0;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++)
            p += std::hypot(v[i].x - v[j].x, v[i].y - v[j].y);
        return p;
    }
};

// The part of `in` on the left of the line from e0 to e1 (right if
// `right`), closed; false if the piece would outgrow its room.
bool clipPiece(const Piece& in, const ClipPoint& e0, const ClipPoint& e1, bool right, Piece& out)
{
    const double ex = double(e1.x) - double(e0.x);
    const double ey = double(e1.y) - double(e0.y);
    const double sign = right ? -1.0 : 1.0;
    auto inside = [&](const DoublePoint2& p) {
        return sign * (ex * (p.y - double(e0.y)) - ey * (p.x - double(e0.x)));
    };
    out.n = 0;
    for (std::size_t i = 0; i < in.n; ++i) {
        if (out.n + 2 > workingRoom)
            return false;
        const DoublePoint2& cur = in.v[i];
        const DoublePoint2& prev = in.v[(i + in.n - 1) % in.n];
        const double dc = inside(cur);
        const double dp = inside(prev);
        if (dc >= 0.0) {
            if (dp < 0.0) {
                const double t = dp / (dp - dc);
                out.v[out.n++] = DoublePoint2{prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y)};
            }
            out.v[out.n++] = cur;
        } else if (dp >= 0.0) {
            const double t = dp / (dp - dc);
            out.v[out.n++] = DoublePoint2{prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y)};
        }
    }
    return true;
}

// Subtracts convex counter-clockwise contours from a convex subject, piece
// by piece. Pieces thinner than a thousandth of a unit are dropped as
// nothing; a piece several units thick is an uncovered part.
Coverage convexSubtraction(Points subject, int orientation, const std::vector<const ClipContour*>& contours)
{
    constexpr std::size_t maxPieces = 48;
    constexpr double thin = 1e-3;  // area / perimeter, units
    constexpr double thick = 4.0;

    // Working space kept from call to call.
    static thread_local std::vector<Piece> pieces;
    static thread_local std::vector<Piece> next;
    pieces.reserve(maxPieces);
    next.reserve(maxPieces);
    pieces.resize(1);
    Piece& first = pieces.front();
    first.n = subject.n;
    for (std::size_t i = 0; i < subject.n; ++i) {
        const ClipPoint& p = orientation > 0 ? subject[i] : subject[subject.n - 1 - i];
        first.v[i] = DoublePoint2{double(p.x), double(p.y)};
    }

    auto keep = [&](const Piece& p) {
        if (p.n < 3)
            return true;
        const double a = p.area();
        if (!(a > thin * p.perimeter()))
            return true; // a sliver: nothing
        if (next.size() >= maxPieces)
            return false;
        next.push_back(p);
        return true;
    };

    Piece cur, out, in;
    for (const ClipContour* c : contours) {
        const Points t = view(*c);
        long long txmin = t[0].x, txmax = t[0].x, tymin = t[0].y, tymax = t[0].y;
        for (const ClipPoint& p : t) {
            txmin = std::min(txmin, p.x);
            txmax = std::max(txmax, p.x);
            tymin = std::min(tymin, p.y);
            tymax = std::max(tymax, p.y);
        }
        next.clear();
        for (const Piece& p : pieces) {
            double xmin = p.v[0].x, xmax = p.v[0].x, ymin = p.v[0].y, ymax = p.v[0].y;
            for (std::size_t i = 1; i < p.n; ++i) {
                xmin = std::min(xmin, p.v[i].x);
                xmax = std::max(xmax, p.v[i].x);
                ymin = std::min(ymin, p.v[i].y);
                ymax = std::max(ymax, p.v[i].y);
            }
            if (xmax <= double(txmin) || xmin >= double(txmax) || ymax <= double(tymin) || ymin >= double(tymax)) {
                if (!keep(p))
                    return Coverage::Unknown;
                continue;
            }
            cur = p;
            for (std::size_t i = 0; i < t.n && cur.n >= 3; ++i) {
                const ClipPoint& e0 = t[i];
                const ClipPoint& e1 = t[(i + 1) % t.n];
                if (!clipPiece(cur, e0, e1, true, out) || !clipPiece(cur, e0, e1, false, in))
                    return Coverage::Unknown;
                if (!keep(out))
                    return Coverage::Unknown;
                cur = in;
            }
            // What is left of cur lies inside the contour.
        }
        pieces.swap(next);
        if (pieces.empty())
            return Coverage::Covered;
    }
    for (const Piece& p : pieces)
        if (p.area() > thick * p.perimeter())
            return Coverage::Uncovered;
    return Coverage::Unknown;
}

// The clipper's intersection of two contours.
ClipRegion clipperIntersection(Points a, Points b)
{
    // A degenerate contour (fewer than three distinct, non-collinear points)
    // is refused by AddPath and then simply contributes nothing.
    return execute(ClipperLib::ctIntersection, [&](ClipperLib::Clipper& clipper) {
        const ClipContour ca(a.begin(), a.end());
        const ClipContour cb(b.begin(), b.end());
        return clipper.AddPath(toPath(ca), ClipperLib::ptSubject, true)
               && clipper.AddPath(toPath(cb), ClipperLib::ptClip, true);
    });
}

// The intersection of two contours given as views, when the quick paths
// settle it: nothing (separated contours), or the direct intersection of two
// convex contours in `convex`. Returns false when the clipper must decide.
bool quickIntersection(Points a, Points b, ConvexResult& convex)
{
    convex.count = 0;
    if (a.n < 3 || b.n < 3)
        return true;
    const int orientationA = convexOrientation(a);
    const int orientationB = orientationA ? convexOrientation(b) : 0;
    if (orientationA && orientationB) {
        if (convexSeparated(a, orientationA, b, orientationB))
            return true;
        return convexIntersection(a, orientationA, b, orientationB, convex);
    }
    return separated(a, b);
}

ClipRegion intersect(Points a, Points b)
{
    ConvexResult convex;
    if (!quickIntersection(a, b, convex))
        return clipperIntersection(a, b);
    ClipRegion result;
    try {
        if (convex.count > 0)
            result.emplace_back(convex.points, convex.points + convex.count);
    } catch (const std::bad_alloc&) {
        fail("out of memory.");
    }
    return result;
}

// The x and y of a polygon's vertices in units, on the stack when the polygon
// is small: this runs for every pair of overlapping boxes of a topological
// sort.
class PolygonPoints
{
public:
    explicit PolygonPoints(const Polygone& polygon)
    {
        const VertexRange v = polygon.vertices();
        if (v.size() > maxConvex) {
            large_ = PolygonClipper::toContour(polygon);
            view_ = view(large_);
            return;
        }
        for (std::size_t i = 0; i < v.size(); ++i)
            small_[i] = ClipPoint{toUnits(v[i].x()), toUnits(v[i].y())};
        view_ = Points{small_, v.size()};
    }
    Points points() const { return view_; }

private:
    ClipPoint small_[maxConvex];
    ClipContour large_;
    Points view_;
};

} // namespace

ClipContour PolygonClipper::toContour(const std::vector<Vector2>& pixels)
{
    ClipContour c;
    c.reserve(pixels.size());
    for (const Vector2& p : pixels)
        c.push_back(ClipPoint{toUnits(p.x()), toUnits(p.y())});
    return c;
}

ClipContour PolygonClipper::toContour(const Polygone& polygon)
{
    ClipContour c;
    const VertexRange vertices = polygon.vertices();
    c.reserve(vertices.size());
    for (const FeedbackVertex& v : vertices)
        c.push_back(ClipPoint{toUnits(v.x()), toUnits(v.y())});
    return c;
}

ClipRegion PolygonClipper::intersection(const ClipContour& a, const ClipContour& b)
{
    return intersect(view(a), view(b));
}

ClipRegion PolygonClipper::intersection(const Polygone& a, const Polygone& b)
{
    const PolygonPoints pa(a);
    const PolygonPoints pb(b);
    return intersect(pa.points(), pb.points());
}

bool PolygonClipper::singleIntersection(const Polygone& a, const Polygone& b, ClipContour& contour)
{
    const PolygonPoints pa(a);
    const PolygonPoints pb(b);
    ConvexResult convex;
    if (quickIntersection(pa.points(), pb.points(), convex)) {
        if (convex.count == 0)
            return false;
        try {
            contour.assign(convex.points, convex.points + convex.count);
        } catch (const std::bad_alloc&) {
            fail("out of memory.");
        }
        return true;
    }
    ClipRegion region = clipperIntersection(pa.points(), pb.points());
    if (region.size() != 1)
        return false;
    contour.swap(region.front());
    return true;
}

bool PolygonClipper::prepare(const Polygone& polygon, ClipOutline& outline)
{
    const VertexRange v = polygon.vertices();
    outline.count = 0;
    outline.orientation = 0;
    if (v.size() < 3 || v.size() > std::min(maxConvex, ClipOutline::maxPoints))
        return false;
    constexpr long long small = 1LL << 30;
    outline.small = true;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double x = v[i].x() * unitsPerPixel;
        const double y = v[i].y() * unitsPerPixel;
        if (!(std::fabs(x) <= maxUnits) || !(std::fabs(y) <= maxUnits))
            return false; // toUnits would throw
        const ClipPoint p{toUnits(v[i].x()), toUnits(v[i].y())};
        if (p.x >= small || p.x <= -small || p.y >= small || p.y <= -small)
            outline.small = false;
        outline.points[i] = p;
    }
    outline.orientation = convexOrientation(Points{outline.points, v.size()});
    if (!outline.orientation)
        return false;
    outline.count = v.size();
    return true;
}

bool PolygonClipper::singleIntersection(const ClipOutline& a, const ClipOutline& b, ClipContour& contour)
{
    // What quickIntersection does for two convex contours.
    const Points pa{a.points, a.count};
    const Points pb{b.points, b.count};
    const bool separatedOutlines =
        a.small && b.small
            ? convexSeparatedByEdgeOf<smallSide>(pa, a.orientation, pb)
                  || convexSeparatedByEdgeOf<smallSide>(pb, b.orientation, pa)
            : convexSeparatedByEdgeOf<side>(pa, a.orientation, pb) || convexSeparatedByEdgeOf<side>(pb, b.orientation, pa);
    if (separatedOutlines)
        return false;
    ConvexResult convex;
    if (convexIntersection(pa, a.orientation, pb, b.orientation, convex)) {
        if (convex.count == 0)
            return false;
        try {
            contour.assign(convex.points, convex.points + convex.count);
        } catch (const std::bad_alloc&) {
            fail("out of memory.");
        }
        return true;
    }
    ClipRegion region = clipperIntersection(pa, pb);
    if (region.size() != 1)
        return false;
    contour.swap(region.front());
    return true;
}

ClipRegion PolygonClipper::difference(const ClipContour& subject,
                                      const std::vector<const ClipRegion*>& clips)
{
    // Clipper results are oriented consistently (outer contours positive,
    // holes negative), so the winding number of several results added
    // together is non-zero exactly in their union.
    return execute(ClipperLib::ctDifference, [&](ClipperLib::Clipper& clipper) {
        if (!clipper.AddPath(toPath(subject), ClipperLib::ptSubject, true))
            return false;
        for (const ClipRegion* region : clips) {
            if (!region)
                continue;
            for (const ClipContour& c : *region)
                clipper.AddPath(toPath(c), ClipperLib::ptClip, true);
        }
        return true;
    });
}

bool PolygonClipper::covered(const ClipContour& subject, const std::vector<const ClipRegion*>& regions,
                             const std::vector<const ClipContour*>& contours)
{
    const Points s = view(subject);
    Coverage answer = centreTest(s, regions, contours);
    if (answer == Coverage::Unknown) {
        bool convex = true;
        for (const ClipRegion* region : regions)
            if (region && !region->empty())
                convex = false;
        const int orientation = convex ? convexOrientation(s) : 0;
        for (std::size_t i = 0; orientation && i < contours.size(); ++i)
            if (convexOrientation(view(*contours[i])) <= 0)
                convex = false;
        if (convex && orientation) {
            try {
                answer = convexSubtraction(s, orientation, contours);
            } catch (const std::bad_alloc&) {
                fail("out of memory.");
            }
        }
    }
    if (answer != Coverage::Unknown)
        return answer == Coverage::Covered;

    ClipRegion loose;
    loose.reserve(contours.size());
    for (const ClipContour* c : contours)
        loose.push_back(*c);
    std::vector<const ClipRegion*> all(regions);
    all.push_back(&loose);
    return difference(subject, all).empty();
}

ClipRegion PolygonClipper::unite(const ClipRegion& region, const ClipContour& contour)
{
    return unite(region, std::vector<const ClipContour*>{&contour});
}

ClipRegion PolygonClipper::unite(const ClipRegion& region, const std::vector<const ClipContour*>& contours)
{
    // Subject and clip are filled separately; the clip contours are turned
    // counter-clockwise so that, filled together, they make their union.
    return execute(ClipperLib::ctUnion, [&](ClipperLib::Clipper& clipper) {
        bool any = false;
        for (const ClipContour& c : region)
            any = clipper.AddPath(toPath(c), ClipperLib::ptSubject, true) || any;
        for (const ClipContour* c : contours) {
            ClipperLib::Path path = toPath(*c);
            if (!ClipperLib::Orientation(path))
                ClipperLib::ReversePath(path);
            any = clipper.AddPath(path, ClipperLib::ptClip, true) || any;
        }
        return any;
    });
}

double PolygonClipper::area(const ClipContour& contour)
{
    const std::size_t n = contour.size();
    double a = 0.0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        a += (double(contour[j].x) + double(contour[i].x)) * (double(contour[j].y) - double(contour[i].y));
    return -a * 0.5 / (unitsPerPixel * unitsPerPixel);
}

void PolygonClipper::makeCounterClockwise(ClipContour& contour)
{
    if (area(contour) < 0.0)
        std::reverse(contour.begin(), contour.end());
}

} // namespace ombrex
