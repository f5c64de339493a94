// ManipulatedCameraFrame: what the camera's frame does with the mouse events
// of a viewer. Displacements are computed in the frame's own coordinates (X to
// the right of the screen, Y up, the camera looking along -Z) and rotations
// are quaternions in the same coordinates, all applied through the frame's
// constraint. The press and double click handlers and the deformed ball are
// those of ManipulatedFrame.
#include "manipulatedcameraframe.h"

#include "mouseaction_p.h"

#include <korvane/camera/camera.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRect>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace korvane {

using namespace MouseActions;

namespace {

// Depth at which a zoom is measured: that of the camera's revolve-around
// point, but never less than a fifth of the scene radius, so that the camera
// still moves when it sits on that point.
float zoomDepth(const Camera* const camera)
{
    return std::max(std::fabs(camera->frame()->coordinatesOf(camera->revolveAroundPoint()).z),
                    0.2f * camera->sceneRadius());
}

// The notification sent 400 ms after the last of a run of wheel steps. A
// QTimer restarted at every step would register a new timer with the event
// dispatcher each time, a heap allocation per step; this single shot is
// started once per run instead, each step only moves the deadline, and a shot
// that fires before the deadline waits for the remainder. One per camera
// frame, created on its first wheel step as a child of the frame.
class WheelNotification : public QObject
{
    Q_OBJECT

public:
    static constexpr int delay = 400;

    explicit WheelNotification(QObject* parent) : QObject(parent) { timer.setSingleShot(true); }

    // A step at this moment.
    void step()
    {
        lastStep.start();
        if (!timer.isActive())
            timer.start(delay);
    }

    // Whether the deadline has come; if not, the shot is started again for
    // the time left.
    bool due()
    {
        const qint64 left = delay - lastStep.elapsed();
        if (left <= 0)
            return true;
        timer.start(int(left));
        return false;
    }

    QTimer timer;
    QElapsedTimer lastStep;
};

} // namespace

void ManipulatedCameraFrame::mouseReleaseEvent(QMouseEvent* const event, Camera* const camera)
{
    if (action_ == MOVE_FORWARD || action_ == MOVE_BACKWARD) {
        flyTimer_.stop();
        // A flight started since the last wheel step replaced its pending
        // notification.
        if (WheelNotification* const notification =
                findChild<WheelNotification*>(QString(), Qt::FindDirectChildrenOnly))
            notification->timer.stop();
    }

    if (action_ == ZOOM_ON_REGION)
        camera->fitScreenRegion(QRect(pressPos_, event->pos()));

    ManipulatedFrame::mouseReleaseEvent(event, camera);
}

void ManipulatedCameraFrame::wheelEvent(QWheelEvent* const event, Camera* const camera)
{
    const float wheelSensitivityCoef = 8E-4f;
    const int delta = wheelDelta(event);

    switch (action_) {
    case ZOOM: {
        const Vec trans(0.0f, 0.0f, zoomDepth(camera) * delta * wheelSensitivity() * wheelSensitivityCoef);
        translate(localInverseTransformOf(trans));
        Q_EMIT manipulated();
        break;
    }
    case MOVE_FORWARD:
    case MOVE_BACKWARD: {
        const Vec trans(0.0f, 0.0f, 0.2f * flySpeed() * delta);
        translate(localInverseTransformOf(trans));
        Q_EMIT manipulated();
        break;
    }
    default:
        break;
    }

    restoreConstraint();

    // One more manipulated() 400 ms after the last wheel step, sent by
    // flyUpdate() once the action is over; a new step restarts the delay.
    // While the fly timer runs (a flight, or a wheel step bound to one), it
    // becomes that single shot itself, as the flight's steps must stop.
    if (flyTimer_.isActive()) {
        flyTimer_.setSingleShot(true);
        flyTimer_.start(WheelNotification::delay);
    } else {
        WheelNotification* notification =
            findChild<WheelNotification*>(QString(), Qt::FindDirectChildrenOnly);
        if (!notification) {
            notification = new WheelNotification(this);
            connect(&notification->timer, &QTimer::timeout, this, [this, notification]() {
                // A flight started in the meantime replaced the notification.
                if (notification->due() && !flyTimer_.isActive())
                    flyUpdate();
            });
        }
        notification->step();
    }

    action_ = NO_MOUSE_ACTION;
}

void ManipulatedCameraFrame::mouseMoveEvent(QMouseEvent* const event, Camera* const camera)
{
    switch (action_) {
    case NO_MOUSE_ACTION:
        return;

    case ZOOM_ON_REGION:
        // The region lies between the press and the previous position; the
        // viewer draws it and fits it at the release.
        prevPos_ = event->pos();
        return;

    case TRANSLATE:
    case SCREEN_TRANSLATE: {
        const QPoint delta = prevPos_ - event->pos();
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
        // The points at the revolve-around point's depth move with the pointer.
        trans = screenToScene(trans, camera->frame()->coordinatesOf(revolveAroundPoint()).z, camera);
        translate(localInverseTransformOf(translationSensitivity() * trans));
        break;
    }

    case MOVE_FORWARD: {
        rotate(pitchYawQuaternion(event->pos().x(), event->pos().y(), camera));
        translate(localInverseTransformOf(Vec(0.0f, 0.0f, -flySpeed())));
        break;
    }

    case MOVE_BACKWARD: {
        rotate(pitchYawQuaternion(event->pos().x(), event->pos().y(), camera));
        translate(localInverseTransformOf(Vec(0.0f, 0.0f, flySpeed())));
        break;
    }

    case LOOK_AROUND:
        rotate(pitchYawQuaternion(event->pos().x(), event->pos().y(), camera));
        break;

    case ROTATE: {
        const Vec c = camera->projectedCoordinatesOf(revolveAroundPoint());
        const Quaternion rot = deformedBallQuaternion(event->pos().x(), event->pos().y(), c.x, c.y, camera);
        computeMouseSpeed(event);
        setSpinningQuaternion(rot);
        spin();
        break;
    }

    case SCREEN_ROTATE: {
        const Vec c = camera->projectedCoordinatesOf(revolveAroundPoint());
        const float angle = std::atan2(event->pos().y() - c.y, event->pos().x() - c.x) -
                            std::atan2(prevPos_.y() - c.y, prevPos_.x() - c.x);
        const Quaternion rot(Vec(0.0f, 0.0f, 1.0f), angle);
        computeMouseSpeed(event);
        setSpinningQuaternion(rot);
        spin();
        updateFlyUpVector();
        break;
    }

    case ROLL: {
        // A drag over the full window width rolls the camera half a turn.
        const float angle = 3.1415927f * (event->pos().x() - prevPos_.x()) / camera->screenWidth();
        const Quaternion rot(Vec(0.0f, 0.0f, 1.0f), angle);
        rotate(rot);
        setSpinningQuaternion(rot);
        updateFlyUpVector();
        break;
    }

    case ZOOM: {
        // Dragging down moves the camera forwards; the full window height
        // covers the zoom depth.
        const Vec trans(0.0f, 0.0f,
                        -zoomDepth(camera) * (event->pos().y() - prevPos_.y()) /
                            static_cast<float>(camera->screenHeight()));
        translate(localInverseTransformOf(trans));
        break;
    }

    default:
        // Values beyond the enumeration move nothing.
        break;
    }

    prevPos_ = event->pos();
    Q_EMIT manipulated();
}

Quaternion ManipulatedCameraFrame::pitchYawQuaternion(int x, int y, const Camera* const camera)
{
    const float r = rotationSensitivity();
    const Quaternion pitch(Vec(1.0f, 0.0f, 0.0f),
                           r * (prevPos_.y() - y) / static_cast<float>(camera->screenHeight()));
    // About the fly up vector rather than the camera's own Y axis, so that the
    // horizon stays level.
    const Quaternion yaw(transformOf(flyUpVector()),
                         r * (prevPos_.x() - x) / static_cast<float>(camera->screenWidth()));
    return yaw * pitch;
}

} // namespace korvane

#include "manipulatedcameraframe_mouse.moc"
