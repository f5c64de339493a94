// VisibilityOptimizer: walks the sorted list from the nearest primitive to
// the farthest and removes every segment and polygon whose screen projection
// lies inside the area already covered by nearer polygons.
//
// The covered area is the union of the projections of the visible polygons
// passed so far. Rather than one region that grows with the whole scene, it
// is kept per cell of a uniform grid over the screen: a cell knows the
// covered polygons whose box touches it, the latest ones (a few dozen) as
// they are and the older ones merged into one region. A primitive is tested
// against the cells its box touches only; together they hold every covered
// polygon that can overlap it, so the test gives the same answer as a test
// against the whole covered area, at a cost that stays local. The test
// itself (PolygonClipper::covered) settles most cases without clipping.
#include <korvane/vectorial/optimizer.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/polygonclipper_p.h>
#include <korvane/vectorial/screengrid_p.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace ombrex {

namespace {

// Polygons a cell keeps as they are before merging them into its region.
// Tests clip against the kept polygons that overlap them, a handful in a
// usual scene; the merged region bounds that number where many visible
// polygons pile up.
constexpr std::size_t maxPending = 48;

struct Rect
{
    double xmin, ymin, xmax, ymax;
};

Rect boundsOf(const std::vector<Vector2>& shape)
{
    Rect r{shape.front().x(), shape.front().y(), shape.front().x(), shape.front().y()};
    for (const Vector2& v : shape) {
        r.xmin = std::min(r.xmin, v.x());
        r.ymin = std::min(r.ymin, v.y());
        r.xmax = std::max(r.xmax, v.x());
        r.ymax = std::max(r.ymax, v.y());
    }
    return r;
}

bool isFinite(const Rect& r)
{
    return std::isfinite(r.xmin) && std::isfinite(r.ymin) && std::isfinite(r.xmax) && std::isfinite(r.ymax);
}

bool overlap(const Rect& a, const Rect& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

struct CoveredPolygon
{
    ClipContour contour; // counter-clockwise
    Rect bounds;         // pixels
};

struct Cell
{
    ClipRegion merged;
    std::vector<int> pending; // indices of covered polygons
};

class CoverageGrid
{
public:
    explicit CoverageGrid(const PrimitiveList& primitives);

    // Whether some of shape (bounds r, finite) is outside the covered area.
    // Throws when the clipper fails.
    bool visible(const ClipContour& shape, const Rect& r);
    // Adds a polygon to the covered area.
    void add(ClipContour shape, const Rect& r);

private:
    typedef ScreenGrid<Cell> Grid;
    static Grid::Sizing sizing();
    Grid::Range range(const Rect& r) const { return grid_.range(r.xmin, r.ymin, r.xmax, r.ymax); }

    Grid grid_;
    std::vector<CoveredPolygon> polygons_;
};

// Over the polygons only, the one kind of primitive that covers anything.
// At most 256 cells along a side: 65,536 cells of 48 bytes, 3 MiB at most
// whatever the scene, and no bound per primitive. The benchmark's scenes
// stay far below it, their cells being twice the typical polygon: 15 x 14
// cells of 19 pixels for the 7,437 primitives of the small scene after the
// advanced sort, 47 x 45 of 6.5 pixels for the 129,037 of the large one.
// The count along a side rounds the span up (a span of exactly 3 cells
// gives 3 and the far edge falls in the last), where the sort's grid takes
// floor + 1. Here the layout decides which polygons a cell merges (past 48)
// and so the merged regions, rounded to the clipper's units, which can
// change the answer for a primitive at the edge of the covered area: the
// layout stays as it was, so that the removal writes what it wrote.
CoverageGrid::Grid::Sizing CoverageGrid::sizing()
{
    return Grid::Sizing{256, 0.0, Grid::Sizing::Ceiling};
}

CoverageGrid::CoverageGrid(const PrimitiveList& primitives)
    : grid_(primitives, sizing(), [](const Primitive* p) { return p && p->vertexCount() >= 3; })
{
}

bool CoverageGrid::visible(const ClipContour& shape, const Rect& r)
{
    grid_.newWalk();
    std::vector<const ClipRegion*> merged;
    std::vector<const ClipContour*> raw;
    grid_.forEachCell(range(r), [&](const Cell& c) {
        if (!c.merged.empty())
            merged.push_back(&c.merged);
        for (int id : c.pending) {
            if (!grid_.firstMeeting(id))
                continue;
            if (overlap(polygons_[std::size_t(id)].bounds, r))
                raw.push_back(&polygons_[std::size_t(id)].contour);
        }
    });
    return !PolygonClipper::covered(shape, merged, raw);
}

void CoverageGrid::add(ClipContour shape, const Rect& r)
{
    PolygonClipper::makeCounterClockwise(shape);
    const int id = int(polygons_.size());
    polygons_.push_back(CoveredPolygon{std::move(shape), r});
    grid_.addItem(id);

    grid_.forEachCell(range(r), [&](Cell& c) {
        c.pending.push_back(id);
        if (c.pending.size() <= maxPending)
            return;
        std::vector<const ClipContour*> contours;
        for (int p : c.pending)
            contours.push_back(&polygons_[std::size_t(p)].contour);
        try {
            c.merged = PolygonClipper::unite(c.merged, contours);
            c.pending.clear();
        } catch (const std::exception&) {
            // Keep them pending: they still count as covered.
        }
    });
}

} // namespace

void VisibilityOptimizer::optimize(PrimitiveList& primitives, OmbrexParams& params)
{
    CoverageGrid covered(primitives);
    const std::size_t n = primitives.size();
    const std::size_t step = n / 200 + 1;
    std::vector<Vector2> test;
    std::vector<Vector2> full;

    for (std::size_t c = 0; c < n; ++c) {
        Primitive*& entry = primitives[n - 1 - c];
        const Polygone* polygon = asPolygone(entry);
        const bool isPolygon = polygon && polygon->vertexCount() >= 3;
        const bool isSegment = !polygon && entry && entry->vertexCount() == 2;

        if (isPolygon || isSegment) {
            test.clear();
            full.clear();
            bool testable = true;
            if (isSegment) {
                // A strip 0.002 pixel wide along the segment.
                const Vector2 a(entry->vertex(0));
                const Vector2 b(entry->vertex(1));
                const Vector2 d = b - a;
                const double length = d.norm();
                // A segment seen end-on is a point on screen and stays.
                testable = length > 0.0 && std::isfinite(length);
                if (testable) {
                    const Vector2 o = (0.001 / length) * Vector2(-d.y(), d.x());
                    test = {a + o, b + o, b - o, a - o};
                }
            } else {
                // The polygon shrunk by 0.1 % towards the mean of its vertices.
                const int m = polygon->vertexCount();
                Vector2 mean(0.0, 0.0);
                for (int i = 0; i < m; ++i) {
                    full.emplace_back(polygon->vertex(i));
                    mean = mean + full.back();
                }
                mean = (1.0 / m) * mean;
                for (const Vector2& v : full)
                    test.push_back(mean + 0.999 * (v - mean));
            }

            if (testable) {
                try {
                    const Rect bounds = boundsOf(test);
                    const ClipContour shape = PolygonClipper::toContour(test);
                    if (!isFinite(bounds))
                        throw std::runtime_error("Polygon clipper: coordinate is not finite.");
                    if (!covered.visible(shape, bounds)) {
                        delete entry;
                        entry = nullptr;
                    } else if (isPolygon) {
                        covered.add(PolygonClipper::toContour(full), boundsOf(full));
                    }
                } catch (const std::exception&) {
                    // The clipper failed for this primitive: it stays, and
                    // the covered area is unchanged.
                }
            }
        }

        if (c % step == 0)
            params.progress(float(double(c) / double(n)), "Visibility optimization");
    }
}

} // namespace ombrex
