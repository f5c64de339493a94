// ManipulatedFrame: a Frame that the user moves with the mouse, which is also a
// MouseGrabber.
#ifndef KORVANE_INTERACTION_MANIPULATEDFRAME_H
#define KORVANE_INTERACTION_MANIPULATEDFRAME_H

#include <korvane/config.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>
#include <korvane/interaction/mousegrabber.h>

#include <QDomDocument>
#include <QDomElement>
#include <QElapsedTimer>
#include <QPoint>
#include <QString>
#include <QTimer>

class Korvane;
class QMouseEvent;
class QWheelEvent;

namespace korvane {

class Camera;
class ManipulatedCameraFrame;

/// A Frame that the user moves with the mouse.
///
/// Give it to a viewer with Korvane::setManipulatedFrame(): the mouse bindings
/// of the FRAME handler (Control + buttons by default) then rotate, translate
/// and zoom it, in the camera's view, through its constraint. A rotation
/// released while the mouse moves fast goes on spinning. Every move emits
/// manipulated() and every spinning step spun(); the viewer repaints on both.
/// A viewer drives it: startAction() at a press (or before a wheel step), then
/// the event handlers. An action started without constraint suspends the
/// frame's constraint until the action ends.
///
/// It is also a MouseGrabber: with mouse tracking on, it grabs the mouse when
/// the pointer comes within 10 pixels of its projected origin, and the plain
/// buttons then move it. Draw an object in its coordinates with
/// glMultMatrixd(frame.matrix()).
class KORVANE_EXPORT ManipulatedFrame : public Frame, public MouseGrabber
{
    Q_OBJECT

    // The viewer starts actions and calls the protected handlers, also the
    // versions of this class without virtual dispatch on a camera frame that
    // is not its camera's.
    friend class ::Korvane;
    friend class Camera;
    friend class ManipulatedCameraFrame;

public:
    /// At the world origin, sensitivities 1 (spinning 0.3), registered in the
    /// mouse grabber pool.
    ManipulatedFrame();
    /// The copy has this frame's placement and sensitivities, is registered in
    /// the mouse grabber pool, and starts idle and not spinning.
    ManipulatedFrame(const ManipulatedFrame& other);
    /// Copies the Frame part and the four sensitivities; the action, the mouse
    /// positions and the spinning state stay those of this frame.
    ManipulatedFrame& operator=(const ManipulatedFrame& other);
    ~ManipulatedFrame() override;

Q_SIGNALS:
    /// After every change made by a mouse move, a wheel step or a fly step.
    void manipulated();
    /// After every step of the spinning timer.
    void spun();

public:
    /// \name Sensitivities
    /// Scale factors of the mouse motions (1 by default).
    /// @{
    float rotationSensitivity() const;
    float translationSensitivity() const;
    /// Minimum mouse speed at release, in pixels per millisecond, for a
    /// rotation to go on spinning.
    float spinningSensitivity() const;
    float wheelSensitivity() const;
    /// @}

    bool isSpinning() const;
    /// The rotation applied at each spinning step, in the frame's coordinates.
    Quaternion spinningQuaternion() const;

    /// True while a mouse action is under way.
    bool isManipulated() const;

    /// The action under way (a Korvane::MouseAction value) and the mouse
    /// positions of the drag, in widget pixels: the press that began it and the
    /// last handled event. Press and previous position delimit the rectangle of
    /// a zoom on region.
    int currentMouseAction() const;
    QPoint pressPosition() const;
    QPoint previousPosition() const;

    QObject* qObject();

    /// The frame grabs the mouse when the pointer is strictly less than 10
    /// pixels away from its projected origin in both directions, and during a
    /// whole drag begun while it grabbed.
    void checkIfGrabsMouse(int x, int y, const Camera* const camera) override;

    /// Frame element with a "ManipulatedParameters" child holding the four
    /// sensitivities.
    QDomElement domElement(const QString& name, QDomDocument& document) const override;

public Q_SLOTS:
    /// None of these checks its argument: zero freezes the motion, a negative
    /// value reverses it.
    void setRotationSensitivity(float sensitivity);
    void setTranslationSensitivity(float sensitivity);
    void setSpinningSensitivity(float sensitivity);
    void setWheelSensitivity(float sensitivity);
    void setSpinningQuaternion(const Quaternion& spinningQuaternion);

    /// Spinning: a repeating timer of updateInterval milliseconds that applies
    /// the spinning quaternion and emits spun() at each timeout.
    virtual void startSpinning(int updateInterval);
    virtual void stopSpinning();

    /// Restores the placement and the sensitivities and stops spinning.
    void initFromDOMElement(const QDomElement& element) override;

protected Q_SLOTS:
    /// One spinning step: rotates the frame by the spinning quaternion.
    virtual void spin();

private Q_SLOTS:
    void spinUpdate();

protected:
    /// Begins the action (a Korvane::MouseAction value). Without
    /// withConstraint, the frame's constraint is suspended until the action
    /// ends.
    virtual void startAction(int action, bool withConstraint = true);

    void mousePressEvent(QMouseEvent* const event, Camera* const camera) override;
    void mouseDoubleClickEvent(QMouseEvent* const event, Camera* const camera) override;
    void mouseReleaseEvent(QMouseEvent* const event, Camera* const camera) override;
    void mouseMoveEvent(QMouseEvent* const event, Camera* const camera) override;
    void wheelEvent(QWheelEvent* const event, Camera* const camera) override;

    /// Mouse speed (pixels per millisecond) and delay between the previous
    /// position and this event.
    void computeMouseSpeed(const QMouseEvent* const event);
    /// Direction of a screen translation, fixed by the first move of the drag
    /// that leaves the diagonal: 1 horizontal, -1 vertical, 0 not decided yet.
    int mouseOriginalDirection(const QMouseEvent* const event);
    /// The rotation of a trackball centred on the screen point (cx, cy) that
    /// takes the previous position to (x, y), in camera coordinates.
    Quaternion deformedBallQuaternion(int x, int y, float cx, float cy,
                                      const Camera* const camera);

private:
    /// Gives back the constraint suspended by startAction(), if any.
    void restoreConstraint();

    int action_;
    Constraint* previousConstraint_;
    QPoint prevPos_;
    QPoint pressPos_;

    float rotSensitivity_;
    float transSensitivity_;
    float spinningSensitivity_;
    float wheelSensitivity_;

    QElapsedTimer lastMoveTime_;
    float mouseSpeed_;
    int delay_;

    bool isSpinning_;
    QTimer spinningTimer_;
    Quaternion spinningQuaternion_;

    bool dirIsFixed_;
    bool horiz_;
    bool keepsGrabbingMouse_;
};

// ---------------------------------------------------------------------------
// Inline implementation

inline float ManipulatedFrame::rotationSensitivity() const { return rotSensitivity_; }

inline float ManipulatedFrame::translationSensitivity() const { return transSensitivity_; }

inline float ManipulatedFrame::spinningSensitivity() const { return spinningSensitivity_; }

inline float ManipulatedFrame::wheelSensitivity() const { return wheelSensitivity_; }

inline void ManipulatedFrame::setRotationSensitivity(float sensitivity) { rotSensitivity_ = sensitivity; }

inline void ManipulatedFrame::setTranslationSensitivity(float sensitivity)
{
    transSensitivity_ = sensitivity;
}

inline void ManipulatedFrame::setSpinningSensitivity(float sensitivity)
{
    spinningSensitivity_ = sensitivity;
}

inline void ManipulatedFrame::setWheelSensitivity(float sensitivity) { wheelSensitivity_ = sensitivity; }

inline bool ManipulatedFrame::isSpinning() const { return isSpinning_; }

inline Quaternion ManipulatedFrame::spinningQuaternion() const { return spinningQuaternion_; }

inline void ManipulatedFrame::setSpinningQuaternion(const Quaternion& spinningQuaternion)
{
    spinningQuaternion_ = spinningQuaternion;
}

inline bool ManipulatedFrame::isManipulated() const { return action_ != 0; }

inline int ManipulatedFrame::currentMouseAction() const { return action_; }

inline QPoint ManipulatedFrame::pressPosition() const { return pressPos_; }

inline QPoint ManipulatedFrame::previousPosition() const { return prevPos_; }

inline QObject* ManipulatedFrame::qObject() { return this; }

} // namespace korvane

#endif
