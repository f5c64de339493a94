// Tests of Vec: layout for OpenGL, arithmetic, normalization, projections and
// its XML element (texts written, values read back, warnings on bad input).
#include <korvane/geometry/vec.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QDebug>
#include <QtTest>

#include <cmath>
#include <cstddef>
#include <limits>

using korvane::Vec;

// Qt Test calls each private slot as a test of its own, and a slot ending in _data fills the table
// for the test named before the suffix. Every test builds its own vectors and shares no state, so
// their order does not matter.
class tst_Vec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutForOpenGL();
    void indexing();
    void equalityComparesValues();
    void arithmetic();
    void divisionUsesReciprocal();
    void crossAndDot();
    void normalizeAndUnit();
    void projections_data();
    void projections();
    void addressIsDeprecated();

    void domElementTexts();
    void roundTrip_data();
    void roundTrip();
    void readingTolerance();
    void initFromDOMElementAssigns();
};

void tst_Vec::layoutForOpenGL()
{
    // Comparing addresses as well as values shows that x, y and z lie next to each other in that
    // order, which OpenGL calls taking a float pointer rely on. A copy or a reordered member would
    // fail here.
    Vec v(1.0f, 2.0f, 3.0f);
    const float* p = v;
    QCOMPARE(p, &v.x);
    QCOMPARE(p + 1, &v.y);
    QCOMPARE(p + 2, &v.z);
    QCOMPARE(p[0], 1.0f);
    QCOMPARE(p[1], 2.0f);
    QCOMPARE(p[2], 3.0f);
    QCOMPARE(Vec(), Vec(0.0f, 0.0f, 0.0f));
}

void tst_Vec::indexing()
{
    Vec v(4.0f, 5.0f, 6.0f);
    QCOMPARE(v[0], 4.0f);
    QCOMPARE(v[1], 5.0f);
    QCOMPARE(v[2], 6.0f);
    // Writing through the subscript and reading v.y shows that operator[] returns a reference to
    // the component, not a copy.
    v[1] = -1.0f;
    QCOMPARE(v.y, -1.0f);
    v.setValue(7.0f, 8.0f, 9.0f);
    QCOMPARE(v, Vec(7.0f, 8.0f, 9.0f));

    // Loop indices of other integer types select the same components.
    const Vec& c = v;
    // A class with both a subscript operator and a pointer conversion can make other index types
    // ambiguous, so compiling is part of the test. Since c refers to v, each component is read
    // before it is raised: 7, 8, 9 become 8, 9, 10.
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(c[i], 7.0f + float(i));
        v[i] += 1.0f;
    }
    QCOMPARE(v[long(2)], 10.0f);
}

void tst_Vec::equalityComparesValues()
{
    // Two distinct objects: comparing the pointer conversions would fail.
    const Vec a(1.0f, 2.0f, 3.0f);
    const Vec b(1.0f, 2.0f, 3.0f);
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    // The vectors differ in z alone, so one unequal component must be enough.
    QVERIFY(a != Vec(1.0f, 2.0f, 3.5f));
}

void tst_Vec::arithmetic()
{
    // Small integers and halves are exact in binary, so these results carry no rounding. That is
    // also why c gets back to exactly a after adding and subtracting b.
    const Vec a(1.0f, -2.0f, 3.0f);
    const Vec b(0.5f, 4.0f, -1.0f);
    QCOMPARE(a + b, Vec(1.5f, 2.0f, 2.0f));
    QCOMPARE(a - b, Vec(0.5f, -6.0f, 4.0f));
    QCOMPARE(-a, Vec(-1.0f, 2.0f, -3.0f));
    QCOMPARE(a * 2.0f, Vec(2.0f, -4.0f, 6.0f));
    QCOMPARE(2.0f * a, a * 2.0f);

    Vec c = a;
    c += b;
    QCOMPARE(c, a + b);
    c -= b;
    QCOMPARE(c, a);
    c *= -3.0f;
    QCOMPARE(c, Vec(-3.0f, 6.0f, -9.0f));
}

void tst_Vec::divisionUsesReciprocal()
{
    const Vec a(3.0f, 6.0f, -9.0f);
    const float k = 3.0f;
    // One third is not exact in binary, so multiplying by the rounded reciprocal can differ in the
    // last bit from dividing each component. The expected value is therefore built with the same
    // multiplication.
    const float inv = 1.0f / k;
    QCOMPARE(a / k, Vec(a.x * inv, a.y * inv, a.z * inv));
    Vec b = a;
    b /= k;
    QCOMPARE(b, a / k);
}

void tst_Vec::crossAndDot()
{
    const Vec x(1.0f, 0.0f, 0.0f);
    const Vec y(0.0f, 1.0f, 0.0f);
    QCOMPARE(cross(x, y), Vec(0.0f, 0.0f, 1.0f));
    QCOMPARE(cross(y, x), Vec(0.0f, 0.0f, -1.0f));
    const Vec a(1.0f, 2.0f, 3.0f);
    const Vec b(4.0f, 5.0f, 6.0f);
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. The dot product with a is
    // then -3 + 12 - 9 = 0, as the cross product is perpendicular to both operands.
    QCOMPARE(cross(a, b), Vec(-3.0f, 6.0f, -3.0f));
    QCOMPARE(dot(a, b), 32.0f);
    QCOMPARE(dot(cross(a, b), a), 0.0f);
}

void tst_Vec::normalizeAndUnit()
{
    // The 3-4-5 triangle gives an exact squared norm of 9 + 16 = 25 and a norm of 5. The unit
    // components 0.6 and 0.8 are not exact, hence the tolerance there.
    Vec v(3.0f, 0.0f, 4.0f);
    QCOMPARE(v.squaredNorm(), 25.0f);
#ifndef KORVANE_DISABLE_DEPRECATED
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QCOMPARE(v.sqNorm(), v.squaredNorm());
    QT_WARNING_POP
#endif
    QCOMPARE(v.norm(), 5.0f);

    const Vec u = v.unit();
    COMPARE_VEC(u, Vec(0.6f, 0.0f, 0.8f), 1e-6f);
    QCOMPARE(v, Vec(3.0f, 0.0f, 4.0f));

    // Unlike unit(), which left v alone, normalize() changes the vector and returns the norm it
    // had before.
    QCOMPARE(v.normalize(), 5.0f);
    COMPARE_VEC(v, Vec(0.6f, 0.0f, 0.8f), 1e-6f);
}

void tst_Vec::projections_data()
{
    QTest::addColumn<Vec>("v");
    QTest::addColumn<Vec>("direction");
    QTest::addColumn<Vec>("onAxis");
    QTest::addColumn<Vec>("onPlane");

    // The direction's length must cancel out: 6/4 * 2 = 3 for length 2 here, and 15/25 * 5 = 3 for
    // length 5 below. Its sign cancels in the same way in the row with the opposite direction.
    QTest::newRow("z axis, not unit") << Vec(1, 2, 3) << Vec(0, 0, 2) << Vec(0, 0, 3) << Vec(1, 2, 0);
    QTest::newRow("z normal of length 5") << Vec(1, 2, 3) << Vec(0, 0, 5) << Vec(0, 0, 3) << Vec(1, 2, 0);
    QTest::newRow("opposite direction") << Vec(1, 2, 3) << Vec(-1, 0, 0) << Vec(1, 0, 0) << Vec(0, 2, 3);
    QTest::newRow("diagonal") << Vec(2, 0, 0) << Vec(1, 1, 0) << Vec(1, 1, 0) << Vec(1, -1, 0);
}

void tst_Vec::projections()
{
    QFETCH(Vec, v);
    QFETCH(Vec, direction);
    QFETCH(Vec, onAxis);
    QFETCH(Vec, onPlane);

    Vec a = v;
    a.projectOnAxis(direction);
    COMPARE_VEC(a, onAxis, 1e-6f);
    Vec p = v;
    p.projectOnPlane(direction);
    COMPARE_VEC(p, onPlane, 1e-6f);
    // The parts along and across the same direction must add up to the vector they came from.
    COMPARE_VEC(a + p, v, 1e-6f);
}

void tst_Vec::addressIsDeprecated()
{
#ifdef KORVANE_DISABLE_DEPRECATED
    QSKIP("built without the older names");
#else
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QString message = QStringLiteral("Vec::address() is deprecated, use operator const float* instead.");
    Vec v(1.0f, 2.0f, 3.0f);
    // The catcher has to exist before the first call whose warning it is to record. Its list keeps
    // growing, so the second comparison expects two messages: every call warns, not just the
    // first.
    WarningCatcher catcher;
    QCOMPARE(v.address(), static_cast<const float*>(v));
    QCOMPARE(catcher.warnings(), QStringList{message});
    QCOMPARE(v.address(), &v.x);
    QCOMPARE(catcher.warnings(), QStringList({message, message}));
    // The older norm name does not warn.
    (void)v.sqNorm();
    QCOMPARE(catcher.warnings().size(), 2);
    QT_WARNING_POP
#endif
}

void tst_Vec::domElementTexts()
{
    QDomDocument document;
    const QDomElement e = Vec(0.5f, -2.0f, 3.14159274f).domElement(QStringLiteral("position"), document);
    QCOMPARE(e.tagName(), QStringLiteral("position"));
    QCOMPARE(e.attribute(QStringLiteral("x")), QStringLiteral("0.5"));
    QCOMPARE(e.attribute(QStringLiteral("y")), QStringLiteral("-2"));
    // Texts keep six significant digits, so the seventh and later ones are lost.
    QCOMPARE(e.attribute(QStringLiteral("z")), QStringLiteral("3.14159"));
    QCOMPARE(e.attributes().count(), 3);
    // The document only serves to create the element. Placing it in the tree is left to the
    // caller.
    QVERIFY(e.parentNode().isNull());
    QVERIFY(document.documentElement().isNull());
}

void tst_Vec::roundTrip_data()
{
    QTest::addColumn<Vec>("v");
    QTest::newRow("null") << Vec();
    QTest::newRow("simple") << Vec(1.0f, -2.5f, 100.0f);
    QTest::newRow("seven digits") << Vec(1234.567f, -0.001234567f, 98765.43f);
    QTest::newRow("large and small") << Vec(1.5e20f, -3.25e-20f, 7.0e-3f);
    QTest::newRow("max float") << Vec(std::numeric_limits<float>::max() / 2, 0.0f, -1.0f);
}

void tst_Vec::roundTrip()
{
    QFETCH(Vec, v);
    QDomDocument document;
    WarningCatcher catcher;
    const Vec back(v.domElement(QStringLiteral("v"), document));
    QVERIFY(catcher.warnings().isEmpty());
    // The bound scales with the component: 1234.567 may come back as 1234.57, a relative error of
    // about 2.4e-6. For a zero component the bound is 0, so it must come back exactly.
    for (int i = 0; i < 3; ++i) {
        // Six significant digits: relative error below 5e-6.
        QVERIFY2(std::fabs(back[i] - v[i]) <= 5e-6f * std::fabs(v[i]),
                 qPrintable(QStringLiteral("component %1: %2 read back as %3").arg(i).arg(v[i]).arg(back[i])));
    }
}

void tst_Vec::readingTolerance()
{
    QDomDocument document;
    QDomElement e = document.createElement(QStringLiteral("position"));
    e.setAttribute(QStringLiteral("x"), QStringLiteral("1"));
    // One attribute is valid, y is left out and z is not a number, so both failure paths run in a
    // single read. A bad attribute becomes 0 without affecting the others.
    e.setAttribute(QStringLiteral("z"), QStringLiteral("abc"));

    WarningCatcher catcher;
    const Vec v(e);
    QCOMPARE(v, Vec(1.0f, 0.0f, 0.0f));
    QCOMPARE(catcher.warnings(),
             QStringList({QStringLiteral("\"y\" attribute missing in initialization of \"position\". Setting value to 0."),
                          QStringLiteral("Bad float syntax for attribute \"z\" in initialization of \"position\". Setting value to 0.")}));
}

void tst_Vec::initFromDOMElementAssigns()
{
    QDomDocument document;
    QDomElement e = document.createElement(QStringLiteral("p"));
    e.setAttribute(QStringLiteral("x"), QStringLiteral("-1.5"));
    e.setAttribute(QStringLiteral("y"), QStringLiteral("2"));
    e.setAttribute(QStringLiteral("z"), QStringLiteral("1e3"));
    // Nonzero starting values would show up if reading left any component untouched.
    Vec v(9.0f, 9.0f, 9.0f);
    v.initFromDOMElement(e);
    QCOMPARE(v, Vec(-1.5f, 2.0f, 1000.0f));

    // An element without attributes resets every component to 0.
    WarningCatcher catcher;
    v.initFromDOMElement(document.createElement(QStringLiteral("empty")));
    QCOMPARE(v, Vec());
    // Each missing attribute gives its own warning.
    QCOMPARE(catcher.warnings().size(), 3);
}

// No test here needs an event loop, so no application object is created. The moc file is included
// below because the Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(tst_Vec)

#include "tst_vec.moc"
