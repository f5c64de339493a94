// ManipulatedFrame: what the frame does with the mouse events a viewer hands
// to it. Every motion is computed in the camera's view, so that the frame
// follows the pointer on screen wherever the camera is, and goes through the
// frame's constraint.
#include "manipulatedframe.h"

#include "mouseaction_p.h"

#include <korvane/base/logging_p.h>
#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QMouseEvent>
#include <QString>
#include <QWheelEvent>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace korvane {

using namespace MouseActions;

namespace {

// The deformed ball: a unit sphere near the centre, continued beyond
// x² + y² = 0.5 by the hyperbolic sheet z = 0.5 / sqrt(x² + y²).
float projectOnBall(float x, float y)
{
    const float size = 1.0f;
    const float size2 = size * size;
    const float sizeLimit = size2 * 0.5f;

    const float d = x * x + y * y;
    return d < sizeLimit ? std::sqrt(size2 - d) : sizeLimit / std::sqrt(d);
}

} // namespace

void ManipulatedFrame::checkIfGrabsMouse(int x, int y, const Camera* const camera)
{
    const int threshold = 10;
    const Vec proj = camera->projectedCoordinatesOf(position());
    setGrabsMouse(keepsGrabbingMouse_ || (std::fabs(x - proj.x) < threshold &&
                                          std::fabs(y - proj.y) < threshold));
}

void ManipulatedFrame::mousePressEvent(QMouseEvent* const event, Camera* const)
{
    if (grabsMouse())
        keepsGrabbingMouse_ = true;

    // Without an action the event is left to the parent widget.
    if (action_ == NO_MOUSE_ACTION)
        event->ignore();

    prevPos_ = pressPos_ = event->pos();
}

void ManipulatedFrame::mouseReleaseEvent(QMouseEvent* const, Camera* const)
{
    keepsGrabbingMouse_ = false;

    restoreConstraint();

    if ((action_ == ROTATE || action_ == SCREEN_ROTATE) && mouseSpeed_ >= spinningSensitivity())
        startSpinning(delay_);

    action_ = NO_MOUSE_ACTION;
}

void ManipulatedFrame::mouseDoubleClickEvent(QMouseEvent* const event, Camera* const camera)
{
    // Only a plain double click, with no modifier and no other button held.
    if (event->modifiers() != Qt::NoModifier || (event->buttons() & ~event->button()) != Qt::NoButton)
        return;

    switch (event->button()) {
    case Qt::LeftButton:
        alignWithFrame(camera->frame(), false, 0.85f);
        break;
    case Qt::RightButton:
        projectOnLine(camera->position(), camera->viewDirection());
        break;
    default:
        break;
    }
}

void ManipulatedFrame::wheelEvent(QWheelEvent* const event, Camera* const camera)
{
    if (action_ == ZOOM) {
        const float wheelSensitivityCoef = 8E-4f;
        const float distance = (camera->position() - position()).norm();
        Vec trans(0.0f, 0.0f,
                  -distance * wheelDelta(event) * wheelSensitivity() * wheelSensitivityCoef);
        trans = camera->frame()->orientation().rotate(trans);
        if (referenceFrame())
            trans = referenceFrame()->transformOf(trans);
        translate(trans);
        Q_EMIT manipulated();
    }

    restoreConstraint();
    action_ = NO_MOUSE_ACTION;
}

// A screen displacement in pixels, turned into scene units at the depth z
// (camera coordinates) of the moved point.
Vec screenToScene(Vec trans, float depth, const Camera* const camera)
{
    switch (camera->type()) {
    case Camera::PERSPECTIVE:
        trans *= 2.0f * std::tan(camera->fieldOfView() / 2.0f) * std::fabs(depth) /
                 camera->screenHeight();
        break;
    case Camera::ORTHOGRAPHIC: {
        GLdouble w, h;
        camera->getOrthoWidthHeight(w, h);
        trans.x *= static_cast<float>(2.0 * w / camera->screenWidth());
        trans.y *= static_cast<float>(2.0 * h / camera->screenHeight());
        break;
    }
    }
    return trans;
}

void ManipulatedFrame::mouseMoveEvent(QMouseEvent* const event, Camera* const camera)
{
    switch (action_) {
    case NO_MOUSE_ACTION:
        return;

    case TRANSLATE:
    case SCREEN_TRANSLATE: {
        const QPoint delta = event->pos() - prevPos_;
        Vec trans;
        if (action_ == TRANSLATE) {
            trans = Vec(delta.x(), -delta.y(), 0.0f);
        } else {
            switch (mouseOriginalDirection(event)) {
            case 1:
                trans = Vec(delta.x(), 0.0f, 0.0f);
                break;
            case -1:
                trans = Vec(0.0f, -delta.y(), 0.0f);
                break;
            default:
                break;
            }
        }
        trans = screenToScene(trans, camera->frame()->coordinatesOf(position()).z, camera);
        trans = translationSensitivity() * trans;
        // Camera coordinates to world, then to the reference frame.
        trans = camera->frame()->orientation().rotate(trans);
        if (referenceFrame())
            trans = referenceFrame()->transformOf(trans);
        translate(trans);
        break;
    }

    case ZOOM: {
        // Moving down brings the frame towards the camera; the full window
        // height covers its whole distance.
        const float distance = (camera->position() - position()).norm();
        Vec trans(0.0f, 0.0f,
                  distance * (event->pos().y() - prevPos_.y()) / static_cast<float>(camera->screenHeight()));
        trans = camera->frame()->orientation().rotate(trans);
        if (referenceFrame())
            trans = referenceFrame()->transformOf(trans);
        translate(trans);
        break;
    }

    case SCREEN_ROTATE: {
        const Vec c = camera->projectedCoordinatesOf(position());
        const float prevAngle = std::atan2(prevPos_.y() - c.y, prevPos_.x() - c.x);
        const float angle = std::atan2(event->pos().y() - c.y, event->pos().x() - c.x);
        // The view direction, in the frame's coordinates.
        const Vec axis = transformOf(camera->frame()->inverseTransformOf(Vec(0.0f, 0.0f, -1.0f)));
        const Quaternion rot(axis, angle - prevAngle);
        computeMouseSpeed(event);
        setSpinningQuaternion(rot);
        spin();
        break;
    }

    case ROTATE: {
        const Vec c = camera->projectedCoordinatesOf(position());
        Quaternion rot = deformedBallQuaternion(event->pos().x(), event->pos().y(), c.x, c.y, camera);
        // The inverse rotation, its axis taken from camera coordinates to the
        // frame's own.
        Vec axis(-rot[0], -rot[1], -rot[2]);
        axis = camera->frame()->orientation().rotate(axis);
        axis = transformOf(axis);
        rot[0] = axis.x;
        rot[1] = axis.y;
        rot[2] = axis.z;
        computeMouseSpeed(event);
        setSpinningQuaternion(rot);
        spin();
        break;
    }

    default:
        warn(logInteraction(),
             QStringLiteral("ManipulatedFrame::mouseMoveEvent: unhandled mouse action (%1)").arg(action_));
        break;
    }

    prevPos_ = event->pos();
    Q_EMIT manipulated();
}

Quaternion ManipulatedFrame::deformedBallQuaternion(int x, int y, float cx, float cy,
                                                    const Camera* const camera)
{
    const float width = static_cast<float>(camera->screenWidth());
    const float height = static_cast<float>(camera->screenHeight());
    const float r = rotationSensitivity();

    const float px = r * (prevPos_.x() - cx) / width;
    const float py = r * (cy - prevPos_.y()) / height;
    const float dx = r * (x - cx) / width;
    const float dy = r * (cy - y) / height;

    const Vec p1(px, py, projectOnBall(px, py));
    const Vec p2(dx, dy, projectOnBall(dx, dy));
    const Vec axis = cross(p2, p1);
    // Rounding can push the sine a hair above 1, where asin has no value.
    const float sine = std::sqrt(axis.squaredNorm() / p1.squaredNorm() / p2.squaredNorm());
    const float angle = 2.0f * std::asin(std::min(sine, 1.0f));
    return Quaternion(axis, angle);
}

} // namespace korvane
