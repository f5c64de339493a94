// The axis and plane constraints: AxisPlaneConstraint stores the types and
// unit directions; LocalConstraint and WorldConstraint express those
// directions in the frame's or the world's coordinates before filtering a
// displacement. CameraConstraint, which needs the camera, is defined with the
// camera (camera/cameraconstraint.cpp).
#include <korvane/base/logging_p.h>
#include <korvane/frames/constraint.h>
#include <korvane/frames/constraint_p.h>
#include <korvane/frames/frame.h>

#include <QString>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace constraints {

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

void constrainRotationAbout(Quaternion& rotation, const Vec& d)
{
    Vec axis(static_cast<float>(rotation[0]), static_cast<float>(rotation[1]),
             static_cast<float>(rotation[2]));
    axis.projectOnAxis(d);
    // Rounding may push a unit quaternion's scalar part just past 1.
    const double w = std::max(-1.0, std::min(1.0, rotation[3]));
    rotation = Quaternion(axis, 2.0 * std::acos(w));
}

Vec referenceTransformOf(const Frame* frame, const Vec& v)
{
    return (frame && frame->referenceFrame()) ? frame->referenceFrame()->transformOf(v) : v;
}

Vec frameTransformOf(const Frame* frame, const Vec& v)
{
    return frame ? frame->transformOf(v) : v;
}

} // namespace constraints

namespace {

// Both direction setters: the direction is stored, as a unit vector, only for
// a type that uses one; a null direction makes the type UNCONSTRAINED with the
// setter's own warning and is not stored.
void setConstraintDirection(AxisPlaneConstraint::Type& type, Vec& stored, const Vec& direction,
                            const QString& nullDirectionWarning)
{
    if (type == AxisPlaneConstraint::UNCONSTRAINED || type == AxisPlaneConstraint::LOCKED)
        return;

    const float norm = direction.norm();
    if (norm < constraints::nullDirectionNorm) {
        warn(logFrames(), nullDirectionWarning);
        type = AxisPlaneConstraint::UNCONSTRAINED;
        return;
    }
    stored = direction / norm;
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
    setConstraintDirection(translationConstraintType_, translationConstraintDir_, direction,
                           QStringLiteral("AxisPlaneConstraint::setTranslationConstraintDir: "
                                          "null vector for translation constraint"));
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
    // PLANE is refused by setRotationConstraintType(), so the shared test of
    // the type means AXIS here.
    setConstraintDirection(rotationConstraintType_, rotationConstraintDir_, direction,
                           QStringLiteral("AxisPlaneConstraint::setRotationConstraintDir: "
                                          "null vector for rotation constraint"));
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
    constraints::filterTranslation(*this, translation, [frame](const Vec& d) {
        return frame ? frame->rotation().rotate(d) : d;
    });
}

void LocalConstraint::constrainRotation(Quaternion& rotation, Frame* const)
{
    constraints::filterRotation(*this, rotation, [](const Vec& d) { return d; });
}

// ---------------------------------------------------------------------------
// WorldConstraint

WorldConstraint::~WorldConstraint() = default;

void WorldConstraint::constrainTranslation(Vec& translation, Frame* const frame)
{
    constraints::filterTranslation(*this, translation, [frame](const Vec& d) {
        return constraints::referenceTransformOf(frame, d);
    });
}

void WorldConstraint::constrainRotation(Quaternion& rotation, Frame* const frame)
{
    constraints::filterRotation(*this, rotation, [frame](const Vec& d) {
        return constraints::frameTransformOf(frame, d);
    });
}

} // namespace korvane
