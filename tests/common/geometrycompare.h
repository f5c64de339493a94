// Comparison helpers for Vec and Quaternion shared by the tests: readable
// texts for failure messages and QCOMPARE, distances between quaternions, and
// the COMPARE_VEC, COMPARE_VEC_FUZZY, COMPARE_QUAT, COMPARE_ROTATION and
// COMPARE_ROTATION_DOT assertions (one name per way of comparing, so that no
// test redefines them).
#ifndef KORVANE_TESTS_GEOMETRYCOMPARE_H
#define KORVANE_TESTS_GEOMETRYCOMPARE_H

#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cmath>

// The QDebug form of a Vec or a Quaternion.
inline QString text(const korvane::Vec& v);
inline QString text(const korvane::Quaternion& q);
// "(x, y, z)" and "(q0, q1, q2, q3)", each value with `precision` significant digits.
inline QString plainText(const korvane::Vec& v, int precision = 6);
inline QString plainText(const korvane::Quaternion& q, int precision = 6);

// Euclidean distance between the four coefficients.
inline double distance(const korvane::Quaternion& a, const korvane::Quaternion& b);
// Distance between rotations: q and -q are the same rotation.
inline double rotationDistance(const korvane::Quaternion& a, const korvane::Quaternion& b);
// Same rotation if both send the X and Y axes within eps of each other, whatever the sign.
inline bool sameRotation(const korvane::Quaternion& a, const korvane::Quaternion& b, float eps);

// Distance between the points at most eps.
inline bool closeTo(const korvane::Vec& a, const korvane::Vec& b, float eps);
// Every coordinate within eps.
inline bool fuzzyEqual(const korvane::Vec& a, const korvane::Vec& b, float eps = 1e-5f);

namespace korvane {
// Readable QCOMPARE failures, found by argument-dependent lookup.
inline char* toString(const Vec& v);
inline char* toString(const Quaternion& q);
} // namespace korvane

// Failure message of the assertions below: "<expression>: got <value>, expected
// <expected><note>", values with nine significant digits (enough to show a
// difference of one float step).
template <class T>
QByteArray comparisonFailure(const char* expression, const T& got, const T& expected,
                             const char* note);

// The assertions. Each evaluates its arguments once.
//   COMPARE_VEC(actual, expected, eps)       points at most eps apart (distance)
//   COMPARE_VEC_FUZZY(actual, expected)      every coordinate within 1e-5
//   COMPARE_QUAT(actual, expected, eps)      coefficients at most eps apart (distance)
//   COMPARE_ROTATION(actual, expected, eps)  the same rotation within eps: q or -q
//   COMPARE_ROTATION_DOT(actual, expected)   the same rotation by the dot product of
//                                            unit quaternions, |q.p| > 1 - 1e-7 (a
//                                            relative turn below 9e-4 rad)
#define KORVANE_COMPARE_GEOMETRY(Type, actual, expected, close, note)                         \
    do {                                                                                        \
        const Type a_ = (actual);                                                               \
        const Type e_ = (expected);                                                             \
        QVERIFY2(close, comparisonFailure(#actual, a_, e_, note).constData());                  \
    } while (0)

#define COMPARE_VEC(actual, expected, eps)                                                      \
    KORVANE_COMPARE_GEOMETRY(korvane::Vec, actual, expected, (a_ - e_).norm() <= (eps), "")

#define COMPARE_VEC_FUZZY(actual, expected)                                                     \
    KORVANE_COMPARE_GEOMETRY(korvane::Vec, actual, expected, fuzzyEqual(a_, e_),              \
                             ", each coordinate within 1e-5")

#define COMPARE_QUAT(actual, expected, eps)                                                     \
    KORVANE_COMPARE_GEOMETRY(korvane::Quaternion, actual, expected, distance(a_, e_) <= (eps), "")

#define COMPARE_ROTATION(actual, expected, eps)                                                 \
    KORVANE_COMPARE_GEOMETRY(korvane::Quaternion, actual, expected,                             \
                             rotationDistance(a_, e_) <= (eps), " or its negation")

#define COMPARE_ROTATION_DOT(actual, expected)                                                  \
    KORVANE_COMPARE_GEOMETRY(korvane::Quaternion, actual, expected,                             \
                             std::fabs(korvane::Quaternion::dot(a_, e_)) > 1.0 - 1e-7,          \
                             " or its negation")

inline QString text(const korvane::Vec& v)
{
    QString s;
    QDebug(&s) << v;
    return s;
}

inline QString text(const korvane::Quaternion& q)
{
    QString s;
    QDebug(&s) << q;
    return s;
}

inline QString plainText(const korvane::Vec& v, int precision)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(double(v.x), 0, 'g', precision)
        .arg(double(v.y), 0, 'g', precision)
        .arg(double(v.z), 0, 'g', precision);
}

inline QString plainText(const korvane::Quaternion& q, int precision)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(q[0], 0, 'g', precision)
        .arg(q[1], 0, 'g', precision)
        .arg(q[2], 0, 'g', precision)
        .arg(q[3], 0, 'g', precision);
}

inline double distance(const korvane::Quaternion& a, const korvane::Quaternion& b)
{
    double d = 0.0;
    for (int i = 0; i < 4; ++i)
        d += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(d);
}

inline double rotationDistance(const korvane::Quaternion& a, const korvane::Quaternion& b)
{
    korvane::Quaternion minusB = b;
    minusB.negate();
    return std::min(distance(a, b), distance(a, minusB));
}

inline bool sameRotation(const korvane::Quaternion& a, const korvane::Quaternion& b, float eps)
{
    return closeTo(a.rotate(korvane::Vec(1, 0, 0)), b.rotate(korvane::Vec(1, 0, 0)), eps) &&
           closeTo(a.rotate(korvane::Vec(0, 1, 0)), b.rotate(korvane::Vec(0, 1, 0)), eps);
}

inline bool closeTo(const korvane::Vec& a, const korvane::Vec& b, float eps)
{
    return (a - b).norm() <= eps;
}

inline bool fuzzyEqual(const korvane::Vec& a, const korvane::Vec& b, float eps)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

template <class T>
QByteArray comparisonFailure(const char* expression, const T& got, const T& expected,
                             const char* note)
{
    return QStringLiteral("%1: got %2, expected %3%4")
        .arg(QLatin1String(expression), plainText(got, 9), plainText(expected, 9),
             QLatin1String(note))
        .toLocal8Bit();
}

inline char* korvane::toString(const Vec& v)
{
    return qstrdup(qPrintable(text(v)));
}

inline char* korvane::toString(const Quaternion& q)
{
    return qstrdup(qPrintable(text(q)));
}

#endif // KORVANE_TESTS_GEOMETRYCOMPARE_H
