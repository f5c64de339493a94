// Quaternion: construction from two directions and from rotation matrices,
// axis-angle queries, matrices, spherical interpolation and the XML element.
#include <korvane/geometry/domutils_p.h>
#include <korvane/geometry/quaternion.h>

#include <QDebug>

#include <algorithm>
#include <cstdlib>

namespace korvane {

namespace {

// Single-precision values of pi, 2 pi and pi/2, as used by the angle queries.
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr double kPiDouble = 3.14159265358979323846;

// A vector orthogonal to the non-null vector v: its cross product with the
// world axis along which v has its smallest component.
Vec orthogonalTo(const Vec& v)
{
    // Crossing with the axis farthest from v keeps the result well away from null. For v = (0, 0,
    // 2), ax is 0, so the x axis is used and the result is (0, 2, 0). The result is not unit
    // length.
    const float ax = std::fabs(v.x);
    const float ay = std::fabs(v.y);
    const float az = std::fabs(v.z);
    if (ax <= ay && ax <= az)
        return cross(v, Vec(1.0f, 0.0f, 0.0f));
    if (ay <= az)
        return cross(v, Vec(0.0f, 1.0f, 0.0f));
    return cross(v, Vec(0.0f, 0.0f, 1.0f));
}

} // namespace

Quaternion::Quaternion(const Vec& from, const Vec& to)
{
    const float epsilon = 1e-10f;
    const float fromSqNorm = from.squaredNorm();
    const float toSqNorm = to.squaredNorm();
    // The limit applies to squared lengths, so a vector shorter than about 1e-5 counts as null.
    if (fromSqNorm < epsilon || toSqNorm < epsilon) {
        setValue(0.0, 0.0, 0.0, 1.0);
        return;
    }

    Vec axis = cross(from, to);
    // Taken before axis may be replaced: the sine below needs the length of the cross product, not
    // that of the substitute axis.
    const float axisSqNorm = axis.squaredNorm();
    // Collinear directions: any axis orthogonal to from does. The test is
    // also relative to the lengths, so that short but clearly non-collinear
    // vectors keep their own axis.
    if (axisSqNorm < epsilon && axisSqNorm <= epsilon * fromSqNorm * toSqNorm)
        axis = orthogonalTo(from);

    // Rounding may bring the sine slightly above 1, where asin is undefined.
    const double sine = std::min(1.0, std::sqrt(double(axisSqNorm) / (double(fromSqNorm) * double(toSqNorm))));
    // asin only covers [0, pi/2], so the sign of the dot product tells obtuse angles apart. From
    // (1, 0, 0) to (-1, 1, 0) the sine is 0.707, asin gives pi/4, and the negative dot turns it
    // into 3 pi/4.
    double angle = std::asin(sine);
    if (korvane::dot(from, to) < 0.0f)
        angle = double(kPi) - angle;

    setAxisAngle(axis, angle);
}

Quaternion::Quaternion(const QDomElement& element)
{
    q[0] = DomUtils::floatAttribute(element, QStringLiteral("q0"), 0.0f);
    q[1] = DomUtils::floatAttribute(element, QStringLiteral("q1"), 0.0f);
    q[2] = DomUtils::floatAttribute(element, QStringLiteral("q2"), 0.0f);
    q[3] = DomUtils::floatAttribute(element, QStringLiteral("q3"), 1.0f);
}

Vec Quaternion::axis() const
{
    Vec result(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]));
    const float sine = result.norm();
    if (sine > 1e-8f)
        result /= sine;
    // An arc cosine above pi/2 means a rotation of more than half a turn. angle() reports that one
    // as 2 pi minus the angle, so the axis must flip for the two to describe the same rotation.
    // q[3] has to lie in [-1, 1], the domain of acos.
    if (std::acos(q[3]) > double(kHalfPi))
        return -result;
    return result;
}

float Quaternion::angle() const
{
    const float angle = 2.0f * float(std::acos(q[3]));
    return angle <= kPi ? angle : kTwoPi - angle;
}

void Quaternion::getAxisAngle(Vec& axis, float& angle) const
{
    angle = 2.0f * float(std::acos(q[3]));
    axis = Vec(float(q[0]), float(q[1]), float(q[2]));
    const float sine = axis.norm();
    if (sine > 1e-8f)
        axis /= sine;
    // Same folding as in axis() and angle(). Three quarters of a turn about z comes out as a
    // quarter turn about -z; an exact half turn keeps its axis.
    if (angle > kPi) {
        angle = kTwoPi - angle;
        axis = -axis;
    }
}

void Quaternion::getMatrix(double m[4][4]) const
{
    double r[3][3];
    getRotationCoefficients(r);

    // m[column][row], as OpenGL stores it.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            m[c][row] = r[row][c];

    m[0][3] = m[1][3] = m[2][3] = 0.0;
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    m[3][3] = 1.0;
}

void Quaternion::getMatrix(double m[16]) const
{
    double mat[4][4];
    getMatrix(mat);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            m[4 * c + r] = mat[c][r];
}

const double* Quaternion::matrix() const
{
    static double m[16];
    getMatrix(m);
    return m;
}

void Quaternion::getInverseMatrix(double m[4][4]) const
{
    // inverse() is the conjugate, which undoes the rotation only for a unit quaternion.
    inverse().getMatrix(m);
}

void Quaternion::getInverseMatrix(double m[16]) const
{
    inverse().getMatrix(m);
}

const double* Quaternion::inverseMatrix() const
{
    // A buffer separate from the one in matrix(), so both pointers can be in use together.
    static double m[16];
    getInverseMatrix(m);
    return m;
}

void Quaternion::getRotationMatrix(float m[3][3]) const
{
    double r[3][3];
    getRotationCoefficients(r);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            m[row][c] = float(r[row][c]);
}

void Quaternion::getInverseRotationMatrix(float m[3][3]) const
{
    inverse().getRotationMatrix(m);
}

// Expects an orthonormal, direct matrix. The component of largest magnitude is computed first,
// from a square root, and the others are divided by it, so the divisor never gets close to zero.
void Quaternion::setFromRotationMatrix(const float m[3][3])
{
    // Index of the largest diagonal element, ties going to the higher index.
    int i = 2;
    if (m[0][0] > m[1][1]) {
        if (m[0][0] > m[2][2])
            i = 0;
    } else if (m[1][1] > m[2][2]) {
        i = 1;
    }

    const double trace = double(m[0][0]) + m[1][1] + m[2][2];
    // For a unit quaternion, trace - m[i][i] is 2 (q3² - qi²), so this test asks whether the
    // scalar part outweighs the largest vector component.
    if (trace > m[i][i]) {
        const double w = std::sqrt(trace + 1.0) / 2.0;
        q[0] = (m[2][1] - m[1][2]) / (4.0 * w);
        q[1] = (m[0][2] - m[2][0]) / (4.0 * w);
        q[2] = (m[1][0] - m[0][1]) / (4.0 * w);
        q[3] = w;
    } else {
        // i, j, k follow each other cyclically, which keeps the signs below right for each i. A
        // quarter turn about z has diagonal (0, 0, 1): i = 2, j = 0, k = 1, s = 0.707 and q[3] =
        // (1 + 1) / (4 s) = 0.707.
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        const double s = std::sqrt(double(m[i][i]) - m[j][j] - m[k][k] + 1.0) / 2.0;
        q[i] = s;
        q[j] = (m[j][i] + m[i][j]) / (4.0 * s);
        q[k] = (m[k][i] + m[i][k]) / (4.0 * s);
        q[3] = (m[k][j] - m[j][k]) / (4.0 * s);
    }
}

void Quaternion::setFromRotatedBase(const Vec& X, const Vec& Y, const Vec& Z)
{
    float m[3][3];
    const float normX = X.norm();
    const float normY = Y.norm();
    const float normZ = Z.norm();
    // The columns are the images of the world axes. Lengths are divided out, so none of the three
    // may be null, but the angles between them are not corrected.
    for (int r = 0; r < 3; ++r) {
        m[r][0] = X[r] / normX;
        m[r][1] = Y[r] / normY;
        m[r][2] = Z[r] / normZ;
    }
    setFromRotationMatrix(m);
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t, bool shortestPath)
{
    const float cosAngle = float(dot(a, b));
    float k0;
    double k1;
    // Also keeps sinTheta away from zero in the other branch.
    if (1.0f - std::fabs(cosAngle) < 0.01f) {
        // Close orientations: a linear blend is accurate enough.
        k0 = 1.0f - t;
        k1 = t;
    } else {
        const float theta = std::acos(std::fabs(cosAngle));
        const float sinTheta = std::sin(theta);
        k0 = std::sin((1.0f - t) * theta) / sinTheta;
        k1 = std::sin(t * theta) / sinTheta;
    }
    // a and -a are the same rotation, so flipping its weight selects the nearer arc. At t = 0 the
    // result is then -a.
    if (shortestPath && cosAngle < 0.0f)
        k0 = -k0;
    return Quaternion(k0 * a[0] + k1 * b[0], k0 * a[1] + k1 * b[1],
                      k0 * a[2] + k1 * b[2], k0 * a[3] + k1 * b[3]);
}

Quaternion Quaternion::squad(const Quaternion& from, const Quaternion& fromTangent,
                             const Quaternion& toTangent, const Quaternion& to, float t)
{
    const Quaternion ab = slerp(from, to, t, true);
    const Quaternion tangents = slerp(fromTangent, toTangent, t, false);
    // The weight is 0 at t = 0 and t = 1 and peaks at 0.5 halfway, so the curve passes through
    // from and to and only leans towards the tangents between them.
    return slerp(ab, tangents, 2.0f * t * (1.0f - t), false);
}

Quaternion Quaternion::log() const
{
    const float len = float(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
    if (len < 1e-6f)
        return Quaternion(q[0], q[1], q[2], 0.0);
    // Turns (sin(h) u, cos(h)) into (h u, 0), h being half the rotation angle: a quarter turn
    // about z gives (0, 0, 0.785, 0).
    const float k = float(std::acos(q[3]) / len);
    return Quaternion(k * q[0], k * q[1], k * q[2], 0.0);
}

// Undoes log(): the length of the vector part is taken as the half angle, and q[3] is ignored.
Quaternion Quaternion::exp() const
{
    const float theta = float(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]));
    if (theta < 1e-6f)
        return Quaternion(q[0], q[1], q[2], std::cos(theta));
    const float k = std::sin(theta) / theta;
    return Quaternion(k * q[0], k * q[1], k * q[2], std::cos(theta));
}

Quaternion Quaternion::lnDif(const Quaternion& a, const Quaternion& b)
{
    Quaternion dif = a.inverse() * b;
    // log() reads q[3] as a cosine, hence the unit norm. That cosine is dot(a, b), so inputs of
    // opposite sign give the longer arc.
    dif.normalize();
    return dif.log();
}

Quaternion Quaternion::squadTangent(const Quaternion& previous, const Quaternion& current,
                                    const Quaternion& next)
{
    const Quaternion l1 = lnDif(current, previous);
    const Quaternion l2 = lnDif(current, next);
    Quaternion e;
    // The two logs cancel when the neighbours lie at equal and opposite rotations from current,
    // and the tangent is then current itself.
    for (int i = 0; i < 4; ++i)
        e.q[i] = -0.25 * (l1.q[i] + l2.q[i]);
    return current * e.exp();
}

Quaternion Quaternion::randomQuaternion()
{
    // Scaled by RAND_MAX in double precision, so that every draw is in
    // [0, 1] whatever the C library's rand() range is.
    const double u = double(std::rand()) / RAND_MAX;
    const double theta1 = 2.0 * kPiDouble * (double(std::rand()) / RAND_MAX);
    const double theta2 = 2.0 * kPiDouble * (double(std::rand()) / RAND_MAX);
    // The squares of r1 and r2 add up to 1, which makes the result a unit quaternion.
    const double r1 = std::sqrt(1.0 - u);
    const double r2 = std::sqrt(u);
    return Quaternion(std::sin(theta1) * r1, std::cos(theta1) * r1,
                      std::sin(theta2) * r2, std::cos(theta2) * r2);
}

QDomElement Quaternion::domElement(const QString& name, QDomDocument& document) const
{
    // The caller inserts the element. Six digits are kept, so 0.70710678 is stored as 0.707107 and
    // the norm read back may be slightly off 1.
    QDomElement element = document.createElement(name);
    DomUtils::setFloatAttribute(element, QStringLiteral("q0"), q[0]);
    DomUtils::setFloatAttribute(element, QStringLiteral("q1"), q[1]);
    DomUtils::setFloatAttribute(element, QStringLiteral("q2"), q[2]);
    DomUtils::setFloatAttribute(element, QStringLiteral("q3"), q[3]);
    return element;
}

QDebug operator<<(QDebug debug, const Quaternion& q)
{
    // Restores the caller's spacing setting, which nospace() changes.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Quaternion(" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << ')';
    return debug;
}

} // namespace korvane
