// Comparison helpers for Vec and Quaternion shared by the tests: readable
// texts for failure messages and QCOMPARE, distances between quaternions, and
// the COMPARE_VEC / COMPARE_QUAT / COMPARE_ROTATION assertions.
#ifndef KORVANE_TESTS_GEOMETRYCOMPARE_H
#define KORVANE_TESTS_GEOMETRYCOMPARE_H

#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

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

// Points within eps (distance), rotations coefficient by coefficient, and
// rotations up to the sign of the quaternion.
#define COMPARE_VEC(actual, expected, eps)                                                      \
    do {                                                                                        \
        const korvane::Vec a_ = (actual);                                                       \
        const korvane::Vec e_ = (expected);                                                     \
        QVERIFY2((a_ - e_).norm() <= (eps),                                                     \
                 qPrintable(QStringLiteral("got %1, expected %2").arg(text(a_), text(e_))));    \
    } while (0)

#define COMPARE_QUAT(actual, expected, eps)                                                     \
    do {                                                                                        \
        const korvane::Quaternion a_ = (actual);                                                \
        const korvane::Quaternion e_ = (expected);                                              \
        QVERIFY2(distance(a_, e_) <= (eps),                                                     \
                 qPrintable(QStringLiteral("got %1, expected %2").arg(text(a_), text(e_))));    \
    } while (0)

#define COMPARE_ROTATION(actual, expected, eps)                                                 \
    do {                                                                                        \
        const korvane::Quaternion a_ = (actual);                                                \
        const korvane::Quaternion e_ = (expected);                                              \
        QVERIFY2(rotationDistance(a_, e_) <= (eps),                                             \
                 qPrintable(QStringLiteral("got %1, expected %2 or its negation").arg(text(a_), text(e_)))); \
    } while (0)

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

inline char* korvane::toString(const Vec& v)
{
    return qstrdup(qPrintable(text(v)));
}

inline char* korvane::toString(const Quaternion& q)
{
    return qstrdup(qPrintable(text(q)));
}

#endif // KORVANE_TESTS_GEOMETRYCOMPARE_H
