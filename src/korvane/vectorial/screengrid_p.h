// ScreenGrid: a uniform grid of square cells laid over the screen boxes of a
// primitive list, so that the advanced topological sort and the hidden-part
// removal find what lies near a box by looking at the cells the box touches
// instead of the whole list. What a cell holds is the user's (the Cell
// type); the grid places the cells, finds the cells of a box, and marks the
// items met in a walk over several cells so that an item listed in every
// cell its box touches is met once.
//
// Cells are about twice the size of a typical box (the median of the boxes'
// larger sides): a box then touches one to four cells. The bounds on the
// number of cells differ between the users and are given by a Sizing.
#ifndef KORVANE_VECTORIAL_SCREENGRID_P_H
#define KORVANE_VECTORIAL_SCREENGRID_P_H

#include <korvane/vectorial/primitive.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace ombrex {

template <class Cell>
class ScreenGrid
{
public:
    // Bounds on the number of cells.
    struct Sizing
    {
        // How the number of cells along a side follows from the span of
        // the boxes in cells.
        enum Count {
            Ceiling,     // ceil(span), at least 1: the far edge falls in the last cell
            FloorPlusOne // floor(span) + 1: the far edge has a cell of its own
        };
        int maxPerSide;      // at most this many cells along x and along y
        double itemsPerCell; // at most one cell per this many primitives given (0: no such bound)
        Count count;
    };

    // The cells of a box, inclusive.
    struct Range
    {
        int x0, x1, y0, y1;
    };

    // Where the cells lie: the low corner of the first cell, the side of a
    // cell, and the number of cells along x and y.
    struct Layout
    {
        double x0, y0, cell;
        int nx, ny;
    };

    // Lays the grid over the finite boxes of the primitives that keep(p)
    // accepts. With none, the grid is one cell of one pixel.
    template <class Keep>
    ScreenGrid(const std::vector<Primitive*>& primitives, const Sizing& sizing, Keep&& keep)
        : ScreenGrid(layoutFor(primitives, sizing, keep))
    {
    }
    // A grid of the given cells, e.g. a block of the cells of another grid.
    explicit ScreenGrid(const Layout& layout)
        : x0_(layout.x0), y0_(layout.y0), cell_(layout.cell), nx_(layout.nx), ny_(layout.ny)
    {
        cells_.resize(std::size_t(nx_) * std::size_t(ny_));
    }

    // The layout the first constructor gives, without making the cells.
    template <class Keep>
    static Layout layoutFor(const std::vector<Primitive*>& primitives, const Sizing& sizing, Keep&& keep)
    {
        Layout layout{0.0, 0.0, 1.0, 1, 1};
        double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
        bool any = false;
        std::vector<double> sizes;
        sizes.reserve(primitives.size());
        for (const Primitive* p : primitives) {
            if (!keep(p))
                continue;
            const AxisBox b = p->boundingBox();
            const double x1 = b.mini().x(), y1 = b.mini().y(), x2 = b.maxi().x(), y2 = b.maxi().y();
            if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)))
                continue;
            if (!any) {
                xmin = x1, ymin = y1, xmax = x2, ymax = y2;
                any = true;
            } else {
                xmin = std::min(xmin, x1);
                ymin = std::min(ymin, y1);
                xmax = std::max(xmax, x2);
                ymax = std::max(ymax, y2);
            }
            sizes.push_back(std::max(x2 - x1, y2 - y1));
        }

        if (any) {
            const double width = xmax - xmin;
            const double height = ymax - ymin;
            std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
            const double typical = sizes[sizes.size() / 2];
            double cell = 2.0 * typical;
            if (sizing.itemsPerCell > 0.0) {
                const double maxCells = std::max(1.0, double(primitives.size()) / sizing.itemsPerCell);
                cell = std::max(cell, std::sqrt(width * height / maxCells));
            }
            cell = std::max(cell, std::max(width, height) / double(sizing.maxPerSide));
            if (!(cell > 0.0) || !std::isfinite(cell))
                cell = 1.0;
            layout = Layout{xmin, ymin, cell, cellCount(width / cell, sizing), cellCount(height / cell, sizing)};
        }
        return layout;
    }

    Layout layout() const { return Layout{x0_, y0_, cell_, nx_, ny_}; }

    // The cells that the box touches; a coordinate out of the grid counts
    // in the nearest cell.
    Range range(double xmin, double ymin, double xmax, double ymax) const
    {
        return rangeIn(layout(), xmin, ymin, xmax, ymax);
    }
    // The same for a grid of the given layout, without making it.
    static Range rangeIn(const Layout& l, double xmin, double ymin, double xmax, double ymax)
    {
        return Range{cellOf(xmin, l.x0, l.cell, l.nx), cellOf(xmax, l.x0, l.cell, l.nx),
                     cellOf(ymin, l.y0, l.cell, l.ny), cellOf(ymax, l.y0, l.cell, l.ny)};
    }

    // Calls f(cell) for each cell of r, row by row.
    template <class F>
    void forEachCell(const Range& r, F&& f)
    {
        for (int y = r.y0; y <= r.y1; ++y)
            for (int x = r.x0; x <= r.x1; ++x)
                f(cells_[std::size_t(y) * std::size_t(nx_) + std::size_t(x)]);
    }

    std::vector<Cell>& cells() { return cells_; }

    // Marks of the items (indices from 0) for the walks: room for n of
    // them, and for the item of index i.
    void reserveItems(std::size_t n) { seen_.reserve(n); }
    void addItem(int i)
    {
        if (seen_.size() <= std::size_t(i))
            seen_.resize(std::size_t(i) + 1, 0u);
    }
    // Starts a walk: no item is met yet.
    void newWalk()
    {
        if (++walk_ == 0) { // wrapped around
            std::fill(seen_.begin(), seen_.end(), 0u);
            walk_ = 1;
        }
    }
    // Whether item i is met for the first time in this walk (it is then
    // marked).
    bool firstMeeting(int i)
    {
        unsigned& mark = seen_[std::size_t(i)];
        if (mark == walk_)
            return false;
        mark = walk_;
        return true;
    }

private:
    static int cellCount(double span, const Sizing& sizing)
    {
        if (sizing.count == Sizing::FloorPlusOne)
            return int(std::min(double(sizing.maxPerSide), std::floor(span) + 1.0));
        const double c = std::ceil(span);
        if (!(c >= 1.0))
            return 1;
        return c > sizing.maxPerSide ? sizing.maxPerSide : int(c);
    }
    static int cellOf(double v, double origin, double side, int n)
    {
        const double c = std::floor((v - origin) / side);
        return int(std::max(0.0, std::min(double(n - 1), c)));
    }

    double x0_ = 0.0;
    double y0_ = 0.0;
    double cell_ = 1.0;
    int nx_ = 1;
    int ny_ = 1;
    std::vector<Cell> cells_;
    std::vector<unsigned> seen_; // per item: the walk that last met it
    unsigned walk_ = 0;
};

} // namespace ombrex

#endif
