// CameraConstraint, declared in <korvane/frames/constraint.h>, is defined here
// because it reads the camera's frame: the frames layer stays below the camera.
// Its directions are camera coordinates, turned into world ones by the
// camera's frame before the filtering that the other constraints share.
#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/frames/constraint_p.h>
#include <korvane/interaction/manipulatedcameraframe.h>

namespace korvane {

namespace {

// Camera to world. Without a camera the directions are taken as world ones.
Vec cameraToWorld(const Camera* camera, const Vec& v)
{
    return camera ? camera->frame()->inverseTransformOf(v) : v;
}

} // namespace

CameraConstraint::CameraConstraint(const Camera* const camera) : camera_(camera) {}

CameraConstraint::~CameraConstraint() = default;

void CameraConstraint::constrainTranslation(Vec& translation, Frame* const frame)
{
    constraints::filterTranslation(*this, translation, [this, frame](const Vec& d) {
        return constraints::referenceTransformOf(frame, cameraToWorld(camera(), d));
    });
}

void CameraConstraint::constrainRotation(Quaternion& rotation, Frame* const frame)
{
    constraints::filterRotation(*this, rotation, [this, frame](const Vec& d) {
        return constraints::frameTransformOf(frame, cameraToWorld(camera(), d));
    });
}

} // namespace korvane
