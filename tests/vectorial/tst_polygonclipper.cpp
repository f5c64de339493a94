// Tests of PolygonClipper: fixed-point precision, intersection, difference
// and union results, degenerate input and the per-call failures.
#include <korvane/vectorial/polygonclipper_p.h>

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <limits>

using namespace ombrex;

Q_DECLARE_METATYPE(ombrex::ClipContour)

namespace {

ClipContour contour(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<Vector2> v;
    for (const auto& p : points)
        v.emplace_back(p.first, p.second);
    return PolygonClipper::toContour(v);
}

ClipContour square(double x, double y, double size)
{
    return contour({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

double totalArea(const ClipRegion& r)
{
    double a = 0.0;
    for (const ClipContour& c : r)
        a += PolygonClipper::area(c);
    return a;
}

} // namespace

class tst_PolygonClipper : public QObject
{
    Q_OBJECT

private slots:
    void fixedPointPrecision_data();
    void fixedPointPrecision();
    void intersection_data();
    void intersection();
    void convexIntersectionAgreesWithDifference();
    void differenceAndUnion();
    void coveredAgreesWithDifference();
    void coveredCases();
    void unionIgnoresOrientation();
    void degenerateContours();
    void failures_data();
    void failures();
};

void tst_PolygonClipper::fixedPointPrecision_data()
{
    QTest::addColumn<double>("coordinate");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("fraction") << 0.123456789;
    QTest::newRow("negative") << -37.7777777;
    QTest::newRow("8192 window edge") << 8191.9999999;
    QTest::newRow("beyond window") << 123456.654321;
}

void tst_PolygonClipper::fixedPointPrecision()
{
    QFETCH(double, coordinate);
    const ClipContour c = PolygonClipper::toContour({Vector2(coordinate, -coordinate)});
    const Vector2 back = PolygonClipper::toPixels(c.front());
    // Rounding to 2^-16 pixel: at most half a unit off.
    QVERIFY(std::fabs(back.x() - coordinate) <= 0.5 / 65536.0);
    QVERIFY(std::fabs(back.y() + coordinate) <= 0.5 / 65536.0);
    QVERIFY(std::fabs(back.x() - coordinate) < 0.01);
}

void tst_PolygonClipper::intersection_data()
{
    QTest::addColumn<ClipContour>("a");
    QTest::addColumn<ClipContour>("b");
    QTest::addColumn<int>("contours");
    QTest::addColumn<double>("area");

    QTest::newRow("overlapping squares") << square(0, 0, 2) << square(1, 1, 2) << 1 << 1.0;
    QTest::newRow("nested") << square(0, 0, 10) << square(2, 3, 1.5) << 1 << 2.25;
    QTest::newRow("sub-pixel overlap") << square(0, 0, 1) << square(0.999, 0.999, 1) << 1 << 1e-6;
    // Their boxes overlap, their shapes do not.
    QTest::newRow("disjoint triangles, overlapping boxes")
        << contour({{0, 0}, {4, 0}, {0, 4}}) << contour({{4, 4}, {1.5, 4}, {4, 1.5}}) << 0 << 0.0;
    QTest::newRow("shared edge")
        << contour({{0, 0}, {4, 0}, {0, 4}}) << contour({{4, 0}, {4, 4}, {0, 4}}) << 0 << 0.0;
    QTest::newRow("shared vertex") << square(0, 0, 1) << square(1, 1, 1) << 0 << 0.0;
    QTest::newRow("two pieces")
        << contour({{0, 0}, {10, 0}, {10, 10}, {9, 10}, {9, 1}, {1, 1}, {1, 10}, {0, 10}})
        << contour({{-1, 5}, {11, 5}, {11, 6}, {-1, 6}}) << 2 << 2.0;
}

void tst_PolygonClipper::intersection()
{
    QFETCH(ClipContour, a);
    QFETCH(ClipContour, b);
    QFETCH(int, contours);
    QFETCH(double, area);
    const ClipRegion r = PolygonClipper::intersection(a, b);
    QCOMPARE(int(r.size()), contours);
    // Rounding to the fixed-point grid moves each side by at most half a
    // unit: a few 1e-8 square pixels on these shapes.
    QVERIFY(std::fabs(totalArea(r) - area) < 4e-8);
}

void tst_PolygonClipper::convexIntersectionAgreesWithDifference()
{
    // Triangles and convex quads of both orientations, small and large,
    // overlapping in every way: the intersection has the area that the
    // clipper's difference leaves out.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto randomConvex = [&](double cx, double cy, double size) {
        const int n = 3 + int(u(rng) * 2.0);
        std::vector<Vector2> v;
        for (int k = 0; k < n; ++k) {
            const double a = (k + 0.8 * u(rng)) * 2.0 * M_PI / n;
            v.emplace_back(cx + size * std::cos(a), cy + size * std::sin(a));
        }
        if (u(rng) < 0.5)
            std::reverse(v.begin(), v.end());
        return PolygonClipper::toContour(v);
    };
    int overlapping = 0;
    for (int i = 0; i < 3000; ++i) {
        const double size = i % 3 == 0 ? 0.01 : (i % 3 == 1 ? 5.0 : 300.0);
        const ClipContour a = randomConvex(100 * u(rng), 100 * u(rng), size);
        const ClipContour b = randomConvex(100 * u(rng), 100 * u(rng), size * (0.5 + u(rng)));
        const ClipRegion common = PolygonClipper::intersection(a, b);
        QVERIFY(common.size() <= 1);
        const ClipRegion bRegion = PolygonClipper::unite(ClipRegion(), b);
        const double expected = std::fabs(PolygonClipper::area(a)) - totalArea(PolygonClipper::difference(a, {&bRegion}));
        // Both are exact up to the rounding of crossing points to the
        // fixed-point grid: a few units along the outline.
        QVERIFY2(std::fabs(totalArea(common) - expected) < 1e-8 + 1e-4 * size,
                 qPrintable(QString("pair %1: %2 vs %3").arg(i).arg(totalArea(common), 0, 'g', 12).arg(expected, 0, 'g', 12)));
        if (expected > 1e-6 * size) {
            QCOMPARE(int(common.size()), 1);
            QVERIFY(PolygonClipper::area(common.front()) > 0.0);
            ++overlapping;
        }
    }
    QVERIFY(overlapping > 300);
}

void tst_PolygonClipper::differenceAndUnion()
{
    // Two halves of a square, joined by union, cover a smaller shape inside
    // it with no crack along the shared diagonal.
    ClipRegion covered;
    covered = PolygonClipper::unite(covered, contour({{0, 0}, {10, 0}, {10, 10}}));
    covered = PolygonClipper::unite(covered, contour({{0, 0}, {10, 10}, {0, 10}}));
    QCOMPARE(int(covered.size()), 1);
    QVERIFY(std::fabs(totalArea(covered) - 100.0) < 1e-9);

    const ClipContour inside = contour({{1, 2}, {9, 1}, {8, 9}, {2, 8}});
    QVERIFY(PolygonClipper::difference(inside, {&covered}).empty());

    // Sticking out by an eighth of a pixel leaves that part.
    const ClipRegion rest = PolygonClipper::difference(square(5, 5, 5.125), {&covered});
    QCOMPARE(int(rest.size()), 1);
    QVERIFY(std::fabs(totalArea(rest) - (5.125 * 5.125 - 25.0)) < 1e-9);

    // Several clip regions act as their union, even where they overlap.
    const ClipRegion left = PolygonClipper::unite(ClipRegion(), square(0, 0, 6));
    const ClipRegion right = PolygonClipper::unite(ClipRegion(), square(4, 0, 6));
    const ClipContour across = contour({{0.5, 0.5}, {9.5, 0.5}, {9.5, 5.5}, {0.5, 5.5}});
    QVERIFY(PolygonClipper::difference(across, {&left, &right}).empty());
    QVERIFY(!PolygonClipper::difference(across, {&left}).empty());
    QVERIFY(!PolygonClipper::difference(across, {&right}).empty());
    // No clip region, or a null one: the subject is left as it was.
    const ClipRegion alone = PolygonClipper::difference(square(0, 0, 3), {nullptr});
    QCOMPARE(int(alone.size()), 1);
    QVERIFY(std::fabs(totalArea(alone) - 9.0) < 1e-12);
}

void tst_PolygonClipper::coveredAgreesWithDifference()
{
    // A mesh of counter-clockwise triangles with holes, and small convex
    // subjects all over it: the quick answers match the clipper's, but for
    // rounding slivers far below a unit.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<ClipContour> mesh;
    for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
            const double x = 3.0 * i, y = 3.0 * j;
            if ((i * 7 + j * 3) % 11 != 4)
                mesh.push_back(contour({{x, y}, {x + 3, y}, {x + 3, y + 3}}));
            if ((i * 5 + j) % 13 != 2)
                mesh.push_back(contour({{x, y}, {x + 3, y + 3}, {x, y + 3}}));
        }
    const ClipRegion whole(mesh.begin(), mesh.end());
    int coveredCount = 0, agreeing = 0;
    for (int k = 0; k < 2000; ++k) {
        const double cx = 36 * u(rng), cy = 36 * u(rng), size = 0.2 + 3 * u(rng);
        std::vector<Vector2> v;
        for (int q = 0; q < 3; ++q) {
            const double a = (q * 120.0 + 60.0 * u(rng)) * M_PI / 180.0;
            v.emplace_back(cx + size * std::cos(a), cy + size * std::sin(a));
        }
        if (k % 2)
            std::reverse(v.begin(), v.end());
        const ClipContour subject = PolygonClipper::toContour(v);
        std::vector<const ClipContour*> near;
        for (const ClipContour& c : mesh)
            near.push_back(&c);
        const bool quick = PolygonClipper::covered(subject, {}, near);
        const ClipRegion rest = PolygonClipper::difference(subject, {&whole});
        if (quick == rest.empty()) {
            ++agreeing;
        } else {
            // Only a sliver the clipper's rounding leaves may differ.
            double a = 0.0;
            for (const ClipContour& c : rest)
                a += std::fabs(PolygonClipper::area(c));
            QVERIFY2(a * 65536.0 * 65536.0 < 50.0, qPrintable(QString("subject %1").arg(k)));
        }
        coveredCount += quick;
    }
    QVERIFY(agreeing >= 1990);
    QVERIFY(coveredCount > 200 && coveredCount < 1800);
}

void tst_PolygonClipper::coveredCases()
{
    const ClipContour lower = contour({{0, 0}, {10, 0}, {10, 10}});
    const ClipContour upper = contour({{0, 0}, {10, 10}, {0, 10}});
    const ClipContour inside = contour({{1, 2}, {9, 1}, {8, 9}, {2, 8}});
    const ClipContour across = contour({{1, 2}, {11, 1}, {8, 9}});
    // Two halves cover it, one does not; either orientation of the subject.
    QVERIFY(PolygonClipper::covered(inside, {}, {&lower, &upper}));
    ClipContour reversed = inside;
    std::reverse(reversed.begin(), reversed.end());
    QVERIFY(PolygonClipper::covered(reversed, {}, {&lower, &upper}));
    QVERIFY(!PolygonClipper::covered(inside, {}, {&lower}));
    QVERIFY(!PolygonClipper::covered(across, {}, {&lower, &upper}));
    QVERIFY(!PolygonClipper::covered(inside, {}, {}));
    // A merged region, and a non-convex clip contour, take the clipper's way.
    const ClipRegion merged = PolygonClipper::unite(PolygonClipper::unite(ClipRegion(), lower), upper);
    QVERIFY(PolygonClipper::covered(inside, {&merged}, {}));
    QVERIFY(!PolygonClipper::covered(across, {&merged}, {}));
    const ClipContour hook = contour({{0, 0}, {10, 0}, {10, 10}, {9, 10}, {9, 1}, {1, 1}, {1, 10}, {0, 10}});
    QVERIFY(!PolygonClipper::covered(inside, {}, {&hook}));
    QVERIFY(PolygonClipper::covered(contour({{0.2, 0.2}, {0.8, 0.2}, {0.5, 0.8}}), {}, {&hook}));
    // Nothing to cover: a degenerate subject has no area left.
    QVERIFY(PolygonClipper::covered(contour({{0, 0}, {5, 5}, {10, 10}}), {}, {}));
}

void tst_PolygonClipper::unionIgnoresOrientation()
{
    const ClipContour ccw = square(0, 0, 4);
    ClipContour cw = square(3, 0, 4);
    std::reverse(cw.begin(), cw.end());
    ClipRegion r = PolygonClipper::unite(ClipRegion(), cw);
    r = PolygonClipper::unite(r, ccw);
    QCOMPARE(int(r.size()), 1);
    QVERIFY(PolygonClipper::area(r.front()) > 0.0); // outer contours counter-clockwise
    QVERIFY(std::fabs(totalArea(r) - 28.0) < 1e-9);
}

void tst_PolygonClipper::degenerateContours()
{
    const ClipContour flat = contour({{0, 0}, {5, 5}, {10, 10}});
    const ClipContour dot = contour({{3, 3}, {3, 3}, {3, 3}});
    const ClipContour empty;
    const ClipRegion covered = PolygonClipper::unite(ClipRegion(), square(0, 0, 10));

    QVERIFY(PolygonClipper::intersection(flat, square(0, 0, 10)).empty());
    QVERIFY(PolygonClipper::intersection(dot, square(0, 0, 10)).empty());
    QVERIFY(PolygonClipper::intersection(empty, square(0, 0, 10)).empty());
    QVERIFY(PolygonClipper::difference(flat, {}).empty());
    QVERIFY(PolygonClipper::difference(dot, {&covered}).empty());
    // Uniting nothing keeps the region.
    const ClipRegion same = PolygonClipper::unite(covered, flat);
    QVERIFY(std::fabs(totalArea(same) - 100.0) < 1e-9);
}

void tst_PolygonClipper::failures_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("message");
    const QString notFinite = QStringLiteral("Polygon clipper: coordinate is not finite.");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << notFinite;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << notFinite;
    QTest::newRow("huge") << 1e300 << QStringLiteral("Polygon clipper: coordinate out of range.");
    QTest::newRow("beyond the clipper's range") << -1e14 << QStringLiteral("Polygon clipper: coordinate out of range.");
}

void tst_PolygonClipper::failures()
{
    QFETCH(double, x);
    QFETCH(QString, message);
    try {
        PolygonClipper::toContour({Vector2(0, 0), Vector2(x, 0), Vector2(0, 1)});
        QFAIL("no exception");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    // The next call is unaffected.
    QCOMPARE(int(PolygonClipper::intersection(square(0, 0, 2), square(1, 1, 2)).size()), 1);
}

QTEST_APPLESS_MAIN(tst_PolygonClipper)
#include "tst_polygonclipper.moc"
