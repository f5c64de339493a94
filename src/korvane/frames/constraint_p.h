// Internal helpers of the axis and plane constraints (not installed): the
// filtering that LocalConstraint, WorldConstraint and CameraConstraint share,
// each of them only saying how its stored direction is turned into the
// coordinates the displacement is expressed in.
#ifndef KORVANE_FRAMES_CONSTRAINT_P_H
#define KORVANE_FRAMES_CONSTRAINT_P_H

#include <korvane/frames/constraint.h>

namespace korvane {
namespace constraints {

// Below this norm a direction is considered null.
constexpr float nullDirectionNorm = 1e-8f;

inline bool isNull(const Vec& v) { return v.norm() < nullDirectionNorm; }

// A direction is only used once a type that needs one is set.
inline bool needsDirection(AxisPlaneConstraint::Type type)
{
    return type == AxisPlaneConstraint::AXIS || type == AxisPlaneConstraint::PLANE;
}

// Applies a translation constraint whose direction d is already expressed in
// the coordinates of the frame's reference frame.
void constrainTranslationAlong(Vec& translation, AxisPlaneConstraint::Type type, const Vec& d);

// Keeps only the part of the rotation about d (expressed in the frame's own
// coordinates): the same angle about the projection of the rotation axis.
void constrainRotationAbout(Quaternion& rotation, const Vec& d);

// The frame's conversions, a null frame standing for the world.
Vec referenceTransformOf(const Frame* frame, const Vec& v);
Vec frameTransformOf(const Frame* frame, const Vec& v);

// Filters a translation by the constraint's translation type and direction;
// toReference turns the stored direction into the coordinates of the frame's
// reference frame. A type set without a direction (still null) restricts
// nothing rather than dividing by zero.
template <typename ToReference>
void filterTranslation(const AxisPlaneConstraint& constraint, Vec& translation,
                       ToReference toReference)
{
    const AxisPlaneConstraint::Type type = constraint.translationConstraintType();
    const Vec direction = constraint.translationConstraintDirection();
    if (!needsDirection(type))
        constrainTranslationAlong(translation, type, Vec());
    else if (!isNull(direction))
        constrainTranslationAlong(translation, type, toReference(direction));
}

// Filters a rotation by the constraint's rotation type and direction; toLocal
// turns the stored direction into the frame's own coordinates.
template <typename ToLocal>
void filterRotation(const AxisPlaneConstraint& constraint, Quaternion& rotation, ToLocal toLocal)
{
    switch (constraint.rotationConstraintType()) {
    case AxisPlaneConstraint::AXIS:
        if (!isNull(constraint.rotationConstraintDirection()))
            constrainRotationAbout(rotation, toLocal(constraint.rotationConstraintDirection()));
        break;
    case AxisPlaneConstraint::LOCKED:
        rotation = Quaternion();
        break;
    case AxisPlaneConstraint::UNCONSTRAINED:
    case AxisPlaneConstraint::PLANE:
        break;
    }
}

} // namespace constraints
} // namespace korvane

#endif
