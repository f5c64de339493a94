// PrimitivePositioning: the geometric tests of the topological sorts. For
// two primitives whose screen projections overlap it tells which one lies
// behind the other, and it cuts a primitive in two along a plane (the cut
// of a polygon also serves the BSP sort).
//
// Everything works in window coordinates: x and y in pixels, depth rescaled
// to the same unit, smaller z nearer to the viewer. Polygon normals point
// towards the viewer, so a positive planeDistance() is in front of a polygon.
#ifndef KORVANE_VECTORIAL_PRIMITIVEPOSITIONING_H
#define KORVANE_VECTORIAL_PRIMITIVEPOSITIONING_H

#include <korvane/vectorial/polygonclipper_p.h>
#include <korvane/vectorial/primitive.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace ombrex {

class PrimitivePositioning
{
public:
    // Relative position of a first primitive A and a second primitive B, a
    // set of two bits.
    enum RelativePosition {
        Independent = 0,     // the projections do not overlap, or nothing is hidden
        FirstBehind = 1,     // A lies behind B somewhere: A is drawn before B
        SecondBehind = 2,    // B lies behind A somewhere: B is drawn before A
        Interpenetrating = 3 // both: A and B hide each other
    };

    // The tolerance of every test.
    static constexpr double epsilon = 1e-5;

    // The relative position of a and b (neither may be null).
    static int computeRelativePosition(const Primitive* a, const Primitive* b);

    // The same for two polygons whose outlines were prepared with
    // PolygonClipper::prepare, for callers that test each polygon against
    // many others.
    static int computeRelativePosition(const Polygone& a, const ClipOutline& outlineA,
                                       const Polygone& b, const ClipOutline& outlineB);

    // The same for two polygons whose bounding boxes the caller has found to
    // overlap in x and y, as the tests above do first: the sorts' own boxes
    // tell that before the pair is tested.
    static int computeOverlappingPosition(const Polygone& a, const ClipOutline& outlineA,
                                          const Polygone& b, const ClipOutline& outlineB);

    // Whether the bounding boxes of a and b overlap in x and y, as the
    // relative-position tests ask it first, read from the vertices: each
    // bound is computed only when the ones before leave it open, and z
    // never, where a box costs 18 comparisons (19 million boxes for the
    // 110,592 triangles of the benchmark's large scene). For b, its box.
    static bool overlapXY(const Polygone& a, const Polygone& b);
    static bool overlapXY(const Primitive& a, const AxisBox& b);

    // Swaps the two bits: the relative position of (B, A) from that of
    // (A, B). Throws std::runtime_error("Unexpected value.") for anything but
    // 0 to 3.
    static int inverseRelativePosition(int position);

    // Whether the 2D segments [P1, Q1] and [P2, Q2] intersect, with t1 and t2
    // the parameters of the intersection along each (0 at P, 1 at Q). A
    // positive tolerance widens the segments, a negative one admits only
    // crossings at least |tolerance| inside both.
    static bool IntersectSegments2D(const Vector2& p1, const Vector2& q1,
                                    const Vector2& p2, const Vector2& q2,
                                    double tolerance, double& t1, double& t2);

    // True unless p is strictly inside the projection of the polygon.
    static bool pointOutOfPolygon(const Vector2& p, const Polygone& polygon, double eps);

    // Signed distance d = normal . vertex - c of each vertex of p to the
    // plane, its sign (-1 below -eps, 1 above eps, else 0) and the smallest
    // and largest sign. Throws std::runtime_error("Null primitive in
    // getsigns !") for a null primitive.
    static void getsigns(const Primitive* p, const NVector3& normal, double c,
                         std::vector<double>& depths, std::vector<int>& signs,
                         int& smin, int& smax, double eps);

    // Where a primitive lies against a plane, from the smallest and largest
    // sign of its vertices (getsigns): in front when the signs are 0 and 1
    // with at least one 1, behind when there is no 1 (all 0 included), and
    // across when there are both -1 and 1.
    enum PlaneSide { InFront, Behind, Across };
    static PlaneSide planeSide(int smin, int smax);

    // How the parameter t = |da / (db - da)| of the point where the edge
    // from a to b crosses the plane is kept on the edge, da and db being
    // the signed distances of the ends. For finite distances of opposite
    // signs t is already within [0, 1] and both give the same point; they
    // differ when a distance is not finite and t is NaN, which the clamp
    // turns into 0 (the point a) and the other rule leaves as it is. Each
    // caller keeps the rule it always had, so that it writes what it wrote.
    enum CrossingLimit {
        ClampToEnds,   // t limited to [0, 1] (split)
        KeepInsideEdge // t above 1 becomes 0.999, below 0 becomes 0.001 (BSP sort)
    };
    static FeedbackVertex crossingPoint(const FeedbackVertex& a, const FeedbackVertex& b,
                                        double da, double db, CrossingLimit limit);

    // Working space of cutPolygon, reused from call to call by callers that
    // cut many polygons.
    struct PolygonCut
    {
        std::vector<double> depths; // signed distance of each vertex
        std::vector<int> signs;     // its sign, as getsigns gives it
        std::vector<FeedbackVertex> plus;  // vertices of the positive part
        std::vector<FeedbackVertex> minus; // vertices of the negative part
    };

    // Cuts the polygon p by the plane (normal, c), vertex signs taken with
    // the tolerance eps. Returns InFront or Behind, with nothing written in
    // the vertex lists, when p lies wholly on one side; a polygon with
    // vertices on both sides that touches the plane at more than two
    // vertices, or at two consecutive ones, is counted behind as a whole.
    // Otherwise returns Across with the vertices of the two parts in
    // cut.plus and cut.minus, in the polygon's order from the vertex after
    // its first one off the plane: a vertex on the plane goes to both parts,
    // and each edge that crosses the plane adds its crossing point (placed
    // by limit) to both. A part may have fewer than three vertices; what
    // becomes of it is the caller's choice.
    // Inline with getsigns and planeSide, so that telling the side costs no
    // call: the BSP sort classifies each polygon at every node it passes,
    // 619,651 times for the 6,144 triangles of the benchmark's small scene,
    // and cuts only 34,978 of them.
    static PlaneSide cutPolygon(const Primitive& p, const NVector3& normal, double c, double eps,
                                CrossingLimit limit, PolygonCut& cut);

    // Cuts p by the plane (normal, c) into the part in front (positive side)
    // and the part behind. A primitive wholly on one side is returned itself
    // on that side, the other part being null; a primitive that is cut gives
    // two new primitives, and the caller keeps p (it is never deleted here).
    static void split(Primitive* p, const NVector3& normal, double c,
                      Primitive*& front, Primitive*& back);

private:
    // The bounds of a polygon's box on an axis (0: x, 1: y): what
    // AxisBox::include over its vertices gives, and Polygone::boundingBox
    // for a triangle.
    template <int Axis>
    static double on(const FeedbackVertex& v);
    template <int Axis>
    static double lowest(const Polygone& p);
    template <int Axis>
    static double highest(const Polygone& p);

    // The cut of cutPolygon once the signs in cut show vertices on both
    // sides.
    static PlaneSide cutAcross(const Primitive& p, CrossingLimit limit, PolygonCut& cut);

    static int polygonPolygon(const Polygone& a, const Polygone& b);
    static int overlapPosition(const Polygone& a, const Polygone& b, const ClipContour& common);
    static int polygonSegment(const Polygone& a, const Primitive& b);
    static int polygonPoint(const Polygone& a, const Primitive& b);
    static int segmentSegment(const Primitive& a, const Primitive& b);
};

inline void PrimitivePositioning::getsigns(const Primitive* p, const NVector3& normal, double c,
                                           std::vector<double>& depths, std::vector<int>& signs,
                                           int& smin, int& smax, double eps)
{
    if (!p)
        throw std::runtime_error("Null primitive in getsigns !");
    const int n = p->vertexCount();
    depths.resize(std::size_t(n));
    signs.resize(std::size_t(n));
    // Local copies: the outputs and the normal could not stay in registers
    // across the virtual call to vertex().
    const NVector3 nrm = normal;
    double* const dp = depths.data();
    int* const sp = signs.data();
    int lo = 1;
    int hi = -1;
    for (int i = 0; i < n; ++i) {
        const double d = nrm * p->vertex(i) - c;
        const int s = d < -eps ? -1 : (d > eps ? 1 : 0);
        dp[i] = d;
        sp[i] = s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    smin = lo;
    smax = hi;
}

#if defined(__GNUC__)
#define KORVANE_POSITIONING_INLINE __attribute__((always_inline)) inline
#else
#define KORVANE_POSITIONING_INLINE inline
#endif

template <int Axis>
KORVANE_POSITIONING_INLINE double PrimitivePositioning::on(const FeedbackVertex& v)
{
    return Axis == 0 ? v.position().x() : v.position().y();
}

template <int Axis>
KORVANE_POSITIONING_INLINE double PrimitivePositioning::lowest(const Polygone& p)
{
    const VertexRange v = p.vertices();
    const double e = AxisBox::emptyBound;
    if (v.size() == 3)
        return std::min(std::min(std::min(e, on<Axis>(v[0])), on<Axis>(v[1])), on<Axis>(v[2]));
    double m = e;
    for (const FeedbackVertex& x : v)
        m = std::min(m, on<Axis>(x));
    return m;
}

template <int Axis>
KORVANE_POSITIONING_INLINE double PrimitivePositioning::highest(const Polygone& p)
{
    const VertexRange v = p.vertices();
    const double e = -AxisBox::emptyBound;
    if (v.size() == 3)
        return std::max(std::max(std::max(e, on<Axis>(v[0])), on<Axis>(v[1])), on<Axis>(v[2]));
    double m = e;
    for (const FeedbackVertex& x : v)
        m = std::max(m, on<Axis>(x));
    return m;
}

inline bool PrimitivePositioning::overlapXY(const Polygone& a, const Polygone& b)
{
    return !(highest<0>(a) < lowest<0>(b) || lowest<0>(a) > highest<0>(b) || highest<1>(a) < lowest<1>(b)
             || lowest<1>(a) > highest<1>(b));
}

inline bool PrimitivePositioning::overlapXY(const Primitive& a, const AxisBox& b)
{
    if (typeid(a) == typeid(Polygone)) {
        const Polygone& p = static_cast<const Polygone&>(a);
        return !(highest<0>(p) < b.mini().x() || lowest<0>(p) > b.maxi().x() || highest<1>(p) < b.mini().y()
                 || lowest<1>(p) > b.maxi().y());
    }
    const AxisBox ba = a.boundingBox();
    return !(ba.maxi().x() < b.mini().x() || ba.mini().x() > b.maxi().x() || ba.maxi().y() < b.mini().y()
             || ba.mini().y() > b.maxi().y());
}

#undef KORVANE_POSITIONING_INLINE

inline PrimitivePositioning::PlaneSide PrimitivePositioning::planeSide(int smin, int smax)
{
    if (smin >= 0 && smax == 1) // all +1, or 0 and +1
        return InFront;
    if (smax <= 0)              // all 0, all -1, or -1 and 0
        return Behind;
    return Across;
}

inline PrimitivePositioning::PlaneSide PrimitivePositioning::cutPolygon(const Primitive& p, const NVector3& normal,
                                                                        double c, double eps, CrossingLimit limit,
                                                                        PolygonCut& cut)
{
    int smin = 0;
    int smax = 0;
    getsigns(&p, normal, c, cut.depths, cut.signs, smin, smax, eps);
    const PlaneSide side = planeSide(smin, smax);
    return side == Across ? cutAcross(p, limit, cut) : side;
}

} // namespace ombrex

#endif
