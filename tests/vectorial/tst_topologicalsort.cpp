// Tests of TopologicalSortMethod, basic and advanced: order of overlapping
// primitives, list order kept for independent ones, cycles (kept by the
// basic variant, cut by the advanced one), agreement with a plain
// implementation of the pairwise graph and search, failures and degenerate
// geometry.
#include <korvane/vectorial/sortmethod.h>

#include <korvane/vectorial/primitivepositioning.h>

#include "primitivefixtures.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace ombrex;
using namespace fixtures;

typedef PrimitivePositioning PP;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

void topologicalSort(PrimitiveList& list, bool advanced)
{
    OmbrexParams params;
    TopologicalSortMethod method;
    method.setAdvanced(advanced);
    method.sort(list, params);
}

// Three sticks (thin triangles) along the sides of a triangle, each passing
// over the next at a corner: 0 lies behind 1, 1 behind 2 and 2 behind 0.
PrimitiveList cyclicSticks()
{
    PrimitiveList l;
    Vector3 corner[3];
    for (int k = 0; k < 3; ++k) {
        const double a = M_PI / 2 + 2 * M_PI * k / 3;
        corner[k] = Vector3(10 * std::cos(a), 10 * std::sin(a), 0);
    }
    for (int i = 0; i < 3; ++i) {
        const Vector3 d = corner[(i + 1) % 3] - corner[i];
        const Vector3 start = corner[i] - 0.2 * d;
        const Vector3 end = corner[(i + 1) % 3] + 0.2 * d;
        const Vector3 across = Vector3(-d.y(), d.x(), 0) / d.norm() * 1.5;
        const Vector3 p0 = start - across;
        const Vector3 p1 = start + across;
        l.push_back(triangle(vtx(p0.x(), p0.y(), 2), vtx(p1.x(), p1.y(), 2), vtx(end.x(), end.y(), 8)));
    }
    return l;
}

// Pairs written in the wrong order: a later primitive that lies behind an
// earlier one, which does not lie behind it.
int wrongPairs(const PrimitiveList& l)
{
    int wrong = 0;
    for (std::size_t i = 0; i < l.size(); ++i)
        for (std::size_t j = i + 1; j < l.size(); ++j)
            if (PP::computeRelativePosition(l[i], l[j]) == PP::SecondBehind)
                ++wrong;
    return wrong;
}

// The basic sort written plainly: quadrant subdivision, every pair of a
// region compared in list order, duplicate edges skipped, recursive search.
PrimitiveList referenceSort(const PrimitiveList& l)
{
    const int n = int(l.size());
    std::vector<std::vector<int>> succ(static_cast<std::size_t>(n));
    auto addEdge = [&](int from, int to) {
        if (std::find(succ[std::size_t(from)].begin(), succ[std::size_t(from)].end(), to) == succ[std::size_t(from)].end())
            succ[std::size_t(from)].push_back(to);
    };
    std::function<void(double, double, double, double, const std::vector<int>&)> region =
        [&](double x0, double y0, double x1, double y1, const std::vector<int>& set) {
            if (n > 5) {
                const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
                std::vector<int> q[4];
                for (int i : set) {
                    const AxisBox b = l[std::size_t(i)]->boundingBox();
                    const bool lx = b.mini().x() <= cx, hx = b.maxi().x() >= cx;
                    const bool ly = b.mini().y() <= cy, hy = b.maxi().y() >= cy;
                    if (lx && ly) q[0].push_back(i);
                    if (lx && hy) q[1].push_back(i);
                    if (hx && ly) q[2].push_back(i);
                    if (hx && hy) q[3].push_back(i);
                }
                if (q[0].size() < set.size() && q[1].size() < set.size() && q[2].size() < set.size()
                    && q[3].size() < set.size()) {
                    region(x0, y0, cx, cy, q[0]);
                    region(x0, cy, cx, y1, q[1]);
                    region(cx, y0, x1, cy, q[2]);
                    region(cx, cy, x1, y1, q[3]);
                    return;
                }
            }
            for (std::size_t a = 0; a < set.size(); ++a)
                for (std::size_t b = a + 1; b < set.size(); ++b) {
                    const int r = PP::computeRelativePosition(l[std::size_t(set[a])], l[std::size_t(set[b])]);
                    if (r & 1)
                        addEdge(set[b], set[a]);
                    if (r & 2)
                        addEdge(set[a], set[b]);
                }
        };
    AxisBox extent;
    std::vector<int> all;
    for (int i = 0; i < n; ++i) {
        extent.include(l[std::size_t(i)]->boundingBox());
        all.push_back(i);
    }
    region(extent.mini().x(), extent.mini().y(), extent.maxi().x(), extent.maxi().y(), all);

    std::vector<char> done(std::size_t(n), 0), onPath(std::size_t(n), 0);
    PrimitiveList result;
    std::function<void(int)> visit = [&](int r) {
        onPath[std::size_t(r)] = 1;
        for (int s : succ[std::size_t(r)])
            if (!onPath[std::size_t(s)] && !done[std::size_t(s)])
                visit(s);
        result.push_back(l[std::size_t(r)]);
        done[std::size_t(r)] = 1;
        onPath[std::size_t(r)] = 0;
    };
    for (int i = 0; i < n; ++i)
        if (!done[std::size_t(i)])
            visit(i);
    return result;
}

// Random triangles, tilted and interpenetrating: all around (50, 50), so
// that no quadrant split is possible; scattered over 100 x 100; dense, many
// layers deep over 20 x 20; or small ones near the corner (0, 0) of two
// large ones that start there.
enum Layout { Around, Scattered, Dense, Corner };

PrimitiveList randomTriangles(int n, unsigned seed, Layout layout)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PrimitiveList l;
    for (int i = 0; i < n; ++i) {
        std::vector<FeedbackVertex> v;
        double cx = 50, cy = 50, size = 10 + 30 * u(rng);
        if (layout == Scattered) {
            cx = 100 * u(rng);
            cy = 100 * u(rng);
            size = 1 + 15 * u(rng) * u(rng);
        } else if (layout == Dense) {
            cx = 40 + 20 * u(rng);
            cy = 40 + 20 * u(rng);
            size = 2 + 6 * u(rng);
        } else if (layout == Corner) {
            if (i < 2) {
                l.push_back(flatTriangle(0, 0, 100, 0, 0, 100, 10 + 10 * i));
                continue;
            }
            const double far = i % 10 == 0 ? 85 : 0; // a few far from the corner
            cx = far + 3 + 8 * u(rng);
            cy = far + 3 + 8 * u(rng);
            size = 0.5 + 2 * u(rng);
        }
        const double z = layout == Corner ? 50 + 40 * u(rng) : 100 * u(rng);
        for (int k = 0; k < 3; ++k) {
            const double a = (k * 120.0 + 60.0 * u(rng)) * M_PI / 180.0;
            v.push_back(vtx(cx + size * std::cos(a), cy + size * std::sin(a), z + 20 * (u(rng) - 0.5)));
        }
        l.push_back(new Polygone(v));
    }
    return l;
}

// Sum of the areas of the polygons of a list.
double totalArea(const PrimitiveList& l)
{
    double area = 0.0;
    for (const Primitive* p : l)
        for (int i = 1; i + 1 < p->vertexCount(); ++i)
            area += 0.5 * ((p->vertex(i) - p->vertex(0)) ^ (p->vertex(i + 1) - p->vertex(0))).norm();
    return area;
}

// n thin slabs through the point (50, 50, 50), each turned its own way,
// their faces as quads in window coordinates: slabs that pass through each
// other make cycles whose first polygon's plane often crosses none of
// their other elements.
PrimitiveList crossingSlabs(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    PrimitiveList l;
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    for (int s = 0; s < n; ++s) {
        // An orthonormal frame from two random angles and a twist.
        const double a = M_PI * s / n + 0.3 * u(rng), b = 1.2 * (u(rng) - 0.5), t = M_PI * u(rng);
        const Vector3 e0(std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b));
        Vector3 h = std::fabs(e0.z()) < 0.9 ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
        Vector3 e1 = h ^ e0;
        e1 = e1 / e1.norm();
        const Vector3 e2 = e0 ^ e1;
        const Vector3 f1 = std::cos(t) * e1 + std::sin(t) * e2;
        const Vector3 f2 = -std::sin(t) * e1 + std::cos(t) * e2;
        const Vector3 centre(50, 50, 50);
        Vector3 corner[8];
        for (int k = 0; k < 8; ++k)
            corner[k] = centre + ((k & 1) ^ ((k >> 1) & 1) ? 40.0 : -40.0) * e0 + ((k & 2) ? 10.0 : -10.0) * f1
                        + ((k & 4) ? 2.0 : -2.0) * f2;
        for (const auto& f : faces) {
            std::vector<FeedbackVertex> v;
            for (int k : f)
                v.push_back(vtx(corner[k].x(), corner[k].y(), corner[k].z()));
            l.push_back(new Polygone(v));
        }
    }
    return l;
}

} // namespace

class tst_TopologicalSort : public QObject
{
    Q_OBJECT

private slots:
    void disjointBoxesKeepOrder_data();
    void disjointBoxesKeepOrder();
    void overlappingTriangles_data();
    void overlappingTriangles();
    void segmentOnTriangle_data();
    void segmentOnTriangle();
    void subdividedScene_data();
    void subdividedScene();
    void stackInOneRegion_data();
    void stackInOneRegion();
    void cycleKeptByBasicVariant();
    void cycleCutByAdvancedVariant();
    void cycleOfSegmentsIsNotCut();
    void crossingSlabsLeaveNoCycle_data();
    void crossingSlabsLeaveNoCycle();
    void agreesWithPlainImplementation_data();
    void agreesWithPlainImplementation();
    void advancedOnRandomScene();
    void edgeOnPolygonEndsTheSort_data();
    void edgeOnPolygonEndsTheSort();
    void degenerateGeometry_data();
    void degenerateGeometry();
    void progress_data();
    void progress();
};

static void addVariants()
{
    QTest::addColumn<bool>("advanced");
    QTest::newRow("basic") << false;
    QTest::newRow("advanced") << true;
}

void tst_TopologicalSort::disjointBoxesKeepOrder_data() { addVariants(); }

void tst_TopologicalSort::disjointBoxesKeepOrder()
{
    QFETCH(bool, advanced);
    OwnedList l{flatTriangle(0, 0, 4, 0, 0, 4, 1), flatTriangle(10, 0, 14, 0, 10, 4, 9),
                point(20, 20, 5), segment(vtx(30, 0, 9), vtx(35, 5, 1)), flatTriangle(0, 10, 4, 10, 0, 14, 3)};
    const PrimitiveList before = l.list;
    topologicalSort(l.list, advanced);
    QCOMPARE(l.list, before);
}

void tst_TopologicalSort::overlappingTriangles_data() { addVariants(); }

void tst_TopologicalSort::overlappingTriangles()
{
    QFETCH(bool, advanced);
    Polygone* nearer = flatTriangle(0, 0, 10, 0, 0, 10, 2);
    Polygone* farther = flatTriangle(1, 1, 11, 1, 1, 11, 8);
    OwnedList l{nearer, farther};
    topologicalSort(l.list, advanced);
    QCOMPARE(l.list, (PrimitiveList{farther, nearer}));
}

void tst_TopologicalSort::segmentOnTriangle_data() { addVariants(); }

void tst_TopologicalSort::segmentOnTriangle()
{
    QFETCH(bool, advanced);
    Primitive* s = segment(vtx(-2, 3, 5), vtx(8, 3, 5));
    Polygone* t = flatTriangle(1, 1, 9, 1, 1, 9, 5);
    OwnedList l{s, t};
    topologicalSort(l.list, advanced);
    QCOMPARE(l.list, (PrimitiveList{t, s}));
}

void tst_TopologicalSort::subdividedScene_data() { addVariants(); }

void tst_TopologicalSort::subdividedScene()
{
    // Forty separate triangles, and one nearer triangle over the 21st: the
    // two swap, the others keep their order.
    QFETCH(bool, advanced);
    OwnedList l;
    for (int i = 0; i < 40; ++i) {
        const double x = 10 * (i % 8), y = 10 * (i / 8);
        l.list.push_back(flatTriangle(x, y, x + 4, y, x, y + 4, 50 + i % 7));
        if (i == 20)
            l.list.insert(l.list.end() - 1, flatTriangle(x + 1, y + 1, x + 5, y + 1, x + 1, y + 5, 10));
    }
    PrimitiveList expected = l.list;
    std::swap(expected[20], expected[21]);
    topologicalSort(l.list, advanced);
    QCOMPARE(l.list, expected);
}

void tst_TopologicalSort::stackInOneRegion_data() { addVariants(); }

void tst_TopologicalSort::stackInOneRegion()
{
    // Sixty triangles on top of each other, depths shuffled: one region,
    // written from the farthest to the nearest.
    QFETCH(bool, advanced);
    std::vector<int> depths(60);
    for (int i = 0; i < 60; ++i)
        depths[std::size_t(i)] = i;
    std::shuffle(depths.begin(), depths.end(), std::mt19937(7));
    OwnedList l;
    for (int z : depths)
        l.list.push_back(flatTriangle(0, 0, 10, 0, 0, 10, z));
    topologicalSort(l.list, advanced);
    QCOMPARE(int(l.size()), 60);
    for (std::size_t i = 0; i < 60; ++i)
        QCOMPARE(l[i]->vertex(0).z(), double(59 - i));
}

void tst_TopologicalSort::cycleKeptByBasicVariant()
{
    OwnedList l;
    l.list = cyclicSticks();
    const PrimitiveList before = l.list;
    QCOMPARE(PP::computeRelativePosition(before[0], before[1]), 1);
    QCOMPARE(PP::computeRelativePosition(before[1], before[2]), 1);
    QCOMPARE(PP::computeRelativePosition(before[2], before[0]), 1);

    topologicalSort(l.list, false);
    // The three primitives, whole; one overlap stays wrong.
    QCOMPARE(l.list, (PrimitiveList{before[1], before[2], before[0]}));
    QCOMPARE(wrongPairs(l.list), 1);
}

void tst_TopologicalSort::cycleCutByAdvancedVariant()
{
    OwnedList l;
    l.list = cyclicSticks();
    std::vector<std::pair<NVector3, double>> planes;
    for (Primitive* p : l.list)
        planes.emplace_back(static_cast<Polygone*>(p)->normal(), static_cast<Polygone*>(p)->planeConstant());

    topologicalSort(l.list, true);
    QVERIFY(l.size() > 3);
    QCOMPARE(wrongPairs(l.list), 0);

    // Some piece has an edge on the plane of another stick: the cut.
    bool cut = false;
    for (const Primitive* p : l.list)
        for (const auto& plane : planes) {
            int onPlane = 0;
            for (int i = 0; i < p->vertexCount(); ++i)
                if (std::fabs(plane.first * p->vertex(i) - plane.second) < 1e-9)
                    ++onPlane;
            if (onPlane == 2 && std::fabs(static_cast<const Polygone*>(p)->normal() * plane.first.toVector3()) < 0.999)
                cut = true;
        }
    QVERIFY(cut);
}

void tst_TopologicalSort::cycleOfSegmentsIsNotCut()
{
    // Three segments crossing cyclically: no polygon to cut along.
    Primitive* a = segment(vtx(0, 0, 1), vtx(10, 0, 9));
    Primitive* b = segment(vtx(8, -2, 1), vtx(3, 8, 9));
    Primitive* c = segment(vtx(5, 9, 1), vtx(1, -2, 9));
    OwnedList l{a, b, c};
    for (bool advanced : {false, true}) {
        topologicalSort(l.list, advanced);
        QCOMPARE(int(l.size()), 3);
        QCOMPARE(wrongPairs(l.list), 1);
    }
}

void tst_TopologicalSort::crossingSlabsLeaveNoCycle_data()
{
    QTest::addColumn<int>("slabs");
    QTest::addColumn<unsigned>("seed");
    for (unsigned seed : {1u, 2u, 3u})
        for (int slabs : {4, 6})
            QTest::newRow(qPrintable(QString("%1 slabs, seed %2").arg(slabs).arg(seed))) << slabs << seed;
    // One that needs a few dozen cuts along the other planes.
    QTest::newRow("8 slabs, seed 34") << 8 << 34u;
}

void tst_TopologicalSort::crossingSlabsLeaveNoCycle()
{
    QFETCH(int, slabs);
    QFETCH(unsigned, seed);
    OwnedList l;
    l.list = crossingSlabs(slabs, seed);
    const double before = totalArea(l.list);
    OmbrexParams params;
    TopologicalSortMethod method;
    method.setAdvanced(true);
    method.sort(l.list, params);
    const TopologicalSortMethod::CycleCounts& c = method.cycleCounts();
    // Cutting along the first polygon's plane alone leaves 3 to 43 of these
    // cycles whole (seed 34: 1,223); the other planes of each cycle break them
    // all.
    QVERIFY(c.met > 0);
    QCOMPARE(c.met, c.brokenByFirstPlane + c.brokenByOtherPlane + c.brokenByAllPlanes + c.left);
    QCOMPARE(c.left, std::size_t(0));
    if (slabs == 6)
        QVERIFY(c.brokenByOtherPlane + c.brokenByAllPlanes > 0);
    // The cuts partition the faces: nothing lost or written twice.
    QVERIFY(std::find(l.list.begin(), l.list.end(), nullptr) == l.list.end());
    QVERIFY(std::fabs(totalArea(l.list) - before) < 1e-6 * before);
}

void tst_TopologicalSort::agreesWithPlainImplementation_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("layout");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("one region, 60") << 60 << int(Around) << 1u;
    QTest::newRow("one region, 120") << 120 << int(Around) << 2u;
    QTest::newRow("scattered, 300") << 300 << int(Scattered) << 3u;
    QTest::newRow("scattered, 1000") << 1000 << int(Scattered) << 4u;
    QTest::newRow("dense, 150") << 150 << int(Dense) << 6u;
    QTest::newRow("corner, 200") << 200 << int(Corner) << 7u;
    QTest::newRow("few, no subdivision") << 5 << int(Around) << 5u;
}

void tst_TopologicalSort::agreesWithPlainImplementation()
{
    QFETCH(int, count);
    QFETCH(int, layout);
    QFETCH(unsigned, seed);
    OwnedList l;
    l.list = randomTriangles(count, seed, Layout(layout));
    const PrimitiveList expected = referenceSort(l.list);
    topologicalSort(l.list, false);
    QCOMPARE(l.list, expected);
}

void tst_TopologicalSort::advancedOnRandomScene()
{
    // Cuts partition the primitives: no piece is lost or written twice, so
    // the total area stays.
    OwnedList l;
    l.list = randomTriangles(300, 11, Scattered);
    const double before = totalArea(l.list);
    topologicalSort(l.list, true);
    QVERIFY(l.size() > 300);
    QVERIFY(std::find(l.list.begin(), l.list.end(), nullptr) == l.list.end());
    for (const Primitive* p : l.list)
        QVERIFY(p->vertexCount() >= 3);
    QVERIFY(std::fabs(totalArea(l.list) - before) < 1e-9 * before);
}

void tst_TopologicalSort::edgeOnPolygonEndsTheSort_data() { addVariants(); }

void tst_TopologicalSort::edgeOnPolygonEndsTheSort()
{
    QFETCH(bool, advanced);
    // The quad's normal has a z of 0 (see the positioning tests).
    OwnedList l{new Polygone({vtx(0, 0, 0), vtx(0, 4, 0), vtx(0, 4, 4), vtx(4, 0, 0)}),
                flatTriangle(0, 0, 3, 0, 0, 3, 1), point(9, 9, 9)};
    try {
        topologicalSort(l.list, advanced);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("could not project point. Unexpected case !"));
    }
    // The list still holds every primitive (the fixture deletes them).
    QCOMPARE(int(l.size()), 3);
}

void tst_TopologicalSort::degenerateGeometry_data() { addVariants(); }

void tst_TopologicalSort::degenerateGeometry()
{
    QFETCH(bool, advanced);
    OwnedList l{
        flatTriangle(0, 0, 10, 0, 0, 10, 5),
        triangle(vtx(1, 1, 1), vtx(5, 5, 3), vtx(9, 9, 5)),           // zero area
        triangle(vtx(2, 2, 1), vtx(2, 2, 1), vtx(2, 2, 1)),           // one point
        triangle(vtx(notANumber, 1, 1), vtx(4, 1, 2), vtx(1, 4, 2)),
        flatTriangle(0, 0, 10, 0, 0, 10, 7),
        segment(vtx(notANumber, 1, 1), vtx(2, 2, 2)),
        segment(vtx(3, 3, 3), vtx(3, 3, 3)),
        point(notANumber, notANumber, notANumber),
        point(1, 1, 6),
        point(1, 1, 6),
    };
    PrimitiveList before = l.list;
    StdoutCapture out;
    topologicalSort(l.list, advanced);
    QVERIFY(l.size() >= before.size());
    QVERIFY(std::find(l.list.begin(), l.list.end(), nullptr) == l.list.end());
    if (!advanced) {
        PrimitiveList after = l.list;
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        QCOMPARE(after, before);
    }

    // A depth that is not a number leaves the polygon without a usable
    // normal (its z is 0): the overlap test refuses it.
    OwnedList odd{flatTriangle(0, 0, 10, 0, 0, 10, 5),
                  triangle(vtx(1, 1, notANumber), vtx(4, 1, 2), vtx(1, 4, 2))};
    try {
        topologicalSort(odd.list, advanced);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("could not project point. Unexpected case !"));
    }
    QCOMPARE(int(odd.size()), 2);
}

void tst_TopologicalSort::progress_data()
{
    QTest::addColumn<bool>("advanced");
    QTest::addColumn<QString>("label");
    QTest::newRow("basic") << false << "Topological sort";
    QTest::newRow("advanced") << true << "Advanced topological sort";
}

void tst_TopologicalSort::progress()
{
    QFETCH(bool, advanced);
    QFETCH(QString, label);
    OwnedList l;
    for (int i = 0; i < 1000; ++i)
        l.list.push_back(flatTriangle(i % 40, i / 40, i % 40 + 3, i / 40, i % 40, i / 40 + 3, i % 13));
    OmbrexParams params;
    params.setProgressFunction(&ProgressLog::record);
    ProgressLog::reports().clear();
    TopologicalSortMethod method;
    method.setAdvanced(advanced);
    method.sort(l.list, params);
    const auto& reports = ProgressLog::reports();
    QVERIFY(reports.size() >= 100 && reports.size() <= 201);
    float last = 0.0f;
    for (const auto& r : reports) {
        QCOMPARE(QString::fromStdString(r.second), label);
        QVERIFY(r.first >= last && r.first <= 1.0f);
        last = r.first;
    }
}

QTEST_APPLESS_MAIN(tst_TopologicalSort)
#include "tst_topologicalsort.moc"
