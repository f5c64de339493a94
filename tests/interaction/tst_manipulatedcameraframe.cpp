// Tests of ManipulatedCameraFrame: its state, copying and XML element, the fly
// timer and spinning around the revolve-around point in a running event loop,
// and every camera motion by mouse, checked numerically on a camera with a
// 600 x 400 window.
#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/mouseaction_p.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

using namespace korvane;
namespace MA = korvane::MouseActions;

namespace {

const float kPi = 3.14159265f;

// The using declarations make the event handlers and startAction callable from Rig, so tests can
// feed events straight to the frame without a window delivering them.
class TestCameraFrame : public ManipulatedCameraFrame
{
public:
    using ManipulatedCameraFrame::mouseMoveEvent;
    using ManipulatedCameraFrame::mousePressEvent;
    using ManipulatedCameraFrame::mouseReleaseEvent;
    using ManipulatedCameraFrame::startAction;
    using ManipulatedCameraFrame::wheelEvent;
};

// Cancels any motion it is asked about: the requested translation becomes zero and the requested
// rotation the identity, both edited in place through the reference. A frame that still moves must
// therefore have been moved without this constraint.
class Locked : public Constraint
{
public:
    void constrainTranslation(Vec& t, Frame* const) override { t = Vec(); }
    void constrainRotation(Quaternion& q, Frame* const) override { q = Quaternion(); }
};

// A camera driven by a frame whose handlers the test can call, with a
// 600 x 400 window, looking along -Z from (0, 0, distance) at the scene centre
// (the origin, radius 1), which is also the revolve-around point.
struct Rig
{
    Camera camera;
    TestCameraFrame* frame;

    explicit Rig(float distance = 10.0f, Camera::Type type = Camera::PERSPECTIVE)
    {
        frame = new TestCameraFrame;
        // The old frame is fetched before setFrame(), after which camera.frame() returns the new
        // one, and deleted only once the camera no longer uses it.
        ManipulatedCameraFrame* original = camera.frame();
        camera.setFrame(frame);
        delete original;
        camera.setScreenWidthAndHeight(600, 400);
        // A bare frame starts with fly speed 0, and the camera gives its frame 1% of the scene
        // radius. The wheel rows for the fly actions count on the resulting 0.01.
        camera.setSceneRadius(1.0f);
        camera.setSceneCenter(Vec());
        camera.setType(type);
        camera.setPosition(Vec(0.0f, 0.0f, distance));
        refresh();
    }
    // The matrices of a repaint, read by the projections.
    void refresh()
    {
        // Moving the camera does not by itself bring these matrices up to date for the tests, so
        // call refresh() after a motion and before projectedCoordinatesOf(). Otherwise the
        // projection may still show the earlier view.
        camera.computeModelViewMatrix();
        camera.computeProjectionMatrix();
    }

    void start(int action, const QPoint& at, bool withConstraint = true)
    {
        // The action is chosen first, then the press gives it its starting point. With
        // withConstraint false, the frame's constraint is set aside until the release.
        frame->startAction(action, withConstraint);
        QMouseEvent e(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        frame->mousePressEvent(&e, &camera);
    }
    void move(const QPoint& to)
    {
        // The event types differ in what they report, as in Qt itself: a press names the button
        // and lists it as held, a move names none but still lists it, and a release names it with
        // none held.
        QMouseEvent e(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        frame->mouseMoveEvent(&e, &camera);
    }
    void release(const QPoint& at)
    {
        QMouseEvent e(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        frame->mouseReleaseEvent(&e, &camera);
    }
    void wheel(int action, int delta)
    {
        // A wheel step has no press or release around it, so the action is set anew for each
        // event. The delta goes into the vertical angle, where 120 is one notch of a common wheel.
        frame->startAction(action, true);
        QWheelEvent e(QPointF(300, 200), QPointF(300, 200), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        frame->wheelEvent(&e, &camera);
    }
};

} // namespace

// Each test builds its own frames or Rig, so none depends on another having run. Tests that wait
// let the event loop run, and with it the fly and spin timers; the others call the handlers
// directly and see only what these do at once.
class tst_ManipulatedCameraFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // State.
    void defaults();
    void copyAndAssignment();
    void xmlElementLayoutAndRoundTrip();
    void xmlFlySpeedDefaultsToCurrent();
    void spinningRevolvesAroundPoint();
    void flyTimerMovesUntilRelease();
    void wheelSendsOneDelayedNotification();

    // Mouse.
    void zoomDrag_data();
    void zoomDrag();
    void wheel_data();
    void wheel();
    void translateMovesScenePointWithPointer_data();
    void translateMovesScenePointWithPointer();
    void screenTranslateLocksDirection();
    void rotateKeepsRevolvePointOnScreen();
    void fastRotateReleaseSpins();
    void screenRotateFollowsPointer();
    void rollHalfTurnOverFullWidth();
    void lookAround();
    void yawTurnsAboutFlyUpVector();
    void moveForwardAndBackward_data();
    void moveForwardAndBackward();
    void zoomOnRegion();
    void actionsBeyondEnumerationDoNothing();
    void releaseGivesConstraintBack();
};

// ---------------------------------------------------------------------------
// State

void tst_ManipulatedCameraFrame::defaults()
{
    ManipulatedCameraFrame f;
    QVERIFY(!f.isInMouseGrabberPool());
    QCOMPARE(f.flySpeed(), 0.0f);
    COMPARE_VEC(f.flyUpVector(), Vec(0, 1, 0), 0.0f);
    COMPARE_VEC(f.revolveAroundPoint(), Vec(), 0.0f);
    QCOMPARE(f.spinningSensitivity(), 0.3f);
    QVERIFY(!f.isManipulated());

    // The camera gives its frame 1% of the scene radius as fly speed.
    Camera camera;
    QCOMPARE(camera.frame()->flySpeed(), 0.01f);
    QVERIFY(!camera.frame()->isInMouseGrabberPool());
}

void tst_ManipulatedCameraFrame::copyAndAssignment()
{
    ManipulatedCameraFrame source;
    // Put in the pool on purpose: membership belongs to the single object, and neither the copy
    // nor the assigned target may take it over.
    source.addInMouseGrabberPool();
    source.setRevolveAroundPoint(Vec(1, 2, 3));
    source.setFlySpeed(0.5f);
    source.setFlyUpVector(Vec(0, 0, 2));
    source.setRotationSensitivity(3.0f);
    source.setPosition(Vec(4, 5, 6));

    ManipulatedCameraFrame copy(source);
    QVERIFY(!copy.isInMouseGrabberPool());
    // The copy starts with the default revolve-around point, not the source's (1, 2, 3), while
    // speed, sensitivity, position and the up vector with its length of 2 are carried over.
    COMPARE_VEC(copy.revolveAroundPoint(), Vec(), 0.0f);
    QCOMPARE(copy.flySpeed(), 0.5f);
    COMPARE_VEC(copy.flyUpVector(), Vec(0, 0, 2), 0.0f);
    QCOMPARE(copy.rotationSensitivity(), 3.0f);
    COMPARE_VEC(copy.position(), Vec(4, 5, 6), 0.0f);

    ManipulatedCameraFrame target;
    // A point that is neither the default nor the source's shows that assignment leaves the
    // target's own point in place, rather than copying or resetting it.
    target.setRevolveAroundPoint(Vec(-1, 0, 0));
    target = source;
    COMPARE_VEC(target.revolveAroundPoint(), Vec(-1, 0, 0), 0.0f);
    QCOMPARE(target.flySpeed(), 0.5f);
    COMPARE_VEC(target.flyUpVector(), Vec(0, 0, 2), 0.0f);
    QVERIFY(!target.isInMouseGrabberPool());
    source.removeFromMouseGrabberPool();
}

void tst_ManipulatedCameraFrame::xmlElementLayoutAndRoundTrip()
{
    ManipulatedCameraFrame f;
    f.setPosition(Vec(1, 2, 3));
    f.setOrientation(Quaternion(Vec(0, 1, 0), 0.3));
    f.setFlySpeed(0.25f);
    f.setFlyUpVector(Vec(0, 0, 1));
    f.setWheelSensitivity(2.0f);
    // This point is neither zero nor a default, so it would be noticed if it were written to the
    // element and read back.
    f.setRevolveAroundPoint(Vec(7, 7, 7));

    QDomDocument doc;
    const QDomElement e = f.domElement(QStringLiteral("ManipulatedCameraFrame"), doc);
    QStringList children;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // The order matters below: the camera parameters come after the parts shared with other
    // frames, so lastChildElement() finds them.
    QCOMPARE(children, (QStringList{"position", "orientation", "ManipulatedParameters",
                                    "ManipulatedCameraParameters"}));
    const QDomElement mcp = e.lastChildElement();
    QCOMPARE(mcp.attribute("flySpeed"), QStringLiteral("0.25"));
    const QDomElement up = mcp.firstChildElement();
    QCOMPARE(up.tagName(), QStringLiteral("flyUpVector"));
    QCOMPARE(up.attribute("z"), QStringLiteral("1"));
    QVERIFY(up.nextSiblingElement().isNull());

    ManipulatedCameraFrame g;
    WarningCatcher warnings;
    g.initFromDOMElement(e);
    QCOMPARE(warnings.warnings(), QStringList());
    COMPARE_VEC(g.position(), Vec(1, 2, 3), 1e-5f);
    QVERIFY(sameRotation(g.orientation(), f.orientation(), 1e-5f));
    QCOMPARE(g.flySpeed(), 0.25f);
    COMPARE_VEC(g.flyUpVector(), Vec(0, 0, 1), 0.0f);
    QCOMPARE(g.wheelSensitivity(), 2.0f);
    // The revolve-around point is not stored.
    COMPARE_VEC(g.revolveAroundPoint(), Vec(), 0.0f);
}

void tst_ManipulatedCameraFrame::xmlFlySpeedDefaultsToCurrent()
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("frame"));
    QDomElement mcp = doc.createElement(QStringLiteral("ManipulatedCameraParameters"));
    e.appendChild(mcp);
    // Two up vectors are given so that the result tells which one counts: the last, and with its
    // length of 3 unchanged.
    for (const char* y : {"2", "3"}) {
        QDomElement up = doc.createElement(QStringLiteral("flyUpVector"));
        up.setAttribute("x", "0");
        up.setAttribute("y", QLatin1String(y));
        up.setAttribute("z", "0");
        mcp.appendChild(up);
    }
    ManipulatedCameraFrame f;
    // The value differs from the default of 0, so the result shows that a missing attribute keeps
    // the current speed.
    f.setFlySpeed(0.5f);
    WarningCatcher warnings;
    f.initFromDOMElement(e);
    QCOMPARE(f.flySpeed(), 0.5f);
    COMPARE_VEC(f.flyUpVector(), Vec(0, 3, 0), 0.0f);
    // Comparing the whole list also shows that the absent position, orientation and
    // ManipulatedParameters children cause no warning.
    QCOMPARE(warnings.warnings(),
             QStringList("\"flySpeed\" attribute missing in initialization of "
                         "\"ManipulatedCameraParameters\". Setting value to 0.5."));
}

void tst_ManipulatedCameraFrame::spinningRevolvesAroundPoint()
{
    ManipulatedCameraFrame f;
    f.setPosition(Vec(0, 0, 10));
    f.setRevolveAroundPoint(Vec(1, 0, 0));
    // Taken before spinning: from (0, 0, 10) without rotation, the point is at (1, 0, -10) in the
    // frame's coordinates. Every spin step has to move the position along with the orientation to
    // keep it there.
    const Vec seen = f.coordinatesOf(Vec(1, 0, 0));
    f.setSpinningQuaternion(Quaternion(Vec(0, 1, 0), 0.05));
    QSignalSpy spun(&f, &ManipulatedFrame::spun);
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    // The quaternion is applied once per timer step, here every 10 ms, and each step sends spun()
    // but not manipulated().
    f.startSpinning(10);
    QTRY_VERIFY_WITH_TIMEOUT(spun.count() >= 5, 2000);
    f.stopSpinning();
    QCOMPARE(manipulated.count(), 0);
    // The point keeps its place in the camera's view while the camera turns.
    COMPARE_VEC(f.coordinatesOf(Vec(1, 0, 0)), seen, 1e-3f);
    // The total angle is 0.05 rad times the number of signals, for instance 0.25 rad after five.
    // The count can be used because spinning was stopped before it is read.
    QVERIFY(sameRotation(f.orientation(), Quaternion(Vec(0, 1, 0), 0.05 * spun.count()), 1e-4f));
}

void tst_ManipulatedCameraFrame::flyTimerMovesUntilRelease()
{
    Rig rig;
    rig.frame->setFlySpeed(0.05f);
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    // No move event follows, so all the motion comes from the timer that the press starts.
    rig.start(MA::MOVE_FORWARD, QPoint(300, 200));
    QTRY_VERIFY_WITH_TIMEOUT(manipulated.count() >= 5, 2000);
    rig.release(QPoint(300, 200));
    // The count is read after the release and must match the distance flown: five notifications
    // put the camera at z = 9.75. A notification without a step, or a step without one, would
    // break the comparison.
    const int steps = manipulated.count();
    // One fly speed per 10 ms step, along the view direction.
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10.0f - 0.05f * steps), 1e-4f);
    // Waits for several 10 ms periods, enough for a timer still running to show itself.
    QTest::qWait(60);
    QCOMPARE(manipulated.count(), steps);
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10.0f - 0.05f * steps), 1e-4f);
}

void tst_ManipulatedCameraFrame::wheelSendsOneDelayedNotification()
{
    Rig rig;
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    QElapsedTimer clock;
    clock.start();
    // The pauses let the event loop run between steps, so a closing notification sent too early
    // would already be counted among the three.
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            QTest::qWait(100);
        rig.wheel(MA::ZOOM, 120);
    }
    // If the pauses ran much longer than asked, the delayed notification could rightly have come
    // between two steps, and the counts below would mean nothing.
    if (clock.elapsed() >= 400)
        QSKIP("The event loop was too slow for a run of wheel steps");
    QCOMPARE(manipulated.count(), 3);
    // Each wheel event notifies at once. The extra notification must still be outstanding 200 ms
    // after the last step, and then come once for the whole run.
    QTest::qWait(200);
    QCOMPARE(manipulated.count(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(manipulated.count(), 4, 2000);
    QVERIFY(!rig.frame->isManipulated());
    const Vec position = rig.camera.position();
    // A timer that kept repeating would add notifications or move the camera during this wait.
    QTest::qWait(500);
    QCOMPARE(manipulated.count(), 4);
    COMPARE_VEC(rig.camera.position(), position, 0.0f);
}

// ---------------------------------------------------------------------------
// Mouse

void tst_ManipulatedCameraFrame::zoomDrag_data()
{
    QTest::addColumn<float>("distance");
    QTest::addColumn<int>("dy");
    QTest::addColumn<float>("forwards");
    // The step is dy over the window height times the distance to the revolve-around point: 40/400
    // * 10 = 1. At distance 0.1 the result is 0.02 rather than 0.01, so the distance used there is
    // 0.2. It stays above zero near the point, and zooming does not stall.
    QTest::newRow("revolve point 10 ahead") << 10.0f << 40 << 1.0f;
    QTest::newRow("revolve point 0.1 ahead") << 0.1f << 40 << 0.02f;
    QTest::newRow("upwards moves back") << 10.0f << -100 << -2.5f;
}

void tst_ManipulatedCameraFrame::zoomDrag()
{
    QFETCH(float, distance);
    QFETCH(int, dy);
    QFETCH(float, forwards);
    Rig rig(distance);
    // The expected values contain no factor of 3: the translation sensitivity does not affect a
    // zoom drag. Neither do the 20 pixels of sideways motion in the move below.
    rig.frame->setTranslationSensitivity(3.0f);
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    rig.start(MA::ZOOM, QPoint(300, 200));
    rig.move(QPoint(280, 200 + dy));
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, distance - forwards), 1e-5f);
    QCOMPARE(manipulated.count(), 1);
}

void tst_ManipulatedCameraFrame::wheel_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("sensitivity");
    QTest::addColumn<float>("backwards");
    QTest::addColumn<int>("notifications");
    // zZ = 5: one notch moves by 9.6% of it.
    QTest::newRow("ZOOM +120") << int(MA::ZOOM) << 120 << 1.0f << 0.48f << 1;
    QTest::newRow("ZOOM -120") << int(MA::ZOOM) << -120 << 1.0f << -0.48f << 1;
    QTest::newRow("ZOOM, sensitivity 0.5") << int(MA::ZOOM) << 120 << 0.5f << 0.24f << 1;
    // Fly speed 0.01: 0.2 * 0.01 * 120, the same sign for both.
    QTest::newRow("MOVE_FORWARD") << int(MA::MOVE_FORWARD) << 120 << 1.0f << 0.24f << 1;
    QTest::newRow("MOVE_BACKWARD") << int(MA::MOVE_BACKWARD) << 120 << 1.0f << 0.24f << 1;
    // An action without a wheel motion neither moves the camera nor notifies at once, yet the
    // delayed notification still arrives, hence the count plus one in the test.
    QTest::newRow("ROTATE") << int(MA::ROTATE) << 120 << 1.0f << 0.0f << 0;
}

void tst_ManipulatedCameraFrame::wheel()
{
    QFETCH(int, action);
    QFETCH(int, delta);
    QFETCH(float, sensitivity);
    QFETCH(float, backwards);
    QFETCH(int, notifications);
    Rig rig(5.0f);
    rig.frame->setWheelSensitivity(sensitivity);
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    rig.wheel(action, delta);
    // Checked before the event loop runs, so only notifications sent from within the wheel handler
    // are counted.
    QCOMPARE(manipulated.count(), notifications);
    QVERIFY(!rig.frame->isManipulated());
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 5.0f + backwards), 1e-5f);
    // The fly timer left by a fly action only sends the delayed notification.
    QTRY_COMPARE_WITH_TIMEOUT(manipulated.count(), notifications + 1, 2000);
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 5.0f + backwards), 1e-5f);
}

void tst_ManipulatedCameraFrame::translateMovesScenePointWithPointer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("sensitivity");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<bool>("withReferenceFrame");
    QTest::newRow("perspective") << int(Camera::PERSPECTIVE) << 1.0f << QPoint(100, -30) << false;
    QTest::newRow("orthographic") << int(Camera::ORTHOGRAPHIC) << 1.0f << QPoint(-70, 45) << false;
    QTest::newRow("perspective, sensitivity 2") << int(Camera::PERSPECTIVE) << 2.0f << QPoint(20, 10) << false;
    QTest::newRow("camera frame under a rotated parent")
        << int(Camera::PERSPECTIVE) << 1.0f << QPoint(60, 40) << true;
}

void tst_ManipulatedCameraFrame::translateMovesScenePointWithPointer()
{
    QFETCH(int, type);
    QFETCH(float, sensitivity);
    QFETCH(QPoint, drag);
    QFETCH(bool, withReferenceFrame);
    Rig rig(10.0f, Camera::Type(type));
    Frame parent(Vec(1, 2, 3), Quaternion(Vec(0, 1, 1), 1.2));
    if (withReferenceFrame)
        rig.frame->setReferenceFrame(&parent);
    rig.camera.setOrientation(Quaternion(Vec(1, 1, 0), 0.6));
    // The orientation is set first because the view direction depends on it. Stepping back 10
    // units along that direction keeps the origin, which is the revolve-around point, centred and
    // 10 units ahead.
    rig.camera.setPosition(-10.0f * rig.camera.viewDirection());
    rig.frame->setTranslationSensitivity(sensitivity);
    rig.refresh();
    // A scene point at the revolve-around point's depth, off the centre.
    const Vec point = rig.camera.worldCoordinatesOf(Vec(1.5f, -0.5f, -10.0f));
    const Vec before = rig.camera.projectedCoordinatesOf(point);
    rig.start(MA::TRANSLATE, QPoint(300, 200));
    rig.move(QPoint(300, 200) + drag);
    rig.release(QPoint(300, 200) + drag);
    rig.refresh();
    const Vec after = rig.camera.projectedCoordinatesOf(point);
    // With sensitivity 2, a drag of (20, 10) must shift the point by (40, 20) pixels. The third
    // component is 0 because a sideways translation does not change the depth.
    COMPARE_VEC(after - before, sensitivity * Vec(drag.x(), drag.y(), 0.0f), 0.02f);
    // The parent is declared after the rig and so destroyed before it. Detaching the frame keeps
    // it from referring to a parent that is gone.
    rig.frame->setReferenceFrame(nullptr);
}

void tst_ManipulatedCameraFrame::screenTranslateLocksDirection()
{
    Rig rig;
    // The size of one pixel in scene units at the origin's depth, which turns the pointer motion
    // below into a camera distance.
    const float unit = rig.camera.pixelGLRatio(Vec());
    rig.start(MA::SCREEN_TRANSLATE, QPoint(300, 200));
    // Five pixels both ways: neither direction dominates, so none is chosen and the camera stays
    // put.
    rig.move(QPoint(305, 205));
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10), 0.0f);
    // This step is purely vertical and fixes the direction. The camera moves by its 25 pixels, not
    // 30, so the five from the undecided step are not made up for.
    rig.move(QPoint(305, 230));
    // Vertical: the camera moves up when the pointer moves down, so the scene
    // follows the pointer; later horizontal moves are ignored.
    COMPARE_VEC(rig.camera.position(), Vec(0, 25 * unit, 10), 1e-4f);
    rig.move(QPoint(400, 230));
    COMPARE_VEC(rig.camera.position(), Vec(0, 25 * unit, 10), 1e-4f);
}

void tst_ManipulatedCameraFrame::rotateKeepsRevolvePointOnScreen()
{
    Rig rig;
    // A point off the view axis: a rotation about the camera's own position, or about the scene
    // centre, would shift its projection.
    rig.camera.setRevolveAroundPoint(Vec(1, 0.5f, 0));
    rig.refresh();
    const Vec rap = rig.camera.revolveAroundPoint();
    const Vec c = rig.camera.projectedCoordinatesOf(rap);
    const float distance = (rig.camera.position() - rap).norm();
    rig.start(MA::ROTATE, QPoint(int(c.x), int(c.y)));
    // Dragging right: the scene turns right, the camera goes left around the
    // point.
    rig.move(QPoint(int(c.x) + 30, int(c.y)));
    rig.refresh();
    const Vec now = rig.camera.projectedCoordinatesOf(rap);
    QVERIFY(std::fabs(now.x - c.x) < 0.01f && std::fabs(now.y - c.y) < 0.01f);
    QCOMPARE((rig.camera.position() - rap).norm(), distance);
    QVERIFY(rig.camera.position().x < 0.0f);
    // 30 pixels on a 600-pixel-wide window give a ratio of 0.05, and so an angle of about 0.1 rad.
    // The tolerance leaves room for cutting the press position down to whole pixels.
    QVERIFY(std::fabs(rig.camera.orientation().angle() - 2.0 * std::asin(0.05)) < 1e-2);
}

void tst_ManipulatedCameraFrame::fastRotateReleaseSpins()
{
    Rig rig;
    rig.start(MA::ROTATE, QPoint(300, 200));
    rig.move(QPoint(310, 200));
    QElapsedTimer clock;
    clock.start();
    // Whether the release starts spinning depends on the speed of the last move. The pause gives
    // it a short but measurable duration.
    QTest::qWait(10);
    rig.move(QPoint(320, 200));
    // 10 pixels in 30 ms is 0.33 pixels per millisecond, just above the default spinning
    // sensitivity of 0.3. On a slower run the drag could rightly end without spinning.
    if (clock.elapsed() > 30)
        QSKIP("The event loop was too slow to give a 10 ms delay");
    rig.release(QPoint(320, 200));
    QVERIFY(rig.frame->isSpinning());
    QSignalSpy spun(rig.frame, &ManipulatedFrame::spun);
    QTRY_VERIFY_WITH_TIMEOUT(spun.count() >= 3, 2000);
    rig.frame->stopSpinning();
    // Orbiting the revolve-around point: still at the centre of the view.
    rig.refresh();
    const Vec c = rig.camera.projectedCoordinatesOf(Vec());
    QVERIFY(std::fabs(c.x - 300.0f) < 0.01f && std::fabs(c.y - 200.0f) < 0.01f);
    QVERIFY(std::fabs((rig.camera.position()).norm() - 10.0f) < 1e-3f);
}

void tst_ManipulatedCameraFrame::screenRotateFollowsPointer()
{
    Rig rig;
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    // A quarter turn counterclockwise on screen around the revolve-around
    // point's projection (the centre).
    rig.start(MA::SCREEN_ROTATE, QPoint(400, 200));
    // Window y grows downwards, so going from right of the centre to a smaller y at the centre's x
    // is a counterclockwise quarter turn.
    rig.move(QPoint(300, 100));
    QCOMPARE(manipulated.count(), 1);
    rig.refresh();
    // The scene point that was right of the centre is now above it.
    const Vec p = rig.camera.projectedCoordinatesOf(Vec(1, 0, 0));
    QVERIFY2(std::fabs(p.x - 300.0f) < 0.01f && p.y < 200.0f, qPrintable(plainText(p)));
    COMPARE_VEC(rig.frame->flyUpVector(), rig.camera.upVector(), 1e-6f);
    // The scene turns counterclockwise because the camera turns clockwise, which takes its up
    // vector from Y to X. The fly up vector has to follow, or later look-around drags would turn
    // about the old axis.
    COMPARE_VEC(rig.frame->flyUpVector(), Vec(1, 0, 0), 1e-5f);
}

void tst_ManipulatedCameraFrame::rollHalfTurnOverFullWidth()
{
    Rig rig;
    rig.start(MA::ROLL, QPoint(0, 200));
    // 600 pixels over the full width of 600 give an angle of pi, and the 50 pixels of vertical
    // motion count for nothing. A half turn is the same either way round, so this does not check
    // the direction of the roll.
    rig.move(QPoint(600, 150));
    QVERIFY(sameRotation(rig.camera.orientation(), Quaternion(Vec(0, 0, 1), kPi), 1e-5f));
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10), 1e-5f);
    COMPARE_VEC(rig.frame->flyUpVector(), Vec(0, -1, 0), 1e-5f);
    // A roll is never followed by spinning, however fast.
    rig.release(QPoint(600, 150));
    QVERIFY(!rig.frame->isSpinning());
}

void tst_ManipulatedCameraFrame::lookAround()
{
    Rig rig;
    rig.start(MA::LOOK_AROUND, QPoint(300, 200));
    // 100 pixels up on a 400-pixel-high window raises the view by 0.25 rad.
    rig.move(QPoint(300, 100));
    COMPARE_VEC(rig.camera.viewDirection(), Vec(0, std::sin(0.25f), -std::cos(0.25f)), 1e-5f);
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10), 0.0f);
    // 60 pixels right on a 600-pixel-wide window turns it 0.1 rad right.
    rig.camera.setOrientation(Quaternion());
    rig.move(QPoint(360, 100));
    COMPARE_VEC(rig.camera.viewDirection(), Vec(std::sin(0.1f), 0, -std::cos(0.1f)), 1e-5f);
}

void tst_ManipulatedCameraFrame::yawTurnsAboutFlyUpVector()
{
    // Looking straight down with the world Y as fly up vector: a horizontal
    // drag turns the camera about the world Y axis, keeping the view down.
    Rig rig;
    rig.camera.setOrientation(Quaternion(Vec(1, 0, 0), -kPi / 2));
    rig.frame->setFlyUpVector(Vec(0, 1, 0));
    COMPARE_VEC(rig.camera.viewDirection(), Vec(0, -1, 0), 1e-6f);
    rig.start(MA::LOOK_AROUND, QPoint(300, 200));
    rig.move(QPoint(360, 200));
    COMPARE_VEC(rig.camera.viewDirection(), Vec(0, -1, 0), 1e-5f);
    // The camera's X axis, expressed in world coordinates, has turned by 60/600 = 0.1 rad about
    // world Y. A turn about the camera's own up axis, here world -Z, would have tilted the view
    // away from straight down.
    COMPARE_VEC(rig.camera.frame()->inverseTransformOf(Vec(1, 0, 0)),
                Vec(std::cos(0.1f), 0, std::sin(0.1f)), 1e-5f);
}

void tst_ManipulatedCameraFrame::moveForwardAndBackward_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<float>("flySpeed");
    QTest::addColumn<float>("forwards"); // per move event
    QTest::newRow("MOVE_FORWARD") << int(MA::MOVE_FORWARD) << 0.1f << 0.1f;
    QTest::newRow("MOVE_BACKWARD") << int(MA::MOVE_BACKWARD) << 0.1f << -0.1f;
    QTest::newRow("fly speed 0 looks around") << int(MA::MOVE_FORWARD) << 0.0f << 0.0f;
}

void tst_ManipulatedCameraFrame::moveForwardAndBackward()
{
    QFETCH(int, action);
    QFETCH(float, flySpeed);
    QFETCH(float, forwards);
    // No event loop runs here: only the move events fly.
    Rig rig;
    rig.frame->setFlySpeed(flySpeed);
    rig.start(action, QPoint(300, 200));
    // Two moves without pointer motion isolate the flying: at 0.1 per event the camera goes from z
    // = 10 to 9.8.
    rig.move(QPoint(300, 200));
    rig.move(QPoint(300, 200));
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10.0f - 2.0f * forwards), 1e-5f);
    // With a turn, the step follows the new view direction.
    rig.move(QPoint(300, 100));
    // The turn is applied before the step. At 0.1 forwards from z = 9.8, the camera ends near (0,
    // 0.0247, 9.7031), not on the old axis. At fly speed 0 it turns without moving.
    const Vec expected = Vec(0, 0, 10.0f - 2.0f * forwards) + forwards * rig.camera.viewDirection();
    COMPARE_VEC(rig.camera.position(), expected, 1e-5f);
    COMPARE_VEC(rig.camera.viewDirection(), Vec(0, std::sin(0.25f), -std::cos(0.25f)), 1e-5f);
    rig.release(QPoint(300, 100));
}

void tst_ManipulatedCameraFrame::zoomOnRegion()
{
    Rig rig;
    // Copied before the drag, so it keeps the starting view and can be given the expected region
    // directly.
    Camera reference(rig.camera);
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    rig.start(MA::ZOOM_ON_REGION, QPoint(100, 50));
    rig.move(QPoint(250, 120));
    rig.move(QPoint(300, 200));
    QCOMPARE(manipulated.count(), 0);
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10), 0.0f);
    // The press position stays fixed as one corner of the region, while the previous position
    // follows the pointer as the other. Nothing moves or notifies until the release applies the
    // region.
    QCOMPARE(rig.frame->pressPosition(), QPoint(100, 50));
    QCOMPARE(rig.frame->previousPosition(), QPoint(300, 200));

    rig.release(QPoint(300, 200));
    QVERIFY(!rig.frame->isManipulated());
    reference.fitScreenRegion(QRect(QPoint(100, 50), QPoint(300, 200)));
    COMPARE_VEC(rig.camera.position(), reference.position(), 1e-5f);
    // Without this check, the comparison above would also pass if neither camera had moved.
    QVERIFY(rig.camera.position() != Vec(0, 0, 10));
}

void tst_ManipulatedCameraFrame::actionsBeyondEnumerationDoNothing()
{
    Rig rig;
    QSignalSpy manipulated(rig.frame, &ManipulatedFrame::manipulated);
    WarningCatcher warnings;
    // An unknown action still counts as a manipulation: the move records the pointer and notifies
    // once, but gives no motion and no warning.
    rig.start(MA::ZOOM_ON_REGION + 1, QPoint(300, 200));
    rig.move(QPoint(350, 260));
    QCOMPARE(warnings.warnings(), QStringList());
    QCOMPARE(manipulated.count(), 1);
    QCOMPARE(rig.frame->previousPosition(), QPoint(350, 260));
    COMPARE_VEC(rig.camera.position(), Vec(0, 0, 10), 0.0f);

    // Idle: nothing at all.
    rig.release(QPoint(350, 260));
    // After the release no action is active, so the move is not even recorded as the previous
    // position.
    rig.move(QPoint(10, 10));
    QCOMPARE(manipulated.count(), 1);
    QCOMPARE(rig.frame->previousPosition(), QPoint(350, 260));
}

void tst_ManipulatedCameraFrame::releaseGivesConstraintBack()
{
    Rig rig;
    Locked locked;
    rig.frame->setConstraint(&locked);
    rig.start(MA::TRANSLATE, QPoint(300, 200), false);
    // The constraint is taken off the frame for the length of the action, so the drag below moves
    // a camera that Locked would hold still.
    QCOMPARE(rig.frame->constraint(), nullptr);
    rig.move(QPoint(400, 200));
    QVERIFY(rig.camera.position() != Vec(0, 0, 10));
    rig.release(QPoint(400, 200));
    QCOMPARE(rig.frame->constraint(), &locked);

    const Vec position = rig.camera.position();
    // The same drag with the constraint left on must not move the camera at all, which shows that
    // the release really restored it.
    rig.start(MA::TRANSLATE, QPoint(300, 200), true);
    rig.move(QPoint(400, 200));
    COMPARE_VEC(rig.camera.position(), position, 0.0f);
    rig.release(QPoint(400, 200));
    // The constraint is declared after the rig and destroyed before it, so the frame must let go
    // of it first.
    rig.frame->setConstraint(nullptr);
}

// The timers need an event loop, which a core application provides. No window is needed, since the
// tests build the mouse and wheel events themselves.
QTEST_GUILESS_MAIN(tst_ManipulatedCameraFrame)
#include "tst_manipulatedcameraframe.moc"
