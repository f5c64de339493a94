// Tests of PrimitivePositioning: relative positions of every pair of kinds,
// 2D segment intersection, the point-in-polygon test, vertex signs and the
// cut of primitives by a plane.
#include <korvane/vectorial/primitivepositioning.h>

#include "primitivefixtures.h"

#include <QPointF>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace ombrex;
using namespace fixtures;

// Runs PrimitivePositioning's static functions on small hand-made shapes and compares the results
// with values worked out by hand. Functions ending in _data fill a table of named rows, and the
// test of the same name runs once per row and fetches its columns by name. Relative positions are
// the ints 0 (independent), 1 (first behind), 2 (second behind) and 3 (interpenetrating), and a
// larger z is farther from the viewer. The split tests rely on one ownership rule: a primitive
// that is not cut comes back as the same pointer, while a real cut yields two new primitives that
// the test has to delete.
typedef PrimitivePositioning PP;

namespace {

// Comparisons with this value are false, so it satisfies neither "greater than" nor "less than"
// tests. The degenerate cases below depend on that.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The data tables hold QPointF because Qt's meta-type system already knows it, as addColumn and
// QFETCH require. The conversion happens only at the call under test.
Vector2 v2(const QPointF& p) { return Vector2(p.x(), p.y()); }

// Cut points come out of floating-point interpolation, so they are matched within 1e-9 on the
// largest coordinate difference instead of exactly.
bool near(const Vector3& a, const Vector3& b) { return (a - b).infNorm() < 1e-9; }

// Whether the primitive has a vertex at p.
bool hasVertex(const Primitive* prim, const Vector3& p)
{
    // Searches all vertices, so a test using this does not depend on which vertex a piece starts
    // from or on its winding.
    for (int i = 0; i < prim->vertexCount(); ++i)
        if (near(prim->vertex(i), p))
            return true;
    return false;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared,
// pairing each test with its _data slot by name. A slot renamed without its partner loses its
// rows.
class tst_PrimitivePositioning : public QObject
{
    Q_OBJECT

private slots:
    void inverse_data();
    void inverse();
    void inverseRefusesOtherValues();
    void intersectSegments_data();
    void intersectSegments();
    void intersectSegmentsWithNullSegment();
    void pointOutOfPolygon_data();
    void pointOutOfPolygon();
    void getsigns();
    void relativePosition_data();
    void relativePosition();
    void piecesTouchingAlongCutOfSteepPlane_data();
    void piecesTouchingAlongCutOfSteepPlane();
    void edgeOnPolygonCannotBeProjected();
    void degenerateGeometry();
    void splitTriangleThroughVertex();
    void splitTriangleIntoTriangleAndQuad();
    void splitWholePrimitives_data();
    void splitWholePrimitives();
    void splitSegment();
    void splitPoint();
};

void tst_PrimitivePositioning::inverse_data()
{
    // The column names and types must match the QFETCH lines of the test exactly, since they are
    // looked up by string at run time.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("inverse");
    QTest::newRow("independent") << 0 << 0;
    // Swapping the arguments swaps 1 and 2, while 0 and 3 are symmetric and are their own inverse.
    QTest::newRow("first behind") << 1 << 2;
    QTest::newRow("second behind") << 2 << 1;
    QTest::newRow("interpenetrating") << 3 << 3;
}

void tst_PrimitivePositioning::inverse()
{
    QFETCH(int, position);
    QFETCH(int, inverse);
    QCOMPARE(PP::inverseRelativePosition(position), inverse);
}

void tst_PrimitivePositioning::inverseRefusesOtherValues()
{
    // 4 and -1 are the nearest values on either side of the valid range 0 to 3. QFAIL returns from
    // the function, so the first value accepted by mistake ends the test.
    for (int bad : {4, -1, 7}) {
        try {
            PP::inverseRelativePosition(bad);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QString("Unexpected value."));
        }
    }
}

void tst_PrimitivePositioning::intersectSegments_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("q1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<QPointF>("q2");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("intersect");
    QTest::addColumn<double>("t1");
    QTest::addColumn<double>("t2");

    // The sign of the tolerance matters: -e shrinks the accepted parameter range so that touching
    // ends do not count, and +e widens it so that they do.
    const double e = 1e-5;
    // t1 and t2 are the positions of the meeting point along each segment, from 0 at p to 1 at q.
    // Here the point is (1.5, 0): 1.5 / 2 = 0.75 on the first, and 1 of 4 units up from y = -1, so
    // 0.25, on the second.
    QTest::newRow("crossing") << QPointF(0, 0) << QPointF(2, 0) << QPointF(1.5, -1) << QPointF(1.5, 3)
                              << -e << true << 0.75 << 0.25;
    // The segments meet at t1 = 1 and t2 = 0, both at the limit of the range, so the strict test
    // refuses them. In rows that expect false, the last two columns are fillers that the test does
    // not read.
    QTest::newRow("shared end, strict") << QPointF(0, 0) << QPointF(2, 0) << QPointF(2, 0) << QPointF(3, 5)
                                        << -e << false << 0.0 << 0.0;
    QTest::newRow("shared end, widened") << QPointF(0, 0) << QPointF(2, 0) << QPointF(2, 0) << QPointF(3, 5)
                                         << e << true << 1.0 << 0.0;
    // Only one parameter is at its limit here (t1 = 0.5, t2 = 0), and that is enough for the
    // strict test to refuse.
    QTest::newRow("T junction, strict") << QPointF(0, 0) << QPointF(2, 0) << QPointF(1, 0) << QPointF(1, 3)
                                        << -e << false << 0.0 << 0.0;
    QTest::newRow("apart") << QPointF(0, 0) << QPointF(2, 0) << QPointF(3, -1) << QPointF(3, 1)
                           << e << false << 0.0 << 0.0;
    QTest::newRow("parallel") << QPointF(0, 0) << QPointF(2, 0) << QPointF(0, 1) << QPointF(2, 1)
                              << e << false << 0.0 << 0.0;
    // Collinear segments have no single crossing point, and with a negative tolerance even a real
    // overlap, here x from 1 to 4, is reported as no intersection.
    QTest::newRow("collinear, strict") << QPointF(0, 0) << QPointF(4, 0) << QPointF(1, 0) << QPointF(6, 0)
                                       << -e << false << 0.0 << 0.0;
    // With a positive tolerance the overlap is reported by its end nearest the first segment's
    // start. That is x = 1, which is 1 / 4 along the first segment and the very start of the
    // second.
    QTest::newRow("collinear overlap") << QPointF(0, 0) << QPointF(4, 0) << QPointF(1, 0) << QPointF(6, 0)
                                       << e << true << 0.25 << 0.0;
    // The same overlap with the second segment turned round: the reported point is still x = 1, so
    // t1 stays 0.25, but it is now the end of the second segment and t2 becomes 1.
    QTest::newRow("collinear reversed") << QPointF(0, 0) << QPointF(4, 0) << QPointF(6, 0) << QPointF(1, 0)
                                        << e << true << 0.25 << 1.0;
    // The second segment begins before the first, so the reported point is the first one's own
    // start, x = 0. It lies halfway from -2 to 2, hence t2 = 0.5.
    QTest::newRow("collinear over the start") << QPointF(0, 0) << QPointF(4, 0) << QPointF(-2, 0) << QPointF(2, 0)
                                              << e << true << 0.0 << 0.5;
    // All x are equal, so a parameter worked out from x alone would divide by zero. The overlap
    // starts at y = 2, and 2 / 4 gives t1 = 0.5.
    QTest::newRow("collinear vertical") << QPointF(1, 0) << QPointF(1, 4) << QPointF(1, 2) << QPointF(1, 9)
                                        << e << true << 0.5 << 0.0;
    QTest::newRow("collinear disjoint") << QPointF(0, 0) << QPointF(1, 0) << QPointF(2, 0) << QPointF(3, 0)
                                        << e << false << 0.0 << 0.0;
}

void tst_PrimitivePositioning::intersectSegments()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, q1);
    QFETCH(QPointF, p2);
    QFETCH(QPointF, q2);
    QFETCH(double, tolerance);
    QFETCH(bool, intersect);
    QFETCH(double, t1);
    QFETCH(double, t2);

    // The expected parameters all lie between 0 and 1, so -7 shows up as a mismatch if a hit is
    // reported without setting the results.
    double r1 = -7.0;
    double r2 = -7.0;
    QCOMPARE(PP::IntersectSegments2D(v2(p1), v2(q1), v2(p2), v2(q2), tolerance, r1, r2), intersect);
    if (intersect) {
        QVERIFY(std::fabs(r1 - t1) < 1e-12);
        QVERIFY(std::fabs(r2 - t2) < 1e-12);
    }
}

void tst_PrimitivePositioning::intersectSegmentsWithNullSegment()
{
    const QString diagnostic = "IntersectSegments2D:: Error ! One segment has length 0\n"
                               "This special case is not treated yet.\n";
    double t1 = 0.0;
    double t2 = 0.0;
    {
        // Each call has a capture in a block of its own, so that the message is checked once per
        // call and the first one cannot stand in for the second.
        StdoutCapture out;
        // The null segment is the point (1, 0) in the middle of the other one, so the two do
        // touch. The call must still answer false and print the message.
        QVERIFY(!PP::IntersectSegments2D(Vector2(1, 0), Vector2(1, 0), Vector2(0, 0), Vector2(2, 0), 1e-5, t1, t2));
        QCOMPARE(out.text(), diagnostic);
    }
    {
        // Only needed when the second segment covers the first one's start.
        StdoutCapture out;
        QVERIFY(!PP::IntersectSegments2D(Vector2(0, 0), Vector2(2, 0), Vector2(0, 0), Vector2(0, 0), 1e-5, t1, t2));
        QCOMPARE(out.text(), diagnostic);
    }
}

void tst_PrimitivePositioning::pointOutOfPolygon_data()
{
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<bool>("outside");
    // Both windings are tried because a test based on the side of each edge changes sign with the
    // direction of travel, and the answer must not.
    for (bool cw : {false, true}) {
        const char* turn = cw ? "clockwise" : "counter-clockwise";
        QTest::addRow("%s, inside", turn) << cw << QPointF(1, 1) << false;
        QTest::addRow("%s, outside", turn) << cw << QPointF(5, 5) << true;
        // The border belongs to the outside: points on an edge or at a vertex give true.
        QTest::addRow("%s, on an edge", turn) << cw << QPointF(2, 0) << true;
        QTest::addRow("%s, at a vertex", turn) << cw << QPointF(4, 0) << true;
        // 0.001 from the bottom edge is a hundred times the tolerance of 1e-5, so the point must
        // no longer be taken for one on the border.
        QTest::addRow("%s, just inside", turn) << cw << QPointF(2, 0.001) << false;
    }
}

void tst_PrimitivePositioning::pointOutOfPolygon()
{
    QFETCH(bool, clockwise);
    QFETCH(QPointF, p);
    QFETCH(bool, outside);
    // Both are the triangle (0, 0), (4, 0), (0, 4), with the last two vertices exchanged to
    // reverse the winding.
    std::unique_ptr<Polygone> t(clockwise ? flatTriangle(0, 0, 0, 4, 4, 0, 1) : flatTriangle(0, 0, 4, 0, 0, 4, 1));
    QCOMPARE(PP::pointOutOfPolygon(v2(p), *t, 1e-5), outside);
}

void tst_PrimitivePositioning::getsigns()
{
    std::unique_ptr<Polygone> t(triangle(vtx(0, 0, 0), vtx(1, 0, 1), vtx(0, 1, 2)));
    std::vector<double> depths;
    std::vector<int> signs;
    // 9 cannot be a sign, so the checks below fail if smin or smax is left unset.
    int smin = 9;
    int smax = 9;
    // A depth is normal * vertex minus the plane constant. With normal (0, 0, 1) and constant 1,
    // the z values 0, 1 and 2 give -1, 0 and 1.
    PP::getsigns(t.get(), NVector3(0, 0, 1), 1.0, depths, signs, smin, smax, 1e-5);
    QCOMPARE(depths, (std::vector<double>{-1.0, 0.0, 1.0}));
    QCOMPARE(signs, (std::vector<int>{-1, 0, 1}));
    QCOMPARE(smin, -1);
    QCOMPARE(smax, 1);

    // Within eps of the plane counts as on it.
    PP::getsigns(t.get(), NVector3(0, 0, 1), 2.0 - 5e-6, depths, signs, smin, smax, 1e-5);
    // The last vertex is 5e-6 in front of the plane, half the tolerance, so its sign is 0. The
    // vectors still held three values from the first call, so comparing whole lists also shows
    // that they are replaced and not appended to.
    QCOMPARE(signs, (std::vector<int>{-1, -1, 0}));
    QCOMPARE(smax, 0);

    try {
        PP::getsigns(nullptr, NVector3(0, 0, 1), 0.0, depths, signs, smin, smax, 1e-5);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("Null primitive in getsigns !"));
    }
}

void tst_PrimitivePositioning::relativePosition_data()
{
    QTest::addColumn<int>("a"); // index into the fixture built in relativePosition()
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("position");

    // 0 far triangle (z 10), 1 near triangle (z 5) overlapping it,
    // 2 triangle whose box overlaps 0's but whose shape does not,
    // 3 triangle tilted through the plane z = 10,
    // 4 segment on 1's face crossing it, 5 segment behind 1, 6 segment piercing 1,
    // 7 segment sharing an end with 4, 8 segment crossing 4 farther away,
    // 9 point on 1's face inside it, 10 point behind 1, 11 point outside 1,
    // 12 segment far away from everything, 13 triangle far away,
    // 14 steep segment in front of 0 ending a few millionths of a pixel
    // inside 0's corner (0, 0), on its plane.
    QTest::newRow("boxes apart") << 0 << 13 << 0;
    // The boxes share the square from 4 to 10, but the first triangle stays within x + y <= 10 and
    // the other starts at x + y = 14. A box test alone cannot tell them apart.
    QTest::newRow("boxes overlap, shapes apart") << 0 << 2 << 0;
    QTest::newRow("far behind near") << 0 << 1 << 1;
    QTest::newRow("near over far") << 1 << 0 << 2;
    // The tilted triangle has depth 5 + x, so it passes through z = 10 at x = 5, with parts of it
    // on both sides of the flat one.
    QTest::newRow("interpenetrating") << 0 << 3 << 3;
    // At equal depth the polygon counts as the one behind, so a line or point drawn on a face
    // stays visible on top of it.
    QTest::newRow("segment on the face") << 1 << 4 << 1;
    QTest::newRow("segment on the face, inverse") << 4 << 1 << 2;
    QTest::newRow("segment behind") << 1 << 5 << 2;
    // The depth runs from 3 to 8 and reaches 5 at 40 % of the way, at (3.6, 2.4). That is inside
    // the triangle, so neither can be drawn wholly before the other.
    QTest::newRow("segment piercing") << 1 << 6 << 3;
    // They meet only at the common end (8, 3, 5), and segments that merely touch at an end need no
    // order.
    QTest::newRow("segments sharing an end") << 4 << 7 << 0;
    // Their projections cross at (4, 3), where segment 4 has depth 5 and segment 8 has depth 6.
    QTest::newRow("crossing segments, second farther") << 4 << 8 << 2;
    QTest::newRow("crossing segments, first farther") << 8 << 4 << 1;
    QTest::newRow("point on the face") << 1 << 9 << 1;
    QTest::newRow("point on the face, inverse") << 9 << 1 << 2;
    QTest::newRow("point behind") << 1 << 10 << 2;
    // (9, 9) is within the triangle's box but beyond its slanted edge x + y = 10, so the answer
    // has to come from the polygon test.
    QTest::newRow("point outside") << 1 << 11 << 0;
    QTest::newRow("segment and point") << 4 << 9 << 0;
    QTest::newRow("two points") << 9 << 9 << 0;
    QTest::newRow("segment far away") << 1 << 12 << 0;
    // The segment drops 100 in depth over about 5.4 pixels, nearly 19 per pixel. A shift of a
    // millionth of a pixel in the projected end therefore changes the depth by about 2e-5, enough
    // to make a touching end look as if it had gone through the face.
    QTest::newRow("steep segment ending on the face") << 0 << 14 << 1;
}

void tst_PrimitivePositioning::relativePosition()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, position);
    // The rows of relativePosition_data() refer to these by index, so new shapes go at the end.
    // Inserting one in the middle would silently change what the later rows compare.
    OwnedList prims{
        flatTriangle(0, 0, 10, 0, 0, 10, 10),                         // 0
        flatTriangle(1, 1, 9, 1, 1, 9, 5),                            // 1
        flatTriangle(10, 10, 4, 10, 10, 4, 10),                       // 2
        triangle(vtx(0, 0, 5), vtx(10, 0, 15), vtx(0, 10, 5)),        // 3
        segment(vtx(-2, 3, 5), vtx(8, 3, 5)),                         // 4
        segment(vtx(2, 2, 8), vtx(6, 3, 8)),                          // 5
        segment(vtx(2, 2, 3), vtx(6, 3, 8)),                          // 6
        segment(vtx(8, 3, 5), vtx(9, 20, 0)),                         // 7
        segment(vtx(4, -1, 6), vtx(4, 7, 6)),                         // 8
        point(2, 2, 5),                                               // 9
        point(2, 2, 6),                                               // 10
        point(9, 9, 5),                                               // 11
        segment(vtx(50, 50, 0), vtx(60, 60, 0)),                      // 12
        flatTriangle(50, 50, 60, 50, 50, 60, 1),                      // 13
        segment(vtx(5, 2, -90), vtx(3e-6, 2e-6, 10)),                 // 14
    };
    QCOMPARE(PP::computeRelativePosition(prims[std::size_t(a)], prims[std::size_t(b)]), position);
}

// A triangle facing the viewer is cut along the plane of a steep one that
// passes through it. Each piece lies on one side of that plane and meets it
// only along the cut line, so it hides the steep triangle or is hidden by it,
// never both: the rounding of the common outline to the clipper's units must
// not make the vertices on the cut line test as being off the plane.
void tst_PrimitivePositioning::piecesTouchingAlongCutOfSteepPlane_data()
{
    QTest::addColumn<double>("slope"); // depth change per pixel across the steep triangle
    QTest::addColumn<double>("x0");    // where its plane meets depth 0
    // The depth of the flat triangle is 0.37 * slope, so its cut falls at x = x0 + 0.37 for every
    // slope. For this row that is depth 1.11 and x = 100.67.
    QTest::newRow("slope 3") << 3.0 << 100.3;
    QTest::newRow("slope 8") << 8.0 << 100.0 + 1.0 / 3.0;
    QTest::newRow("slope 20") << 20.0 << 217.0 + 2.0 / 7.0;
    QTest::newRow("slope 60") << 60.0 << 351.1;
}

void tst_PrimitivePositioning::piecesTouchingAlongCutOfSteepPlane()
{
    QFETCH(double, slope);
    QFETCH(double, x0);
    // The steep triangle: depth z = slope (x - x0), 6 pixels wide.
    auto depth = [&](double x) { return slope * (x - x0); };
    std::unique_ptr<Polygone> steep(triangle(vtx(x0 - 3.0, x0 - 9.7, depth(x0 - 3.0)),
                                             vtx(x0 + 3.0, x0 - 9.1, depth(x0 + 3.0)),
                                             vtx(x0 + 2.6, x0 + 10.3, depth(x0 + 2.6))));
    // Seen from the front, this outline encloses the whole steep triangle, and the cut at x0 +
    // 0.37 runs between its sides. Both pieces therefore overlap it on screen, and "independent"
    // would be a wrong answer for either.
    std::unique_ptr<Polygone> flat(flatTriangle(x0 - 12.1, x0 - 15.2, x0 + 13.3, x0 - 14.9, x0 + 0.7, x0 + 16.1,
                                                0.37 * slope));
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(flat.get(), steep->normal(), steep->planeConstant(), front, back);
    std::unique_ptr<Primitive> f(front);
    std::unique_ptr<Primitive> b(back);
    // Two new pieces show that a real cut took place. If flat came back whole, the comparisons
    // below would no longer be about pieces touching along the cut.
    QVERIFY(front && back && front != flat.get() && back != flat.get());
    // In front of the steep plane a piece hides it, behind it is hidden.
    QCOMPARE(PP::computeRelativePosition(front, steep.get()), int(PP::SecondBehind));
    // Each pair is also asked in the opposite order, since the answer must be the exact inverse
    // and not depend on which argument comes first.
    QCOMPARE(PP::computeRelativePosition(steep.get(), front), int(PP::FirstBehind));
    QCOMPARE(PP::computeRelativePosition(back, steep.get()), int(PP::FirstBehind));
    QCOMPARE(PP::computeRelativePosition(steep.get(), back), int(PP::SecondBehind));
}

void tst_PrimitivePositioning::edgeOnPolygonCannotBeProjected()
{
    // The first corner of this (non-planar) quad lies in the plane x = 0,
    // so its normal is (1, 0, 0), while its projection has an area.
    OwnedList prims{new Polygone({vtx(0, 0, 0), vtx(0, 4, 0), vtx(0, 4, 4), vtx(4, 0, 0)}),
                    flatTriangle(0, 0, 3, 0, 0, 3, 1)};
    // Makes sure the quad really has the property under test. A plane whose normal has no z part
    // is seen edge-on, so a screen point has no single depth on it.
    QCOMPARE(static_cast<Polygone*>(prims[0])->normal().z(), 0.0);
    try {
        PP::computeRelativePosition(prims[0], prims[1]);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString(e.what()), QString("could not project point. Unexpected case !"));
    }
}

void tst_PrimitivePositioning::degenerateGeometry()
{
    // The first triangle is sound and covers the finite points of the others on screen, so the
    // pairs with it are not all dismissed as lying apart.
    OwnedList prims{
        flatTriangle(0, 0, 10, 0, 0, 10, 5),
        triangle(vtx(1, 1, 1), vtx(notANumber, 2, 1), vtx(1, 3, 1)),   // not a number
        triangle(vtx(1, 1, 1), vtx(5, 5, 1), vtx(9, 9, 1)),     // zero area
        triangle(vtx(2, 2, 1), vtx(2, 2, 1), vtx(2, 2, 1)),     // coincident points
        segment(vtx(2, 2, 1), vtx(2, 2, 3)),                    // seen end-on
        segment(vtx(notANumber, 2, 1), vtx(3, 3, 1)),
        point(notANumber, notANumber, notANumber),
    };
    StdoutCapture out; // the end-on segment has a null projection
    for (std::size_t i = 0; i < prims.size(); ++i)
        for (std::size_t j = 0; j < prims.size(); ++j) {
            const int r = PP::computeRelativePosition(prims[i], prims[j]);
            // For most of these pairs no particular answer is expected, only that the call returns
            // one of the four valid codes without throwing. The loops include each shape against
            // itself.
            QVERIFY(r >= 0 && r <= 3);
        }
    // Only the beginning is compared, because the message may be printed by several of the pairs.
    QVERIFY(out.text().startsWith("IntersectSegments2D:: Error ! One segment has length 0\n"));
    // A zero-area overlap is no overlap.
    QCOMPARE(PP::computeRelativePosition(prims[0], prims[2]), 0);
    QCOMPARE(PP::computeRelativePosition(prims[0], prims[1]), 0);
}

void tst_PrimitivePositioning::splitTriangleThroughVertex()
{
    // Distances -1, 0 and +1 to the plane x = 1.
    std::unique_ptr<Polygone> t(triangle(vtx(0, 0, 5, 1, 0, 0), vtx(1, 2, 5), vtx(2, 0, 5, 0, 0, 1)));
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(t.get(), NVector3(1, 0, 0), 1.0, front, back);
    std::unique_ptr<Primitive> f(front);
    std::unique_ptr<Primitive> b(back);
    QVERIFY(front && back);
    QVERIFY(front != t.get() && back != t.get());
    // The middle vertex lies on the plane and goes to both pieces, so only the edge from (0, 0) to
    // (2, 0) is cut and both pieces are triangles.
    QCOMPARE(front->vertexCount(), 3);
    QCOMPARE(back->vertexCount(), 3);
    const Vector3 onPlane(1, 2, 5);
    const Vector3 crossing(1, 0, 5);
    QVERIFY(hasVertex(front, onPlane) && hasVertex(front, crossing) && hasVertex(front, Vector3(2, 0, 5)));
    QVERIFY(hasVertex(back, onPlane) && hasVertex(back, crossing) && hasVertex(back, Vector3(0, 0, 5)));
    // The crossing point's colour is interpolated too.
    for (int i = 0; i < 3; ++i)
        if (near(front->vertex(i), crossing)) {
            // The crossing is halfway along the edge: red falls from 1 to 0.5 and blue rises from
            // 0 to 0.5.
            QCOMPARE(front->colorVertex(i).red(), 0.5f);
            QCOMPARE(front->colorVertex(i).blue(), 0.5f);
        }
}

void tst_PrimitivePositioning::splitTriangleIntoTriangleAndQuad()
{
    // Only the first vertex is in front of x = 1, so two edges are cut: the bottom one at (1, 0)
    // and the slanted one, x + y = 4, at (1, 3).
    std::unique_ptr<Polygone> t(triangle(vtx(4, 0, 1), vtx(0, 0, 1), vtx(0, 4, 1)));
    const NVector3 n(1, 0, 0);
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(t.get(), n, 1.0, front, back);
    std::unique_ptr<Primitive> f(front);
    std::unique_ptr<Primitive> b(back);
    QVERIFY(front && back);
    QCOMPARE(front->vertexCount(), 3);
    QCOMPARE(back->vertexCount(), 4);
    // The two cut vertices should be at distance 0 exactly, but interpolation may leave them a
    // rounding error to either side, hence the margin of 1e-9.
    for (int i = 0; i < 3; ++i)
        QVERIFY(n * front->vertex(i) - 1.0 > -1e-9);
    for (int i = 0; i < 4; ++i)
        QVERIFY(n * back->vertex(i) - 1.0 < 1e-9);
    // The pieces keep the area: 8 = 4.5 + 3.5.
    QVERIFY(hasVertex(front, Vector3(1, 0, 1)) && hasVertex(front, Vector3(1, 3, 1)));
    QVERIFY(hasVertex(back, Vector3(1, 0, 1)) && hasVertex(back, Vector3(1, 3, 1)));
}

void tst_PrimitivePositioning::splitWholePrimitives_data()
{
    QTest::addColumn<double>("c");     // plane x = c
    QTest::addColumn<bool>("inFront");
    // The triangle spans x from 0 to 2.
    QTest::newRow("all in front") << -1.0 << true;
    // One vertex is on the plane and the others are in front. Touching alone must not cause a cut,
    // which would leave a piece without area.
    QTest::newRow("touching, in front") << 0.0 << true;
    QTest::newRow("all behind") << 3.0 << false;
    QTest::newRow("touching, behind") << 2.0 << false;
}

void tst_PrimitivePositioning::splitWholePrimitives()
{
    QFETCH(double, c);
    QFETCH(bool, inFront);
    std::unique_ptr<Polygone> t(triangle(vtx(0, 0, 5), vtx(2, 0, 5), vtx(2, 2, 5)));
    // Spans x from 0 to 2 like the triangle, so the same rows hold for both kinds.
    std::unique_ptr<Segment> s(segment(vtx(0, 1, 0), vtx(2, 1, 0)));
    for (Primitive* p : {static_cast<Primitive*>(t.get()), static_cast<Primitive*>(s.get())}) {
        // A non-null marker that is only compared, not followed. It proves that split() writes a
        // null pointer for the empty side instead of leaving the argument as it was.
        Primitive* front = reinterpret_cast<Primitive*>(1);
        Primitive* back = reinterpret_cast<Primitive*>(1);
        PP::split(p, NVector3(1, 0, 0), c, front, back);
        // The same pointer must come back, not a copy, so t and s remain the owners and nothing is
        // deleted here.
        QCOMPARE(front, inFront ? p : nullptr);
        QCOMPARE(back, inFront ? nullptr : p);
    }

    // Lying in the plane counts as behind.
    std::unique_ptr<Polygone> flat(triangle(vtx(1, 0, 0), vtx(1, 3, 0), vtx(1, 0, 3)));
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(flat.get(), NVector3(1, 0, 0), 1.0, front, back);
    QVERIFY(!front);
    QCOMPARE(back, flat.get());

    // A vertex that is not a number counts as on the plane.
    std::unique_ptr<Polygone> odd(triangle(vtx(0, 0, 0), vtx(notANumber, 3, 0), vtx(3, 0, 3)));
    // The distances are -1, not a number, and 2, which give the signs -1, 0 and 1. The triangle is
    // therefore cut as if the plane passed through its second vertex.
    PP::split(odd.get(), NVector3(1, 0, 0), 1.0, front, back);
    QVERIFY(front && back && front != odd.get() && back != odd.get());
    // Deleted by hand because the two pointers are used again for the next call.
    delete front;
    delete back;
    std::unique_ptr<Polygone> lost(triangle(vtx(notANumber, 0, 0), vtx(notANumber, 3, 0), vtx(notANumber, 0, 3)));
    // With no usable vertex all the signs are 0, so the triangle is treated like one lying in the
    // plane and returned whole as behind.
    PP::split(lost.get(), NVector3(1, 0, 0), 1.0, front, back);
    QVERIFY(!front);
    QCOMPARE(back, lost.get());

    try {
        PP::split(nullptr, NVector3(1, 0, 0), 1.0, front, back);
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        // The message names getsigns because split() leaves the null check to it.
        QCOMPARE(QString(e.what()), QString("Null primitive in getsigns !"));
    }
}

void tst_PrimitivePositioning::splitSegment()
{
    std::unique_ptr<Segment> s(segment(vtx(0, 0, 0, 0, 0, 0), vtx(4, 0, 0, 1, 1, 1)));
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(s.get(), NVector3(1, 0, 0), 1.0, front, back);
    std::unique_ptr<Primitive> f(front);
    std::unique_ptr<Primitive> b(back);
    QVERIFY(front && back);
    QCOMPARE(front->vertexCount(), 2);
    QCOMPARE(back->vertexCount(), 2);
    // The first end is behind: front is (P, second), back (first, P).
    QVERIFY(near(front->vertex(0), Vector3(1, 0, 0)));
    QVERIFY(near(front->vertex(1), Vector3(4, 0, 0)));
    QVERIFY(near(back->vertex(0), Vector3(0, 0, 0)));
    QVERIFY(near(back->vertex(1), Vector3(1, 0, 0)));
    // The cut is at x = 1 of 4, a quarter of the way from black to white. 0.25 is exact in a
    // float, so no margin is needed.
    QCOMPARE(front->colorVertex(0).green(), 0.25f);

    // The other way round.
    PP::split(s.get(), NVector3(-1, 0, 0), -1.0, front, back);
    // New owners are needed because f and b still hold the pieces of the first cut.
    std::unique_ptr<Primitive> f2(front);
    std::unique_ptr<Primitive> b2(back);
    QVERIFY(near(front->vertex(0), Vector3(0, 0, 0)));
    QVERIFY(near(back->vertex(1), Vector3(4, 0, 0)));
}

void tst_PrimitivePositioning::splitPoint()
{
    std::unique_ptr<Point> p(point(1, 0, 0));
    Primitive* front = nullptr;
    Primitive* back = nullptr;
    PP::split(p.get(), NVector3(1, 0, 0), 1.0, front, back);
    // A point on the plane goes to the front, unlike a polygon lying in it, which counts as
    // behind.
    QCOMPARE(front, p.get());
    QVERIFY(!back);
    // The plane is moved 2e-5 past the point, which now has to count as behind, so the tolerance
    // used by split() must be smaller than that.
    PP::split(p.get(), NVector3(1, 0, 0), 1.0 + 2e-5, front, back);
    QVERIFY(!front);
    QCOMPARE(back, p.get());
}

// No application object is created, since the tests are plain calculations without events or
// windows. The .moc file has to be included after the class because a Q_OBJECT class declared in a
// .cpp file gets its meta-object code that way.
QTEST_APPLESS_MAIN(tst_PrimitivePositioning)
#include "tst_primitivepositioning.moc"
