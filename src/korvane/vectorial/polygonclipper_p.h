// PolygonClipper: the 2D polygon intersection, difference and union that the
// overlap tests of the topological sort and the hidden-part removal need.
// This adapter is the only place that knows the clipping library.
//
// Fixed point. The clipper works on integers, so window coordinates (pixels)
// are multiplied by unitsPerPixel = 2^16 = 65536 and rounded to the nearest
// integer. A coordinate is thus off by at most 2^-17 (about 7.6e-6) of a
// pixel, well under a hundredth of a pixel, and a power of two keeps the
// conversion back to pixels exact. A window of 8192 pixels spans 2^29 units,
// inside the clipper's fast 30-bit range; larger coordinates (up to about
// 6e13 pixels) still work with its slower wide arithmetic. Vertices that
// share their window position share their fixed-point position, so the
// contours of adjacent polygons meet without cracks.
//
// Shortcuts. Two contours separated by the line of one of their edges
// (neighbouring triangles that share an edge or a vertex) have no common
// area, and the intersection is empty without calling the clipper. Two small
// convex contours (the triangles of a scene and their pieces) are
// intersected directly by clipping one with the edges of the other, which
// gives the clipper's polygon with its vertices rounded to the same units.
// covered() answers the clear-cut cases of the hidden-part test the same way
// (see there), and asks the clipper about the others.
//
// Failures. Every operation throws std::runtime_error, whose text starts with
// "Polygon clipper: ", when a coordinate is not finite or out of range, when
// the clipper itself fails or runs out of memory. Each call is independent,
// so a caller can catch the failure of one call and go on.
#ifndef KORVANE_VECTORIAL_POLYGONCLIPPER_P_H
#define KORVANE_VECTORIAL_POLYGONCLIPPER_P_H

#include <korvane/vectorial/primitive.h>

#include <vector>

namespace ombrex {

// A point in fixed-point units.
struct ClipPoint
{
    long long x;
    long long y;
};

// One closed contour, its last point joined to its first.
typedef std::vector<ClipPoint> ClipContour;

// A set of contours as the clipper returns them: outer contours turn
// counter-clockwise (positive area), holes clockwise. Empty when nothing is
// left.
typedef std::vector<ClipContour> ClipRegion;

// The outline of a small convex polygon in units, prepared once for many
// intersections with others (PolygonClipper::prepare).
struct ClipOutline
{
    static constexpr std::size_t maxPoints = 8;
    ClipPoint points[maxPoints];
    std::size_t count = 0;
    int orientation = 0; // 1 counter-clockwise, -1 clockwise
    bool small = false;  // every coordinate within 2^30 units
};

class PolygonClipper
{
public:
    static constexpr double unitsPerPixel = 65536.0;

    // Converts window positions (pixels) to a fixed-point contour. Throws
    // when a coordinate is not finite or too large.
    static ClipContour toContour(const std::vector<Vector2>& pixels);
    // The x and y of a polygon's vertices, in order.
    static ClipContour toContour(const Polygone& polygon);
    static Vector2 toPixels(const ClipPoint& p);

    // a AND b, for two simple contours of either orientation.
    static ClipRegion intersection(const ClipContour& a, const ClipContour& b);
    // The same for the x and y of two polygons' vertices.
    static ClipRegion intersection(const Polygone& a, const Polygone& b);
    // Whether the intersection of the projections of two polygons is a
    // single contour (what intersection(a, b) returns when it has exactly
    // one), and that contour in `contour`, whose storage the caller may
    // reuse from call to call.
    static bool singleIntersection(const Polygone& a, const Polygone& b, ClipContour& contour);
    // Prepares the outline of a polygon of 3 to ClipOutline::maxPoints
    // vertices that is convex and not degenerate. False for any other
    // polygon, and when a coordinate cannot be converted; singleIntersection
    // of the polygons themselves then decides.
    static bool prepare(const Polygone& polygon, ClipOutline& outline);
    // singleIntersection of the two polygons the outlines were prepared from.
    static bool singleIntersection(const ClipOutline& a, const ClipOutline& b, ClipContour& contour);
    // subject minus the union of the clip regions (each a clipper result, or
    // null for none).
    static ClipRegion difference(const ClipContour& subject,
                                 const std::vector<const ClipRegion*>& clips);
    // Whether subject lies inside the union of the regions (clipper
    // results) and of the contours (counter-clockwise): the same answer as
    // an empty difference. Decided without the clipper when the centre of
    // the subject is clearly outside everything, or when all shapes are
    // small convex contours and the answer is clear-cut (what is left of
    // the subject either nothing or a piece several units thick).
    static bool covered(const ClipContour& subject, const std::vector<const ClipRegion*>& regions,
                        const std::vector<const ClipContour*>& contours);

    // region OR contour; region is a clipper result (or empty), contour a
    // simple contour of either orientation.
    static ClipRegion unite(const ClipRegion& region, const ClipContour& contour);
    // region OR every contour of contours, each a simple contour of either
    // orientation.
    static ClipRegion unite(const ClipRegion& region, const std::vector<const ClipContour*>& contours);

    // Signed area of a contour in square pixels (positive counter-clockwise).
    static double area(const ClipContour& contour);
    // The contour turned counter-clockwise if it was clockwise.
    static void makeCounterClockwise(ClipContour& contour);
};

inline Vector2 PolygonClipper::toPixels(const ClipPoint& p)
{
    return Vector2(double(p.x) / unitsPerPixel, double(p.y) / unitsPerPixel);
}

} // namespace ombrex

#endif
