// Tests of the optimizers: back-face culling (clockwise polygons removed,
// order kept) and the visibility pass (primitives completely covered by
// nearer polygons removed, everything else kept whole).
#include <korvane/vectorial/optimizer.h>

#include "primitivefixtures.h"

#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

#include <functional>
#include <limits>

using namespace ombrex;
using namespace fixtures;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

void cull(PrimitiveList& l)
{
    OmbrexParams params;
    BackFaceCullingOptimizer().optimize(l, params);
}

void removeHidden(PrimitiveList& l, std::size_t polygonsPerTile = VisibilityOptimizer::defaultPolygonsPerTile)
{
    OmbrexParams params;
    VisibilityOptimizer visibility;
    visibility.setPolygonsPerTile(polygonsPerTile);
    visibility.optimize(l, params);
}

// The scenes of these tests hold far fewer polygons than a tile: one tile.
// One polygon per tile makes tiles of about one grid cell, whose borders
// most polygons cross.
void addTileRows()
{
    QTest::addColumn<int>("polygonsPerTile");
    QTest::newRow("one tile") << int(VisibilityOptimizer::defaultPolygonsPerTile);
    QTest::newRow("a tile per polygon") << 1;
}

// The triangles of an n x n grid of unit squares scaled by size at depth z,
// skipping those for which skip(index) is true (their entries are null).
std::vector<Polygone*> mesh(int n, double size, double z, const std::function<bool(int)>& skip)
{
    std::vector<Polygone*> t;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x0 = i * size, y0 = j * size, x1 = x0 + size, y1 = y0 + size;
            const int k = int(t.size());
            t.push_back(skip(k) ? nullptr : flatTriangle(x0, y0, x1, y0, x1, y1, z));
            t.push_back(skip(k + 1) ? nullptr : flatTriangle(x0, y0, x1, y1, x0, y1, z));
        }
    return t;
}

} // namespace

class tst_Optimizers : public QObject
{
    Q_OBJECT

private slots:
    void backFaceCulling_data();
    void backFaceCulling();
    void cullingKeepsOrder();
    void nearerTriangleHidesFarther_data();
    void nearerTriangleHidesFarther();
    void segmentsBehindATriangle_data() { addTileRows(); }
    void segmentsBehindATriangle();
    void pointsAreNeverRemoved();
    void unionOfNeighboursHides();
    void meshBehindMesh_data();
    void meshBehindMesh();
    void largeTriangles_data() { addTileRows(); }
    void largeTriangles();
    void manyOverlappingVisiblePolygons_data() { addTileRows(); }
    void manyOverlappingVisiblePolygons();
    void tilesOnAnyNumberOfThreads();
    void clipperFailureKeepsPrimitive();
    void progress_data();
    void progress();
    void abortWhileTilesRun();
};

void tst_Optimizers::backFaceCulling_data()
{
    QTest::addColumn<QVector<double>>("xy"); // x0 y0 x1 y1 ...
    QTest::addColumn<bool>("removed");
    QTest::newRow("counter-clockwise") << QVector<double>{0, 0, 4, 0, 0, 4} << false;
    QTest::newRow("clockwise") << QVector<double>{0, 0, 0, 4, 4, 0} << true;
    QTest::newRow("clockwise, other start") << QVector<double>{4, 0, 0, 0, 0, 4} << true;
    QTest::newRow("counter-clockwise quad") << QVector<double>{0, 0, 4, 0, 4, 4, 0, 4} << false;
    QTest::newRow("concave quad") << QVector<double>{0, 0, 4, 0, 1, 1, 0, 4} << true;
    QTest::newRow("zero area") << QVector<double>{0, 0, 2, 2, 4, 4} << false;
    QTest::newRow("one point") << QVector<double>{1, 1, 1, 1, 1, 1} << false;
    QTest::newRow("not a number") << QVector<double>{0, 0, notANumber, 4, 4, 0} << false;
}

void tst_Optimizers::backFaceCulling()
{
    QFETCH(QVector<double>, xy);
    QFETCH(bool, removed);
    std::vector<FeedbackVertex> v;
    for (int i = 0; i + 1 < xy.size(); i += 2)
        v.push_back(vtx(xy[i], xy[i + 1], 3.0));
    OwnedList l{new Polygone(v)};
    cull(l.list);
    QCOMPARE(int(l.size()), removed ? 0 : 1);
}

void tst_Optimizers::cullingKeepsOrder()
{
    Primitive* front1 = flatTriangle(0, 0, 4, 0, 0, 4, 1);
    Primitive* s = segment(vtx(0, 4, 1), vtx(4, 0, 1));
    Primitive* p = point(1, 1, 1);
    Primitive* front2 = flatTriangle(5, 5, 9, 5, 5, 9, 1);
    OwnedList l{flatTriangle(0, 0, 0, 4, 4, 0, 1), front1, s, flatTriangle(5, 5, 5, 9, 9, 5, 1), p, front2};
    cull(l.list);
    QCOMPARE(l.list, (PrimitiveList{front1, s, p, front2}));
}

void tst_Optimizers::nearerTriangleHidesFarther_data()
{
    QTest::addColumn<QVector<double>>("farther"); // x0 y0 x1 y1 x2 y2 of the farther triangle
    QTest::addColumn<bool>("hidden");
    // The nearer triangle is (0, 0), (10, 0), (0, 10).
    QTest::newRow("inside") << QVector<double>{1, 1, 5, 1, 1, 5} << true;
    QTest::newRow("same shape") << QVector<double>{0, 0, 10, 0, 0, 10} << true;
    QTest::newRow("clockwise, inside") << QVector<double>{1, 1, 1, 5, 5, 1} << true;
    QTest::newRow("sticking out") << QVector<double>{1, 1, 9.5, 1, 1, 9.5} << false;
    QTest::newRow("beside") << QVector<double>{11, 0, 15, 0, 11, 4} << false;
}

void tst_Optimizers::nearerTriangleHidesFarther()
{
    QFETCH(QVector<double>, farther);
    QFETCH(bool, hidden);
    Polygone* far = flatTriangle(farther[0], farther[1], farther[2], farther[3], farther[4], farther[5], 8);
    Polygone* near = flatTriangle(0, 0, 10, 0, 0, 10, 2);
    OwnedList l{far, near}; // back to front
    removeHidden(l.list);
    QCOMPARE(int(l.size()), 2);
    QCOMPARE(l[0], hidden ? nullptr : static_cast<Primitive*>(far));
    QCOMPARE(l[1], static_cast<Primitive*>(near));
}

void tst_Optimizers::segmentsBehindATriangle()
{
    QFETCH(int, polygonsPerTile);
    const std::size_t perTile = std::size_t(polygonsPerTile);
    Primitive* inside = segment(vtx(1, 1, 8), vtx(5, 2, 8));
    Primitive* out = segment(vtx(1, 1, 8), vtx(12, 2, 8));
    Primitive* diagonal = segment(vtx(20, 20, 8), vtx(25, 25, 8));
    Primitive* endOn = segment(vtx(3, 3, 6), vtx(3, 3, 8)); // a point on screen
    Polygone* near = flatTriangle(0, 0, 10, 0, 0, 10, 2);
    // Polygons enough for a few tiles.
    const std::vector<Polygone*> others = mesh(8, 3.0, 20, [](int) { return false; });
    OwnedList l{inside, out, diagonal, endOn};
    l.list.insert(l.list.begin(), others.begin(), others.end());
    l.list.push_back(near);
    removeHidden(l.list, perTile);
    const PrimitiveList tested(l.list.begin() + std::ptrdiff_t(others.size()), l.list.end());
    QCOMPARE(tested, (PrimitiveList{nullptr, out, diagonal, endOn, near}));
    // Kept primitives are never clipped.
    QCOMPARE(out->vertex(1).x(), 12.0);

    // Segments never hide anything.
    Primitive* under = segment(vtx(1, 1, 8), vtx(5, 2, 8));
    Primitive* over = segment(vtx(1, 1, 2), vtx(5, 2, 2));
    OwnedList l2{under, over};
    removeHidden(l2.list, perTile);
    QCOMPARE(l2.list, (PrimitiveList{under, over}));
}

void tst_Optimizers::pointsAreNeverRemoved()
{
    Primitive* p = point(1, 1, 9);
    OwnedList l{p, flatTriangle(0, 0, 10, 0, 0, 10, 2), point(50, 50, 1)};
    const PrimitiveList before = l.list;
    removeHidden(l.list);
    QCOMPARE(l.list, before);
}

void tst_Optimizers::unionOfNeighboursHides()
{
    // Two nearer halves of a square hide a farther triangle across their
    // shared diagonal; one half alone does not.
    Polygone* far = flatTriangle(1, 2, 9, 1, 5, 9, 8);
    Polygone* a = flatTriangle(0, 0, 10, 0, 10, 10, 2);
    Polygone* b = flatTriangle(0, 0, 10, 10, 0, 10, 3);
    OwnedList l{far, b, a};
    removeHidden(l.list);
    QCOMPARE(l.list, (PrimitiveList{nullptr, b, a}));

    Polygone* far2 = flatTriangle(1, 2, 9, 1, 5, 9, 8);
    Polygone* a2 = flatTriangle(0, 0, 10, 0, 10, 10, 2);
    OwnedList l2{far2, a2};
    removeHidden(l2.list);
    QCOMPARE(l2.list, (PrimitiveList{far2, a2}));
}

void tst_Optimizers::meshBehindMesh_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("polygonsPerTile");
    for (int perTile : {int(VisibilityOptimizer::defaultPolygonsPerTile), 64, 1}) {
        const QString tiles = perTile == 1 ? "a tile per polygon" : QString("%1 polygons per tile").arg(perTile);
        QTest::newRow(qPrintable("40 x 40, unit, " + tiles)) << 40 << 1.0 << perTile;
        QTest::newRow(qPrintable("30 x 30, 7 pixels, " + tiles)) << 30 << 7.0 << perTile;
        QTest::newRow(qPrintable("20 x 20, sub-pixel, " + tiles)) << 20 << 0.05 << perTile;
    }
}

void tst_Optimizers::meshBehindMesh()
{
    // A mesh with holes in front of the same mesh complete: a farther
    // triangle is hidden exactly when its nearer twin exists.
    QFETCH(int, n);
    QFETCH(double, size);
    QFETCH(int, polygonsPerTile);
    auto hole = [](int k) { return k % 7 == 3 || k % 11 == 5; };
    const std::vector<Polygone*> back = mesh(n, size, 9, [](int) { return false; });
    const std::vector<Polygone*> front = mesh(n, size, 1, hole);
    OwnedList l;
    l.list.assign(back.begin(), back.end());
    for (Polygone* p : front)
        if (p)
            l.list.push_back(p);
    removeHidden(l.list, std::size_t(polygonsPerTile));
    for (std::size_t k = 0; k < back.size(); ++k)
        QCOMPARE(l[k], hole(int(k)) ? static_cast<Primitive*>(back[k]) : nullptr);
    for (std::size_t k = back.size(); k < l.size(); ++k)
        QVERIFY(l[k]);
}

void tst_Optimizers::largeTriangles()
{
    QFETCH(int, polygonsPerTile);
    const std::size_t perTile = std::size_t(polygonsPerTile);
    // A large triangle behind a mesh that does not cover it stays; one in
    // front of everything hides the whole mesh.
    Polygone* background = flatTriangle(-100, -100, 300, -100, -100, 300, 50);
    const std::vector<Polygone*> grid = mesh(20, 2.0, 10, [](int) { return false; });
    Polygone* screen = flatTriangle(-1, -1, 100, -1, -1, 100, 1);
    OwnedList l;
    l.list.push_back(background);
    l.list.insert(l.list.end(), grid.begin(), grid.end());
    removeHidden(l.list, perTile);
    QCOMPARE(l[0], static_cast<Primitive*>(background));
    for (std::size_t k = 1; k < l.size(); ++k)
        QVERIFY(l[k]);

    l.list.push_back(screen);
    removeHidden(l.list, perTile);
    QCOMPARE(l[0], static_cast<Primitive*>(background));
    for (std::size_t k = 1; k + 1 < l.size(); ++k)
        QVERIFY(!l[k]);
    QCOMPARE(l.list.back(), static_cast<Primitive*>(screen));
}

void tst_Optimizers::manyOverlappingVisiblePolygons()
{
    QFETCH(int, polygonsPerTile);
    // A staircase of 200 nearer triangles, each partly over the previous
    // one: all visible, and together they hide a farther triangle that no
    // single one covers, while one reaching beyond them stays.
    OwnedList l;
    Polygone* hidden = flatTriangle(1, 1, 30, 1, 1, 6, 90);
    Polygone* shown = flatTriangle(1, 1, 50, 1, 1, 6, 91);
    l.list.push_back(shown);
    l.list.push_back(hidden);
    std::vector<Primitive*> stairs;
    for (int i = 0; i < 200; ++i) {
        const double x = 0.2 * i;
        stairs.push_back(flatTriangle(x - 1, -1, x + 10, -1, x - 1, 10, 50 - 0.1 * i));
    }
    // Back to front: the farthest of the staircase first.
    l.list.insert(l.list.end(), stairs.begin(), stairs.end());
    removeHidden(l.list, std::size_t(polygonsPerTile));
    QCOMPARE(l[0], static_cast<Primitive*>(shown));
    QVERIFY(!l[1]);
    for (std::size_t k = 2; k < l.size(); ++k)
        QCOMPARE(l[k], stairs[k - 2]);
}

void tst_Optimizers::clipperFailureKeepsPrimitive()
{
    // A vertex that is not a number makes the clipper refuse the polygon:
    // it stays and covers nothing.
    Polygone* far = flatTriangle(1, 1, 5, 1, 1, 5, 8);
    Polygone* odd = triangle(vtx(0, 0, 2), vtx(notANumber, 0, 2), vtx(0, 10, 2));
    Polygone* huge = flatTriangle(0, 0, 1e300, 0, 0, 1e300, 2);
    OwnedList l{far, odd, huge};
    removeHidden(l.list);
    QCOMPARE(l.list, (PrimitiveList{far, odd, huge}));
}

// A mesh with holes in front of a complete one, split into tiles of a few
// polygons: the same primitives removed on one thread and on several.
void tst_Optimizers::tilesOnAnyNumberOfThreads()
{
    auto hole = [](int k) { return k % 5 == 2 || k % 13 == 7; };
    auto run = [&hole](int threads) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const std::vector<Polygone*> back = mesh(60, 2.0, 9, [](int) { return false; });
        const std::vector<Polygone*> front = mesh(60, 2.0, 1, hole);
        OwnedList l;
        l.list.assign(back.begin(), back.end());
        for (Polygone* p : front)
            if (p)
                l.list.push_back(p);
        removeHidden(l.list, 16);
        std::vector<bool> kept;
        for (const Primitive* p : l.list)
            kept.push_back(p != nullptr);
        return kept;
    };
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    // A farther triangle is hidden exactly when its nearer twin exists.
    std::vector<bool> expected;
    for (int k = 0; k < 7200; ++k)
        expected.push_back(hole(k));
    expected.resize(expected.size() + std::size_t(std::count(expected.begin(), expected.end(), false)), true);
    const std::vector<bool> one = run(1);
    QVERIFY(one == expected);
    for (int n : {2, 4, std::max(2, threads)})
        QVERIFY2(run(n) == one, qPrintable(QString("%1 threads").arg(n)));
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

void tst_Optimizers::progress_data()
{
    QTest::addColumn<int>("polygonsPerTile");
    QTest::addColumn<int>("threads");
    QTest::newRow("one tile") << int(VisibilityOptimizer::defaultPolygonsPerTile) << 1;
    QTest::newRow("tiles, one thread") << 4 << 1;
    QTest::newRow("tiles, four threads") << 4 << 4;
}

void tst_Optimizers::progress()
{
    QFETCH(int, polygonsPerTile);
    QFETCH(int, threads);
    const int defaultThreads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    OwnedList l;
    l.list.push_back(nullptr);
    for (int i = 0; i < 999; ++i)
        l.list.push_back(i % 3 ? static_cast<Primitive*>(point(i, 0, 1)) : flatTriangle(i, 0, i + 1, 0, i, 1, 1));
    OmbrexParams params;
    params.setProgressFunction(&ProgressLog::record);
    ProgressLog::reports().clear();
    VisibilityOptimizer visibility;
    visibility.setPolygonsPerTile(std::size_t(polygonsPerTile));
    visibility.optimize(l.list, params);
    QThreadPool::globalInstance()->setMaxThreadCount(defaultThreads);
    const auto& reports = ProgressLog::reports();
    QVERIFY(reports.size() >= 150 && reports.size() <= 201);
    float last = -1.0f;
    for (const auto& r : reports) {
        QCOMPARE(QString::fromStdString(r.second), QString("Visibility optimization"));
        QVERIFY(r.first > last && r.first < 1.0f);
        last = r.first;
    }
    QCOMPARE(reports.front().first, 0.0f);
}

// A progress function that throws (the way a cancelled dialog aborts the
// render) stops the tiles on every thread; the exception reaches the
// caller and the list is left whole.
void tst_Optimizers::abortWhileTilesRun()
{
    struct Cancel
    {
        static void at10(float fraction, const std::string&)
        {
            if (fraction >= 0.1f)
                throw std::runtime_error("cancelled");
        }
    };
    const int defaultThreads = QThreadPool::globalInstance()->maxThreadCount();
    for (int threads : {1, 4}) {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
        const std::vector<Polygone*> back = mesh(40, 2.0, 9, [](int) { return false; });
        const std::vector<Polygone*> front = mesh(40, 2.0, 1, [](int) { return false; });
        OwnedList l;
        l.list.assign(back.begin(), back.end());
        l.list.insert(l.list.end(), front.begin(), front.end());
        const PrimitiveList before = l.list;
        OmbrexParams params;
        params.setProgressFunction(&Cancel::at10);
        VisibilityOptimizer visibility;
        visibility.setPolygonsPerTile(8);
        QVERIFY_EXCEPTION_THROWN(visibility.optimize(l.list, params), std::runtime_error);
        QCOMPARE(l.list, before);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(defaultThreads);
}

QTEST_APPLESS_MAIN(tst_Optimizers)
#include "tst_optimizers.moc"
