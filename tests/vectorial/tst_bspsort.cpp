// Tests of BSPSortMethod (and of DontSortMethod, the trivial strategy):
// back-to-front order, cuts along node planes, segments and points placed
// around the polygons, degenerate geometry and progress reports.
#include <korvane/vectorial/sortmethod.h>

#include "primitivefixtures.h"

#include <QtTest>

#include <algorithm>
#include <limits>

using namespace ombrex;
using namespace fixtures;

namespace {

// Builds small scenes of triangles, segments and points, has them sorted in place and checks the
// resulting order, piece counts and depths. Greater z means farther from the viewer, so a sorted
// list starts with its largest depths. Results are compared by pointer where nothing is cut, and
// by depth range or vertex count where the sorter replaces a primitive with pieces. Polygons
// supply the dividing planes; segments and points are placed relative to them.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

double minZ(const Primitive* p)
{
    double z = p->vertex(0).z();
    for (int i = 1; i < p->vertexCount(); ++i)
        z = std::min(z, p->vertex(i).z());
    return z;
}

double maxZ(const Primitive* p)
{
    double z = p->vertex(0).z();
    for (int i = 1; i < p->vertexCount(); ++i)
        z = std::max(z, p->vertex(i).z());
    return z;
}

// Sorts with default parameters. The list is changed in place and may come back longer, because a
// cut primitive is replaced by its pieces.
void bspSort(PrimitiveList& list)
{
    OmbrexParams params;
    BSPSortMethod().sort(list, params);
}

} // namespace

// The class is declared in a .cpp file, so the moc output has to be included at the end. A slot
// ending in _data fills the table for the slot of the same name, which then runs once for each
// row.
class tst_BSPSort : public QObject
{
    Q_OBJECT

private slots:
    void noSortingKeepsOrder();
    void parallelTriangles_data();
    void parallelTriangles();
    void longChainOfPlanes();
    void onlySegmentsAndPoints();
    void crossingTriangles();
    void segmentsAroundATriangle();
    void pointsAroundATriangle();
    void largePolygonCut();
    void degenerateGeometry();
    void progress();
};

void tst_BSPSort::noSortingKeepsOrder()
{
    // Depths 1, 9, 5 are in neither ascending nor descending order, so a sort by depth either way
    // would show.
    OwnedList l{flatTriangle(0, 0, 4, 0, 0, 4, 1), point(1, 1, 9), flatTriangle(0, 0, 4, 0, 0, 4, 5)};
    const PrimitiveList before = l.list;
    OmbrexParams params;
    DontSortMethod().sort(l.list, params);
    QCOMPARE(l.list, before);
}

void tst_BSPSort::parallelTriangles_data()
{
    QTest::addColumn<QVector<double>>("depths");
    QTest::newRow("near first") << QVector<double>{2, 8};
    QTest::newRow("far first") << QVector<double>{8, 2};
    QTest::newRow("three, mixed") << QVector<double>{5, 1, 9};
    QTest::newRow("five, mixed") << QVector<double>{3, 7, 1, 9, 5};
}

void tst_BSPSort::parallelTriangles()
{
    QFETCH(QVector<double>, depths);
    OwnedList l;
    for (double z : depths)
        l.list.push_back(flatTriangle(0, 0, 10, 0, 0, 10, z));
    bspSort(l.list);
    // Parallel planes do not cut one another, so the count must stay the same.
    QCOMPARE(int(l.size()), depths.size());
    for (std::size_t i = 1; i < l.size(); ++i)
        QVERIFY(minZ(l[i - 1]) > minZ(l[i])); // farther (larger z) first
}

void tst_BSPSort::longChainOfPlanes()
{
    // Given near to far, each triangle goes to the plus side of all the
    // previous ones: a tree as deep as the list.
    OwnedList l;
    const int n = 2000;
    for (int i = 0; i < n; ++i)
        l.list.push_back(flatTriangle(0, 0, 10, 0, 0, 10, i));
    const PrimitiveList before = l.list;
    bspSort(l.list);
    PrimitiveList reversed(before.rbegin(), before.rend());
    QCOMPARE(l.list, reversed);
}

void tst_BSPSort::onlySegmentsAndPoints()
{
    Primitive* s1 = segment(vtx(0, 0, 1), vtx(5, 5, 1));
    Primitive* p1 = point(1, 1, 9);
    Primitive* s2 = segment(vtx(0, 5, 9), vtx(5, 0, 9));
    Primitive* p2 = point(2, 2, 0);
    OwnedList l{s1, p1, s2, p2};
    bspSort(l.list);
    // Without a polygon there is no plane to sort by: points come first, then segments, each group
    // in input order, whatever the depths. p2 at z = 0 thus precedes s1 at z = 1.
    QCOMPARE(l.list, (PrimitiveList{p1, p2, s1, s2}));
}

void tst_BSPSort::crossingTriangles()
{
    // The second triangle crosses the plane z = 5 of the first one.
    Polygone* first = flatTriangle(0, 0, 10, 0, 0, 10, 5);
    // Two edges meet z = 5 halfway, at (4.5, 1) and (4.5, 4.5), so the far piece is a triangle
    // reaching z = 8 and the near one a quadrilateral reaching z = 2.
    Polygone* second = triangle(vtx(1, 1, 2), vtx(8, 1, 8), vtx(1, 8, 2));
    OwnedList l{first, second};
    bspSort(l.list);
    QCOMPARE(int(l.size()), 3);
    QCOMPARE(l[1], static_cast<Primitive*>(first));
    QVERIFY(dynamic_cast<Polygone*>(l[0]) && dynamic_cast<Polygone*>(l[2]));
    // Far piece, the first triangle, near piece.
    QVERIFY(minZ(l[0]) >= 5.0 - 1e-4 && maxZ(l[0]) > 5.0);
    QVERIFY(maxZ(l[2]) <= 5.0 + 1e-4 && minZ(l[2]) < 5.0);
}

void tst_BSPSort::segmentsAroundATriangle()
{
    Polygone* t = flatTriangle(0, 0, 10, 0, 0, 10, 5);
    Primitive* onFace = segment(vtx(1, 1, 5), vtx(6, 2, 5));
    Primitive* behind = segment(vtx(1, 1, 7), vtx(6, 2, 7));
    Primitive* inFront = segment(vtx(1, 1, 3), vtx(6, 2, 3));
    Primitive* crossing = segment(vtx(1, 2, 2), vtx(2, 6, 8));
    // The triangle comes last in the list, yet its plane is the one that divides the others.
    OwnedList l{onFace, behind, inFront, crossing, t};
    bspSort(l.list);

    // behind, far part of crossing, t, onFace, inFront, near part.
    QCOMPARE(int(l.size()), 6);
    QCOMPARE(l[0], behind);
    QVERIFY(minZ(l[1]) >= 5.0 - 1e-9 && maxZ(l[1]) == 8.0);
    QCOMPARE(l[2], static_cast<Primitive*>(t));
    // A segment in the plane is drawn after the triangle, so it stays visible on its face.
    QCOMPARE(l[3], onFace);
    QCOMPARE(l[4], inFront);
    QVERIFY(maxZ(l[5]) <= 5.0 + 1e-9 && minZ(l[5]) == 2.0);
    // The pieces meet on the plane.
    QVERIFY((l[1]->vertex(0) - l[5]->vertex(1)).infNorm() < 1e-12);
}

void tst_BSPSort::pointsAroundATriangle()
{
    Polygone* t = flatTriangle(0, 0, 10, 0, 0, 10, 5);
    Primitive* inFront = point(1, 1, 1);
    Primitive* onPlane = point(1, 1, 5.00005); // within the 1e-4 tolerance
    Primitive* behind = point(1, 1, 9);
    OwnedList l{t, inFront, onPlane, behind};
    bspSort(l.list);
    // onPlane lies 0.00005 behind the plane but counts as on it, so it goes with the points in
    // front and keeps its place after inFront from the input order.
    QCOMPARE(l.list, (PrimitiveList{behind, t, inFront, onPlane}));
}

void tst_BSPSort::largePolygonCut()
{
    // A 240-vertex polygon cut in halves of more than 100 vertices each:
    // reported, and cut all the same.
    std::vector<FeedbackVertex> circle;
    for (int i = 0; i < 240; ++i) {
        // The half step keeps vertices off the plane z = 5: the nearest ones miss it by about 4 *
        // sin(pi / 240) = 0.05. So 120 vertices fall on each side, and the two cut points make 122
        // for each piece.
        const double a = 2.0 * M_PI * (i + 0.5) / 240.0;
        circle.push_back(vtx(50 + 40 * std::cos(a), 50 + 40 * std::sin(a), 5 + 4 * std::cos(a)));
    }
    Polygone* root = flatTriangle(0, 0, 100, 0, 0, 100, 5);
    OwnedList l{root, new Polygone(circle)};
    StdoutCapture out;
    bspSort(l.list);
    const QString text = out.text();
    QVERIFY2(text.startsWith("BSPNode::Classify: Error. nPs = 122, nMs = 122.\n"), qPrintable(text));
    QCOMPARE(int(l.size()), 3);
    QCOMPARE(l[1], static_cast<Primitive*>(root));
    QCOMPARE(l[0]->vertexCount(), 122);
    QCOMPARE(l[2]->vertexCount(), 122);
}

void tst_BSPSort::degenerateGeometry()
{
    OwnedList l{
        flatTriangle(0, 0, 10, 0, 0, 10, 5),
        triangle(vtx(1, 1, 1), vtx(5, 5, 3), vtx(9, 9, 5)),            // collinear
        triangle(vtx(2, 2, 1), vtx(2, 2, 1), vtx(2, 2, 1)),            // one point
        triangle(vtx(3, 3, 1), vtx(3, 3, 4), vtx(3, 3, 9)),            // seen end-on
        triangle(vtx(1, 1, notANumber), vtx(4, 1, 2), vtx(1, 4, 2)),
        flatTriangle(0, 0, 10, 0, 0, 10, 7),
        segment(vtx(notANumber, 1, 1), vtx(2, 2, 2)),
        segment(vtx(3, 3, 3), vtx(3, 3, 3)),
        point(notANumber, notANumber, notANumber),
        point(1, 1, 6),
    };
    const std::size_t before = l.size();
    StdoutCapture out;
    bspSort(l.list);
    // Cuts may add pieces, but no input may vanish, however degenerate.
    QVERIFY(l.size() >= before);
    QVERIFY(std::find(l.list.begin(), l.list.end(), nullptr) == l.list.end());
    // Null entries are dropped.
    PrimitiveList withHoles{nullptr, flatTriangle(0, 0, 1, 0, 0, 1, 1), nullptr};
    bspSort(withHoles);
    QCOMPARE(int(withHoles.size()), 1);
    delete withHoles.front();
}

void tst_BSPSort::progress()
{
    OwnedList l;
    // Even entries are triangles at z = i, odd ones points at z = 1. Parallel planes cut nothing,
    // hence exactly 1000 entries at the end.
    for (int i = 0; i < 1000; ++i)
        l.list.push_back(i % 2 ? static_cast<Primitive*>(point(i, i, 1)) : flatTriangle(i, 0, i + 1, 0, i, 1, i));
    OmbrexParams params;
    params.setProgressFunction(&ProgressLog::record);
    ProgressLog::reports().clear();
    BSPSortMethod().sort(l.list, params);
    const auto& reports = ProgressLog::reports();
    QVERIFY(!reports.empty());
    // The cap of 402 reports for 1000 primitives shows that reporting is throttled.
    QVERIFY(reports.size() <= 2 * 201);
    for (const auto& r : reports) {
        QCOMPARE(QString::fromStdString(r.second), QString("BSP Construction"));
        QVERIFY(r.first >= 0.0f && r.first <= 1.0f);
    }
    QCOMPARE(reports.front().first, 0.0f);
    QCOMPARE(int(l.size()), 1000);
}

QTEST_APPLESS_MAIN(tst_BSPSort)
#include "tst_bspsort.moc"
