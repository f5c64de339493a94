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

// Number of cells for a span of the given length in cells, 1 to maxCells.
int cellCount(double span, int maxCells)
{
    const double c = std::ceil(span);
    if (!(c >= 1.0))
        return 1;
    return c > maxCells ? maxCells : int(c);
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
    int cellX(double x) const;
    int cellY(double y) const;
    Cell& cell(int x, int y) { return cells_[std::size_t(y) * std::size_t(nx_) + std::size_t(x)]; }

    double x0_ = 0.0;
    double y0_ = 0.0;
    double cell_ = 1.0;
    int nx_ = 1;
    int ny_ = 1;
    std::vector<Cell> cells_;
    std::vector<CoveredPolygon> polygons_;
    std::vector<unsigned> seen_; // per polygon: the query that last saw it
    unsigned query_ = 0;
};

CoverageGrid::CoverageGrid(const PrimitiveList& primitives)
{
    // Cells about twice the size of a typical polygon: a polygon touches a
    // few cells, and a cell's content stays small.
    constexpr int maxCells = 256;
    Rect extent{0.0, 0.0, 0.0, 0.0};
    bool any = false;
    std::vector<double> sizes;
    for (const Primitive* p : primitives) {
        if (!p || p->vertexCount() < 3)
            continue;
        const AxisBox b = p->boundingBox();
        const Rect r{b.mini().x(), b.mini().y(), b.maxi().x(), b.maxi().y()};
        if (!isFinite(r))
            continue;
        if (!any) {
            extent = r;
            any = true;
        } else {
            extent.xmin = std::min(extent.xmin, r.xmin);
            extent.ymin = std::min(extent.ymin, r.ymin);
            extent.xmax = std::max(extent.xmax, r.xmax);
            extent.ymax = std::max(extent.ymax, r.ymax);
        }
        sizes.push_back(std::max(r.xmax - r.xmin, r.ymax - r.ymin));
    }

    if (any) {
        const double width = extent.xmax - extent.xmin;
        const double height = extent.ymax - extent.ymin;
        std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
        const double typical = sizes[sizes.size() / 2];
        cell_ = std::max(2.0 * typical, std::max(width, height) / maxCells);
        if (!(cell_ > 0.0) || !std::isfinite(cell_))
            cell_ = 1.0;
        x0_ = extent.xmin;
        y0_ = extent.ymin;
        nx_ = cellCount(width / cell_, maxCells);
        ny_ = cellCount(height / cell_, maxCells);
    }
    cells_.resize(std::size_t(nx_) * std::size_t(ny_));
}

int CoverageGrid::cellX(double x) const
{
    const double c = std::floor((x - x0_) / cell_);
    return int(std::max(0.0, std::min(double(nx_ - 1), c)));
}

int CoverageGrid::cellY(double y) const
{
    const double c = std::floor((y - y0_) / cell_);
    return int(std::max(0.0, std::min(double(ny_ - 1), c)));
}

bool CoverageGrid::visible(const ClipContour& shape, const Rect& r)
{
    ++query_;
    if (query_ == 0) { // wrapped around
        std::fill(seen_.begin(), seen_.end(), 0u);
        query_ = 1;
    }
    std::vector<const ClipRegion*> merged;
    std::vector<const ClipContour*> raw;
    const int x1 = cellX(r.xmin), x2 = cellX(r.xmax);
    const int y1 = cellY(r.ymin), y2 = cellY(r.ymax);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const Cell& c = cell(x, y);
            if (!c.merged.empty())
                merged.push_back(&c.merged);
            for (int id : c.pending) {
                if (seen_[std::size_t(id)] == query_)
                    continue;
                seen_[std::size_t(id)] = query_;
                if (overlap(polygons_[std::size_t(id)].bounds, r))
                    raw.push_back(&polygons_[std::size_t(id)].contour);
            }
        }
    return !PolygonClipper::covered(shape, merged, raw);
}

void CoverageGrid::add(ClipContour shape, const Rect& r)
{
    PolygonClipper::makeCounterClockwise(shape);
    const int id = int(polygons_.size());
    polygons_.push_back(CoveredPolygon{std::move(shape), r});
    seen_.push_back(0u);

    const int x1 = cellX(r.xmin), x2 = cellX(r.xmax);
    const int y1 = cellY(r.ymin), y2 = cellY(r.ymax);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            Cell& c = cell(x, y);
            c.pending.push_back(id);
            if (c.pending.size() <= maxPending)
                continue;
            std::vector<const ClipContour*> contours;
            for (int p : c.pending)
                contours.push_back(&polygons_[std::size_t(p)].contour);
            try {
                c.merged = PolygonClipper::unite(c.merged, contours);
                c.pending.clear();
            } catch (const std::exception&) {
                // Keep them pending: they still count as covered.
            }
        }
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
