// Tests of Quaternion: rotations, axis-angle queries, construction from two
// directions and from matrices, matrices in OpenGL order, interpolation and
// the XML element.
#include <korvane/geometry/quaternion.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QDebug>
#include <QtTest>

#include <cmath>
#include <cstdlib>

using korvane::Quaternion;
using korvane::Vec;

namespace {

// Kept in double for building rotations. Rounded to float it becomes 3.1415927, slightly above the
// real value, which matters where angles are bounded by float(kPi).
const double kPi = 3.14159265358979323846;

} // namespace

// Two kinds of comparison are used on quaternions. COMPARE_QUAT is for results whose four
// components are fixed, and COMPARE_ROTATION for those where q and -q are equally good, since both
// describe the same rotation.
class tst_Quaternion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identityAndAccess();
    void rotateQuarterTurn();
    void setAxisAngle();
    void productAppliesRightFirst();
    void inverseInvertNegateNormalize();

    void fromTo_data();
    void fromTo();

    void axisAngleQueries_data();
    void axisAngleQueries();

    void matricesInOpenGLOrder();
    void sharedMatrixStorage();
    void rotationMatrixRoundTrip_data();
    void rotationMatrixRoundTrip();
    void setFromRotatedBase();

    void slerpCoefficients();
    void squadEnds();
    void squadTangentOfEvenSteps();
    void logExp_data();
    void logExp();
    void randomQuaternionIsUnit();

    void domElementTexts();
    void domRoundTrip();
    void readingTolerance();
};

void tst_Quaternion::identityAndAccess()
{
    // The default is the identity. The scalar part is stored last, at index 3, and the tests below
    // rely on that order.
    const Quaternion q;
    QCOMPARE(q[0], 0.0);
    QCOMPARE(q[1], 0.0);
    QCOMPARE(q[2], 0.0);
    QCOMPARE(q[3], 1.0);
    QCOMPARE(q.rotate(Vec(1, 2, 3)), Vec(1, 2, 3));

    Quaternion r(0.1, 0.2, 0.3, 0.4); // stored unchanged, not normalized
    QCOMPARE(r[0], 0.1);
    QCOMPARE(r[3], 0.4);
    r[2] = -5.0;
    QCOMPARE(r[2], -5.0);
    // setValue() does not normalize either: 1, 2, 3, 4 has a norm of about 5.48 and is kept as
    // given.
    r.setValue(1.0, 2.0, 3.0, 4.0);
    QCOMPARE(r[1], 2.0);
    QCOMPARE(r[3], 4.0);
}

void tst_Quaternion::rotateQuarterTurn()
{
    // Fixes the sense of rotation: a positive quarter turn about z sends x to y, and
    // inverseRotate() takes it back.
    const Quaternion q(Vec(0, 0, 1), kPi / 2);
    const Vec r = q.rotate(Vec(1, 0, 0));
    COMPARE_VEC(r, Vec(0, 1, 0), 1e-6f);
    COMPARE_VEC(q.inverseRotate(r), Vec(1, 0, 0), 1e-6f);
    // A vector along the axis is left where it is, length included.
    COMPARE_VEC(q.rotate(Vec(0, 0, 7)), Vec(0, 0, 7), 1e-6f);
}

void tst_Quaternion::setAxisAngle()
{
    // Starts from something other than the identity, so a setAxisAngle() that returned early
    // without writing would be caught.
    Quaternion q(0.5, 0.5, 0.5, 0.5);
    // An axis this short gives no usable direction. The result is the identity, whatever the
    // angle.
    q.setAxisAngle(Vec(1e-9f, 0, 0), 1.0);
    QCOMPARE(q[0], 0.0);
    QCOMPARE(q[1], 0.0);
    QCOMPARE(q[2], 0.0);
    QCOMPARE(q[3], 1.0);

    // The axis need not be a unit vector. Its length 5 is divided out, so the z component is
    // sin(45 degrees), about 0.707, and not five times that.
    q.setAxisAngle(Vec(0, 0, 5), kPi / 2);
    COMPARE_QUAT(q, Quaternion(0, 0, std::sin(kPi / 4), std::cos(kPi / 4)), 1e-12);
    QCOMPARE(Quaternion(Vec(0, 0, 5), kPi / 2)[2], q[2]);
}

void tst_Quaternion::productAppliesRightFirst()
{
    const Quaternion a(Vec(0, 0, 1), kPi / 2);
    const Quaternion b(Vec(1, 0, 0), kPi / 2);
    const Vec v(0.3f, -1.2f, 2.0f);
    COMPARE_VEC((a * b).rotate(v), a.rotate(b.rotate(v)), 1e-5f);
    // Not commutative: the order changes the image of y.
    COMPARE_VEC((a * b).rotate(Vec(0, 1, 0)), Vec(0, 0, 1), 1e-6f);
    // In a * b, b first sends y to z, which a leaves alone as its own axis. In b * a, a first
    // sends y to -x, which lies on the axis of b and stays there.
    COMPARE_VEC((b * a).rotate(Vec(0, 1, 0)), Vec(-1, 0, 0), 1e-6f);

    // The in-place product multiplies on the right: c becomes c * b, so b is applied before the
    // old c.
    Quaternion c = a;
    c *= b;
    COMPARE_QUAT(c, a * b, 1e-15);
}

void tst_Quaternion::inverseInvertNegateNormalize()
{
    const Quaternion q(Vec(1, 2, 3), 0.7);
    COMPARE_QUAT(q * q.inverse(), Quaternion(), 1e-6); // the float axis norm limits the unit norm
    Quaternion i = q;
    i.invert();
    // Zero tolerance: the in-place and the copying form must give identical components.
    COMPARE_QUAT(i, q.inverse(), 0.0);

    Quaternion n = q;
    n.negate();
    COMPARE_QUAT(n, Quaternion(-q[0], -q[1], -q[2], -q[3]), 0.0);
    // Negating all four components changes the quaternion but not the rotation, as they enter the
    // rotated vector in pairs.
    COMPARE_VEC(n.rotate(Vec(1, 0, 0)), q.rotate(Vec(1, 0, 0)), 1e-6f);

    Quaternion s(0.0, 0.0, 3.0, 4.0);
    const Quaternion copy = s.normalized();
    QCOMPARE(s[2], 3.0); // normalized() leaves the original alone
    // normalize() returns the norm from before the division: sqrt(9 + 16) = 5, which leaves 0.6
    // and 0.8.
    QCOMPARE(s.normalize(), 5.0);
    COMPARE_QUAT(s, Quaternion(0.0, 0.0, 0.6, 0.8), 1e-15);
    COMPARE_QUAT(copy, s, 0.0);
}

void tst_Quaternion::fromTo_data()
{
    QTest::addColumn<Vec>("from");
    QTest::addColumn<Vec>("to");
    QTest::addColumn<float>("tolerance");

    // Short vectors are far from collinear although their cross product is
    // below the absolute threshold; near a quarter turn the arcsine limits
    // the precision to about 1e-4.
    QTest::newRow("x to 2y") << Vec(1, 0, 0) << Vec(0, 2, 0) << 1e-5f;
    QTest::newRow("oblique") << Vec(1, 2, 3) << Vec(-2, 0.5f, 1) << 1e-5f;
    // The angle is about 168.7 degrees, whose sine is only 0.196. An arcsine alone would give 11.3
    // degrees, so the sign of the dot product has to be taken into account.
    QTest::newRow("obtuse") << Vec(1, 0, 0) << Vec(-1, 0.2f, 0) << 1e-5f;
    QTest::newRow("same direction") << Vec(0, 3, 0) << Vec(0, 1, 0) << 1e-5f;
    // Opposite vectors have a zero cross product and so give no axis; a perpendicular one has to
    // be picked. The rows cover each coordinate axis and an oblique one, because a single fixed
    // choice would be parallel to some input.
    QTest::newRow("opposite x") << Vec(1, 0, 0) << Vec(-4, 0, 0) << 1e-5f;
    QTest::newRow("opposite y") << Vec(0, 1, 0) << Vec(0, -1, 0) << 1e-5f;
    QTest::newRow("opposite z") << Vec(0, 0, 2) << Vec(0, 0, -1) << 1e-5f;
    QTest::newRow("opposite oblique") << Vec(1, 2, 3) << Vec(-1, -2, -3) << 1e-5f;
    // The dot product is -1 + 1 + 0 = 0, so the exact sine is 1. Rounded slightly above 1 it would
    // make an arcsine return NaN unless it is limited first.
    QTest::newRow("perpendicular unit diagonals") // sine rounds above 1
        << Vec(1, 1, 0).unit() << Vec(-1, 1, 1).unit() << 1e-3f;
    QTest::newRow("short vectors, x to z") << Vec(1e-3f, 0, 0) << Vec(0, 0, 1e-3f) << 1e-3f;
    QTest::newRow("short vectors, oblique") << Vec(2e-3f, 1e-3f, 0) << Vec(0, 1e-3f, 3e-3f) << 1e-3f;
}

void tst_Quaternion::fromTo()
{
    QFETCH(Vec, from);
    QFETCH(Vec, to);
    QFETCH(float, tolerance);
    Quaternion q(from, to);
    // Checked separately because the comparison below normalizes the rotated vector and would hide
    // a wrong norm.
    QVERIFY2(std::fabs(std::sqrt(Quaternion::dot(q, q)) - 1.0) < 1e-6, qPrintable(text(q)));
    // Only directions are compared, as a rotation cannot change length: x to 2y has to give (0, 1,
    // 0). For opposite vectors this also accepts whichever perpendicular axis was picked.
    COMPARE_VEC(q.rotate(from).unit(), to.unit(), tolerance);
}

void tst_Quaternion::axisAngleQueries_data()
{
    QTest::addColumn<Quaternion>("q");
    QTest::addColumn<Vec>("axis");
    QTest::addColumn<float>("angle");

    // Read directly, w = -0.707 means 2 * acos(-0.707), or 270 degrees, about -z. Reported angles
    // stay within half a turn, so it has to come out as 90 degrees about +z.
    QTest::newRow("quarter turn, negative w")
        << Quaternion(0, 0, -0.70710678, -0.70710678) << Vec(0, 0, 1) << float(kPi / 2);
    QTest::newRow("quarter turn about z") << Quaternion(Vec(0, 0, 1), kPi / 2) << Vec(0, 0, 1) << float(kPi / 2);
    // Here w is cos(135 degrees), which is negative, so the angle becomes 360 - 270 = 90 degrees
    // and the axis is reversed.
    QTest::newRow("three quarter turn is -quarter") << Quaternion(Vec(1, 0, 0), 1.5 * kPi) << Vec(-1, 0, 0)
                                                   << float(kPi / 2);
    QTest::newRow("small angle") << Quaternion(Vec(0, 1, 0), 0.01) << Vec(0, 1, 0) << 0.01f;
    // The upper end of the range: w is cos(90 degrees), practically 0.
    QTest::newRow("half turn") << Quaternion(Vec(0, 1, 0), kPi) << Vec(0, 1, 0) << float(kPi);
}

void tst_Quaternion::axisAngleQueries()
{
    QFETCH(Quaternion, q);
    QFETCH(Vec, axis);
    QFETCH(float, angle);

    // A half turn still passes, because float(kPi) is rounded up.
    QVERIFY(q.angle() <= float(kPi));
    QVERIFY2(std::fabs(q.angle() - angle) < 1e-5f, qPrintable(QString::number(q.angle())));
    COMPARE_VEC(q.axis(), axis, 1e-5f);

    Vec a;
    float t = 0.0f;
    // The combined query must agree with angle() and axis() called separately.
    q.getAxisAngle(a, t);
    QVERIFY(std::fabs(t - angle) < 1e-5f);
    COMPARE_VEC(a, axis, 1e-5f);
    // The pair describes the same rotation.
    COMPARE_ROTATION(Quaternion(a, t), q, 1e-5);
}

void tst_Quaternion::matricesInOpenGLOrder()
{
    double m[4][4];
    Quaternion().getMatrix(m);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            QCOMPARE(m[c][r], c == r ? 1.0 : 0.0);

    // Two rotations about different axes give a matrix that is not symmetric, so a mix-up of rows
    // and columns shows in the checks below.
    const Quaternion q = Quaternion(Vec(1, 2, -1), 0.8) * Quaternion(Vec(0, 0, 1), 0.3);
    double flat[16];
    q.getMatrix(m);
    q.getMatrix(flat);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            QCOMPARE(flat[4 * c + r], m[c][r]);
    // For a pure rotation the corner is 1, index 3 (column 0, row 3) is 0, and so is index 12
    // (column 3, row 0), where a translation would be.
    QCOMPARE(flat[15], 1.0);
    QCOMPARE(flat[3], 0.0);
    QCOMPARE(flat[12], 0.0);

    // Column-major: the image of axis c is column c.
    for (int c = 0; c < 3; ++c) {
        // The comparisons turn into 0 or 1, so c = 1 gives the axis (0, 1, 0).
        const Vec image = q.rotate(Vec(c == 0, c == 1, c == 2));
        COMPARE_VEC(Vec(float(m[c][0]), float(m[c][1]), float(m[c][2])), image, 1e-6f);
    }

    float rot[3][3];
    float inv[3][3];
    q.getRotationMatrix(rot);
    q.getInverseRotationMatrix(inv);
    double invFlat[16];
    q.getInverseMatrix(invFlat);
    double inv4[4][4];
    q.getInverseMatrix(inv4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // The 3x3 matrices are indexed row first, the opposite of the 4x4 ones: rot[r][c] is
            // m[c][r].
            QCOMPARE(rot[r][c], float(m[c][r]));
            // The inverse of a rotation matrix is its transpose, so no separate expected values
            // are needed.
            QCOMPARE(inv[r][c], rot[c][r]);
            QVERIFY(std::fabs(invFlat[4 * c + r] - m[r][c]) < 1e-12);
            QCOMPARE(inv4[c][r], invFlat[4 * c + r]);
        }
}

void tst_Quaternion::sharedMatrixStorage()
{
    const Quaternion a(Vec(0, 0, 1), kPi / 2);
    const Quaternion b(Vec(1, 0, 0), kPi / 2);
    const double* ma = a.matrix();
    // This has to be checked before b.matrix() is called, which overwrites the same storage. Index
    // 1 is column 0, row 1: the y part of the image of x.
    QVERIFY(std::fabs(ma[1] - 1.0) < 1e-12); // a sends x to y
    const double* mb = b.matrix();
    // matrix() returns a pointer to storage shared between quaternions. From here on ma holds the
    // matrix of b, so a caller who needs two matrices at once has to copy them with getMatrix().
    QCOMPARE(ma, mb);
    double expected[16];
    b.getMatrix(expected);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(ma[i], expected[i]);

    const double* ia = a.inverseMatrix();
    const double* ib = b.inverseMatrix();
    QCOMPARE(ia, ib);
    // The inverse has its own storage, so a pointer from matrix() stays valid alongside one from
    // inverseMatrix().
    QVERIFY(ia != ma);
    b.getInverseMatrix(expected);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(ib[i], expected[i]);
}

void tst_Quaternion::rotationMatrixRoundTrip_data()
{
    QTest::addColumn<Quaternion>("q");
    QTest::newRow("identity") << Quaternion();
    QTest::newRow("small, trace branch") << Quaternion(Vec(1, 2, 3), 0.4);
    // In a half turn w is 0 and the trace is -1, so the components cannot be derived by dividing
    // by w. About x the diagonal is (1, -1, -1); this row and the next two make a different
    // diagonal entry the largest.
    QTest::newRow("half turn about x") << Quaternion(Vec(1, 0, 0), kPi);
    QTest::newRow("half turn about y") << Quaternion(Vec(0, 1, 0), kPi);
    QTest::newRow("half turn about z") << Quaternion(Vec(0, 0, 1), kPi);
    QTest::newRow("near half turn, oblique") << Quaternion(Vec(1, -2, 0.5f), 3.0);
    // A matrix is the same for q and -q, so the sign of w is lost and the result may come back
    // negated.
    QTest::newRow("negative w") << Quaternion(0.1, -0.7, 0.1, -0.7).normalized();
    // The diagonal is (0, 0, -1): x and y tie for the largest entry, and either choice must work.
    QTest::newRow("ties on diagonal") << Quaternion(Vec(1, 1, 0), kPi);
}

void tst_Quaternion::rotationMatrixRoundTrip()
{
    QFETCH(Quaternion, q);
    float m[3][3];
    q.getRotationMatrix(m);
    // Filled with values that cannot be right, so a component left unwritten shows up.
    Quaternion back(9, 9, 9, 9);
    back.setFromRotationMatrix(m);
    COMPARE_ROTATION(back, q, 1e-6);
}

void tst_Quaternion::setFromRotatedBase()
{
    Quaternion q;
    // Scaled vectors are normalized first.
    q.setFromRotatedBase(Vec(0, 2, 0), Vec(-3, 0, 0), Vec(0, 0, 0.5f));
    // Once normalized, the base has its x axis along y and its y axis along -x, which is a quarter
    // turn about z.
    COMPARE_ROTATION(q, Quaternion(Vec(0, 0, 1), kPi / 2), 1e-6);

    const Quaternion r = Quaternion(Vec(1, 1, 1), 2.1);
    q.setFromRotatedBase(r.rotate(Vec(1, 0, 0)), r.rotate(Vec(0, 1, 0)), r.rotate(Vec(0, 0, 1)));
    COMPARE_ROTATION(q, r, 1e-6);
}

void tst_Quaternion::slerpCoefficients()
{
    const Quaternion a;
    // dot(a, b) = -0.5.
    const Quaternion b(0.0, 0.0, std::sqrt(0.75), -0.5);
    // Guards the premise of the test: with a negative dot product the two quaternions lie on
    // opposite sides, and the flip matters.
    QVERIFY(std::fabs(Quaternion::dot(a, b) + 0.5) < 1e-12);
    const float t = 0.3f;
    // The angle is taken from the absolute dot product, 0.5, giving 60 degrees. With t = 0.3 the
    // weights are about 0.773 for a and 0.357 for b.
    const float theta = std::acos(0.5f);
    const double k0 = std::sin((1.0f - t) * theta) / std::sin(theta);
    const double k1 = std::sin(t * theta) / std::sin(theta);

    // With flipping allowed, the weight of a is negated instead of b, so the result stays on the
    // side of b: about (0, 0, 0.309, -0.951).
    const Quaternion shortest = Quaternion::slerp(a, b, t, true);
    COMPARE_QUAT(shortest, Quaternion(k1 * b[0], k1 * b[1], k1 * b[2], -k0 * a[3] + k1 * b[3]), 1e-6);
    const Quaternion direct = Quaternion::slerp(a, b, t, false);
    COMPARE_QUAT(direct, Quaternion(k1 * b[0], k1 * b[1], k1 * b[2], k0 * a[3] + k1 * b[3]), 1e-6);

    // Nearly equal orientations: a linear blend with exactly 1 - t and t.
    const Quaternion c = Quaternion(Vec(0, 0, 1), 0.05);
    QVERIFY(Quaternion::dot(a, c) > 0.99);
    // QCOMPARE on doubles allows a relative difference of only 1e-12. Spherical weights would give
    // about 0.70004 instead of 0.7 here and fail, so the linear branch is really the one tested.
    const Quaternion linear = Quaternion::slerp(a, c, t, true);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(linear[i], (1.0f - t) * a[i] + double(t) * c[i]);

    // Ends of the interpolation.
    const Quaternion d = Quaternion(Vec(1, 2, 3), 1.0);
    COMPARE_QUAT(Quaternion::slerp(a, d, 0.0f), a, 1e-7);
    COMPARE_QUAT(Quaternion::slerp(a, d, 1.0f), d, 1e-7);
}

void tst_Quaternion::squadEnds()
{
    const Quaternion from = Quaternion(Vec(0, 1, 0), 0.5);
    const Quaternion to = Quaternion(Vec(1, 0, 1), 1.2);
    const Quaternion tgA = Quaternion(Vec(1, 1, 0), 0.7);
    const Quaternion tgB = Quaternion(Vec(0, 1, 1), 0.9);
    QVERIFY(Quaternion::dot(from, to) >= 0.0);
    COMPARE_QUAT(Quaternion::squad(from, tgA, tgB, to, 1.0f), to, 1e-6);
    COMPARE_QUAT(Quaternion::squad(from, tgA, tgB, to, 0.0f), from, 1e-6);

    Quaternion opposite = to;
    opposite.negate();
    // With a negative dot product the start is negated, not the end. At t = 0 the result is
    // therefore -from, the same rotation with the other sign, while at t = 1 the given end is
    // reached exactly.
    QVERIFY(Quaternion::dot(from, opposite) < 0.0);
    Quaternion minusFrom = from;
    minusFrom.negate();
    COMPARE_QUAT(Quaternion::squad(from, tgA, tgB, opposite, 0.0f), minusFrom, 1e-6);
    COMPARE_QUAT(Quaternion::squad(from, tgA, tgB, opposite, 1.0f), opposite, 1e-6);
}

void tst_Quaternion::squadTangentOfEvenSteps()
{
    // Even steps about one axis: the tangent at the middle is the middle.
    const Vec axis(1, -1, 2);
    const Quaternion previous(axis, 0.2);
    const Quaternion current(axis, 0.5);
    const Quaternion next(axis, 0.8);
    // The neighbours lie 0.3 before and 0.3 after the current one, so their logarithms cancel and
    // no correction is left.
    COMPARE_QUAT(Quaternion::squadTangent(previous, current, next), current, 1e-6);
    COMPARE_QUAT(Quaternion::squadTangent(current, current, current), current, 1e-7);
    // The difference of equal quaternions is the logarithm of the identity, which is all zeros, w
    // included.
    COMPARE_QUAT(Quaternion::lnDif(current, current), Quaternion(0, 0, 0, 0), 1e-7);
}

void tst_Quaternion::logExp_data()
{
    QTest::addColumn<Quaternion>("q");
    // The sine of the half angle is 0 here and 5e-8 in the "tiny" row, so dividing by it needs
    // care; both must still give finite values.
    QTest::newRow("identity") << Quaternion();
    QTest::newRow("quarter turn") << Quaternion(Vec(0, 0, 1), kPi / 2);
    QTest::newRow("oblique") << Quaternion(Vec(1, 2, 3), 2.5);
    QTest::newRow("tiny") << Quaternion(Vec(1, 0, 0), 1e-7);
}

void tst_Quaternion::logExp()
{
    QFETCH(Quaternion, q);
    const Quaternion l = q.log();
    QCOMPARE(l[3], 0.0);
    // The log of (sin(h) u, cos(h)) is (h u, 0).
    Vec axis;
    float angle = 0.0f;
    q.getAxisAngle(axis, angle);
    // The angle is halved because a quaternion stores half of it: the quarter turn gives 0.785
    // along z, not 1.571.
    COMPARE_VEC(Vec(float(l[0]), float(l[1]), float(l[2])), (angle / 2.0f) * axis, 1e-6f);
    COMPARE_QUAT(l.exp(), q, 1e-6);
}

void tst_Quaternion::randomQuaternionIsUnit()
{
    // A fixed seed keeps values drawn from std::rand() the same from run to run.
    std::srand(7);
    bool someDiffer = false;
    Quaternion previous = Quaternion::randomQuaternion();
    for (int i = 0; i < 2000; ++i) {
        const Quaternion q = Quaternion::randomQuaternion();
        const double norm = std::sqrt(Quaternion::dot(q, q));
        QVERIFY2(std::isfinite(norm) && std::fabs(norm - 1.0) < 1e-9, qPrintable(text(q)));
        someDiffer = someDiffer || distance(q, previous) > 1e-3;
        previous = q;
    }
    // A generator stuck on one unit quaternion would pass the norm check, so at least one change
    // is required.
    QVERIFY(someDiffer);
}

void tst_Quaternion::domElementTexts()
{
    QDomDocument document;
    // The attributes are q0 to q3 in index order, with the scalar part as q3, and are rounded to
    // six significant digits.
    const QDomElement e = Quaternion(0.1, -0.25, 0.333333333, 0.8944271909).domElement(QStringLiteral("orientation"), document);
    QCOMPARE(e.tagName(), QStringLiteral("orientation"));
    QCOMPARE(e.attribute(QStringLiteral("q0")), QStringLiteral("0.1"));
    QCOMPARE(e.attribute(QStringLiteral("q1")), QStringLiteral("-0.25"));
    QCOMPARE(e.attribute(QStringLiteral("q2")), QStringLiteral("0.333333"));
    QCOMPARE(e.attribute(QStringLiteral("q3")), QStringLiteral("0.894427"));
    QCOMPARE(e.attributes().count(), 4);
    QVERIFY(e.parentNode().isNull());
}

void tst_Quaternion::domRoundTrip()
{
    QDomDocument document;
    const Quaternion q(0.12345678, -0.5, 1e-9, -0.87654321); // not unit: read back as is
    WarningCatcher catcher;
    Quaternion back;
    back.initFromDOMElement(q.domElement(QStringLiteral("q"), document));
    QVERIFY(catcher.warnings().isEmpty());
    // The error is measured relative to each component: six digits allow at most 5e-6, as when
    // 0.12345678 is written as 0.123457. An absolute tolerance would let 1e-9 come back as 0
    // unnoticed.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(std::fabs(back[i] - q[i]) <= 5e-6 * std::fabs(q[i]),
                 qPrintable(QStringLiteral("q%1: %2 read back as %3").arg(i).arg(q[i]).arg(back[i])));
}

void tst_Quaternion::readingTolerance()
{
    QDomDocument document;
    QDomElement e = document.createElement(QStringLiteral("orientation"));
    e.setAttribute(QStringLiteral("q3"), QStringLiteral("0.5"));
    WarningCatcher catcher;
    const Quaternion q(e);
    // The values read are not normalized: w stays 0.5.
    COMPARE_QUAT(q, Quaternion(0, 0, 0, 0.5), 0.0);
    const QString missing = QStringLiteral("\"%1\" attribute missing in initialization of \"orientation\". Setting value to 0.");
    QCOMPARE(catcher.warnings(), QStringList({missing.arg(QStringLiteral("q0")), missing.arg(QStringLiteral("q1")),
                                              missing.arg(QStringLiteral("q2"))}));

    // Drops the three warnings checked above, so the next list holds only those of the second
    // element.
    catcher.clear();
    QDomElement bad = document.createElement(QStringLiteral("o"));
    bad.setAttribute(QStringLiteral("q0"), QStringLiteral("0.6"));
    bad.setAttribute(QStringLiteral("q1"), QStringLiteral("x"));
    bad.setAttribute(QStringLiteral("q2"), QStringLiteral("0"));
    const Quaternion r(bad);
    // Each component falls back to its value in the identity, 0 for q1 and 1 for q3. The valid 0.6
    // is kept, so the result is not a unit quaternion.
    COMPARE_QUAT(r, Quaternion(0.6, 0, 0, 1), 1e-7);
    QCOMPARE(catcher.warnings(),
             QStringList({QStringLiteral("Bad float syntax for attribute \"q1\" in initialization of \"o\". Setting value to 0."),
                          QStringLiteral("\"q3\" attribute missing in initialization of \"o\". Setting value to 1.")}));
}

QTEST_APPLESS_MAIN(tst_Quaternion)

#include "tst_quaternion.moc"
