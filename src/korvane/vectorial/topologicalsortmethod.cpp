// TopologicalSortMethod: orders the primitives by their occlusion graph. For
// every pair whose screen projections overlap, the relative-position test
// says which one lies behind; a depth-first search then writes every
// primitive after all those behind it. The advanced variant breaks the
// cycles it meets by cutting a primitive of the cycle along the plane of a
// polygon of the same cycle.
#include <korvane/vectorial/sortmethod.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/parallel_p.h>
#include <korvane/vectorial/primitivepositioning.h>
#include <korvane/vectorial/screengrid_p.h>

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_set>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ombrex {

namespace {

typedef PrimitivePositioning PP;

// The successor lists of the occlusion graph, 20.8 links per primitive at
// 983,040 triangles. A list is first an array of ints that grows as links
// come; once final it is packed into large shared blocks, in 3 bytes per
// link while there are fewer than 2^24 primitives (4 beyond), and its
// array is freed. Each primitive costs a 16-byte record. As vectors (24
// bytes, plus a heap block each: 8 bytes of malloc's own and the rounding
// of the block), the lists took 127 bytes per primitive at that size,
// packed 69.
// The cuts change the lists of the cut primitive and of its predecessors
// (818,000 changes to 135,000 lists of 52 links on average at that size):
// a removal is made in place, a list that gains a link becomes an array
// again with room for a few more, and the two lists of a cut primitive's
// parts are packed as they are made. Turning every changed list back into
// an array cost 9 bytes per primitive more at the end of the search;
// packing a list anew at each gain, 120.
class AdjacencyLists
{
public:
    AdjacencyLists() = default;
    AdjacencyLists(const AdjacencyLists&) = delete;
    AdjacencyLists& operator=(const AdjacencyLists&) = delete;
    ~AdjacencyLists() { clear(); }

    // Empty lists for n primitives, with room for room of them in all.
    void reset(std::size_t n, std::size_t room)
    {
        clear();
        width_ = std::max(room, n) < (std::size_t(1) << 24) ? 3 : 4;
        // Blocks of about a tenth of the lists (2 links a primitive of the
        // 20 of the benchmark's scenes), between 4 KiB and 1 MiB: 1 MiB
        // blocks cost the 6,144 triangles of the small scene 150 bytes
        // each.
        blockSize_ = std::min<std::size_t>(std::size_t(1) << 20, std::max<std::size_t>(4096, 2 * width_ * n));
        records_.reserve(std::max(room, n));
        records_.resize(n);
    }
    void clear()
    {
        for (Record& r : records_)
            release(r);
        std::vector<Record>().swap(records_);
        std::vector<std::unique_ptr<unsigned char[]>>().swap(blocks_);
        fill_ = blockEnd_ = nullptr;
    }
    std::size_t count() const { return records_.size(); }
    // Appends an empty list.
    void addList()
    {
        // Indices from 2^24 on do not fit in 3 bytes: every packed list
        // becomes an array, and those packed later take 4 bytes a link.
        if (width_ == 3 && records_.size() + 1 >= (std::size_t(1) << 24)) {
            for (Record& r : records_)
                if (!r.capacity && r.size)
                    grow(r, r.size);
            std::vector<std::unique_ptr<unsigned char[]>>().swap(blocks_);
            fill_ = blockEnd_ = nullptr;
            width_ = 4;
        }
        records_.emplace_back();
    }

    std::size_t size(std::size_t i) const { return records_[i].size; }
    int at(std::size_t i, std::size_t k) const
    {
        const Record& r = records_[i];
        if (r.capacity)
            return static_cast<const int*>(r.data)[k];
        return unpack(static_cast<const unsigned char*>(r.data) + k * width_);
    }
    bool contains(std::size_t i, int x) const
    {
        const Record& r = records_[i];
        if (r.capacity) {
            const int* a = static_cast<const int*>(r.data);
            return std::find(a, a + r.size, x) != a + r.size;
        }
        const unsigned char* p = static_cast<const unsigned char*>(r.data);
        for (std::uint32_t k = 0; k < r.size; ++k, p += width_)
            if (unpack(p) == x)
                return true;
        return false;
    }
    template <class F>
    void forEach(std::size_t i, F&& f) const
    {
        const std::size_t n = size(i);
        for (std::size_t k = 0; k < n; ++k)
            f(at(i, k));
    }

    // Appends x to list i (an array then).
    void push_back(std::size_t i, int x)
    {
        Record& r = records_[i];
        if (r.size >= r.capacity) // full, or packed
            grow(r, std::max<std::uint32_t>(4, r.size + r.size / 2 + 1));
        static_cast<int*>(r.data)[r.size++] = x;
    }
    // Appends x to list i once the lists are packed: a packed list becomes
    // an array with room for a few more (a list that gains a link gains 6
    // on average).
    void pushPacked(std::size_t i, int x)
    {
        Record& r = records_[i];
        if (!r.capacity)
            grow(r, r.size + r.size / 8 + 4);
        push_back(i, x);
    }
    // Removes the first x from list i, if there is one.
    void removeFirst(std::size_t i, int x)
    {
        Record& r = records_[i];
        if (r.capacity) {
            int* a = static_cast<int*>(r.data);
            int* const it = std::find(a, a + r.size, x);
            if (it != a + r.size) {
                std::copy(it + 1, a + r.size, it);
                --r.size;
            }
            return;
        }
        unsigned char* const p = static_cast<unsigned char*>(r.data);
        for (std::uint32_t k = 0; k < r.size; ++k)
            if (unpack(p + std::size_t(k) * width_) == x) {
                std::copy(p + std::size_t(k + 1) * width_, p + std::size_t(r.size) * width_,
                          p + std::size_t(k) * width_);
                --r.size;
                return;
            }
    }
    // List i becomes v, packed.
    void assign(std::size_t i, const std::vector<int>& v)
    {
        Record& r = records_[i];
        unsigned char* const q = v.empty() ? nullptr : allocate(v.size() * width_);
        for (std::size_t k = 0; k < v.size(); ++k)
            store(q + k * width_, v[k]);
        release(r);
        r.data = q;
        r.size = std::uint32_t(v.size());
    }
    // Packs list i, which is final.
    void pack(std::size_t i)
    {
        Record& r = records_[i];
        if (!r.capacity)
            return;
        unsigned char* const p = r.size ? allocate(std::size_t(r.size) * width_) : nullptr;
        const int* a = static_cast<const int*>(r.data);
        for (std::uint32_t k = 0; k < r.size; ++k)
            store(p + std::size_t(k) * width_, a[k]);
        release(r);
        r.data = p;
        r.capacity = 0;
    }

private:
    // data holds capacity ints when capacity is not 0, else size packed
    // links in a block.
    struct Record
    {
        void* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
    };

    // Room for bytes (not 0) at the end of the blocks.
    unsigned char* allocate(std::size_t bytes)
    {
        if (std::size_t(blockEnd_ - fill_) < bytes) {
            const std::size_t size = std::max(bytes, blockSize_);
            blocks_.emplace_back(new unsigned char[size]);
            fill_ = blocks_.back().get();
            blockEnd_ = fill_ + size;
        }
        unsigned char* const p = fill_;
        fill_ += bytes;
        return p;
    }
    int unpack(const unsigned char* p) const
    {
        std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
        if (width_ == 4)
            v |= std::uint32_t(p[3]) << 24;
        return int(v);
    }
    void store(unsigned char* p, int x) const
    {
        const std::uint32_t v = std::uint32_t(x);
        p[0] = (unsigned char)(v);
        p[1] = (unsigned char)(v >> 8);
        p[2] = (unsigned char)(v >> 16);
        if (width_ == 4)
            p[3] = (unsigned char)(v >> 24);
    }
    // Makes r an array of capacity ints (at least its size), keeping its
    // links.
    void grow(Record& r, std::uint32_t capacity)
    {
        int* a = new int[capacity];
        for (std::uint32_t k = 0; k < r.size; ++k)
            a[k] = r.capacity ? static_cast<const int*>(r.data)[k]
                              : unpack(static_cast<const unsigned char*>(r.data) + std::size_t(k) * width_);
        release(r);
        r.data = a;
        r.capacity = capacity;
    }
    static void release(Record& r)
    {
        if (r.capacity)
            delete[] static_cast<int*>(r.data);
        r.data = nullptr;
        r.capacity = 0;
    }

    std::vector<Record> records_;
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;
    unsigned char* fill_ = nullptr; // the free part of the last block
    unsigned char* blockEnd_ = nullptr; // and its end
    std::size_t width_ = 3;
    std::size_t blockSize_ = 4096;
};

// The prepared outline (PolygonClipper::prepare) of a triangle, kept for
// every primitive of the sort: most are triangles, and each is tested
// against many others. A count of 0 means none: the primitive is tested
// through the general relative-position test.
struct SmallOutline
{
    static constexpr std::size_t maxPoints = 3;
    std::int32_t x[maxPoints];
    std::int32_t y[maxPoints];
    std::uint8_t count;
    std::int8_t orientation;
};

SmallOutline smallOutline(const Primitive* p)
{
    SmallOutline s{};
    if (!p || typeid(*p) != typeid(Polygone))
        return s;
    ClipOutline o;
    if (!PolygonClipper::prepare(*static_cast<const Polygone*>(p), o) || !o.small || o.count > SmallOutline::maxPoints)
        return s;
    for (std::size_t i = 0; i < o.count; ++i) {
        s.x[i] = std::int32_t(o.points[i].x);
        s.y[i] = std::int32_t(o.points[i].y);
    }
    s.count = std::uint8_t(o.count);
    s.orientation = std::int8_t(o.orientation);
    return s;
}

void expand(const SmallOutline& s, ClipOutline& o)
{
    for (std::size_t i = 0; i < s.count; ++i)
        o.points[i] = ClipPoint{s.x[i], s.y[i]};
    o.count = s.count;
    o.orientation = s.orientation;
    o.small = true;
}

// The relative position of a and b, whose boxes overlap in x and y,
// through their outlines when both have one.
int overlappingPosition(const Primitive* a, const SmallOutline& sa, const Primitive* b, const SmallOutline& sb)
{
    if (sa.count && sb.count) {
        ClipOutline oa, ob;
        expand(sa, oa);
        expand(sb, ob);
        return PP::computeOverlappingPosition(*static_cast<const Polygone*>(a), oa, *static_cast<const Polygone*>(b),
                                              ob);
    }
    return PP::computeRelativePosition(a, b);
}

// The prepared outline of a part that a cut makes, with room for the
// quadrilateral that cutting a triangle leaves on one side (SmallOutline
// keeps triangles only, to stay small for every primitive of the sort).
// Each part is tested against all the neighbours of the cut primitive.
struct PartOutline
{
    ClipOutline outline;
    bool prepared = false;
};

PartOutline partOutline(const Primitive* p)
{
    PartOutline s;
    if (p && typeid(*p) == typeid(Polygone))
        s.prepared = PolygonClipper::prepare(*static_cast<const Polygone*>(p), s.outline);
    return s;
}

// The relative position of a part and another primitive, through their
// outlines when both have one: what relativePosition(a, b) gives, since
// the clipper intersects two prepared convex outlines as it does the
// polygons they were prepared from.
int relativePosition(const Primitive* a, const PartOutline& sa, const Primitive* b, const SmallOutline& sb)
{
    if (sa.prepared && sb.count) {
        ClipOutline ob;
        expand(sb, ob);
        return PP::computeRelativePosition(*static_cast<const Polygone*>(a), sa.outline,
                                           *static_cast<const Polygone*>(b), ob);
    }
    return PP::computeRelativePosition(a, b);
}

struct Box2
{
    double xmin, ymin, xmax, ymax;
};

bool finite(const Box2& b)
{
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) && std::isfinite(b.ymax);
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
//
// The regions of different branches compare different pairs and read only
// the boxes and outlines, so they can be treated on several threads. A
// first descent stops at the regions holding at most 1/256 of the
// primitives (or that stay whole) and lists them as tasks, in the order
// the descent meets them; the tasks then run on several threads, each
// recording the links it finds, and the links go into the lists task by
// task in that order, which is the order of the descent on one thread.
// The graph, and so the search order and the file, are the same for any
// number of threads. The calling thread moves each task's links into the
// lists as soon as the tasks before it are in, while the others go on, and
// a task begins only when at most 4 per thread wait before it: the
// recorded links (8 bytes each, against 4 in the lists) stay a few percent
// of the graph. Batches of 16 tasks per thread with a merge after each held
// 40% of the graph's links at once at 983,040 triangles, 150 MB, and
// left the other threads idle during the merge.
class GraphBuilder
{
public:
    GraphBuilder(const PrimitiveList& primitives, const std::vector<SmallOutline>& outlines, AdjacencyLists& succ,
                 std::size_t room);
    void build();

private:
    // The points a region owns: x0 < x <= x1, y0 < y <= y1.
    struct Ownership
    {
        double x0, x1, y0, y1;
    };
    // A primitive's box. Whether it is finite is asked of its bounds, not
    // stored: a flag made the entry 40 bytes for every primitive, held
    // while the lists fill up, against 32.
    struct Entry
    {
        double xmin, ymin, xmax, ymax;
        bool finite() const
        {
            return std::isfinite(xmin) && std::isfinite(ymin) && std::isfinite(xmax) && std::isfinite(ymax);
        }
    };
    // The primitives of a region that do not cover it, sorted into the four
    // quadrants: those that cover the quadrant and the others.
    struct Split
    {
        std::vector<int> covering[4];
        std::vector<int> partial[4];
    };
    // A link found by a task: to lies behind from, and goes at the end of
    // succ[from].
    struct Link
    {
        int from, to;
    };
    // A region treated on its own: what region() gets, with the primitives
    // covering it.
    struct Task
    {
        Box2 r;
        Ownership own;
        std::vector<int> partial;
        std::vector<int> covering;
        std::size_t depth;
    };

    // A builder for the tasks of another, recording its links.
    GraphBuilder(const GraphBuilder& shared, std::vector<Link>& links);
    void buildParallel(const Box2& extent, const std::vector<int>& all, int threads);
    void leaf(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth);
    void region(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth);
    void compareRegion(const std::vector<int>& partial, const Ownership& own);
    bool mayOwnPairs(const Ownership& own, const std::vector<int>& partial) const;
    void compare(int i, int j);

    const PrimitiveList& primitives_;
    const std::vector<SmallOutline>& outlines_;
    AdjacencyLists& succ_;
    std::vector<Entry> ownBoxes_;
    const std::vector<Entry>& boxes_;
    std::vector<int> covering_; // primitives covering the current region
    std::deque<Split> splits_;    // per depth, reused (growing keeps references)
    std::vector<int> startBoth_;
    std::vector<int> startX_;
    std::vector<int> startY_;
    std::vector<std::pair<int, int>> pairs_;
    // Pairs with a non-finite box, whose first region cannot be told from
    // their boxes: the ones already compared.
    std::unordered_set<std::uint64_t> oddCompared_;
    bool subdivide_;
    std::vector<Task>* plan_ = nullptr;  // the first descent lists tasks here
    std::size_t grain_ = 0;              // the most primitives of a task
    std::vector<Link>* links_ = nullptr; // a task's links, else into succ_
    std::size_t room_ = 0;               // lists the graph may hold, cuts' parts included
};

GraphBuilder::GraphBuilder(const PrimitiveList& primitives, const std::vector<SmallOutline>& outlines,
                           AdjacencyLists& succ, std::size_t room)
    : primitives_(primitives), outlines_(outlines), succ_(succ), boxes_(ownBoxes_), subdivide_(primitives.size() > 5),
      room_(room)
{
    ownBoxes_.resize(primitives.size());
    forEachRange(primitives.size(), QThreadPool::globalInstance()->maxThreadCount(),
                 [this](std::size_t first, std::size_t last) {
                     for (std::size_t i = first; i < last; ++i) {
                         const AxisBox b = primitives_[i]->boundingBox();
                         const Box2 box{b.mini().x(), b.mini().y(), b.maxi().x(), b.maxi().y()};
                         ownBoxes_[i] = Entry{box.xmin, box.ymin, box.xmax, box.ymax};
                     }
                 });
}

GraphBuilder::GraphBuilder(const GraphBuilder& shared, std::vector<Link>& links)
    : primitives_(shared.primitives_), outlines_(shared.outlines_), succ_(shared.succ_), boxes_(shared.boxes_),
      subdivide_(shared.subdivide_), links_(&links)
{
}

void GraphBuilder::build()
{
    const int n = int(primitives_.size());
    succ_.reset(std::size_t(n), room_);
    if (n == 0)
        return;
    Box2 extent{boxes_.front().xmin, boxes_.front().ymin, boxes_.front().xmax, boxes_.front().ymax};
    for (const Entry& b : boxes_) {
        extent.xmin = std::min(extent.xmin, b.xmin);
        extent.ymin = std::min(extent.ymin, b.ymin);
        extent.xmax = std::max(extent.xmax, b.xmax);
        extent.ymax = std::max(extent.ymax, b.ymax);
    }
    std::vector<int> all(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        all[std::size_t(i)] = i;
    // A pair with a non-finite box is remembered when compared, which the
    // tasks could not share: such scenes are treated on one thread.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    const bool allFinite = std::all_of(boxes_.begin(), boxes_.end(), [](const Entry& b) { return b.finite(); });
    if (threads > 1 && allFinite) {
        buildParallel(extent, all, threads);
        return;
    }
    const double inf = std::numeric_limits<double>::infinity();
    region(extent, Ownership{-inf, inf, -inf, inf}, all, 0);
}

void GraphBuilder::buildParallel(const Box2& extent, const std::vector<int>& all, int threads)
{
    std::vector<Task> plan;
    plan_ = &plan;
    grain_ = std::max<std::size_t>(256, all.size() / 256);
    const double inf = std::numeric_limits<double>::infinity();
    region(extent, Ownership{-inf, inf, -inf, inf}, all, 0);
    plan_ = nullptr;
    // A primitive's list is final once the links of the last task holding
    // it are in: it is shrunk to its size there, on the calling thread
    // while the others compare, rather than with all the others after the
    // build (0.3 s at 983,040 triangles). finals lists the primitives by
    // that task, those of task k from firstFinal[k] on.
    std::vector<int> finals;
    std::vector<std::size_t> firstFinal(plan.size() + 1, 0);
    {
        std::vector<int> lastTask(primitives_.size(), -1);
        for (std::size_t k = 0; k < plan.size(); ++k) {
            for (int i : plan[k].partial)
                lastTask[std::size_t(i)] = int(k);
            for (int i : plan[k].covering)
                lastTask[std::size_t(i)] = int(k);
        }
        for (int k : lastTask)
            if (k >= 0)
                ++firstFinal[std::size_t(k) + 1];
        for (std::size_t k = 0; k < plan.size(); ++k)
            firstFinal[k + 1] += firstFinal[k];
        finals.resize(firstFinal.back());
        std::vector<std::size_t> next(firstFinal.begin(), firstFinal.end() - 1);
        for (std::size_t i = 0; i < lastTask.size(); ++i)
            if (lastTask[i] >= 0)
                finals[next[std::size_t(lastTask[i])]++] = int(i);
    }
    // The links of the tasks go into the lists task by task as soon as
    // those before are in, while the other threads go on with the next
    // tasks; at most 4 tasks per thread wait with their links.
    std::vector<std::vector<Link>> links(plan.size());
    forEachParallelInOrder(
        plan.size(), threads, 4 * std::size_t(threads),
        [&](std::size_t k) {
            Task& task = plan[k];
            GraphBuilder worker(*this, links[k]);
            worker.covering_ = std::move(task.covering);
            worker.region(task.r, task.own, task.partial, task.depth);
            std::vector<int>().swap(task.partial);
        },
        [&](std::size_t k) {
            for (const Link& link : links[k])
                succ_.push_back(std::size_t(link.from), link.to);
            std::vector<Link>().swap(links[k]);
            for (std::size_t f = firstFinal[k]; f < firstFinal[k + 1]; ++f)
                succ_.pack(std::size_t(finals[f]));
        });
}

// A region that is not divided further, or in the first descent of
// buildParallel, a task.
void GraphBuilder::leaf(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth)
{
    if (plan_)
        plan_->push_back(Task{r, own, partial, covering_, depth});
    else
        compareRegion(partial, own);
}

void GraphBuilder::region(const Box2& r, const Ownership& own, const std::vector<int>& partial, std::size_t depth)
{
    if (plan_ && partial.size() <= grain_) {
        leaf(r, own, partial, depth);
        return;
    }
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
        // The quadrants are all smaller than the region exactly when each
        // of them is missed by some box that does not cover the region (the
        // covering ones touch every quadrant). Deciding that first spares
        // the sorting into quadrants in the regions that stay whole.
        bool missLL = false, missLH = false, missHL = false, missHH = false;
        for (int i : partial) {
            const Entry& b = boxes_[std::size_t(i)];
            const bool lowX = b.xmin <= cx, highX = b.xmax >= cx;
            const bool lowY = b.ymin <= cy, highY = b.ymax >= cy;
            missLL = missLL || !(lowX && lowY);
            missLH = missLH || !(lowX && highY);
            missHL = missHL || !(highX && lowY);
            missHH = missHH || !(highX && highY);
            if (missLL && missLH && missHL && missHH)
                break;
        }
        if (!(missLL && missLH && missHL && missHH)) {
            leaf(r, own, partial, depth);
            return;
        }
        Split& split = splits_[depth];
        for (int q = 0; q < 4; ++q) {
            split.covering[q].clear();
            split.partial[q].clear();
        }
        for (int i : partial) {
            const Entry& b = boxes_[std::size_t(i)];
            // A box touches the low x half when it starts at or before the
            // centre, and covers a quadrant when it spans it on both axes.
            const bool lowX = b.xmin <= cx, highX = b.xmax >= cx;
            const bool lowY = b.ymin <= cy, highY = b.ymax >= cy;
            const bool left = b.xmin <= r.xmin, right = b.xmax >= r.xmax;
            const bool bottom = b.ymin <= r.ymin, top = b.ymax >= r.ymax;
            if (lowX) {
                if (lowY)
                    (left && highX && bottom && highY ? split.covering[0] : split.partial[0]).push_back(i);
                if (highY)
                    (left && highX && lowY && top ? split.covering[1] : split.partial[1]).push_back(i);
            }
            if (highX) {
                if (lowY)
                    (lowX && right && bottom && highY ? split.covering[2] : split.partial[2]).push_back(i);
                if (highY)
                    (lowX && right && lowY && top ? split.covering[3] : split.partial[3]).push_back(i);
            }
        }
        for (int q = 0; q < 4; ++q) {
            const bool lowX = q < 2;
            const bool lowY = q % 2 == 0;
            const Ownership sub{lowX ? own.x0 : cx, lowX ? cx : own.x1, lowY ? own.y0 : cy, lowY ? cy : own.y1};
            const std::size_t stacked = covering_.size();
            const std::vector<int>& newlyCovering = split.covering[q];
            covering_.insert(covering_.end(), newlyCovering.begin(), newlyCovering.end());
            if (mayOwnPairs(sub, split.partial[q]))
                region(quarters[q], sub, split.partial[q], depth + 1);
            covering_.resize(stacked);
        }
        return;
    }
    leaf(r, own, partial, depth);
}

bool GraphBuilder::mayOwnPairs(const Ownership& own, const std::vector<int>& partial) const
{
    // The corner of a pair is the larger minimum x of its two boxes and the
    // larger minimum y: a region owns it only if some box of the region
    // starts inside it in x and some box starts inside it in y. A region
    // that owns no pair compares nothing, nor does any region below it.
    bool startX = false, startY = false;
    auto look = [&](int i) {
        const Entry& b = boxes_[std::size_t(i)];
        if (!b.finite()) {
            startX = startY = true;
            return;
        }
        if (b.xmin > own.x0 && b.xmin <= own.x1)
            startX = true;
        if (b.ymin > own.y0 && b.ymin <= own.y1)
            startY = true;
    };
    for (int i : partial) {
        look(i);
        if (startX && startY)
            return true;
    }
    // The covering boxes start at or before the region's low bounds, and so
    // outside it, except on the scene's low edges.
    if (std::isinf(own.x0) || std::isinf(own.y0))
        for (int i : covering_) {
            look(i);
            if (startX && startY)
                return true;
        }
    return false;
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
        const Entry& b = boxes_[std::size_t(i)];
        const bool inX = b.xmin > own.x0, inY = b.ymin > own.y0;
        if (!b.finite() || (inX && inY))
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
        const Entry& a = boxes_[std::size_t(i)];
        const Entry& b = boxes_[std::size_t(j)];
        // The same comparisons as the relative-position test, so that a
        // pair skipped here is one the test would call independent.
        if (a.xmax < b.xmin || a.xmin > b.xmax || a.ymax < b.ymin || a.ymin > b.ymax)
            return;
        if (a.finite() && b.finite()) {
            // The region must own the pair's corner.
            const double x = std::max(a.xmin, b.xmin);
            const double y = std::max(a.ymin, b.ymin);
            if (!(x > own.x0 && x <= own.x1 && y > own.y0 && y <= own.y1))
                return;
        }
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
    if (!boxes_[std::size_t(i)].finite() || !boxes_[std::size_t(j)].finite()) {
        const std::uint64_t key = std::uint64_t(i) * std::uint64_t(primitives_.size()) + std::uint64_t(j);
        if (!oddCompared_.insert(key).second)
            return;
    }
    // consider() has found the boxes overlapping, with the comparisons
    // that the relative-position test would make again.
    const int position = overlappingPosition(primitives_[std::size_t(i)], outlines_[std::size_t(i)],
                                             primitives_[std::size_t(j)], outlines_[std::size_t(j)]);
    if (links_) {
        if (position & PP::FirstBehind)
            links_->push_back(Link{j, i});
        if (position & PP::SecondBehind)
            links_->push_back(Link{i, j});
        return;
    }
    if (position & PP::FirstBehind)
        succ_.push_back(std::size_t(j), i);
    if (position & PP::SecondBehind)
        succ_.push_back(std::size_t(i), j);
}

// Finds the primitives whose boxes may overlap a given box: a uniform grid
// over the screen in which each primitive is listed in every cell its box
// touches when it is added. Boxes only shrink afterwards (the part of a cut
// primitive lies inside it), so the lists stay complete. The advanced sort
// asks it for the primitives that have a cut primitive as successor, which
// all overlap that primitive's box.
class BoxGrid
{
public:
    // room: how many primitives it may list in all, the parts of cuts
    // included, so that the marks of the walks do not double as it grows.
    BoxGrid(const std::vector<Primitive*>& primitives, std::size_t room);
    void add(int index, const Primitive* p);
    // Calls visit(index) once for every primitive listed near p's box that
    // keep(index) accepts. keep must give the same answer for the same
    // index within a call: it may be asked several times for a primitive
    // listed in several cells, and is asked before the primitive's mark is
    // read, so that a primitive it turns away costs no look at the marks.
    template <class Keep, class Visit>
    void forEachNear(const Primitive* p, Keep&& keep, Visit&& visit);

private:
    typedef ScreenGrid<std::vector<int>> Grid;
    static Grid::Sizing sizing();
    // The cells of p's box; false for a box that is not finite.
    bool range(const Primitive* p, Grid::Range& r) const;

    Grid grid_;
    std::vector<int> everywhere_; // primitives with a non-finite box
};

// Every primitive of the sort is listed, in one to four cells. At most one
// cell per 4 primitives: the cells' lists, 24 bytes each even when empty,
// then cost at most 6 bytes per primitive against the 400 bytes per
// triangle that a whole run may take; and at most 4096 cells along a side.
// The benchmark's scenes meet neither bound, their cells being twice the
// typical box: 14 x 13 cells of 21 pixels for the 6,144 triangles of the
// small scene, 43 x 41 of 7.1 pixels for the 110,592 of the large one. The
// bounds hold where most boxes are tiny (points, or segments along an
// axis, whose typical size is about 0). The layout decides how many
// primitives a query meets before the box test, not which ones pass it:
// it stays as it was, and so does the sort's speed.
BoxGrid::Grid::Sizing BoxGrid::sizing()
{
    return Grid::Sizing{4096, 4.0, Grid::Sizing::FloorPlusOne};
}

BoxGrid::BoxGrid(const std::vector<Primitive*>& primitives, std::size_t room)
    : grid_(primitives, sizing(), [](const Primitive*) { return true; })
{
    grid_.reserveItems(std::max(room, primitives.size()));
    for (std::size_t i = 0; i < primitives.size(); ++i)
        add(int(i), primitives[i]);
}

bool BoxGrid::range(const Primitive* p, Grid::Range& r) const
{
    const AxisBox b = p->boundingBox();
    const Box2 box{b.mini().x(), b.mini().y(), b.maxi().x(), b.maxi().y()};
    if (!finite(box))
        return false;
    r = grid_.range(box.xmin, box.ymin, box.xmax, box.ymax);
    return true;
}

void BoxGrid::add(int index, const Primitive* p)
{
    grid_.addItem(index);
    Grid::Range r;
    if (!range(p, r)) {
        everywhere_.push_back(index);
        return;
    }
    grid_.forEachCell(r, [index](std::vector<int>& cell) { cell.push_back(index); });
}

template <class Keep, class Visit>
void BoxGrid::forEachNear(const Primitive* p, Keep&& keep, Visit&& visit)
{
    grid_.newWalk();
    auto once = [&](int i) {
        if (keep(i) && grid_.firstMeeting(i))
            visit(i);
    };
    for (int i : everywhere_)
        once(i);
    Grid::Range r;
    if (!range(p, r)) {
        for (const std::vector<int>& c : grid_.cells())
            for (int i : c)
                once(i);
        return;
    }
    grid_.forEachCell(r, [&](const std::vector<int>& cell) {
        for (int i : cell)
            once(i);
    });
}

// The depth-first search of both variants, with the cycle breaking of the
// advanced one.
class TopologicalSearch
{
public:
    TopologicalSearch(PrimitiveList& primitives, OmbrexParams& params, bool advanced);
    void run();
    const TopologicalSortMethod::CycleCounts& cycles() const { return cycles_; }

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
    bool walkAlongPlane(const std::vector<int>& cycle, int f, bool extra);
    bool cutAlongAllPlanes(const std::vector<int>& cycle, const std::vector<int>& polygons);
    int cutElement(int l, const NVector3& normal, double c);
    void report();

    std::vector<Primitive*> prims_; // owns the primitives while sorting
    std::vector<SmallOutline> outlines_;
    AdjacencyLists succ_;
    std::unique_ptr<BoxGrid> grid_; // advanced only
    // Per primitive: on the path of the search, written, or neither. One
    // byte read per link the search follows, where a flag for each cost
    // two cache misses on large graphs.
    enum Mark : char { Unmet, OnPath, Written };
    std::vector<char> mark_;
    std::vector<int> pathPos_;
    std::vector<Frame> path_;
    std::vector<int> result_;
    PrimitiveList& list_;
    OmbrexParams& params_;
    const bool advanced_;
    std::size_t initialCount_;
    std::size_t step_;
    std::size_t extraCuts_ = 0; // cuts made by steps 2 and 3 of breakCycle
    std::size_t extraCutLimit_; // and their bound
    TopologicalSortMethod::CycleCounts cycles_;
};

TopologicalSearch::TopologicalSearch(PrimitiveList& primitives, OmbrexParams& params, bool advanced)
    : list_(primitives), params_(params), advanced_(advanced)
{
    // The advanced variant appends the parts that cuts add (a few percent up
    // to a fifth of the list in dense scenes): room for them, so that the
    // per-primitive arrays do not double.
    const std::size_t room = advanced ? primitives.size() + primitives.size() / 4 + 16 : primitives.size();
    prims_.reserve(room);
    for (Primitive* p : primitives)
        if (p)
            prims_.push_back(p);
    initialCount_ = prims_.size();
    extraCutLimit_ = initialCount_ + 1024;
    step_ = initialCount_ / 200 + 1;
    outlines_.reserve(room);
    // The sort owns the primitives now; the list gets them back at the end
    // (or on failure), and its storage is not needed meanwhile.
    PrimitiveList().swap(list_);
}

void TopologicalSearch::push(int node)
{
    mark_[std::size_t(node)] = OnPath;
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
    if (mark_[std::size_t(r)] != Written) {
        result_.push_back(r);
        report();
    }
    mark_[std::size_t(r)] = Written;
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
    // The graph is not needed any more: free it before the list grows.
    succ_.clear();
    std::vector<SmallOutline>().swap(outlines_);
    grid_.reset();
    list_.clear();
    list_.reserve(result_.size());
    for (int i : result_)
        list_.push_back(prims_[std::size_t(i)]);
}

void TopologicalSearch::search()
{
    const std::size_t n = prims_.size();
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    outlines_.resize(n);
    forEachRange(n, threads, [this](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            outlines_[i] = smallOutline(prims_[i]);
    });
    GraphBuilder(prims_, outlines_, succ_, prims_.capacity()).build();
    // The lists are final but for the few primitives that cuts touch. The
    // parallel build has packed them already (this then only reads the
    // records).
    for (std::size_t i = 0; i < succ_.count(); ++i)
        succ_.pack(i);

    // Only the search needs these: reserved once the graph is built, whose
    // peak they would raise by 11 bytes per primitive.
    const std::size_t room = prims_.capacity();
    mark_.reserve(room);
    pathPos_.reserve(room);
    result_.reserve(room);
    mark_.assign(n, Unmet);
    pathPos_.assign(n, -1);
    if (advanced_)
        grid_.reset(new BoxGrid(prims_, prims_.capacity()));

    // The list grows while the advanced variant cuts primitives.
    for (std::size_t start = 0; start < prims_.size(); ++start) {
        if (mark_[start] == Written)
            continue;
        push(int(start));
        while (!path_.empty()) {
            Frame& f = path_.back();
            if (f.next >= succ_.size(std::size_t(f.node))) {
                finish();
                continue;
            }
            const int u = succ_.at(std::size_t(f.node), f.next);
            const char m = mark_[std::size_t(u)];
            if (m == OnPath) {
                // u closes a cycle.
                const std::size_t p = std::size_t(pathPos_[std::size_t(u)]);
                if (advanced_ && breakCycle(p, u)) {
                    // Unwind to u without writing anything; u looks at the
                    // same successor position again.
                    while (path_.size() > p + 1) {
                        const int x = path_.back().node;
                        mark_[std::size_t(x)] = Unmet;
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
            if (m != Written)
                push(u);
        }
    }
}

// The cycle is path[p], ..., path[top] and back to path[p] = u. Three
// steps, each tried when the ones before it left the cycle whole:
// 1. Cuts its elements, from the one after u round to u, along the plane of
//    the first polygon F of the cycle, until a cut breaks it.
// 2. The same walk along the plane of each other polygon of the cycle in
//    turn. Step 1 fails when no element straddles F's plane (every element
//    lies on one side of it although the cycle closes), or when the
//    elements it cut still link round: another polygon of the cycle may
//    cross them where F does not.
// 3. Cuts every element of the cycle, and every part that cuts make, along
//    the plane of every polygon of the cycle, as the BSP sort's classifier
//    would; the cycle then reads again from the parts, which no plane of the
//    cycle crosses any more.
// Returns whether the graph changed so that the cycle must be read again
// (steps 1 and 2: the cut that broke it; step 3: any cut). Steps 2 and 3 cut
// only where step 1 failed, and at most 1,024 more primitives in all than
// the sort started with, so that a scene whose cycles keep coming back from
// its parts still ends. A bound of the input's size alone was too tight:
// eight slabs through one point, 48 faces, left 16 cycles whole with it and
// none with this one; the benchmark's medium tori break 4 cycles this way.
bool TopologicalSearch::breakCycle(std::size_t p, int u)
{
    ++cycles_.met;
    // The cycle with u and the element after it appended, so that every
    // element walked has a neighbour on each side.
    std::vector<int> cycle;
    cycle.reserve(path_.size() - p + 2);
    for (std::size_t i = p; i < path_.size(); ++i)
        cycle.push_back(path_[i].node);
    cycle.push_back(u);
    cycle.push_back(path_[p + 1].node);

    std::vector<int> polygons;
    for (std::size_t i = 0; i + 2 < cycle.size(); ++i)
        if (prims_[std::size_t(cycle[i])]->vertexCount() > 2 && asPolygone(prims_[std::size_t(cycle[i])]))
            polygons.push_back(cycle[i]);
    if (polygons.empty()) {
        ++cycles_.left;
        return false;
    }
    if (walkAlongPlane(cycle, polygons.front(), false)) {
        ++cycles_.brokenByFirstPlane;
        return true;
    }
    if (extraCuts_ >= extraCutLimit_) {
        ++cycles_.left;
        return false;
    }
    for (std::size_t k = 1; k < polygons.size(); ++k)
        if (extraCuts_ < extraCutLimit_ && walkAlongPlane(cycle, polygons[k], true)) {
            ++cycles_.brokenByOtherPlane;
            return true;
        }
    if (cutAlongAllPlanes(cycle, polygons)) {
        ++cycles_.brokenByAllPlanes;
        return true;
    }
    ++cycles_.left;
    return false;
}

// Step 1 or 2 of breakCycle with the plane of the polygon f: cuts the
// elements of the cycle in turn until the links before and after the cut
// one are gone for both its parts. Step 2's cuts (extra) count against the
// budget of breakCycle.
bool TopologicalSearch::walkAlongPlane(const std::vector<int>& cycle, int f, bool extra)
{
    const Polygone* polygon = asPolygone(prims_[std::size_t(f)]);
    const NVector3 normal = polygon->normal();
    const double c = polygon->planeConstant();
    for (std::size_t i = 1; i + 1 < cycle.size(); ++i) {
        const int l = cycle[i];
        if (l == f)
            continue;
        const int fi = cutElement(l, normal, c);
        if (fi < 0)
            continue; // wholly on one side: nothing was cut
        if (extra)
            ++extraCuts_;
        const int before = cycle[i - 1];
        const int after = cycle[i + 1];
        const std::size_t bs = std::size_t(before);
        const bool frontLinks = succ_.contains(bs, fi) && succ_.contains(std::size_t(fi), after);
        const bool backLinks = succ_.contains(bs, l) && succ_.contains(std::size_t(l), after);
        if (!frontLinks && !backLinks)
            return true;
    }
    return false;
}

// Step 3 of breakCycle: every element of the cycle and every part made on
// the way cut along the plane of each polygon of the cycle (the polygon
// itself left whole). Whether anything was cut.
bool TopologicalSearch::cutAlongAllPlanes(const std::vector<int>& cycle, const std::vector<int>& polygons)
{
    std::vector<int> pieces(cycle.begin(), cycle.end() - 2);
    std::vector<std::pair<NVector3, double>> planes;
    for (int g : polygons) {
        const Polygone* polygon = asPolygone(prims_[std::size_t(g)]);
        planes.emplace_back(polygon->normal(), polygon->planeConstant());
    }
    bool cut = false;
    for (std::size_t k = 0; k < polygons.size(); ++k) {
        // Parts made by this plane lie on one side of it: only the pieces
        // present before it are cut.
        const std::size_t count = pieces.size();
        for (std::size_t i = 0; i < count && extraCuts_ < extraCutLimit_; ++i) {
            if (pieces[i] == polygons[k])
                continue;
            const int fi = cutElement(pieces[i], planes[k].first, planes[k].second);
            if (fi < 0)
                continue;
            ++extraCuts_;
            pieces.push_back(fi);
            cut = true;
        }
    }
    return cut;
}

// Cuts the primitive l along the plane (normal, c) and updates the graph:
// the part behind keeps l's index, the part in front gets a new one, which
// is returned; -1 when l lies wholly on one side and nothing was cut.
int TopologicalSearch::cutElement(int l, const NVector3& normal, double c)
{
    Primitive* frontPart = nullptr;
    Primitive* backPart = nullptr;
    PP::split(prims_[std::size_t(l)], normal, c, frontPart, backPart);
    if (!frontPart || !backPart)
        return -1;
    std::unique_ptr<Primitive> front(frontPart);
    std::unique_ptr<Primitive> back(backPart);

    // Decide everything first, so that a failing test leaves the graph as
    // it was.
    const SmallOutline frontOutline = smallOutline(front.get());
    const SmallOutline backOutline = smallOutline(back.get());
    const PartOutline frontTest = partOutline(front.get());
    const PartOutline backTest = partOutline(back.get());
    std::vector<int> frontSucc;
    std::vector<int> backSucc;
    succ_.forEach(std::size_t(l), [&](int s) {
        const Primitive* other = prims_[std::size_t(s)];
        const SmallOutline& otherOutline = outlines_[std::size_t(s)];
        if (relativePosition(front.get(), frontTest, other, otherOutline) & PP::SecondBehind)
            frontSucc.push_back(s);
        if (relativePosition(back.get(), backTest, other, otherOutline) & PP::SecondBehind)
            backSucc.push_back(s);
    });
    // The primitives that have l as successor, whose boxes all overlap the
    // box of l. Each one's lists change independently of the others'.
    std::vector<int> predecessors;
    const AxisBox lb = prims_[std::size_t(l)]->boundingBox();
    grid_->forEachNear(
        prims_[std::size_t(l)],
        [&](int k) {
            if (k == l)
                return false;
            // The relative-position test calls two primitives with disjoint
            // boxes independent: only primitives whose boxes overlap are
            // ever linked.
            return PP::overlapXY(*prims_[std::size_t(k)], lb);
        },
        [&](int k) {
            if (succ_.contains(std::size_t(k), l))
                predecessors.push_back(k);
        });
    std::vector<char> gainsFront(predecessors.size());
    std::vector<char> keepsBack(predecessors.size());
    for (std::size_t k = 0; k < predecessors.size(); ++k) {
        const Primitive* other = prims_[std::size_t(predecessors[k])];
        const SmallOutline& otherOutline = outlines_[std::size_t(predecessors[k])];
        gainsFront[k] = (relativePosition(front.get(), frontTest, other, otherOutline) & PP::FirstBehind) != 0;
        keepsBack[k] = (relativePosition(back.get(), backTest, other, otherOutline) & PP::FirstBehind) != 0;
    }

    // The front part gets a new index with cleared marks.
    const int fi = int(prims_.size());
    prims_.push_back(front.release());
    outlines_.push_back(frontOutline);
    succ_.addList();
    mark_.push_back(Unmet);
    pathPos_.push_back(-1);
    grid_->add(fi, prims_.back());

    succ_.assign(std::size_t(fi), frontSucc);
    succ_.assign(std::size_t(l), backSucc);

    for (std::size_t k = 0; k < predecessors.size(); ++k) {
        const std::size_t os = std::size_t(predecessors[k]);
        if (gainsFront[k] && !succ_.contains(os, fi))
            succ_.pushPacked(os, fi);
        if (!keepsBack[k])
            succ_.removeFirst(os, l);
    }

    // The back part keeps the index of the cut primitive.
    delete prims_[std::size_t(l)];
    prims_[std::size_t(l)] = back.release();
    outlines_[std::size_t(l)] = backOutline;
    return fi;
}

} // namespace

void TopologicalSortMethod::sort(PrimitiveList& primitives, OmbrexParams& params)
{
    TopologicalSearch search(primitives, params, advanced_);
    cycles_ = CycleCounts();
    search.run();
    cycles_ = search.cycles();
}

} // namespace ombrex
