// Camera placement and scene fitting: pointing the camera, changing its up
// vector, fitting a sphere, a box, the scene or a window region into the view,
// picking the point under a pixel through the depth buffer, turning a pixel
// into a 3D line, the two animated moves and the set-up from a calibration
// projection matrix.
#include "camera.h"

#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QtGlobal>

#include <cmath>

namespace korvane {

namespace {

// Process-wide scratch frames of the two animated moves: each is created at
// the first call of its move and kept for the life of the process.
ManipulatedCameraFrame* zoomScratchFrame()
{
    static ManipulatedCameraFrame* const frame = new ManipulatedCameraFrame();
    return frame;
}

ManipulatedCameraFrame* fitScratchFrame()
{
    static ManipulatedCameraFrame* const frame = new ManipulatedCameraFrame();
    return frame;
}

// Determinant of the 3 x 3 matrix whose rows are (a, b, c), (d, e, f), (g, h, i).
float det(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

} // namespace

void Camera::lookAt(const Vec& target) { setViewDirection(target - position()); }

void Camera::setViewDirection(const Vec& direction)
{
    if (direction.squaredNorm() < 1e-10f)
        return;

    Vec xAxis = cross(direction, upVector());
    if (xAxis.squaredNorm() < 1e-10f) {
        // The direction is parallel to the up vector: keep the current X axis.
        xAxis = frame_->inverseTransformOf(Vec(1.0f, 0.0f, 0.0f));
    }

    Quaternion q;
    q.setFromRotatedBase(xAxis, cross(xAxis, direction), -direction);
    frame_->setOrientationWithConstraint(q);
}

void Camera::setUpVector(const Vec& up, bool noMove)
{
    // The rotation, in camera coordinates, that takes the camera's Y axis onto up.
    const Quaternion q(Vec(0.0f, 1.0f, 0.0f), frame_->transformOf(up));

    if (!noMove) {
        // Keep the revolve-around point at the same place on screen.
        const Vec rap = revolveAroundPoint();
        frame_->setPosition(rap - (frame_->orientation() * q).rotate(frame_->coordinatesOf(rap)));
    }

    frame_->rotate(q);
    frame_->updateFlyUpVector();
}

void Camera::setOrientation(float theta, float phi)
{
    // Turn about the world Y axis by theta, then about the horizontal axis
    // that this turn produced, (-cos theta, 0, sin theta) in world
    // coordinates, by phi: the second rotation is applied after the first.
    const Quaternion rot1(Vec(0.0f, 1.0f, 0.0f), theta);
    const Quaternion rot2(Vec(-std::cos(theta), 0.0f, std::sin(theta)), phi);
    setOrientation(rot2 * rot1);
}

void Camera::fitSphere(const Vec& center, float radius)
{
    float distance = 0.0f;
    switch (type()) {
    case PERSPECTIVE: {
        const float yview = radius / std::sin(fieldOfView() / 2.0f);
        const float xview = radius / std::sin(horizontalFieldOfView() / 2.0f);
        distance = qMax(xview, yview);
        break;
    }
    case ORTHOGRAPHIC:
        distance = dot(center - revolveAroundPoint(), viewDirection()) + radius / orthoCoef_;
        break;
    }

    Vec newPos(center - distance * viewDirection());
    frame_->setPositionWithConstraint(newPos);
}

void Camera::fitBoundingBox(const Vec& min, const Vec& max)
{
    const float diameter = qMax(std::fabs(max.y - min.y), std::fabs(max.x - min.x));
    fitSphere(0.5f * (min + max), 0.5f * qMax(std::fabs(max.z - min.z), diameter));
}

void Camera::showEntireScene() { fitSphere(sceneCenter(), sceneRadius()); }

void Camera::centerScene() { frame_->projectOnLine(sceneCenter(), viewDirection()); }

void Camera::setSceneBoundingBox(const Vec& min, const Vec& max)
{
    setSceneCenter((min + max) / 2.0f);
    setSceneRadius(0.5f * (max - min).norm());
}

void Camera::setFOVToFitScene()
{
    const float distance = distanceToSceneCenter();
    if (distance > std::sqrt(2.0f) * sceneRadius())
        setFieldOfView(2.0f * std::asin(sceneRadius() / distance));
    else
        setFieldOfView(1.5707964f);
}

void Camera::fitScreenRegion(const QRect& rectangle)
{
    const Vec vd = viewDirection();
    const float distToPlane = distanceToSceneCenter();
    const QPoint center = rectangle.center();

    // The point of a pixel's line at the scene centre's depth.
    auto pointAtDepth = [&](const QPoint& pixel) {
        Vec orig, dir;
        convertClickToLine(pixel, orig, dir);
        return orig + (distToPlane / dot(dir, vd)) * dir;
    };

    const Vec newCenter = pointAtDepth(center);
    const Vec pointX = pointAtDepth(QPoint(rectangle.left(), center.y()));
    const Vec pointY = pointAtDepth(QPoint(center.x(), rectangle.top()));

    float distance = 0.0f;
    switch (type()) {
    case PERSPECTIVE: {
        const float distX = (pointX - newCenter).norm() / std::sin(horizontalFieldOfView() / 2.0f);
        const float distY = (pointY - newCenter).norm() / std::sin(fieldOfView() / 2.0f);
        distance = qMax(distX, distY);
        break;
    }
    case ORTHOGRAPHIC: {
        const float dist = dot(newCenter - revolveAroundPoint(), vd);
        const float aspect = aspectRatio();
        const float distX = (pointX - newCenter).norm() / orthoCoef_ / ((aspect < 1.0f) ? 1.0f : aspect);
        const float distY = (pointY - newCenter).norm() / orthoCoef_ / ((aspect < 1.0f) ? 1.0f / aspect : 1.0f);
        distance = dist + qMax(distX, distY);
        break;
    }
    }

    Vec newPos(newCenter - distance * vd);
    frame_->setPositionWithConstraint(newPos);
}

void Camera::convertClickToLine(const QPoint& pixel, Vec& origin, Vec& direction) const
{
    const float width = static_cast<float>(screenWidth());
    const float height = static_cast<float>(screenHeight());
    switch (type()) {
    case PERSPECTIVE: {
        origin = position();
        const float t = std::tan(fieldOfView() / 2.0f);
        direction = Vec(t * (2.0f * pixel.x() / width - 1.0f) * aspectRatio(),
                        t * (2.0f * (height - pixel.y()) / height - 1.0f), -1.0f);
        direction = worldCoordinatesOf(direction) - origin;
        direction.normalize();
        break;
    }
    case ORTHOGRAPHIC: {
        GLdouble w, h;
        getOrthoWidthHeight(w, h);
        origin = Vec(static_cast<float>((2.0f * pixel.x() / width - 1.0f) * w),
                     static_cast<float>(-(2.0f * pixel.y() / height - 1.0f) * h), 0.0f);
        origin = worldCoordinatesOf(origin);
        direction = viewDirection();
        break;
    }
    }
}

Vec Camera::pointUnderPixel(const QPoint& pixel, bool& found) const
{
    // The cleared depth; also what a pixel outside the window keeps, since
    // OpenGL gives no defined value there.
    float depth = 1.0f;
    // Qt rows count from the top of the widget, OpenGL rows from the bottom.
    // On a high-DPI screen the pixel is in widget pixels while the depth
    // buffer is in device pixels: the current viewport gives the scale.
    if (pixel.x() >= 0 && pixel.x() < screenWidth() && pixel.y() >= 0 && pixel.y() < screenHeight()) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        int x = pixel.x();
        int y = screenHeight() - 1 - pixel.y();
        if (viewport[2] > 0 && viewport[3] > 0
            && (viewport[2] != screenWidth() || viewport[3] != screenHeight())) {
            x = viewport[0] + static_cast<int>((pixel.x() + 0.5) * viewport[2] / screenWidth());
            y = viewport[1] + viewport[3] - 1
                - static_cast<int>((pixel.y() + 0.5) * viewport[3] / screenHeight());
        }
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }
    found = depth < 1.0f;
    const Vec point(static_cast<float>(pixel.x()), static_cast<float>(pixel.y()), depth);
    return unprojectedCoordinatesOf(point);
}

bool Camera::setSceneCenterFromPixel(const QPoint& pixel)
{
    bool found;
    const Vec point = pointUnderPixel(pixel, found);
    if (found)
        setSceneCenter(point);
    return found;
}

bool Camera::setRevolveAroundPointFromPixel(const QPoint& pixel)
{
    bool found;
    const Vec point = pointUnderPixel(pixel, found);
    if (found)
        setRevolveAroundPoint(point);
    return found;
}

void Camera::interpolateToZoomOnPixel(const QPoint& pixel)
{
    bool found;
    const Vec target = pointUnderPixel(pixel, found);
    if (!found)
        return;

    if (interpolationKfi_->interpolationIsStarted())
        interpolationKfi_->stopInterpolation();
    interpolationKfi_->deletePath();

    const Vec pos = position();
    const Quaternion ori = orientation();
    interpolationKfi_->addKeyFrame(Frame(pos, ori), 0.0f);
    interpolationKfi_->addKeyFrame(Frame(0.3f * pos + 0.7f * target, ori), 0.4f);

    // Turn a scratch copy of the frame towards the target with the camera's
    // own lookAt(), then give the camera its frame back.
    ManipulatedCameraFrame* const scratch = zoomScratchFrame();
    scratch->setPositionAndOrientation(0.9f * target + 0.1f * pos, ori);
    ManipulatedCameraFrame* const original = frame_;
    setFrame(scratch);
    lookAt(target);
    setFrame(original);

    interpolationKfi_->addKeyFrame(Frame(scratch->position(), scratch->orientation()), 1.0f);
    interpolationKfi_->startInterpolation(-1);
}

void Camera::interpolateToFitScene()
{
    if (interpolationKfi_->interpolationIsStarted())
        interpolationKfi_->stopInterpolation();
    interpolationKfi_->deletePath();

    interpolationKfi_->addKeyFrame(Frame(position(), orientation()), 0.0f);

    // Fit a scratch copy of the frame, then give the camera its frame back.
    // The scratch frame also takes the revolve-around point, which the
    // orthographic fit measures its depth from.
    ManipulatedCameraFrame* const scratch = fitScratchFrame();
    scratch->setPositionAndOrientation(position(), orientation());
    scratch->setRevolveAroundPoint(revolveAroundPoint());
    ManipulatedCameraFrame* const original = frame_;
    setFrame(scratch);
    showEntireScene();
    setFrame(original);

    interpolationKfi_->addKeyFrame(Frame(scratch->position(), scratch->orientation()), 1.0f);
    interpolationKfi_->startInterpolation(-1);
}

void Camera::setFromProjectionMatrix(const float m[12])
{
    // Rows of the 3 x 4 matrix, normalised.
    Vec line1(m[0], m[1], m[2]);
    Vec line2(m[4], m[5], m[6]);
    Vec line3(m[8], m[9], m[10]);
    line1.normalize();
    line2.normalize();
    line3.normalize();

    // The camera centre: the kernel of the matrix.
    const float w = -det(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    const Vec cam(det(m[1], m[2], m[3], m[5], m[6], m[7], m[9], m[10], m[11]) / w,
                  -det(m[0], m[2], m[3], m[4], m[6], m[7], m[8], m[10], m[11]) / w,
                  det(m[0], m[1], m[3], m[4], m[5], m[7], m[8], m[9], m[11]) / w);

    // The camera looks along the third row; image y points down.
    const Vec zAxis = -line3;
    Vec xAxis = cross(cross(zAxis, line1), zAxis);
    xAxis.normalize();
    Vec yAxis = -cross(cross(zAxis, line2), zAxis);
    yAxis.normalize();

    float rot[3][3];
    for (int i = 0; i < 3; ++i) {
        rot[i][0] = xAxis[i];
        rot[i][1] = yAxis[i];
        rot[i][2] = zAxis[i];
    }
    Quaternion q;
    q.setFromRotationMatrix(rot);
    setOrientation(q);
    frame_->setPosition(cam);

    // Assumes the principal point at the centre of the image.
    Vec u = cross(line2, xAxis);
    u.normalize();
    setFieldOfView(2.0f * std::acos(dot(u, zAxis)));
}

} // namespace korvane
