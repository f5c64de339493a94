// PrimitivePositioning: relative position of two primitives (points,
// segments, polygons in any combination), 2D segment intersection, vertex
// signs against a plane and the cut of a primitive by a plane.
#include <korvane/vectorial/primitivepositioning.h>

#include <korvane/vectorial/polygonclipper_p.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace ombrex {

namespace {

constexpr double eps = PrimitivePositioning::epsilon;

const Polygone& polygonOf(const Primitive& p)
{
    const Polygone* polygon = asPolygone(&p);
    if (!polygon)
        throw std::runtime_error("Unexpected primitive type.");
    return *polygon;
}

// Parameter of p along the segment from a in direction d, read on the
// coordinate where d is largest (d must not be null).
double parameterAlong(const Vector2& a, const Vector2& d, const Vector2& p)
{
    if (std::fabs(d.x()) >= std::fabs(d.y()))
        return (p.x() - a.x()) / d.x();
    return (p.y() - a.y()) / d.y();
}

void reportNullSegment()
{
    std::printf("IntersectSegments2D:: Error ! One segment has length 0\n");
    std::printf("This special case is not treated yet.\n");
}

// A primitive for a list of cut vertices: a point, a segment or a polygon.
Primitive* primitiveFor(const std::vector<FeedbackVertex>& vertices)
{
    switch (vertices.size()) {
    case 0: return nullptr;
    case 1: return new Point(vertices[0]);
    case 2: return new Segment(vertices[0], vertices[1]);
    default: return new Polygone(vertices);
    }
}

} // namespace

int PrimitivePositioning::inverseRelativePosition(int position)
{
    switch (position) {
    case Independent: return Independent;
    case FirstBehind: return SecondBehind;
    case SecondBehind: return FirstBehind;
    case Interpenetrating: return Interpenetrating;
    default: throw std::runtime_error("Unexpected value.");
    }
}

int PrimitivePositioning::computeRelativePosition(const Primitive* a, const Primitive* b)
{
    if (!a || !b)
        throw std::runtime_error("Null primitive in relative position test.");

    const AxisBox ba = a->boundingBox();
    const AxisBox bb = b->boundingBox();
    if (ba.maxi().x() < bb.mini().x() || ba.mini().x() > bb.maxi().x()
        || ba.maxi().y() < bb.mini().y() || ba.mini().y() > bb.maxi().y())
        return Independent;

    const int na = a->vertexCount();
    const int nb = b->vertexCount();
    if (na >= 3) {
        const Polygone& pa = polygonOf(*a);
        if (nb >= 3)
            return polygonPolygon(pa, polygonOf(*b));
        if (nb == 2)
            return polygonSegment(pa, *b);
        if (nb == 1)
            return polygonPoint(pa, *b);
        return Independent;
    }
    if (nb >= 3) {
        const Polygone& pb = polygonOf(*b);
        if (na == 2)
            return inverseRelativePosition(polygonSegment(pb, *a));
        if (na == 1)
            return inverseRelativePosition(polygonPoint(pb, *a));
        return Independent;
    }
    if (na == 2 && nb == 2)
        return segmentSegment(*a, *b);
    return Independent;
}

bool PrimitivePositioning::IntersectSegments2D(const Vector2& p1, const Vector2& q1,
                                               const Vector2& p2, const Vector2& q2,
                                               double e, double& t1, double& t2)
{
    const Vector2 d1 = q1 - p1;
    const Vector2 d2 = q2 - p2;
    const double den = d2 ^ d1;

    if (std::fabs(den) > std::fabs(e)) {
        // P1 + t1 d1 = P2 + t2 d2
        const Vector2 w = p2 - p1;
        t1 = (d2 ^ w) / den;
        t2 = (d1 ^ w) / den;
        return t1 >= -e && t1 <= 1.0 + e && t2 >= -e && t2 <= 1.0 + e;
    }

    // Parallel: apart unless on one line (never with a negative tolerance).
    if (std::fabs(d2 ^ (p1 - p2)) >= e)
        return false;

    // Collinear.
    if (d1.x() == 0.0 && d1.y() == 0.0) {
        reportNullSegment();
        return false;
    }
    const double a = parameterAlong(p1, d1, p2);
    const double b = parameterAlong(p1, d1, q2);
    if (std::max(a, b) < -e || std::min(a, b) > 1.0 + e)
        return false;

    if (std::min(a, b) > 0.0) {
        // The second segment starts inside the first: at P2 or at Q2.
        t1 = std::min(a, b);
        t2 = (a <= b) ? 0.0 : 1.0;
        return true;
    }
    if (d2.x() == 0.0 && d2.y() == 0.0) {
        reportNullSegment();
        return false;
    }
    t1 = 0.0;
    t2 = parameterAlong(p2, d2, p1);
    return true;
}

bool PrimitivePositioning::pointOutOfPolygon(const Vector2& p, const Polygone& polygon, double e)
{
    const int n = polygon.vertexCount();
    if (n == 0)
        return true;
    double mini = 0.0;
    double maxi = 0.0;
    for (int i = 0; i < n; ++i) {
        const Vector2 vi = Vector2(polygon.vertex(i)) - p;
        const Vector2 vj = Vector2(polygon.vertex(i + 1)) - p;
        const double c = vj ^ vi;
        if (i == 0) {
            mini = maxi = c;
        } else {
            mini = std::min(mini, c);
            maxi = std::max(maxi, c);
        }
    }
    const bool inside = maxi <= -e * e || mini >= e * e;
    return !inside;
}

FeedbackVertex PrimitivePositioning::crossingPoint(const FeedbackVertex& a, const FeedbackVertex& b,
                                                   double da, double db, CrossingLimit limit)
{
    double t = std::fabs(da / (db - da));
    if (limit == ClampToEnds) {
        t = std::min(1.0, std::max(0.0, t));
    } else {
        if (t > 1.0)
            t = 0.999;
        if (t < 0.0)
            t = 0.001;
    }
    return (1.0 - t) * a + t * b;
}

PrimitivePositioning::PlaneSide PrimitivePositioning::cutAcross(const Primitive& p, CrossingLimit limit,
                                                                PolygonCut& cut)
{
    const std::vector<double>& d = cut.depths;
    const std::vector<int>& s = cut.signs;
    const int n = p.vertexCount();
    int zeros = 0;
    bool consecutiveZeros = false;
    for (int i = 0; i < n; ++i) {
        if (s[std::size_t(i)] == 0) {
            ++zeros;
            if (s[std::size_t((i + 1) % n)] == 0)
                consecutiveZeros = true;
        }
    }
    if (zeros > 2 || consecutiveZeros)
        return Behind;

    int first = 0;
    while (s[std::size_t(first)] == 0)
        ++first;

    std::vector<FeedbackVertex>& plus = cut.plus;
    std::vector<FeedbackVertex>& minus = cut.minus;
    plus.clear();
    minus.clear();
    plus.reserve(std::size_t(n) + 2);
    minus.reserve(std::size_t(n) + 2);
    int current = s[std::size_t(first)];
    for (int k = 1; k <= n; ++k) {
        const std::size_t i = std::size_t((first + k) % n);
        const std::size_t prev = std::size_t((first + k - 1) % n);
        const FeedbackVertex& v = p.colorVertex(int(i));
        const int si = s[i];
        if (si == 0) {
            plus.push_back(v);
            minus.push_back(v);
            current = -current;
        } else if (si == current) {
            (si > 0 ? plus : minus).push_back(v);
        } else {
            const FeedbackVertex m = crossingPoint(p.colorVertex(int(prev)), v, d[prev], d[i], limit);
            plus.push_back(m);
            minus.push_back(m);
            (si > 0 ? plus : minus).push_back(v);
            current = si;
        }
    }
    return Across;
}

void PrimitivePositioning::split(Primitive* p, const NVector3& normal, double c,
                                 Primitive*& front, Primitive*& back)
{
    front = nullptr;
    back = nullptr;
    if (!p)
        throw std::runtime_error("Null primitive in getsigns !");

    const int n = p->vertexCount();
    if (n == 1) {
        if (normal * p->vertex(0) - c > -eps)
            front = p;
        else
            back = p;
        return;
    }

    PolygonCut cut;
    if (n == 2) {
        int smin = 0;
        int smax = 0;
        getsigns(p, normal, c, cut.depths, cut.signs, smin, smax, eps);
        switch (planeSide(smin, smax)) {
        case InFront: front = p; return;
        case Behind: back = p; return;
        case Across: break;
        }
        const FeedbackVertex& a = p->colorVertex(0);
        const FeedbackVertex& b = p->colorVertex(1);
        const FeedbackVertex m = crossingPoint(a, b, cut.depths[0], cut.depths[1], ClampToEnds);
        if (cut.signs[0] > 0) {
            front = new Segment(a, m);
            back = new Segment(m, b);
        } else {
            front = new Segment(m, b);
            back = new Segment(a, m);
        }
        return;
    }

    switch (cutPolygon(*p, normal, c, eps, ClampToEnds, cut)) {
    case InFront: front = p; return;
    case Behind: back = p; return;
    case Across: break;
    }

    const std::vector<FeedbackVertex>& plus = cut.plus;
    const std::vector<FeedbackVertex>& minus = cut.minus;
    if (plus.size() > 100 || minus.size() > 100)
        std::printf("Primitive::split: Error. nPs = %d, nMs = %d.\n", int(plus.size()), int(minus.size()));

    front = primitiveFor(plus);
    try {
        back = primitiveFor(minus);
    } catch (...) {
        delete front;
        front = nullptr;
        throw;
    }
}

int PrimitivePositioning::polygonPoint(const Polygone& a, const Primitive& b)
{
    const Vector3& p = b.vertex(0);
    if (pointOutOfPolygon(Vector2(p), a, eps))
        return Independent;
    return a.planeDistance(p) >= 0.0 ? FirstBehind : SecondBehind;
}

int PrimitivePositioning::segmentSegment(const Primitive& a, const Primitive& b)
{
    const Vector3& a0 = a.vertex(0);
    const Vector3& a1 = a.vertex(1);
    const Vector3& b0 = b.vertex(0);
    const Vector3& b1 = b.vertex(1);
    double t1 = 0.0;
    double t2 = 0.0;
    if (!IntersectSegments2D(Vector2(a0), Vector2(a1), Vector2(b0), Vector2(b1), -eps, t1, t2))
        return Independent;
    const double za = (1.0 - t1) * a0.z() + t1 * a1.z();
    const double zb = (1.0 - t2) * b0.z() + t2 * b1.z();
    return zb >= za ? SecondBehind : FirstBehind;
}

int PrimitivePositioning::polygonSegment(const Polygone& a, const Primitive& b)
{
    const Vector3& s0 = b.vertex(0);
    const Vector3& s1 = b.vertex(1);
    const Vector2 p(s0);
    const Vector2 q(s1);

    std::vector<double> params;
    if (!pointOutOfPolygon(p, a, eps))
        params.push_back(0.0);
    if (!pointOutOfPolygon(q, a, eps))
        params.push_back(1.0);
    const int n = a.vertexCount();
    for (int i = 0; i < n; ++i) {
        double t1 = 0.0;
        double t2 = 0.0;
        if (IntersectSegments2D(p, q, Vector2(a.vertex(i)), Vector2(a.vertex(i + 1)), eps, t1, t2))
            params.push_back(t1);
    }
    if (params.empty())
        return Independent;
    const auto range = std::minmax_element(params.begin(), params.end());
    if (*range.second - *range.first < 2.0 * eps)
        return Independent;

    int result = Independent;
    for (double t : params) {
        // A crossing found within the tolerance just beyond an end is read
        // at that end: on a segment of length L spanning a depth D across
        // the plane, t = 1 + 1e-5 would stand 1e-5 D off the segment, past
        // the tolerance as soon as D exceeds 1, so a segment that ends on
        // the polygon would seem to cross it.
        t = std::min(1.0, std::max(0.0, t));
        const double d = a.planeDistance((1.0 - t) * s0 + t * s1);
        if (d < -eps)
            result |= SecondBehind;
        if (d > eps)
            result |= FirstBehind;
    }
    // A segment in the polygon's plane is drawn over it.
    if (params.size() >= 2 && result == Independent)
        result = FirstBehind;
    return result;
}

int PrimitivePositioning::computeRelativePosition(const Polygone& a, const ClipOutline& outlineA,
                                                  const Polygone& b, const ClipOutline& outlineB)
{
    if (!overlapXY(a, b))
        return Independent;
    return computeOverlappingPosition(a, outlineA, b, outlineB);
}

int PrimitivePositioning::computeOverlappingPosition(const Polygone& a, const ClipOutline& outlineA,
                                                     const Polygone& b, const ClipOutline& outlineB)
{
    static thread_local ClipContour common;
    try {
        if (!PolygonClipper::singleIntersection(outlineA, outlineB, common))
            return Independent;
    } catch (const std::exception&) {
        return Independent;
    }
    return overlapPosition(a, b, common);
}

int PrimitivePositioning::polygonPolygon(const Polygone& a, const Polygone& b)
{
    // Working space kept from call to call: this runs for every pair of
    // overlapping boxes of a topological sort.
    static thread_local ClipContour common;
    try {
        if (!PolygonClipper::singleIntersection(a, b, common))
            return Independent;
    } catch (const std::exception&) {
        return Independent;
    }
    return overlapPosition(a, b, common);
}

// The relative position of two polygons from the single contour of their
// common projection.
//
// The contour's vertices are the clipper's, rounded to the nearest unit
// (PolygonClipper::unitsPerPixel): a vertex is off by up to half a unit in x
// and in y, and one made by crossing two edges whose ends were rounded too
// by up to about a unit. At a vertex q the distance of b's plane point to
// a's plane is dab(q) = na.xy . q + na.z zb(q) - ca, with zb(q) = (cb -
// nb.xy . q) / nb.z, so its gradient in q is g = na.xy - na.z nb.xy / nb.z,
// and a shift of q by (dx, dy) changes dab by up to |g.x dx| + |g.y dy|.
// For a steep b that is large: nb.z = 0.1 gives |g| near 10, and one unit
// (1/65,536 pixel, 1.5e-5) then moves dab by 1.5e-4, fifteen times epsilon.
// Two polygons that only touch along the line where their planes meet (a
// piece and the polygon whose plane cut it) would then test as hiding each
// other. Each vertex's tolerance is therefore epsilon plus the change that a
// shift of one unit on each axis can make; for two planes facing the viewer
// (|g| about 0) it stays epsilon, and a distance above it is no rounding
// effect.
int PrimitivePositioning::overlapPosition(const Polygone& a, const Polygone& b, const ClipContour& common)
{
    const NVector3& na = a.normal();
    const NVector3& nb = b.normal();
    if (common.empty())
        return Independent;
    if (na.z() == 0.0 || nb.z() == 0.0)
        throw std::runtime_error("could not project point. Unexpected case !");
    const double unit = 1.0 / PolygonClipper::unitsPerPixel;
    const double kab = na.z() / nb.z();
    const double kba = nb.z() / na.z();
    const double tolAB = eps + unit * (std::fabs(na.x() - kab * nb.x()) + std::fabs(na.y() - kab * nb.y()));
    const double tolBA = eps + unit * (std::fabs(nb.x() - kba * na.x()) + std::fabs(nb.y() - kba * na.y()));
    int result = Independent;
    for (const ClipPoint& cp : common) {
        if (result == Interpenetrating)
            break;
        const Vector2 q = PolygonClipper::toPixels(cp);
        const Vector3 pa(q.x(), q.y(), (a.planeConstant() - na.x() * q.x() - na.y() * q.y()) / na.z());
        const Vector3 pb(q.x(), q.y(), (b.planeConstant() - nb.x() * q.x() - nb.y() * q.y()) / nb.z());
        const double dab = a.planeDistance(pb);
        if (dab < -tolAB)
            result |= SecondBehind;
        if (dab > tolAB)
            result |= FirstBehind;
        const double dba = b.planeDistance(pa);
        if (dba < -tolBA)
            result |= FirstBehind;
        if (dba > tolBA)
            result |= SecondBehind;
    }
    return result;
}

} // namespace ombrex
