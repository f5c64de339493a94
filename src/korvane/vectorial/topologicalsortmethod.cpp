// TopologicalSortMethod: orders the primitives by their occlusion graph. For
// every pair whose screen projections overlap, the relative-position test
// says which one lies behind; a depth-first search then writes every
// primitive after all those behind it. The advanced variant breaks the
// cycles it meets by cutting a primitive of the cycle along the plane of a
// polygon of the same cycle.
#include <korvane/vectorial/sortmethod.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/primitivepositioning.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ombrex {

namespace {

typedef PrimitivePositioning PP;
typedef std::vector<std::vector<int>> AdjacencyLists;

struct Box2
{
    double xmin, ymin, xmax, ymax;
};

bool disjoint(const Box2& a, const Box2& b)
{
    // The same comparisons as the relative-position test, so that a pair
    // skipped here is one the test would call independent.
    return a.xmax < b.xmin || a.xmin > b.xmax || a.ymax < b.ymin || a.ymin > b.ymax;
}

bool finite(const Box2& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) && std::isfinite(b.ymax);
}

bool contains(const std::vector<int>& v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

void removeOrdered(std::vector<int>& v, int x)
{
    const auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end())
        v.erase(it);
}

void removeUnordered(std::vector<int>& v, int x)
{
    const auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) {
        *it = v.back();
        v.pop_back();
    }
}

// Builds the occlusion graph: succ[a] lists the primitives that lie behind
// a, in the order the pairs were first compared. The screen is divided into
// quadrants recursively so that only primitives sharing a region are
// compared, region by region in the order (low x, low y), (low x, high y),
// (high x, low y), (high x, high y), each region's pairs in list order. A
// region is divided while each of its quadrants holds fewer primitives than
// the region (the primitives whose box touches it).
//
// A pair met again in a later region adds nothing (its edges are there
// already), so each pair is tested once, in the first region that holds
// both. That region is found without any memory of the pairs: both boxes
// touch a quadrant exactly when the intersection of the boxes does, so the
// first region holding both is the one the descent from the root reaches
// by always taking the first quadrant the intersection touches, which is
// the quadrant of its low corner (max of the minimum x, max of the minimum
// y), the low side winning on the centre lines. A region compares a pair
// only if it owns that corner.
//
// Small regions deep in the tree are mostly covered by large primitives.
// A primitive whose box covers a whole region is in every region below it:
// it is kept once on a stack while the regions below are treated, and only
// the others are sorted into quadrants. A pair whose corner a region owns
// has a box that starts inside the region in x and one that starts inside
// it in y, so the pairs of a region are sought among those primitives.
class GraphBuilder
{
public:
    GraphBuilder(const PrimitiveList& primitives, AdjacencyLists& succ);
    void build();

private:
    // The points a region owns: x0 < x <= x1, y0 < y <= y1.
    struct Ownership
    {
        double x0, x1, y0, y1;
    };
    // The primitives of a region that do not cover it, sorted into the four
    // quadrants: those that cover the quadrant and the others.
    struct Split
    {
        std::array<std::vector<int>, 4> covering;
        std::array<std::vector<int>, 4> partial;
    };

    void region(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth);
    void compareRegion(const std::vector<int>& partial, const Ownership& own);
    bool owns(const Ownership& own, int i, int j) const;
    void compare(int i, int j);

    const PrimitiveList& primitives_;
    AdjacencyLists& succ_;
    std::vector<Box2> boxes_;
    std::vector<char> finite_;
    std::vector<int> covering_; // primitives covering the current region
    std::deque<Split> splits_;  // per depth, reused (growing keeps references)
    std::vector<int> startBoth_;
    std::vector<int> startX_;
    std::vector<int> startY_;
    std::vector<std::pair<int, int>> pairs_;
    // Pairs with a non-finite box, whose first region cannot be told from
    // their boxes: the ones already compared.
    std::unordered_set<std::uint64_t> oddCompared_;
    bool subdivide_;
};

GraphBuilder::GraphBuilder(const PrimitiveList& primitives, AdjacencyLists& succ)
    : primitives_(primitives), succ_(succ), subdivide_(primitives.size() > 5)
{
    boxes_.reserve(primitives.size());
    finite_.reserve(primitives.size());
    for (const Primitive* p : primitives) {
        const AxisBox b = p->boundingBox();
        boxes_.push_back(Box2{b.mini().x(), b.mini().y(), b.maxi().x(), b.maxi().y()});
        finite_.push_back(finite(boxes_.back()));
    }
}

void GraphBuilder::build()
{
    const int n = int(primitives_.size());
    succ_.assign(std::size_t(n), std::vector<int>());
    if (n == 0)
        return;
    Box2 extent = boxes_.front();
    for (const Box2& b : boxes_) {
        extent.xmin = std::min(extent.xmin, b.xmin);
        extent.ymin = std::min(extent.ymin, b.ymin);
        extent.xmax = std::max(extent.xmax, b.xmax);
        extent.ymax = std::max(extent.ymax, b.ymax);
    }
    std::vector<int> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        all[std::size_t(i)] = i;
    const double inf = std::numeric_limits<double>::infinity();
    region(extent, Ownership{-inf, inf, -inf, inf}, all, 0);
}

void GraphBuilder::region(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth)
{
    if (subdivide_ && !partial.empty()) {
        if (splits_.size() < depth + 1)
            splits_.resize(depth + 1);
        const double cx = 0.5 * (r.xmin + r.xmax);
        const double cy = 0.5 * (r.ymin + r.ymax);
        const Box2 quarters[4] = {
            {r.xmin, r.ymin, cx, cy}, // low x, low y
            {r.xmin, cy, cx, r.ymax}, // low x, high y
            {cx, r.ymin, r.xmax, cy}, // high x, low y
            {cx, cy, r.xmax, r.ymax}, // high x, high y
        };
        {
            Split& split = splits_[depth];
            for (int q = 0; q < 4; ++q) {
                split.covering[std::size_t(q)].clear();
                split.partial[std::size_t(q)].clear();
            }
            for (int i : partial) {
                const Box2& b = boxes_[std::size_t(i)];
                const bool lowX = b.xmin <= cx, highX = b.xmax >= cx;
                const bool lowY = b.ymin <= cy, highY = b.ymax >= cy;
                const bool touch[4] = {lowX && lowY, lowX && highY, highX && lowY, highX && highY};
                for (int q = 0; q < 4; ++q) {
                    if (!touch[q])
                        continue;
                    const Box2& c = quarters[q];
                    const bool covers = b.xmin <= c.xmin && b.xmax >= c.xmax && b.ymin <= c.ymin && b.ymax >= c.ymax;
                    (covers ? split.covering : split.partial)[std::size_t(q)].push_back(i);
                }
            }
            // The covering primitives of this region touch every quadrant,
            // so the quadrants are smaller exactly when some of the others
            // miss each of them.
            bool smaller = true;
            for (int q = 0; q < 4; ++q)
                if (split.covering[std::size_t(q)].size() + split.partial[std::size_t(q)].size() >= partial.size())
                    smaller = false;
            if (smaller) {
                for (int q = 0; q < 4; ++q) {
                    const bool lowX = q < 2;
                    const bool lowY = q % 2 == 0;
                    const Ownership sub{lowX ? own.x0 : cx, lowX ? cx : own.x1, lowY ? own.y0 : cy, lowY ? cy : own.y1};
                    const std::size_t stacked = covering_.size();
                    const std::vector<int>& newlyCovering = splits_[depth].covering[std::size_t(q)];
                    covering_.insert(covering_.end(), newlyCovering.begin(), newlyCovering.end());
                    region(quarters[q], sub, splits_[depth].partial[std::size_t(q)], depth + 1);
                    covering_.resize(stacked);
                }
                return;
            }
        }
    }
    compareRegion(partial, own);
}

bool GraphBuilder::owns(const Ownership& own, int i, int j) const
{
    const Box2& a = boxes_[std::size_t(i)];
    const Box2& b = boxes_[std::size_t(j)];
    const double x = std::max(a.xmin, b.xmin);
    const double y = std::max(a.ymin, b.ymin);
    return x > own.x0 && x <= own.x1 && y > own.y0 && y <= own.y1;
}

void GraphBuilder::compareRegion(const std::vector<int>& partial, const Ownership& own)
{
    // A pair the region owns has a box that starts inside the region in x
    // (its minimum x above the region's) and one that starts inside it in
    // y: one of the two starts inside in both, or one in x only and the
    // other in y only. The covering primitives start in neither, except on
    // the low edges of the whole scene.
    startBoth_.clear();
    startX_.clear();
    startY_.clear();
    auto classify = [this, &own](int i) {
        const Box2& b = boxes_[std::size_t(i)];
        const bool inX = b.xmin > own.x0, inY = b.ymin > own.y0;
        if (!finite_[std::size_t(i)] || (inX && inY))
            startBoth_.push_back(i);
        else if (inX)
            startX_.push_back(i);
        else if (inY)
            startY_.push_back(i);
    };
    // Below a split the covering boxes start at or before the region's low
    // bounds; only on the scene's low edges can they start inside.
    if (std::isinf(own.x0) || std::isinf(own.y0))
        for (int i : covering_)
            classify(i);
    for (int i : partial)
        classify(i);

    pairs_.clear();
    auto consider = [this, &own](int i, int j) {
        if (disjoint(boxes_[std::size_t(i)], boxes_[std::size_t(j)]))
            return;
        if (finite_[std::size_t(i)] && finite_[std::size_t(j)] && !owns(own, i, j))
            return;
        pairs_.emplace_back(std::min(i, j), std::max(i, j));
    };
    for (int i : startBoth_) {
        for (int j : covering_)
            if (j != i)
                consider(i, j);
        for (int j : partial)
            if (j != i)
                consider(i, j);
    }
    for (int i : startX_)
        for (int j : startY_)
            consider(i, j);
    // Two primitives that both start inside in x and y were met twice.
    std::sort(pairs_.begin(), pairs_.end());
    pairs_.erase(std::unique(pairs_.begin(), pairs_.end()), pairs_.end());
    // In list order, as a plain double loop over the region would meet them.
    for (const auto& p : pairs_)
        compare(p.first, p.second);
}

void GraphBuilder::compare(int i, int j)
{
    if (!finite_[std::size_t(i)] || !finite_[std::size_t(j)]) {
        const std::uint64_t key = std::uint64_t(i) * std::uint64_t(primitives_.size()) + std::uint64_t(j);
        if (!oddCompared_.insert(key).second)
            return;
    }
    const int position = PP::computeRelativePosition(primitives_[std::size_t(i)], primitives_[std::size_t(j)]);
    if (position & PP::FirstBehind)
        succ_[std::size_t(j)].push_back(i);
    if (position & PP::SecondBehind)
        succ_[std::size_t(i)].push_back(j);
}

// The depth-first search of both variants, with the cycle breaking of the
// advanced one.
class TopologicalSearch
{
public:
    TopologicalSearch(PrimitiveList& primitives, OmbrexParams& params, bool advanced);
    void run();

private:
    struct Frame
    {
        int node;
        std::size_t next; // position in the node's successor list
    };

    void search();
    void push(int node);
    void finish();
    bool breakCycle(std::size_t p, int u);
    void report();

    std::vector<Primitive*> prims_; // owns the primitives while sorting
    AdjacencyLists succ_;
    AdjacencyLists pred_;           // advanced only: who has a node as successor
    std::vector<char> done_;
    std::vector<char> onPath_;
    std::vector<int> pathPos_;
    std::vector<Frame> path_;
    std::vector<int> result_;
    PrimitiveList& list_;
    OmbrexParams& params_;
    const bool advanced_;
    std::size_t initialCount_;
    std::size_t step_;
};

TopologicalSearch::TopologicalSearch(PrimitiveList& primitives, OmbrexParams& params, bool advanced)
    : list_(primitives), params_(params), advanced_(advanced)
{
    prims_.reserve(primitives.size());
    for (Primitive* p : primitives)
        if (p)
            prims_.push_back(p);
    initialCount_ = prims_.size();
    step_ = initialCount_ / 200 + 1;
}

void TopologicalSearch::push(int node)
{
    onPath_[std::size_t(node)] = 1;
    pathPos_[std::size_t(node)] = int(path_.size());
    path_.push_back(Frame{node, 0});
}

void TopologicalSearch::report()
{
    const std::size_t appended = result_.size();
    if (appended % step_ == 0) {
        const double n = double(std::max(initialCount_, prims_.size()));
        params_.progress(float(std::min(1.0, double(appended) / n)),
                         advanced_ ? "Advanced topological sort" : "Topological sort");
    }
}

void TopologicalSearch::finish()
{
    const int r = path_.back().node;
    if (!done_[std::size_t(r)]) {
        result_.push_back(r);
        report();
    }
    done_[std::size_t(r)] = 1;
    onPath_[std::size_t(r)] = 0;
    pathPos_[std::size_t(r)] = -1;
    path_.pop_back();
}

void TopologicalSearch::run()
{
    try {
        search();
    } catch (...) {
        // The list gets back every live primitive, cut parts included.
        list_ = prims_;
        throw;
    }
    list_.clear();
    list_.reserve(result_.size());
    for (int i : result_)
        list_.push_back(prims_[std::size_t(i)]);
}

void TopologicalSearch::search()
{
    GraphBuilder(prims_, succ_).build();

    const std::size_t n = prims_.size();
    done_.assign(n, 0);
    onPath_.assign(n, 0);
    pathPos_.assign(n, -1);
    result_.reserve(n);
    if (advanced_) {
        pred_.assign(n, std::vector<int>());
        for (std::size_t a = 0; a < n; ++a)
            for (int b : succ_[a])
                pred_[std::size_t(b)].push_back(int(a));
    }

    // The list grows while the advanced variant cuts primitives.
    for (std::size_t start = 0; start < prims_.size(); ++start) {
        if (done_[start])
            continue;
        push(int(start));
        while (!path_.empty()) {
            Frame& f = path_.back();
            const std::vector<int>& successors = succ_[std::size_t(f.node)];
            if (f.next >= successors.size()) {
                finish();
                continue;
            }
            const int u = successors[f.next];
            if (onPath_[std::size_t(u)]) {
                // u closes a cycle.
                const std::size_t p = std::size_t(pathPos_[std::size_t(u)]);
                if (advanced_ && breakCycle(p, u)) {
                    // Unwind to u without writing anything; u looks at the
                    // same successor position again.
                    while (path_.size() > p + 1) {
                        const int x = path_.back().node;
                        onPath_[std::size_t(x)] = 0;
                        pathPos_[std::size_t(x)] = -1;
                        path_.pop_back();
                    }
                    --path_.back().next;
                    continue;
                }
                ++f.next;
                continue;
            }
            ++f.next;
            if (!done_[std::size_t(u)])
                push(u);
        }
    }
}

// The cycle is path[p], ..., path[top] and back to path[p] = u. Cuts its
// elements, from the one after u round to u, along the plane of the first
// polygon of the cycle, until a cut breaks it. Returns whether it did.
bool TopologicalSearch::breakCycle(std::size_t p, int u)
{
    int f = -1;
    for (std::size_t i = p; i < path_.size(); ++i) {
        const int node = path_[i].node;
        if (prims_[std::size_t(node)]->vertexCount() > 2) {
            f = node;
            break;
        }
    }
    if (f < 0)
        return false;
    const Polygone* polygon = dynamic_cast<const Polygone*>(prims_[std::size_t(f)]);
    if (!polygon)
        return false;
    const NVector3 normal = polygon->normal();
    const double c = polygon->planeConstant();

    // The cycle with u and the element after it appended, so that every
    // element walked has a neighbour on each side.
    std::vector<int> cycle;
    cycle.reserve(path_.size() - p + 2);
    for (std::size_t i = p; i < path_.size(); ++i)
        cycle.push_back(path_[i].node);
    cycle.push_back(u);
    cycle.push_back(path_[p + 1].node);

    for (std::size_t i = 1; i + 1 < cycle.size(); ++i) {
        const int l = cycle[i];
        if (l == f)
            continue;
        Primitive* frontPart = nullptr;
        Primitive* backPart = nullptr;
        PP::split(prims_[std::size_t(l)], normal, c, frontPart, backPart);
        if (!frontPart || !backPart)
            continue; // wholly on one side: nothing was cut
        std::unique_ptr<Primitive> front(frontPart);
        std::unique_ptr<Primitive> back(backPart);

        // Decide everything first, so that a failing test leaves the graph
        // as it was.
        std::vector<int> frontSucc;
        std::vector<int> backSucc;
        for (int s : succ_[std::size_t(l)]) {
            if (PP::computeRelativePosition(front.get(), prims_[std::size_t(s)]) & PP::SecondBehind)
                frontSucc.push_back(s);
            if (PP::computeRelativePosition(back.get(), prims_[std::size_t(s)]) & PP::SecondBehind)
                backSucc.push_back(s);
        }
        std::vector<int> predecessors = pred_[std::size_t(l)];
        std::sort(predecessors.begin(), predecessors.end());
        std::vector<char> gainsFront(predecessors.size());
        std::vector<char> keepsBack(predecessors.size());
        for (std::size_t k = 0; k < predecessors.size(); ++k) {
            const Primitive* other = prims_[std::size_t(predecessors[k])];
            gainsFront[k] = (PP::computeRelativePosition(front.get(), other) & PP::FirstBehind) != 0;
            keepsBack[k] = (PP::computeRelativePosition(back.get(), other) & PP::FirstBehind) != 0;
        }

        // The front part gets a new index with cleared marks.
        const int fi = int(prims_.size());
        prims_.push_back(front.release());
        succ_.emplace_back();
        pred_.emplace_back();
        done_.push_back(0);
        onPath_.push_back(0);
        pathPos_.push_back(-1);

        succ_[std::size_t(fi)] = frontSucc;
        for (int s : frontSucc)
            pred_[std::size_t(s)].push_back(fi);
        for (int s : succ_[std::size_t(l)])
            removeUnordered(pred_[std::size_t(s)], l);
        succ_[std::size_t(l)] = backSucc;
        for (int s : backSucc)
            pred_[std::size_t(s)].push_back(l);

        for (std::size_t k = 0; k < predecessors.size(); ++k) {
            const int other = predecessors[k];
            std::vector<int>& os = succ_[std::size_t(other)];
            if (gainsFront[k] && !contains(os, fi)) {
                os.push_back(fi);
                pred_[std::size_t(fi)].push_back(other);
            }
            if (!keepsBack[k]) {
                removeOrdered(os, l);
                removeUnordered(pred_[std::size_t(l)], other);
            }
        }

        // The back part keeps the index of the cut primitive.
        delete prims_[std::size_t(l)];
        prims_[std::size_t(l)] = back.release();

        const int before = cycle[i - 1];
        const int after = cycle[i + 1];
        const std::vector<int>& bs = succ_[std::size_t(before)];
        const bool frontLinks = contains(bs, fi) && contains(succ_[std::size_t(fi)], after);
        const bool backLinks = contains(bs, l) && contains(succ_[std::size_t(l)], after);
        if (!frontLinks && !backLinks)
            return true;
    }
    return false;
}

} // namespace

void TopologicalSortMethod::sort(PrimitiveList& primitives, OmbrexParams& params)
{
    TopologicalSearch search(primitives, params, advanced_);
    search.run();
}

} // namespace ombrex
