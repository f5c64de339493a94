// PrimitivePositioning: the geometric tests of the topological sorts. For
// two primitives whose screen projections overlap it tells which one lies
// behind the other, and it cuts a primitive in two along a plane.
//
// Everything works in window coordinates: x and y in pixels, depth rescaled
// to the same unit, smaller z nearer to the viewer. Polygon normals point
// towards the viewer, so a positive planeDistance() is in front of a polygon.
#ifndef KORVANE_VECTORIAL_PRIMITIVEPOSITIONING_H
#define KORVANE_VECTORIAL_PRIMITIVEPOSITIONING_H

#include <korvane/vectorial/polygonclipper_p.h>
#include <korvane/vectorial/primitive.h>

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

    // Cuts p by the plane (normal, c) into the part in front (positive side)
    // and the part behind. A primitive wholly on one side is returned itself
    // on that side, the other part being null; a primitive that is cut gives
    // two new primitives, and the caller keeps p (it is never deleted here).
    static void split(Primitive* p, const NVector3& normal, double c,
                      Primitive*& front, Primitive*& back);

private:
    static int polygonPolygon(const Polygone& a, const Polygone& b);
    static int overlapPosition(const Polygone& a, const Polygone& b, const ClipContour& common);
    static int polygonSegment(const Polygone& a, const Primitive& b);
    static int polygonPoint(const Polygone& a, const Primitive& b);
    static int segmentSegment(const Primitive& a, const Primitive& b);
};

} // namespace ombrex

#endif
