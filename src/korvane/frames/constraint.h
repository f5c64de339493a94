// Constraints: the filters a Frame applies to its constrained displacements,
// and the axis and plane constraints in local, world and camera coordinates.
#ifndef KORVANE_FRAMES_CONSTRAINT_H
#define KORVANE_FRAMES_CONSTRAINT_H

#include <korvane/config.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

namespace korvane {

class Frame;

/// A filter of a Frame's displacements; this base class leaves them
/// unchanged.
///
/// Attach one with Frame::setConstraint(). Derive from it and override the two
/// functions to restrict the motion: each receives the displacement the frame
/// is about to apply, by reference, and may change it in place. A frame does
/// not own its constraint; one constraint may serve several frames.
/// \code
/// // Keeps a frame that has no reference frame above the floor z = 0.
/// class AboveFloor : public korvane::Constraint {
/// public:
///     void constrainTranslation(korvane::Vec& t, korvane::Frame* const frame) override
///     {
///         if (frame->position().z + t.z < 0.0f)
///             t.z = -frame->position().z;
///     }
/// };
/// \endcode
class KORVANE_EXPORT Constraint
{
public:
    virtual ~Constraint();
    /// `translation` is in the coordinates of the frame's reference frame
    /// (the world when it has none), as Frame::translate() receives it.
    virtual void constrainTranslation(Vec& translation, Frame* const frame);
    /// `rotation` is in the frame's own coordinates, as Frame::rotate()
    /// receives it.
    virtual void constrainRotation(Quaternion& rotation, Frame* const frame);
};

inline Constraint::~Constraint() = default;

inline void Constraint::constrainTranslation(Vec&, Frame* const) {}

inline void Constraint::constrainRotation(Quaternion&, Frame* const) {}

// AXIS-PLANE-CONSTRAINTS

class Camera;

/// Restricts translations to an axis or a plane (or forbids them) and rotations
/// to an axis (or forbids them).
///
/// Type | Translation | Rotation
/// -----|-------------|---------
/// UNCONSTRAINED | free | free
/// AXIS | only along the direction | only about the direction
/// PLANE | only in the plane normal to the direction | (refused)
/// LOCKED | none | none
/// The direction of each restriction is stored as
/// a unit vector; the derived classes say in which coordinate system it is
/// expressed. The base class itself restricts nothing.
///
/// Set the type before the direction: a direction given while the type is
/// UNCONSTRAINED or LOCKED is dropped. setTranslationConstraint() and
/// setRotationConstraint() do both in that order.
class KORVANE_EXPORT AxisPlaneConstraint : public Constraint
{
public:
    enum Type { UNCONSTRAINED, AXIS, PLANE, LOCKED };

    AxisPlaneConstraint();
    AxisPlaneConstraint(const AxisPlaneConstraint& other) = default;
    AxisPlaneConstraint& operator=(const AxisPlaneConstraint& other) = default;
    ~AxisPlaneConstraint() override;

    void constrainTranslation(Vec& translation, Frame* const frame) override;
    void constrainRotation(Quaternion& rotation, Frame* const frame) override;

    Type translationConstraintType() const;
    /// The unit direction: the axis, or the normal of the plane.
    Vec translationConstraintDirection() const;
    void setTranslationConstraintType(Type type);
    /// Ignored while the type is UNCONSTRAINED or LOCKED; a null direction
    /// makes the type UNCONSTRAINED, with a warning.
    void setTranslationConstraintDirection(const Vec& direction);
    /// The type, then the direction.
    void setTranslationConstraint(Type type, const Vec& direction);

    Type rotationConstraintType() const;
    Vec rotationConstraintDirection() const;
    /// PLANE makes no sense for a rotation: it is refused with a warning.
    void setRotationConstraintType(Type type);
    /// Ignored unless the type is AXIS; a null direction makes the type
    /// UNCONSTRAINED, with a warning.
    void setRotationConstraintDirection(const Vec& direction);
    /// The type, then the direction.
    void setRotationConstraint(Type type, const Vec& direction);

private:
    Type translationConstraintType_;
    Type rotationConstraintType_;
    Vec translationConstraintDir_;
    Vec rotationConstraintDir_;
};

/// Directions expressed in the constrained frame's own coordinates.
class KORVANE_EXPORT LocalConstraint : public AxisPlaneConstraint
{
public:
    LocalConstraint() = default;
    LocalConstraint(const LocalConstraint& other) = default;
    LocalConstraint& operator=(const LocalConstraint& other) = default;
    ~LocalConstraint() override;

    void constrainTranslation(Vec& translation, Frame* const frame) override;
    void constrainRotation(Quaternion& rotation, Frame* const frame) override;
};

/// Directions expressed in world coordinates.
class KORVANE_EXPORT WorldConstraint : public AxisPlaneConstraint
{
public:
    WorldConstraint() = default;
    WorldConstraint(const WorldConstraint& other) = default;
    WorldConstraint& operator=(const WorldConstraint& other) = default;
    ~WorldConstraint() override;

    void constrainTranslation(Vec& translation, Frame* const frame) override;
    void constrainRotation(Quaternion& rotation, Frame* const frame) override;
};

/// Directions expressed in the coordinates of a camera (for instance to move
/// a frame parallel to the screen). The camera is not owned and must outlive
/// the constraint.
class KORVANE_EXPORT CameraConstraint : public AxisPlaneConstraint
{
public:
    /// The directions will be read in this camera's coordinates (X to the
    /// right of the screen, Y up, Z towards the viewer).
    explicit CameraConstraint(const Camera* const camera);
    CameraConstraint(const CameraConstraint& other) = default;
    CameraConstraint& operator=(const CameraConstraint& other) = delete;
    ~CameraConstraint() override;

    void constrainTranslation(Vec& translation, Frame* const frame) override;
    void constrainRotation(Quaternion& rotation, Frame* const frame) override;

    const Camera* camera() const;

private:
    const Camera* const camera_;
};

inline AxisPlaneConstraint::Type AxisPlaneConstraint::translationConstraintType() const
{
    return translationConstraintType_;
}

inline Vec AxisPlaneConstraint::translationConstraintDirection() const
{
    return translationConstraintDir_;
}

inline void AxisPlaneConstraint::setTranslationConstraintType(Type type)
{
    translationConstraintType_ = type;
}

inline AxisPlaneConstraint::Type AxisPlaneConstraint::rotationConstraintType() const
{
    return rotationConstraintType_;
}

inline Vec AxisPlaneConstraint::rotationConstraintDirection() const
{
    return rotationConstraintDir_;
}

inline const Camera* CameraConstraint::camera() const { return camera_; }

} // namespace korvane

#endif
