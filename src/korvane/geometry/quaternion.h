// Quaternion: the library's 3D rotation, a unit quaternion in double
// precision.
#ifndef KORVANE_GEOMETRY_QUATERNION_H
#define KORVANE_GEOMETRY_QUATERNION_H

#include <korvane/config.h>
#include <korvane/geometry/vec.h>

#include <QDomDocument>
#include <QDomElement>
#include <QMetaType>
#include <QString>

#include <cmath>

class QDebug;

namespace korvane {

/// A 3D rotation, stored as a unit quaternion (q0, q1, q2, q3) in double
/// precision: the vector part first, the scalar part q3 last.
///
/// The rotation of angle a (radians) about the unit axis u is
/// (sin(a/2) u, cos(a/2)); the identity is (0, 0, 0, 1). Products compose
/// rotations right to left: (a * b).rotate(v) is a.rotate(b.rotate(v)). Only
/// normalize() restores the unit norm: the raw constructor, setValue(),
/// slerp() and reading from XML keep the values they get.
/// \code
/// const korvane::Quaternion quarterTurn(korvane::Vec(0, 0, 1), M_PI / 2);
/// korvane::Vec y = quarterTurn.rotate(korvane::Vec(1, 0, 0)); // (0, 1, 0)
/// glMultMatrixd(quarterTurn.matrix());
/// \endcode
class KORVANE_EXPORT Quaternion
{
public:
    /// The identity rotation.
    Quaternion();
    /// The raw values, kept as given (not normalized).
    Quaternion(double q0, double q1, double q2, double q3);
    /// The rotation of `angle` radians about `axis` (any length).
    Quaternion(const Vec& axis, double angle);
    /// The rotation that turns the direction from onto the direction to; the
    /// identity when either is null.
    Quaternion(const Vec& from, const Vec& to);
    /// Reads "q0".."q3" (defaults 0, 0, 0, 1), one warning per missing or
    /// malformed attribute; the result is not renormalized.
    explicit Quaternion(const QDomElement& element);

    void setValue(double q0, double q1, double q2, double q3);
    /// A null axis (norm below 1e-8) gives the identity.
    void setAxisAngle(const Vec& axis, double angle);

    /// q[i], i from 0 to 3 (3 is the scalar part). No bounds check.
    double operator[](int i) const;
    double& operator[](int i);

    /// The image of v by the rotation.
    Vec rotate(const Vec& v) const;
    /// The image of v by the inverse rotation.
    Vec inverseRotate(const Vec& v) const;
    /// Unit axis and angle in [0, pi].
    Vec axis() const;
    float angle() const;
    void getAxisAngle(Vec& axis, float& angle) const;

    /// The inverse rotation (the conjugate).
    Quaternion inverse() const;
    void invert();
    /// Negates all four values: the same rotation.
    void negate();
    /// Divides by the norm and returns the norm it had.
    double normalize();
    /// A normalized copy; this quaternion is left unchanged.
    Quaternion normalized() const;

    Quaternion& operator*=(const Quaternion& q);

    /// 4x4 homogeneous matrices in OpenGL (column-major) order, for
    /// glMultMatrixd(). matrix() and inverseMatrix() return static storage
    /// shared by every quaternion, valid until the next call of the same
    /// function (GUI thread only).
    void getMatrix(double m[4][4]) const;
    void getMatrix(double m[16]) const;
    const double* matrix() const;
    void getInverseMatrix(double m[4][4]) const;
    void getInverseMatrix(double m[16]) const;
    const double* inverseMatrix() const;
    /// The 3x3 rotation in mathematical order, m[row][column].
    void getRotationMatrix(float m[3][3]) const;
    void getInverseRotationMatrix(float m[3][3]) const;

    void setFromRotationMatrix(const float m[3][3]);
    /// The rotation that turns the world axes onto the directions of X, Y, Z
    /// (expected mutually orthogonal and direct).
    void setFromRotatedBase(const Vec& X, const Vec& Y, const Vec& Z);

    /// The dot product of the four values.
    static double dot(const Quaternion& a, const Quaternion& b);
    /// Spherical linear interpolation, not normalized; with shortestPath the
    /// shorter of the two arcs between a and b is taken.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t,
                            bool shortestPath = true);
    /// Spherical cubic interpolation between from and to with the tangents
    /// given by squadTangent().
    static Quaternion squad(const Quaternion& from, const Quaternion& fromTangent,
                            const Quaternion& toTangent, const Quaternion& to, float t);
    static Quaternion squadTangent(const Quaternion& previous, const Quaternion& current,
                                   const Quaternion& next);
    /// log() of the normalized a.inverse() * b.
    static Quaternion lnDif(const Quaternion& a, const Quaternion& b);
    Quaternion log() const;
    Quaternion exp() const;

    /// A uniformly distributed unit quaternion drawn from rand().
    static Quaternion randomQuaternion();

    /// An element of tag `name` with the attributes "q0" to "q3".
    QDomElement domElement(const QString& name, QDomDocument& document) const;
    /// Reads such an element (see the constructor from an element).
    void initFromDOMElement(const QDomElement& element);

private:
    /// The rotation matrix in double precision, r[row][column]: the one set of
    /// coefficients that rotate() and every matrix getter are built from.
    void getRotationCoefficients(double r[3][3]) const;

    double q[4];
};

/// The composition: b first, then a.
Quaternion operator*(const Quaternion& a, const Quaternion& b);

KORVANE_EXPORT QDebug operator<<(QDebug debug, const Quaternion& q);

// ---------------------------------------------------------------------------
// Inline implementation

inline Quaternion::Quaternion() : q{0.0, 0.0, 0.0, 1.0} {}

inline Quaternion::Quaternion(double q0, double q1, double q2, double q3) : q{q0, q1, q2, q3} {}

inline Quaternion::Quaternion(const Vec& axis, double angle) { setAxisAngle(axis, angle); }

inline void Quaternion::setValue(double q0, double q1, double q2, double q3)
{
    q[0] = q0;
    q[1] = q1;
    q[2] = q2;
    q[3] = q3;
}

inline void Quaternion::setAxisAngle(const Vec& axis, double angle)
{
    const double norm = axis.norm();
    if (norm < 1e-8) {
        setValue(0.0, 0.0, 0.0, 1.0);
        return;
    }
    const double sinHalf = std::sin(angle / 2.0);
    q[0] = sinHalf * axis.x / norm;
    q[1] = sinHalf * axis.y / norm;
    q[2] = sinHalf * axis.z / norm;
    q[3] = std::cos(angle / 2.0);
}

inline double Quaternion::operator[](int i) const { return q[i]; }

inline double& Quaternion::operator[](int i) { return q[i]; }

inline void Quaternion::getRotationCoefficients(double r[3][3]) const
{
    const double q00 = 2.0 * q[0] * q[0];
    const double q11 = 2.0 * q[1] * q[1];
    const double q22 = 2.0 * q[2] * q[2];
    const double q01 = 2.0 * q[0] * q[1];
    const double q02 = 2.0 * q[0] * q[2];
    const double q03 = 2.0 * q[0] * q[3];
    const double q12 = 2.0 * q[1] * q[2];
    const double q13 = 2.0 * q[1] * q[3];
    const double q23 = 2.0 * q[2] * q[3];

    r[0][0] = 1.0 - q11 - q22;
    r[0][1] = q01 - q23;
    r[0][2] = q02 + q13;

    r[1][0] = q01 + q23;
    r[1][1] = 1.0 - q22 - q00;
    r[1][2] = q12 - q03;

    r[2][0] = q02 - q13;
    r[2][1] = q12 + q03;
    r[2][2] = 1.0 - q11 - q00;
}

inline Vec Quaternion::rotate(const Vec& v) const
{
    double r[3][3];
    getRotationCoefficients(r);
    return Vec(float(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z),
               float(r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z),
               float(r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z));
}

inline Vec Quaternion::inverseRotate(const Vec& v) const { return inverse().rotate(v); }

inline Quaternion Quaternion::inverse() const { return Quaternion(-q[0], -q[1], -q[2], q[3]); }

inline void Quaternion::invert()
{
    q[0] = -q[0];
    q[1] = -q[1];
    q[2] = -q[2];
}

inline void Quaternion::negate()
{
    invert();
    q[3] = -q[3];
}

inline double Quaternion::normalize()
{
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& value : q)
        value /= norm;
    return norm;
}

inline Quaternion Quaternion::normalized() const
{
    Quaternion result = *this;
    result.normalize();
    return result;
}

inline Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    return Quaternion(a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                      a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
                      a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
                      a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]);
}

inline Quaternion& Quaternion::operator*=(const Quaternion& other)
{
    *this = *this * other;
    return *this;
}

inline double Quaternion::dot(const Quaternion& a, const Quaternion& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

inline void Quaternion::initFromDOMElement(const QDomElement& element)
{
    *this = Quaternion(element);
}

} // namespace korvane

Q_DECLARE_TYPEINFO(korvane::Quaternion, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(korvane::Quaternion)

#endif
