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
//
// Tiles. A large scene is split along the cell lines into tiles of about
// 2,048 polygons, each walked on its own with a grid of its own cells. A
// primitive goes to every tile its box touches; where it touches several,
// each tile tests only the part of it inside the tile (the sides towards
// the primitive's other tiles clipped off, the outer sides left open), and
// it stays when one of them finds its part visible. That is the answer of
// the whole walk: its visible part lies in some tile, where every nearer
// polygon that covers it was visible too and is in the tile's covered area
// (a polygon's part in a tile that is hidden there adds nothing to the
// covered area). The tiles depend only on the scene, so the result is the
// same for any number of threads; one tile is the whole walk of old.
#include <korvane/vectorial/optimizer.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/parallel_p.h>
#include <korvane/vectorial/polygonclipper_p.h>
#include <korvane/vectorial/screengrid_p.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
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
    typedef ScreenGrid<Cell> Grid;
    // The grid the whole scene would have; a tile's grid is a block of it.
    static Grid::Layout layoutFor(const PrimitiveList& primitives);
    explicit CoverageGrid(const Grid::Layout& layout) : grid_(layout) {}

    // Whether some of shape (bounds r, finite) is outside the covered area.
    // Throws when the clipper fails.
    bool visible(const ClipContour& shape, const Rect& r);
    // Adds a polygon to the covered area.
    void add(ClipContour shape, const Rect& r);

private:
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

CoverageGrid::Grid::Layout CoverageGrid::layoutFor(const PrimitiveList& primitives)
{
    return Grid::layoutFor(primitives, sizing(), [](const Primitive* p) { return p && p->vertexCount() >= 3; });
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


// The screen shape an entry is tested with, and for a polygon the shape it
// adds to the covered area.
enum class Kind { Skipped, Untestable, Segment, Polygon };

Kind shapesOf(const Primitive* entry, std::vector<Vector2>& test, std::vector<Vector2>& full)
{
    test.clear();
    full.clear();
    const Polygone* polygon = asPolygone(entry);
    if (polygon && polygon->vertexCount() >= 3) {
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
        return Kind::Polygon;
    }
    if (polygon || !entry || entry->vertexCount() != 2)
        return Kind::Skipped;
    // A strip 0.002 pixel wide along the segment.
    const Vector2 a(entry->vertex(0));
    const Vector2 b(entry->vertex(1));
    const Vector2 d = b - a;
    const double length = d.norm();
    // A segment seen end-on is a point on screen and stays.
    if (!(length > 0.0 && std::isfinite(length)))
        return Kind::Untestable;
    const Vector2 o = (0.001 / length) * Vector2(-d.y(), d.x());
    test = {a + o, b + o, b - o, a - o};
    return Kind::Segment;
}

// The part of a polygon inside x0 <= x <= x1, y0 <= y <= y1 (bounds may be
// infinite), by clipping it with each side in turn.
void clipToRect(std::vector<Vector2>& shape, const Rect& r, std::vector<Vector2>& scratch)
{
    auto clipSide = [&](auto inside, auto cross) {
        scratch.clear();
        const std::size_t m = shape.size();
        for (std::size_t i = 0; i < m; ++i) {
            const Vector2& a = shape[i];
            const Vector2& b = shape[(i + 1) % m];
            const bool ina = inside(a), inb = inside(b);
            if (ina)
                scratch.push_back(a);
            if (ina != inb)
                scratch.push_back(cross(a, b));
        }
        shape.swap(scratch);
    };
    auto atX = [](const Vector2& a, const Vector2& b, double x) {
        const double t = (x - a.x()) / (b.x() - a.x());
        return Vector2(x, a.y() + t * (b.y() - a.y()));
    };
    auto atY = [](const Vector2& a, const Vector2& b, double y) {
        const double t = (y - a.y()) / (b.y() - a.y());
        return Vector2(a.x() + t * (b.x() - a.x()), y);
    };
    if (std::isfinite(r.xmin))
        clipSide([&](const Vector2& v) { return v.x() >= r.xmin; },
                 [&](const Vector2& a, const Vector2& b) { return atX(a, b, r.xmin); });
    if (std::isfinite(r.xmax) && !shape.empty())
        clipSide([&](const Vector2& v) { return v.x() <= r.xmax; },
                 [&](const Vector2& a, const Vector2& b) { return atX(a, b, r.xmax); });
    if (std::isfinite(r.ymin) && !shape.empty())
        clipSide([&](const Vector2& v) { return v.y() >= r.ymin; },
                 [&](const Vector2& a, const Vector2& b) { return atY(a, b, r.ymin); });
    if (std::isfinite(r.ymax) && !shape.empty())
        clipSide([&](const Vector2& v) { return v.y() <= r.ymax; },
                 [&](const Vector2& a, const Vector2& b) { return atY(a, b, r.ymax); });
}

// The tiles: blocks of tileCells x tileCells cells of the scene's grid (the
// last ones along each side smaller), numbered row by row.
class Tiling
{
public:
    Tiling(const CoverageGrid::Grid::Layout& layout, std::size_t polygons, std::size_t polygonsPerTile);

    int count() const { return tx_ * ty_; }
    int columns() const { return tx_; }
    // The tiles a box touches, inclusive.
    void range(const Rect& r, int& x0, int& x1, int& y0, int& y1) const;
    int index(int x, int y) const { return y * tx_ + x; }
    CoverageGrid::Grid::Layout layoutOf(int tile) const;
    // The part of the plane that tile (x, y) tests of a primitive whose
    // tiles are x0..x1, y0..y1: open on the sides where the primitive has no
    // further tile.
    Rect clipOf(int x, int y, int x0, int x1, int y0, int y1) const;

private:
    double lineX(int x) const { return layout_.x0 + double(x * tileCells_) * layout_.cell; }
    double lineY(int y) const { return layout_.y0 + double(y * tileCells_) * layout_.cell; }

    CoverageGrid::Grid::Layout layout_;
    int tileCells_ = 1;
    int tx_ = 1;
    int ty_ = 1;
};

Tiling::Tiling(const CoverageGrid::Grid::Layout& layout, std::size_t polygons, std::size_t polygonsPerTile)
    : layout_(layout)
{
    const std::size_t wanted = polygons / polygonsPerTile;
    tileCells_ = std::max(layout.nx, layout.ny);
    if (wanted >= 2) {
        const double cells = double(layout.nx) * double(layout.ny);
        tileCells_ = std::max(1, int(std::ceil(std::sqrt(cells / double(wanted)))));
    }
    tx_ = (layout.nx + tileCells_ - 1) / tileCells_;
    ty_ = (layout.ny + tileCells_ - 1) / tileCells_;
}

void Tiling::range(const Rect& r, int& x0, int& x1, int& y0, int& y1) const
{
    const CoverageGrid::Grid::Range cells = CoverageGrid::Grid::rangeIn(layout_, r.xmin, r.ymin, r.xmax, r.ymax);
    x0 = cells.x0 / tileCells_;
    x1 = cells.x1 / tileCells_;
    y0 = cells.y0 / tileCells_;
    y1 = cells.y1 / tileCells_;
}

CoverageGrid::Grid::Layout Tiling::layoutOf(int tile) const
{
    if (count() == 1)
        return layout_;
    const int x = tile % tx_, y = tile / tx_;
    const int cx = x * tileCells_, cy = y * tileCells_;
    return CoverageGrid::Grid::Layout{lineX(x), lineY(y), layout_.cell, std::min(tileCells_, layout_.nx - cx),
                                      std::min(tileCells_, layout_.ny - cy)};
}

Rect Tiling::clipOf(int x, int y, int x0, int x1, int y0, int y1) const
{
    const double inf = std::numeric_limits<double>::infinity();
    return Rect{x > x0 ? lineX(x) : -inf, y > y0 ? lineY(y) : -inf, x < x1 ? lineX(x + 1) : inf,
                y < y1 ? lineY(y + 1) : inf};
}

// What the tiles found for each entry: it stays when one of them says so.
// Written by several threads; read once they have all stopped.
class Verdicts
{
public:
    explicit Verdicts(std::size_t n) : stays_(new std::atomic<bool>[n])
    {
        for (std::size_t i = 0; i < n; ++i)
            stays_[i].store(false, std::memory_order_relaxed);
    }
    void keep(std::size_t i) { stays_[i].store(true, std::memory_order_relaxed); }
    bool stays(std::size_t i) const { return stays_[i].load(std::memory_order_relaxed); }

private:
    std::unique_ptr<std::atomic<bool>[]> stays_;
};

// Progress over all tiles, reported by the calling thread only (the
// progress function may drive a dialog): a report at 0 and one each time
// another step of total / 200 + 1 entries is done, so about 200 in all,
// as many whatever the number of threads.
class TileProgress
{
public:
    TileProgress(std::size_t total, const OmbrexParams& params)
        : total_(total), step_(total / 200 + 1), params_(params), caller_(std::this_thread::get_id())
    {
        params_.progress(0.0f, label());
    }
    // One more entry tested, on any thread.
    void advance()
    {
        done_.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() == caller_)
            report();
    }
    // On the calling thread: reports the steps done since the last call.
    void report()
    {
        const std::size_t done = done_.load(std::memory_order_relaxed);
        while (reported_ + step_ <= done && reported_ + step_ < total_) {
            reported_ += step_;
            params_.progress(float(double(reported_) / double(total_)), label());
        }
    }

private:
    static std::string label() { return "Visibility optimization"; }

    std::atomic<std::size_t> done_{0};
    std::size_t reported_ = 0;
    const std::size_t total_;
    const std::size_t step_;
    const OmbrexParams& params_;
    const std::thread::id caller_;
};

// Walks the entries of one tile from the nearest to the farthest.
class TileWalk
{
public:
    TileWalk(const PrimitiveList& primitives, const Tiling& tiling, Verdicts& verdicts, TileProgress& progress)
        : primitives_(primitives), tiling_(tiling), verdicts_(verdicts), progress_(progress)
    {
    }

    // entries: indices into the list, nearest first.
    void walk(int tile, const int* entries, std::size_t count, const ParallelRun* run);

private:
    const PrimitiveList& primitives_;
    const Tiling& tiling_;
    Verdicts& verdicts_;
    TileProgress& progress_;
    std::vector<Vector2> test_, full_, scratch_;
};

void TileWalk::walk(int tile, const int* entries, std::size_t count, const ParallelRun* run)
{
    CoverageGrid covered(tiling_.layoutOf(tile));
    const int x = tile % tiling_.columns(), y = tile / tiling_.columns();
    for (std::size_t e = 0; e < count; ++e) {
        if (run && run->stopRequested())
            return;
        const std::size_t i = std::size_t(entries[e]);
        const Kind kind = shapesOf(primitives_[i], test_, full_);
        if (kind == Kind::Untestable) {
            verdicts_.keep(i);
        } else if (kind != Kind::Skipped) {
            try {
                Rect bounds = boundsOf(test_);
                if (!isFinite(bounds))
                    throw std::runtime_error("Polygon clipper: coordinate is not finite.");
                bool inside = true; // some part of the shape is in this tile
                if (tiling_.count() > 1) {
                    int x0, x1, y0, y1;
                    tiling_.range(kind == Kind::Polygon ? boundsOf(full_) : bounds, x0, x1, y0, y1);
                    if (x0 != x1 || y0 != y1) {
                        clipToRect(test_, tiling_.clipOf(x, y, x0, x1, y0, y1), scratch_);
                        inside = test_.size() >= 3;
                        if (inside)
                            bounds = boundsOf(test_);
                    }
                }
                if (inside && covered.visible(PolygonClipper::toContour(test_), bounds)) {
                    verdicts_.keep(i);
                    if (kind == Kind::Polygon)
                        covered.add(PolygonClipper::toContour(full_), boundsOf(full_));
                }
            } catch (const std::exception&) {
                // The clipper failed for this primitive: it stays, and the
                // covered area is unchanged.
                verdicts_.keep(i);
            }
        }
        progress_.advance();
    }
}

} // namespace

void VisibilityOptimizer::optimize(PrimitiveList& primitives, OmbrexParams& params)
{
    const std::size_t n = primitives.size();
    std::size_t polygons = 0;
    for (const Primitive* p : primitives)
        if (p && p->vertexCount() >= 3)
            ++polygons;
    const Tiling tiling(CoverageGrid::layoutFor(primitives), polygons, polygonsPerTile_);
    const int tiles = tiling.count();

    // The entries of each tile, nearest first: first counted, then placed.
    // Points, null entries and polygons of fewer than 3 vertices stay.
    Verdicts verdicts(n);
    std::vector<std::size_t> start(std::size_t(tiles) + 1, 0);
    std::vector<int> entries;
    std::vector<Vector2> test, full;
    auto forEachTileOf = [&](std::size_t i, auto&& f) {
        const Kind kind = shapesOf(primitives[i], test, full);
        if (kind == Kind::Skipped) {
            verdicts.keep(i);
            return;
        }
        if (tiles == 1 || kind == Kind::Untestable) {
            f(0);
            return;
        }
        const Rect r = boundsOf(kind == Kind::Polygon ? full : test);
        if (!isFinite(r)) {
            f(0); // the walk finds the coordinate and keeps the entry
            return;
        }
        int x0, x1, y0, y1;
        tiling.range(r, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                f(tiling.index(x, y));
    };
    for (std::size_t c = 0; c < n; ++c)
        forEachTileOf(n - 1 - c, [&](int t) { ++start[std::size_t(t) + 1]; });
    for (int t = 0; t < tiles; ++t)
        start[std::size_t(t) + 1] += start[std::size_t(t)];
    entries.resize(start.back());
    {
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t c = 0; c < n; ++c)
            forEachTileOf(n - 1 - c, [&](int t) { entries[fill[std::size_t(t)]++] = int(n - 1 - c); });
    }

    TileProgress progress(entries.size(), params);
    const int threads = tiles > 1 ? QThreadPool::globalInstance()->maxThreadCount() : 1;
    if (threads <= 1) {
        TileWalk walk(primitives, tiling, verdicts, progress);
        for (int t = 0; t < tiles; ++t)
            walk.walk(t, entries.data() + start[std::size_t(t)], start[std::size_t(t) + 1] - start[std::size_t(t)],
                      nullptr);
    } else {
        // The largest tiles first, so that no thread is left with a large
        // one at the end.
        std::vector<int> order(static_cast<std::size_t>(tiles));
        for (int t = 0; t < tiles; ++t)
            order[std::size_t(t)] = t;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return start[std::size_t(a) + 1] - start[std::size_t(a)] > start[std::size_t(b) + 1] - start[std::size_t(b)];
        });
        ParallelRun run;
        run.run(order.size(), threads,
                [&](std::size_t k) {
                    const std::size_t t = std::size_t(order[k]);
                    TileWalk walk(primitives, tiling, verdicts, progress);
                    walk.walk(int(t), entries.data() + start[t], start[t + 1] - start[t], &run);
                },
                [&] { progress.report(); }, ParallelRun::CallerWatches);
        progress.report();
    }
    std::vector<int>().swap(entries);

    for (std::size_t i = 0; i < n; ++i)
        if (!verdicts.stays(i)) {
            delete primitives[i];
            primitives[i] = nullptr;
        }
}

} // namespace ombrex
