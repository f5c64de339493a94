// ManipulatedCameraFrame: the frame of a Camera, moved with the mouse, with
// the revolve-around point and the fly mode of the camera.
#ifndef KORVANE_INTERACTION_MANIPULATEDCAMERAFRAME_H
#define KORVANE_INTERACTION_MANIPULATEDCAMERAFRAME_H

#include <korvane/config.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QTimer>

class Korvane;
class QMouseEvent;
class QWheelEvent;

namespace korvane {

class Camera;

/// The frame of a Camera, moved with the mouse.
///
/// Its rotations revolve around the revolve-around point; in fly mode it moves
/// along the view direction at flySpeed() while a button is held, one step
/// every 10 ms, keeping flyUpVector() up. Its motions are those of the camera,
/// so the scene seems to move the other way: dragging to the right moves the
/// camera to the left and the scene follows the pointer. Unlike a
/// ManipulatedFrame it leaves the mouse grabber pool at construction: a viewer
/// does not poll it unless it is added again. Applications reach it through
/// Camera::frame().
class KORVANE_EXPORT ManipulatedCameraFrame : public ManipulatedFrame
{
    Q_OBJECT

    // The viewer starts actions, calls the protected handlers and, when it
    // switches to fly mode, updateFlyUpVector().
    friend class ::Korvane;
    friend class Camera;

public:
    ManipulatedCameraFrame();
    /// The copy has the revolve-around point (0, 0, 0) and is not in the mouse
    /// grabber pool.
    ManipulatedCameraFrame(const ManipulatedCameraFrame& other);
    /// ManipulatedFrame assignment, fly speed and fly up vector; the
    /// revolve-around point is kept.
    ManipulatedCameraFrame& operator=(const ManipulatedCameraFrame& other);
    ~ManipulatedCameraFrame() override;

    /// The world point around which the camera's rotations revolve. Plain
    /// access: Camera::setRevolveAroundPoint() also adjusts the orthographic
    /// size and is the one applications use.
    Vec revolveAroundPoint() const;
    void setRevolveAroundPoint(const Vec& revolveAroundPoint);

    /// Scene units per fly step.
    float flySpeed() const;
    /// World direction used as "up" while flying and looking around (not
    /// normalised).
    Vec flyUpVector() const;

    /// Element of ManipulatedFrame with a "ManipulatedCameraParameters" child
    /// holding the fly speed and the fly up vector (not the revolve-around
    /// point).
    QDomElement domElement(const QString& name, QDomDocument& document) const override;

public Q_SLOTS:
    void setFlySpeed(float speed);
    void setFlyUpVector(const Vec& up);

    /// Restores what domElement() wrote.
    void initFromDOMElement(const QDomElement& element) override;

protected Q_SLOTS:
    /// One spinning step: rotates around the revolve-around point.
    void spin() override;

private Q_SLOTS:
    /// One fly step (while flying), then manipulated().
    virtual void flyUpdate();

protected:
    /// Also runs the fly timer for MOVE_FORWARD and MOVE_BACKWARD.
    void startAction(int action, bool withConstraint = true) override;

    void mouseReleaseEvent(QMouseEvent* const event, Camera* const camera) override;
    void mouseMoveEvent(QMouseEvent* const event, Camera* const camera) override;
    void wheelEvent(QWheelEvent* const event, Camera* const camera) override;

private:
    /// Fly up vector <- the frame's Y axis in world coordinates.
    void updateFlyUpVector();
    Quaternion pitchYawQuaternion(int x, int y, const Camera* const camera);

    float flySpeed_;
    Vec flyUpVector_;
    QTimer flyTimer_;
    Vec revolveAroundPoint_;
};

// ---------------------------------------------------------------------------
// Inline implementation

inline Vec ManipulatedCameraFrame::revolveAroundPoint() const { return revolveAroundPoint_; }

inline void ManipulatedCameraFrame::setRevolveAroundPoint(const Vec& revolveAroundPoint)
{
    revolveAroundPoint_ = revolveAroundPoint;
}

inline float ManipulatedCameraFrame::flySpeed() const { return flySpeed_; }

inline void ManipulatedCameraFrame::setFlySpeed(float speed) { flySpeed_ = speed; }

inline Vec ManipulatedCameraFrame::flyUpVector() const { return flyUpVector_; }

inline void ManipulatedCameraFrame::setFlyUpVector(const Vec& up) { flyUpVector_ = up; }

} // namespace korvane

#endif
