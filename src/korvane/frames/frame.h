// Frame: a coordinate system placed relative to an optional reference frame;
// frames form a tree whose root is the world.
#ifndef KORVANE_FRAMES_FRAME_H
#define KORVANE_FRAMES_FRAME_H

#include <korvane/config.h>
#include <korvane/frames/constraint.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QString>

namespace korvane {

/// A coordinate system: a translation and a rotation relative to an optional
/// reference frame (the world when there is none).
///
/// Frames form a tree whose root is the world. A frame converts points
/// (coordinatesOf(), inverseCoordinatesOf()) and vectors (transformOf(),
/// inverseTransformOf()) between its own coordinates, its reference frame's
/// and the world's, and gives the OpenGL matrix of its coordinate system:
/// \code
/// glPushMatrix();
/// glMultMatrixd(frame.matrix());
/// drawObject(); // in the frame's coordinates
/// glPopMatrix();
/// \endcode
/// The constrained displacements (translate(), rotate(), rotateAroundPoint(),
/// the ...WithConstraint() setters) go through the frame's Constraint first;
/// the plain setters do not. Every change emits modified().
///
/// A frame owns neither its constraint nor its reference frame. A constraint
/// must outlive the frames that use it; when a reference frame is destroyed,
/// the frames that referred to it are left relative to the world.
class KORVANE_EXPORT Frame : public QObject
{
    Q_OBJECT

public:
    /// The identity: at the world origin, not rotated, no reference frame.
    Frame();
    /// A frame with this translation and rotation and no reference frame.
    Frame(const Vec& translation, const Quaternion& rotation);
    /// Copies the placement, the constraint pointer and the reference frame
    /// (not the QObject identity: connections and name).
    Frame(const Frame& frame);
    Frame& operator=(const Frame& frame);
    ~Frame() override;

Q_SIGNALS:
    /// Emitted after each change of translation, rotation or reference frame.
    void modified();
    /// Emitted by a KeyFrameInterpolator after each step that moved this frame.
    void interpolated();

public:
    /// \name Placement relative to the world
    /// The position is the frame's origin in world coordinates; the
    /// orientation is its rotation with respect to the world.
    /// @{
    void setPosition(const Vec& position);
    void setPosition(float x, float y, float z);
    void setPositionWithConstraint(Vec& position);
    void setOrientation(const Quaternion& orientation);
    void setOrientation(double q0, double q1, double q2, double q3);
    void setOrientationWithConstraint(Quaternion& orientation);
    void setPositionAndOrientation(const Vec& position, const Quaternion& orientation);
    void setPositionAndOrientationWithConstraint(Vec& position, Quaternion& orientation);
    Vec position() const;
    Quaternion orientation() const;
    void getPosition(float& x, float& y, float& z) const;
    void getOrientation(double& q0, double& q1, double& q2, double& q3) const;
    /// @}

    /// \name Placement relative to the reference frame
    /// @{
    void setTranslation(const Vec& translation);
    void setTranslation(float x, float y, float z);
    void setTranslationWithConstraint(Vec& translation);
    void setRotation(const Quaternion& rotation);
    void setRotation(double q0, double q1, double q2, double q3);
    void setRotationWithConstraint(Quaternion& rotation);
    void setTranslationAndRotation(const Vec& translation, const Quaternion& rotation);
    void setTranslationAndRotationWithConstraint(Vec& translation, Quaternion& rotation);
    Vec translation() const;
    Quaternion rotation() const;
    void getTranslation(float& x, float& y, float& z) const;
    void getRotation(double& q0, double& q1, double& q2, double& q3) const;
    /// @}

    /// \name Reference frame
    /// A null reference frame is the world. A reference frame that would
    /// create a loop is refused with a warning.
    /// @{
    Frame* referenceFrame() const;
    void setReferenceFrame(Frame* const refFrame);
    bool settingAsReferenceFrameWillCreateALoop(const Frame* const frame) const;
    /// @}

    /// \name Constrained displacements
    /// The displacement goes through the constraint; the forms taking
    /// references write back the displacement actually applied.
    /// @{

    /// Moves the frame by t, in the coordinates of its reference frame.
    void translate(Vec& t);
    /// Moves the frame by t through the constraint.
    void translate(const Vec& t);
    /// Taken by const reference so that calls with variables pick the form
    /// that writes back, instead of being ambiguous.
    void translate(const float& x, const float& y, const float& z);
    void translate(float& x, float& y, float& z);
    /// Rotates the frame by q, given in its own coordinates, about its origin.
    void rotate(Quaternion& q);
    void rotate(const Quaternion& q);
    void rotate(const double& q0, const double& q1, const double& q2, const double& q3);
    void rotate(double& q0, double& q1, double& q2, double& q3);
    /// Rotates the frame about a point: the rotation in the frame's own
    /// coordinates, the point in world coordinates.
    void rotateAroundPoint(Quaternion& rotation, const Vec& point);
    void rotateAroundPoint(const Quaternion& rotation, const Vec& point);
    /// Turns the frame so that its axes become parallel to those of frame (the
    /// world when null) when the best match is at least threshold; with move,
    /// the turn happens about frame's origin.
    void alignWithFrame(const Frame* const frame, bool move = false, float threshold = 0.85f);
    /// Moves the frame onto the line through origin along direction, at the
    /// point nearest to where it was.
    void projectOnLine(const Vec& origin, const Vec& direction);
    /// @}

    /// \name Coordinate conversions
    /// ...CoordinatesOf convert points (translation and rotation),
    /// ...TransformOf convert vectors (rotation only).
    /// @{
    Vec coordinatesOf(const Vec& src) const;             ///< world -> this
    Vec inverseCoordinatesOf(const Vec& src) const;      ///< this -> world
    Vec localCoordinatesOf(const Vec& src) const;        ///< reference -> this
    Vec localInverseCoordinatesOf(const Vec& src) const; ///< this -> reference
    Vec coordinatesOfIn(const Vec& src, const Frame* const in) const;     ///< this -> in
    Vec coordinatesOfFrom(const Vec& src, const Frame* const from) const; ///< from -> this
    void getCoordinatesOf(const float src[3], float res[3]) const;
    void getInverseCoordinatesOf(const float src[3], float res[3]) const;
    void getLocalCoordinatesOf(const float src[3], float res[3]) const;
    void getLocalInverseCoordinatesOf(const float src[3], float res[3]) const;
    void getCoordinatesOfIn(const float src[3], float res[3], const Frame* const in) const;
    void getCoordinatesOfFrom(const float src[3], float res[3], const Frame* const from) const;

    Vec transformOf(const Vec& src) const;             ///< world -> this
    Vec inverseTransformOf(const Vec& src) const;      ///< this -> world
    Vec localTransformOf(const Vec& src) const;        ///< reference -> this
    Vec localInverseTransformOf(const Vec& src) const; ///< this -> reference
    Vec transformOfIn(const Vec& src, const Frame* const in) const;     ///< this -> in
    Vec transformOfFrom(const Vec& src, const Frame* const from) const; ///< from -> this
    void getTransformOf(const float src[3], float res[3]) const;
    void getInverseTransformOf(const float src[3], float res[3]) const;
    void getLocalTransformOf(const float src[3], float res[3]) const;
    void getLocalInverseTransformOf(const float src[3], float res[3]) const;
    void getTransformOfIn(const float src[3], float res[3], const Frame* const in) const;
    void getTransformOfFrom(const float src[3], float res[3], const Frame* const from) const;
    /// @}

    /// Constraint (not owned; setting it emits nothing).
    Constraint* constraint() const;
    void setConstraint(Constraint* const constraint);

    /// \name Matrices
    /// In OpenGL column-major order, for glMultMatrixd(). matrix() is relative
    /// to the reference frame, worldMatrix() to the world; both return static
    /// storage shared by every frame, valid until the next call of either
    /// (GUI thread only).
    /// @{
    void getMatrix(double m[4][4]) const;
    void getMatrix(double m[16]) const;
    const double* matrix() const;
    void getWorldMatrix(double m[4][4]) const;
    void getWorldMatrix(double m[16]) const;
    const double* worldMatrix() const;
    /// Ignores the constraint; refuses a null homogeneous coefficient.
    void setFromMatrix(const double m[4][4]);
    void setFromMatrix(const double m[16]);
    /// @}

    /// The inverse local transformation (same reference frame) and the inverse
    /// world transformation (no reference frame); neither has a constraint.
    Frame inverse() const;
    Frame worldInverse() const;

    /// The frame itself, as a QObject.
    QObject* qObject();

    /// XML state: "position" and "orientation" children, in world coordinates.
    virtual QDomElement domElement(const QString& name, QDomDocument& document) const;

public Q_SLOTS:
    /// Restores the placement from an element written by domElement();
    /// missing or malformed attributes give a warning and a default.
    virtual void initFromDOMElement(const QDomElement& element);

private:
    Vec t_;
    Quaternion q_;
    Constraint* constraint_;
    /// Guarded: a destroyed reference frame reads as the world instead of
    /// leaving a dangling pointer in the chain.
    QPointer<Frame> referenceFrame_;
};

// ---------------------------------------------------------------------------
// Inline implementation

inline Vec Frame::translation() const { return t_; }

inline Quaternion Frame::rotation() const { return q_; }

inline Frame* Frame::referenceFrame() const { return referenceFrame_.data(); }

inline Constraint* Frame::constraint() const { return constraint_; }

inline void Frame::setConstraint(Constraint* const constraint) { constraint_ = constraint; }

inline QObject* Frame::qObject() { return this; }

inline Vec Frame::localCoordinatesOf(const Vec& src) const { return q_.inverseRotate(src - t_); }

inline Vec Frame::localInverseCoordinatesOf(const Vec& src) const { return q_.rotate(src) + t_; }

inline Vec Frame::localTransformOf(const Vec& src) const { return q_.inverseRotate(src); }

inline Vec Frame::localInverseTransformOf(const Vec& src) const { return q_.rotate(src); }

} // namespace korvane

#endif
