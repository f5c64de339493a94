// The axis and plane constraints: AxisPlaneConstraint stores the types and
// unit directions; LocalConstraint, WorldConstraint and CameraConstraint
// express those directions in the frame's, the world's or a camera's
// coordinates before filtering a displacement.
#include <korvane/base/logging_p.h>
#include <korvane/frames/constraint.h>

#include <korvane/camera/camera.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QString>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Below this norm a direction is considered null.
const float nullDirectionNorm = 1e-8f;

bool isNull(const Vec& v) { return v.norm() < nullDirectionNorm; }

// Applies a translation constraint whose direction d is already expressed in
// the coordinates of the frame's reference frame.
void constrainTranslationAlong(Vec& translation, AxisPlaneConstraint::Type type, const Vec& d)
{
    switch (type) {
    case AxisPlaneConstraint::AXIS:
        translation.projectOnAxis(d);
        break;
    case AxisPlaneConstraint::PLANE:
        translation.projectOnPlane(d);
        break;
    case AxisPlaneConstraint::LOCKED:
        translation = Vec(0.0f, 0.0f, 0.0f);
        break;
    case AxisPlaneConstraint::UNCONSTRAINED:
        break;
    }
}

// Keeps only the part of the rotation about d (expressed in the frame's own
// coordinates): the same angle about the projection of the rotation axis.
void constrainRotationAbout(Quaternion& rotation, const Vec& d)
{
    Vec axis(static_cast<float>(rotation[0]), static_cast<float>(rotation[1]),
             static_cast<float>(rotation[2]));
    axis.projectOnAxis(d);
    // Rounding may push a unit quaternion's scalar part just past 1.
    const double w = std::max(-1.0, std::min(1.0, rotation[3]));
    rotation = Quaternion(axis, 2.0 * std::acos(w));
}

// A direction is only used once a type that needs one is set; a type set
// without a direction (still null) restricts nothing rather than dividing by
// zero.
bool needsDirection(AxisPlaneConstraint::Type type)
{
    return type == AxisPlaneConstraint::AXIS || type == AxisPlaneConstraint::PLANE;
}

// Camera to world. Without a camera the directions are taken as world ones.
Vec cameraToWorld(const Camera* camera, const Vec& v)
{
    return camera ? camera->frame()->inverseTransformOf(v) : v;
}

// The frame's conversions, a null frame standing for the world.
Vec referenceTransformOf(const Frame* frame, const Vec& v)
{
    return (frame && frame->referenceFrame()) ? frame->referenceFrame()->transformOf(v) : v;
}

Vec frameTransformOf(const Frame* frame, const Vec& v)
{
    return frame ? frame->transformOf(v) : v;
}

} // namespace

// ---------------------------------------------------------------------------
// AxisPlaneConstraint

AxisPlaneConstraint::AxisPlaneConstraint()
    : translationConstraintType_(UNCONSTRAINED),
      rotationConstraintType_(UNCONSTRAINED),
      translationConstraintDir_(0.0f, 0.0f, 0.0f),
      rotationConstraintDir_(0.0f, 0.0f, 0.0f)
{
}

AxisPlaneConstraint::~AxisPlaneConstraint() = default;

void AxisPlaneConstraint::constrainTranslation(Vec&, Frame* const) {}

void AxisPlaneConstraint::constrainRotation(Quaternion&, Frame* const) {}

void AxisPlaneConstraint::setTranslationConstraintDirection(const Vec& direction)
{
    if (translationConstraintType_ == UNCONSTRAINED || translationConstraintType_ == LOCKED)
        return;

    const float norm = direction.norm();
    if (norm < nullDirectionNorm) {
        warn(logFrames(), QStringLiteral(
            "AxisPlaneConstraint::setTranslationConstraintDir: null vector for translation constraint"));
        translationConstraintType_ = UNCONSTRAINED;
        return;
    }
    translationConstraintDir_ = direction / norm;
}

void AxisPlaneConstraint::setTranslationConstraint(Type type, const Vec& direction)
{
    setTranslationConstraintType(type);
    setTranslationConstraintDirection(direction);
}

void AxisPlaneConstraint::setRotationConstraintType(Type type)
{
    if (type == PLANE) {
        warn(logFrames(), QStringLiteral(
            "AxisPlaneConstraint::setRotationConstraintType: the PLANE type cannot be used for a rotation constraints"));
        return;
    }
    rotationConstraintType_ = type;
}

void AxisPlaneConstraint::setRotationConstraintDirection(const Vec& direction)
{
    if (rotationConstraintType_ == UNCONSTRAINED || rotationConstraintType_ == LOCKED)
        return;

    const float norm = direction.norm();
    if (norm < nullDirectionNorm) {
        warn(logFrames(), QStringLiteral(
            "AxisPlaneConstraint::setRotationConstraintDir: null vector for rotation constraint"));
        rotationConstraintType_ = UNCONSTRAINED;
        return;
    }
    rotationConstraintDir_ = direction / norm;
}

void AxisPlaneConstraint::setRotationConstraint(Type type, const Vec& direction)
{
    setRotationConstraintType(type);
    setRotationConstraintDirection(direction);
}

// ---------------------------------------------------------------------------
// LocalConstraint

LocalConstraint::~LocalConstraint() = default;

void LocalConstraint::constrainTranslation(Vec& translation, Frame* const frame)
{
    const Type type = translationConstraintType();
    if (needsDirection(type) && isNull(translationConstraintDirection()))
        return;
    Vec d;
    if (needsDirection(type))
        d = frame ? frame->rotation().rotate(translationConstraintDirection())
                  : translationConstraintDirection();
    constrainTranslationAlong(translation, type, d);
}

void LocalConstraint::constrainRotation(Quaternion& rotation, Frame* const)
{
    switch (rotationConstraintType()) {
    case AXIS:
        if (!isNull(rotationConstraintDirection()))
            constrainRotationAbout(rotation, rotationConstraintDirection());
        break;
    case LOCKED:
        rotation = Quaternion();
        break;
    case UNCONSTRAINED:
    case PLANE:
        break;
    }
}

// ---------------------------------------------------------------------------
// WorldConstraint

WorldConstraint::~WorldConstraint() = default;

void WorldConstraint::constrainTranslation(Vec& translation, Frame* const frame)
{
    const Type type = translationConstraintType();
    if (needsDirection(type) && isNull(translationConstraintDirection()))
        return;
    Vec d;
    if (needsDirection(type))
        d = referenceTransformOf(frame, translationConstraintDirection());
    constrainTranslationAlong(translation, type, d);
}

void WorldConstraint::constrainRotation(Quaternion& rotation, Frame* const frame)
{
    switch (rotationConstraintType()) {
    case AXIS:
        if (!isNull(rotationConstraintDirection()))
            constrainRotationAbout(rotation, frameTransformOf(frame, rotationConstraintDirection()));
        break;
    case LOCKED:
        rotation = Quaternion();
        break;
    case UNCONSTRAINED:
    case PLANE:
        break;
    }
}

// ---------------------------------------------------------------------------
// CameraConstraint

CameraConstraint::CameraConstraint(const Camera* const camera) : camera_(camera) {}

CameraConstraint::~CameraConstraint() = default;

void CameraConstraint::constrainTranslation(Vec& translation, Frame* const frame)
{
    const Type type = translationConstraintType();
    if (needsDirection(type) && isNull(translationConstraintDirection()))
        return;
    Vec d;
    if (needsDirection(type))
        d = referenceTransformOf(frame, cameraToWorld(camera(), translationConstraintDirection()));
    constrainTranslationAlong(translation, type, d);
}

void CameraConstraint::constrainRotation(Quaternion& rotation, Frame* const frame)
{
    switch (rotationConstraintType()) {
    case AXIS:
        if (!isNull(rotationConstraintDirection()))
            constrainRotationAbout(
                rotation, frameTransformOf(frame, cameraToWorld(camera(), rotationConstraintDirection())));
        break;
    case LOCKED:
        rotation = Quaternion();
        break;
    case UNCONSTRAINED:
    case PLANE:
        break;
    }
}

} // namespace korvane
