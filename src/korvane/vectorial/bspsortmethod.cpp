// BSPSortMethod: orders the primitives with a binary space partition built
// from the polygons' planes. Every polygon is inserted first, then segments
// and points; whatever crosses a node's plane is cut there. The traversal
// writes the far side of each plane, then its polygon, then the near side.
#include <korvane/vectorial/sortmethod.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/primitivepositioning.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace ombrex {

namespace {

typedef std::unique_ptr<Primitive> Owned;
typedef PrimitivePositioning PP;

constexpr double planeEpsilon = 1e-5; // degenerate normals and edges
constexpr double sideEpsilon = 1e-4;  // classification against a plane

int sideSign(double w)
{
    return w < -sideEpsilon ? -1 : (w > sideEpsilon ? 1 : 0);
}

// One node of the tree: a polygon, its plane a.x + b.y + c.z = d with c >= 0,
// so that the plus side (a.x + b.y + c.z - d > 0) is the far side.
struct BSPNode
{
    explicit BSPNode(std::unique_ptr<Polygone> p);

    double value(const Vector3& v) const { return normal * v - d; }

    // Cuts a primitive by the plane; the input is consumed. The vectors of
    // cut are working space, reused from call to call.
    void classifyPolygon(std::unique_ptr<Polygone> p, std::unique_ptr<Polygone>& plusPart,
                         std::unique_ptr<Polygone>& minusPart, PP::PolygonCut& cut) const;
    void classifySegment(Owned s, Owned& plusPart, Owned& minusPart) const;
    bool pointIsPlus(const Primitive& p) const { return value(p.vertex(0)) > sideEpsilon; }

    // The segments and points kept at a node; most nodes have none, so
    // the lists are made on first use.
    struct Lists
    {
        std::vector<Owned> plusSegments;
        std::vector<Owned> minusSegments;
        std::vector<Owned> plusPoints;
        std::vector<Owned> minusPoints;
    };
    Lists& lists()
    {
        if (!lists_)
            lists_.reset(new Lists);
        return *lists_;
    }
    bool hasLists() const { return lists_ != nullptr; }

    NVector3 normal; // of unit length
    double d;
    std::unique_ptr<Polygone> polygon;
    BSPNode* plus;
    BSPNode* minus;

private:
    std::unique_ptr<Lists> lists_;
};

BSPNode::BSPNode(std::unique_ptr<Polygone> p) : d(0.0), polygon(std::move(p)), plus(nullptr), minus(nullptr)
{
    const Polygone& poly = *polygon;
    const int n = poly.vertexCount();
    Vector3 nrm(0.0, 0.0, 0.0);
    for (int i = 1; i <= n && nrm.infNorm() <= planeEpsilon; ++i)
        nrm = (poly.vertex(i + 1) - poly.vertex(i)) ^ (poly.vertex(i - 1) - poly.vertex(i));

    if (nrm.infNorm() <= planeEpsilon) {
        // Collinear vertices: a plane through the first real edge.
        nrm = Vector3(1.0, 0.0, 0.0);
        for (int k = 0; k < n; ++k) {
            const Vector3& a = poly.vertex(k);
            const Vector3& b = poly.vertex(k + 1);
            if ((b - a).infNorm() > planeEpsilon) {
                if (a.x() == b.x() && a.y() == b.y())
                    nrm = Vector3(a.z() - b.z(), 0.0, b.x() - a.x());
                else
                    nrm = Vector3(a.y() - b.y(), b.x() - a.x(), 0.0);
                break;
            }
        }
    }

    nrm /= nrm.norm();
    if (nrm.z() < 0.0)
        nrm = -nrm;
    normal = NVector3(nrm, false); // already divided by its norm
    d = normal * poly.vertex(0);
}

void BSPNode::classifySegment(Owned s, Owned& plusPart, Owned& minusPart) const
{
    const double w1 = value(s->vertex(0));
    const double w2 = value(s->vertex(1));
    const int s1 = sideSign(w1);
    const int s2 = sideSign(w2);

    if (s1 * s2 >= 0) {
        // Same side, or touching the plane: plus only if some end is plus.
        if (s1 > 0 || s2 > 0)
            plusPart = std::move(s);
        else
            minusPart = std::move(s);
        return;
    }

    const FeedbackVertex& a = s->colorVertex(0);
    const FeedbackVertex& b = s->colorVertex(1);
    const FeedbackVertex m = PP::crossingPoint(a, b, w1, w2, PP::KeepInsideEdge);
    Owned first(new Segment(a, m));
    Owned second(new Segment(m, b));
    if (s1 > 0) {
        plusPart = std::move(first);
        minusPart = std::move(second);
    } else {
        plusPart = std::move(second);
        minusPart = std::move(first);
    }
}

void BSPNode::classifyPolygon(std::unique_ptr<Polygone> p, std::unique_ptr<Polygone>& plusPart,
                              std::unique_ptr<Polygone>& minusPart, PP::PolygonCut& cut) const
{
    if (!p) {
        std::printf("BSPNode::Classify: Error. Null polygon.\n");
        return;
    }

    // A tolerance of 1e-4 rather than the 1e-5 of the topological sorts'
    // cuts: the same as for segments and points at a node.
    switch (PP::cutPolygon(*p, normal, d, sideEpsilon, PP::KeepInsideEdge, cut)) {
    case PP::InFront: plusPart = std::move(p); return;
    case PP::Behind: minusPart = std::move(p); return;
    case PP::Across: break;
    }

    const int nPs = int(cut.plus.size());
    const int nMs = int(cut.minus.size());
    if (nPs > 100 || nMs > 100)
        std::printf("BSPNode::Classify: Error. nPs = %d, nMs = %d.\n", nPs, nMs);
    if (nPs < 3)
        std::printf("BSPNode::Classify: Error. nPs = %d.\n", nPs);
    if (nMs < 3)
        std::printf("BSPNode::Classify: Error. nMs = %d.\n", nMs);

    // A part of fewer than three vertices is not a polygon; it is dropped.
    if (nPs >= 3)
        plusPart.reset(new Polygone(cut.plus));
    if (nMs >= 3)
        minusPart.reset(new Polygone(cut.minus));
}

// The tree owns its nodes and every primitive inserted, until traverse()
// hands them over to the list.
class BSPTree
{
public:
    void insertPolygon(std::unique_ptr<Polygone> p);
    void insertSegment(Owned s);
    void insertPoint(Owned p);
    void traverse(PrimitiveList& list);
    // The number of primitives the tree holds.
    std::size_t size() const { return stored_; }

private:
    BSPNode* newNode(std::unique_ptr<Polygone> p);

    std::deque<BSPNode> nodes_;
    BSPNode* root_ = nullptr;
    PP::PolygonCut cut_;
    std::vector<std::pair<BSPNode*, std::unique_ptr<Polygone>>> polygonWork_;
    std::vector<std::pair<BSPNode*, Owned>> segmentWork_;
    std::vector<Owned> looseSegments_;
    std::vector<Owned> loosePoints_;
    std::size_t stored_ = 0;
};

BSPNode* BSPTree::newNode(std::unique_ptr<Polygone> p)
{
    ++stored_;
    nodes_.emplace_back(std::move(p));
    return &nodes_.back();
}

void BSPTree::insertPolygon(std::unique_ptr<Polygone> p)
{
    if (!root_) {
        root_ = newNode(std::move(p));
        return;
    }
    // Iterative descent: a deep tree must not exhaust the stack.
    auto& work = polygonWork_;
    work.clear();
    work.emplace_back(root_, std::move(p));
    while (!work.empty()) {
        BSPNode* node = work.back().first;
        std::unique_ptr<Polygone> poly = std::move(work.back().second);
        work.pop_back();

        std::unique_ptr<Polygone> plusPart;
        std::unique_ptr<Polygone> minusPart;
        node->classifyPolygon(std::move(poly), plusPart, minusPart, cut_);
        if (minusPart) {
            if (node->minus)
                work.emplace_back(node->minus, std::move(minusPart));
            else
                node->minus = newNode(std::move(minusPart));
        }
        if (plusPart) {
            if (node->plus)
                work.emplace_back(node->plus, std::move(plusPart));
            else
                node->plus = newNode(std::move(plusPart));
        }
    }
}

void BSPTree::insertSegment(Owned s)
{
    if (!root_) {
        looseSegments_.push_back(std::move(s));
        ++stored_;
        return;
    }
    auto& work = segmentWork_;
    work.clear();
    work.emplace_back(root_, std::move(s));
    while (!work.empty()) {
        BSPNode* node = work.back().first;
        Owned seg = std::move(work.back().second);
        work.pop_back();

        Owned plusPart;
        Owned minusPart;
        node->classifySegment(std::move(seg), plusPart, minusPart);
        if (minusPart) {
            if (node->minus) {
                work.emplace_back(node->minus, std::move(minusPart));
            } else {
                node->lists().minusSegments.push_back(std::move(minusPart));
                ++stored_;
            }
        }
        if (plusPart) {
            if (node->plus) {
                work.emplace_back(node->plus, std::move(plusPart));
            } else {
                node->lists().plusSegments.push_back(std::move(plusPart));
                ++stored_;
            }
        }
    }
}

void BSPTree::insertPoint(Owned p)
{
    BSPNode* node = root_;
    if (!node) {
        loosePoints_.push_back(std::move(p));
        ++stored_;
        return;
    }
    for (;;) {
        if (node->pointIsPlus(*p)) {
            if (!node->plus) {
                node->lists().plusPoints.push_back(std::move(p));
                ++stored_;
                return;
            }
            node = node->plus;
        } else {
            if (!node->minus) {
                node->lists().minusPoints.push_back(std::move(p));
                ++stored_;
                return;
            }
            node = node->minus;
        }
    }
}

void BSPTree::traverse(PrimitiveList& list)
{
    auto take = [&list](std::vector<Owned>& v) {
        for (Owned& p : v)
            list.push_back(p.release());
        v.clear();
    };

    if (root_) {
        // Far side, then the node's polygon, then the near side.
        std::vector<std::pair<BSPNode*, int>> stack;
        stack.emplace_back(root_, 0);
        while (!stack.empty()) {
            BSPNode* node = stack.back().first;
            int& stage = stack.back().second;
            if (stage == 0) {
                stage = 1;
                if (node->plus)
                    stack.emplace_back(node->plus, 0);
            } else if (stage == 1) {
                stage = 2;
                if (node->hasLists()) {
                    take(node->lists().plusSegments);
                    take(node->lists().plusPoints);
                }
                list.push_back(node->polygon.release());
                if (node->minus)
                    stack.emplace_back(node->minus, 0);
            } else {
                if (node->hasLists()) {
                    take(node->lists().minusSegments);
                    take(node->lists().minusPoints);
                }
                stack.pop_back();
            }
        }
    }
    take(loosePoints_);
    take(looseSegments_);
}

} // namespace

void BSPSortMethod::sort(PrimitiveList& primitives, OmbrexParams& params)
{
    std::vector<Owned> input;
    input.reserve(primitives.size());
    for (Primitive* p : primitives)
        input.emplace_back(p);
    primitives.clear();

    BSPTree tree;
    std::vector<Owned> others;
    const std::size_t n = input.size();
    const std::size_t step = n / 200 + 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % step == 0)
            params.progress(float(double(i) / double(n)), "BSP Construction");
        if (!input[i])
            continue;
        if (asPolygone(input[i].get()))
            tree.insertPolygon(std::unique_ptr<Polygone>(static_cast<Polygone*>(input[i].release())));
        else
            others.push_back(std::move(input[i]));
    }

    const std::size_t m = others.size();
    const std::size_t step2 = m / 200 + 1;
    for (std::size_t i = 0; i < m; ++i) {
        if (i % step2 == 0)
            params.progress(float(double(i) / double(m)), "BSP Construction");
        if (others[i]->vertexCount() >= 2)
            tree.insertSegment(std::move(others[i]));
        else
            tree.insertPoint(std::move(others[i]));
    }

    input.clear();
    input.shrink_to_fit();
    others.clear();
    others.shrink_to_fit();
    primitives.reserve(tree.size());
    tree.traverse(primitives);
}

} // namespace ombrex
