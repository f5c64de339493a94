// Tests of ManipulatedFrame: its action state, constraint suspension, mouse
// speed and spinning on a real timer, copying, the XML element, and what each
// mouse action does to the frame, driven by synthetic Qt events and checked
// against a camera of known window size.
#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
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

// This is a float, so angles built from it differ from the double value by about 1e-7; the
// tolerances of the checks that use it are wide enough for that.
const float kPi = 3.14159265f;

// Exposes the protected operations the viewer calls.
class TestFrame : public ManipulatedFrame
{
public:
    using ManipulatedFrame::deformedBallQuaternion;
    using ManipulatedFrame::mouseDoubleClickEvent;
    using ManipulatedFrame::mouseMoveEvent;
    using ManipulatedFrame::mouseOriginalDirection;
    using ManipulatedFrame::mousePressEvent;
    using ManipulatedFrame::mouseReleaseEvent;
    using ManipulatedFrame::spin;
    using ManipulatedFrame::startAction;
    using ManipulatedFrame::wheelEvent;
};

// Forbids every displacement.
class Locked : public Constraint
{
public:
    // The constraint filters the displacement in place, through the reference. Writing a null
    // vector here makes a translation request end with the frame where it was, which the tests use
    // to see whether the constraint was in force.
    void constrainTranslation(Vec& t, Frame* const) override { t = Vec(); }
    void constrainRotation(Quaternion& q, Frame* const) override { q = Quaternion(); }
};

// Qt counts the button that goes down as already held during a press, so the same button is passed
// both as the cause and as the held state.
QMouseEvent pressEvent(const QPoint& p, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(QEvent::MouseButtonPress, p, button, button, Qt::NoModifier);
}

// For a move Qt names no causing button; the one being dragged with appears only in the held
// state, here the left one.
QMouseEvent moveEvent(const QPoint& p)
{
    return QMouseEvent(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
}

// The counterpart of the press: the released button is the cause and is no longer among the held
// buttons.
QMouseEvent releaseEvent(const QPoint& p)
{
    return QMouseEvent(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
}

// Only the vertical angle delta is set, and the pixel delta stays null. Qt counts in eighths of a
// degree, so the 120 used by the tests is one 15 degree notch of an ordinary wheel. The position
// is the centre of the test window.
QWheelEvent wheelEvent(int delta)
{
    return QWheelEvent(QPointF(300, 200), QPointF(300, 200), QPoint(), QPoint(0, delta), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
}

// A camera with a 600 x 400 window looking at the world origin from the given
// distance, its matrices computed as after a paint.
void placeCamera(Camera& camera, const Quaternion& orientation = Quaternion(), float distance = 10.0f,
                 Camera::Type type = Camera::PERSPECTIVE)
{
    // The order of these calls matters. The orientation has to be set before the position, which
    // is derived from the view direction, and the matrices come last because they are computed
    // from all the settings above them.
    camera.setScreenWidthAndHeight(600, 400);
    camera.setSceneRadius(20.0f);
    camera.setType(type);
    camera.setOrientation(orientation);
    // Backing off against the view direction leaves the world origin straight ahead. With the
    // default orientation the camera looks along -Z, so it lands at (0, 0, 10) and the origin
    // projects at the window centre, (300, 200).
    camera.setPosition(-distance * camera.viewDirection());
    // The projection queries and the mouse handlers depend on these matrices, and no viewer is
    // there to refresh them, so they are computed by hand.
    camera.computeModelViewMatrix();
    camera.computeProjectionMatrix();
}

// Starts a drag in the order the frame needs: the action first, then the press. A press that
// arrives with no action is ignored by the frame, as pressWithoutActionIsIgnored checks. The press
// point becomes the start from which the next move is measured.
void startDrag(TestFrame& frame, Camera* camera, int action, const QPoint& from, bool withConstraint = true)
{
    frame.startAction(action, withConstraint);
    QMouseEvent press = pressEvent(from);
    frame.mousePressEvent(&press, camera);
}

// Sends one move to the frame. The handler works from the previous pointer position, not from the
// press, so successive calls add up as the steps of a real drag do.
void moveTo(TestFrame& frame, Camera* camera, const QPoint& to)
{
    QMouseEvent move = moveEvent(to);
    frame.mouseMoveEvent(&move, camera);
}

// Ends the action. This is also the point where a suspended constraint returns and where a fast
// rotation may turn into spinning, so where and when a test calls it matters.
void release(TestFrame& frame, Camera* camera, const QPoint& at)
{
    QMouseEvent r = releaseEvent(at);
    frame.mouseReleaseEvent(&r, camera);
}

} // namespace

// Qt Test calls each private slot as a test, in order of declaration. The tests build their own
// cameras and frames as locals, so no state passes from one to the next except through the global
// mouse grabber pool, from which copyStartsIdle therefore compares counts before and after instead
// of expecting a fixed number.
class tst_ManipulatedFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // State.
    void defaults();
    // A slot whose name ends in _data is not a test itself. Qt Test calls it before the slot of
    // the same name, which then runs once for each row and reads the columns by name with QFETCH,
    // so the names and types must agree on both sides.
    void actionSuspendsConstraintUntilRelease_data();
    void actionSuspendsConstraintUntilRelease();
    void wheelStepGivesConstraintBack();
    void chordKeepsTheSuspendedConstraint();
    void releaseWithoutActionKeepsCurrentConstraint();
    void rotationStartStopsSpinning_data();
    void rotationStartStopsSpinning();
    void mouseOriginalDirection_data();
    void mouseOriginalDirection();
    void copyStartsIdle();
    void assignmentCopiesSensitivitiesOnly();
    void spinningRunsOnTimer();
    void xmlRoundTrip();
    void xmlMissingAttributesWarnAndDefault();
    void xmlLastParametersWinAndStopSpinning();

    // Mouse.
    void checkIfGrabsMouse_data();
    void checkIfGrabsMouse();
    void keepsGrabbingDuringDrag();
    void pressWithoutActionIsIgnored();
    void idleMoveDoesNothing();
    void deformedBallQuaternion_data();
    void deformedBallQuaternion();
    void deformedBallStaysFinite();
    void rotateTurnsAboutCameraUp_data();
    void rotateTurnsAboutCameraUp();
    void releaseSpinsAfterFastRotation_data();
    void releaseSpinsAfterFastRotation();
    void screenRotateFollowsPointer();
    void translateFollowsPointer_data();
    void translateFollowsPointer();
    void translateDistanceAndSensitivity();
    void translateRespectsKeepConstraintFlag();
    void screenTranslateLocksDirection();
    void zoomDrag();
    void wheel_data();
    void wheel();
    void doubleClick_data();
    void doubleClick();
    void unhandledActionsWarn_data();
    void unhandledActionsWarn();
    void cameraFrameMovedAsPlainFrame();
};

// ---------------------------------------------------------------------------
// State

void tst_ManipulatedFrame::defaults()
{
    ManipulatedFrame f;
    QCOMPARE(f.rotationSensitivity(), 1.0f);
    QCOMPARE(f.translationSensitivity(), 1.0f);
    // This is a speed limit in pixels per millisecond: releaseSpinsAfterFastRotation relies on 0.3
    // when it expects 5 pixels in 10 ms to spin and 2 pixels in 10 ms not to.
    QCOMPARE(f.spinningSensitivity(), 0.3f);
    QCOMPARE(f.wheelSensitivity(), 1.0f);
    QVERIFY(!f.isSpinning());
    QVERIFY(!f.isManipulated());
    QCOMPARE(f.currentMouseAction(), int(MA::NO_MOUSE_ACTION));
    // The tolerance is zero because the initial spinning quaternion has to be the identity itself,
    // not something close to it.
    QVERIFY(sameRotation(f.spinningQuaternion(), Quaternion(), 0.0f));
    QVERIFY(f.isInMouseGrabberPool());
    QVERIFY(!f.grabsMouse());
    QCOMPARE(f.qObject(), static_cast<QObject*>(&f));
}

void tst_ManipulatedFrame::actionSuspendsConstraintUntilRelease_data()
{
    QTest::addColumn<bool>("withConstraint");
    QTest::newRow("constraint kept") << true;
    QTest::newRow("constraint suspended") << false;
}

void tst_ManipulatedFrame::actionSuspendsConstraintUntilRelease()
{
    QFETCH(bool, withConstraint);
    Camera camera;
    placeCamera(camera);
    // The frame keeps only a pointer to its constraint. Declaring the constraint before the frame
    // makes it outlive the frame, since locals are destroyed in reverse order.
    Locked locked;
    TestFrame f;
    f.setConstraint(&locked);

    startDrag(f, &camera, MA::ROTATE, QPoint(300, 200), withConstraint);
    QVERIFY(f.isManipulated());
    // With the flag set the constraint stays in place during the action; without it the frame
    // reports none until the release.
    QCOMPARE(f.constraint(), withConstraint ? &locked : nullptr);
    // Releasing at the press point keeps motion out of the test, so that only the change of state
    // is checked.
    release(f, &camera, QPoint(300, 200));
    QVERIFY(!f.isManipulated());
    QCOMPARE(f.constraint(), &locked);
}

void tst_ManipulatedFrame::wheelStepGivesConstraintBack()
{
    Camera camera;
    placeCamera(camera);
    Locked locked;
    TestFrame f;
    f.setConstraint(&locked);
    // The wheel has no release event, so a wheel step must end the action by itself. The
    // constraint is suspended here to make that end visible.
    f.startAction(MA::ZOOM, false);
    QCOMPARE(f.constraint(), nullptr);
    QWheelEvent w = wheelEvent(120);
    f.wheelEvent(&w, &camera);
    QCOMPARE(f.constraint(), &locked);
    // The action is over, so a later release would have nothing left to restore. The position
    // checked next follows from the camera at z = 10: one notch pushes the frame away from it,
    // from z = 0 to z = -0.96, which the locked constraint would have prevented.
    QVERIFY(!f.isManipulated());
    // The step itself ran without the constraint.
    COMPARE_VEC(f.position(), Vec(0.0f, 0.0f, -0.96f), 1e-4f);
}

void tst_ManipulatedFrame::chordKeepsTheSuspendedConstraint()
{
    // Left then Middle: a second action starts before the first is released.
    Camera camera;
    placeCamera(camera);
    Locked locked;
    TestFrame f;
    f.setConstraint(&locked);
    f.startAction(MA::ROTATE, false);
    // At this point the frame already has no constraint. If the second start saved that state as
    // the one to restore, the release would give back null and the locked constraint would be
    // lost.
    f.startAction(MA::SCREEN_ROTATE, false);
    QCOMPARE(f.constraint(), nullptr);
    release(f, &camera, QPoint(300, 200));
    QCOMPARE(f.constraint(), &locked);
}

void tst_ManipulatedFrame::releaseWithoutActionKeepsCurrentConstraint()
{
    // A viewer forwards releases to its current grabber even when no action
    // was started: the constraint of an earlier action must not come back.
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    {
        // The constraint lives only in this inner block. A frame that put it back after the block
        // would hold a pointer to a destroyed object, which the null checks below would reveal.
        Locked old;
        f.setConstraint(&old);
        startDrag(f, &camera, MA::ROTATE, QPoint(300, 200), false);
        release(f, &camera, QPoint(300, 200));
        QCOMPARE(f.constraint(), &old);
        // The pointer has to be cleared before the block ends and the constraint is destroyed.
        f.setConstraint(nullptr);
    }
    release(f, &camera, QPoint(300, 200));
    QCOMPARE(f.constraint(), nullptr);
    // A wheel event also ends an action, so it gets the same check: with none started it must not
    // bring back the old constraint either.
    QWheelEvent w = wheelEvent(120);
    f.wheelEvent(&w, &camera);
    QCOMPARE(f.constraint(), nullptr);
}

void tst_ManipulatedFrame::rotationStartStopsSpinning_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("stillSpinning");
    // Only the two rotating actions stop a running spin; a translation or a zoom lets the frame go
    // on turning while it moves.
    QTest::newRow("ROTATE") << int(MA::ROTATE) << false;
    QTest::newRow("SCREEN_ROTATE") << int(MA::SCREEN_ROTATE) << false;
    QTest::newRow("TRANSLATE") << int(MA::TRANSLATE) << true;
    QTest::newRow("ZOOM") << int(MA::ZOOM) << true;
}

void tst_ManipulatedFrame::rotationStartStopsSpinning()
{
    QFETCH(int, action);
    QFETCH(bool, stillSpinning);
    TestFrame f;
    f.setSpinningQuaternion(Quaternion(Vec(0, 0, 1), 0.1));
    // The timer interval is in milliseconds. No event loop runs before the wait below, so no step
    // can be applied before the orientation is recorded.
    f.startSpinning(10);
    f.startAction(action, true);
    QCOMPARE(f.isSpinning(), stillSpinning);
    const Quaternion before = f.orientation();
    // This wait runs the event loop, which the timer needs in order to fire. At 10 ms a step there
    // is time for about six steps of 0.1 radian, far from the 63 or so of a full turn that would
    // bring the frame back to its starting orientation.
    QTest::qWait(60);
    // The check works both ways: the orientation must be unchanged if the action stopped the spin,
    // and must have changed if it did not.
    QCOMPARE(sameRotation(f.orientation(), before, 1e-6f), !stillSpinning);
    f.stopSpinning();
}

void tst_ManipulatedFrame::mouseOriginalDirection_data()
{
    QTest::addColumn<QList<QPoint>>("moves"); // displacements from the press
    QTest::addColumn<QList<int>>("expected");
    // The result is 1 for horizontal, -1 for vertical and 0 while undecided. (3, 3) is a tie and
    // gives 0, (5, 2) is wider than high and gives 1, and (5, 40) still gives 1 although it is
    // mostly vertical, because the first decision holds.
    QTest::newRow("diagonal then horizontal stays horizontal")
        << QList<QPoint>{{3, 3}, {5, 2}, {5, 40}} << QList<int>{0, 1, 1};
    QTest::newRow("vertical first") << QList<QPoint>{{1, -4}, {30, 0}} << QList<int>{-1, -1};
    // Absolute values are compared, so (-2, -2) is a tie just like (0, 0). Neither settles the
    // direction, and (0, 1) is then free to decide for vertical.
    QTest::newRow("no displacement") << QList<QPoint>{{0, 0}, {-2, -2}, {0, 1}} << QList<int>{0, 0, -1};
}

void tst_ManipulatedFrame::mouseOriginalDirection()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(QList<int>, expected);
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    const QPoint press(100, 100);
    // The second round has to repeat the results of the first. If the direction outlived the
    // action, the first row would start its second round with 1 instead of 0.
    for (int round = 0; round < 2; ++round) {
        // A new SCREEN_TRANSLATE action decides afresh.
        startDrag(f, &camera, MA::SCREEN_TRANSLATE, press);
        for (int i = 0; i < moves.size(); ++i) {
            // The method is called directly, not through a move event, so the frame does not move
            // and the press point stays the reference for each displacement.
            QMouseEvent e = moveEvent(press + moves[i]);
            QCOMPARE(f.mouseOriginalDirection(&e), expected[i]);
        }
        release(f, &camera, press);
    }
}

void tst_ManipulatedFrame::copyStartsIdle()
{
    Camera camera;
    placeCamera(camera);
    TestFrame source;
    source.setRotationSensitivity(2.0f);
    source.setTranslationSensitivity(3.0f);
    source.setSpinningSensitivity(0.4f);
    source.setWheelSensitivity(5.0f);
    source.setPosition(Vec(1, 2, 3));
    // The source is made both to spin and to be dragged before it is copied; otherwise the idle
    // state expected of the copy would prove nothing.
    source.setSpinningQuaternion(Quaternion(Vec(0, 0, 1), 0.2));
    source.startSpinning(10);
    startDrag(source, &camera, MA::TRANSLATE, QPoint(300, 200));

    // The pool is shared by all the grabbers of the process, so the test looks at the difference
    // that the copy makes and not at the total.
    const int poolCount = MouseGrabber::MouseGrabberPool().count();
    ManipulatedFrame copy(source);
    QCOMPARE(MouseGrabber::MouseGrabberPool().count(), poolCount + 1);
    QVERIFY(copy.isInMouseGrabberPool());
    QCOMPARE(copy.rotationSensitivity(), 2.0f);
    QCOMPARE(copy.translationSensitivity(), 3.0f);
    QCOMPARE(copy.spinningSensitivity(), 0.4f);
    QCOMPARE(copy.wheelSensitivity(), 5.0f);
    COMPARE_VEC(copy.position(), Vec(1, 2, 3), 0.0f);
    QVERIFY(!copy.isManipulated());
    QVERIFY(!copy.isSpinning());
    // The copy starts with the identity as its spinning quaternion, not with the 0.2 radian of the
    // source, so it has to be given one of its own before it is started below.
    QVERIFY(sameRotation(copy.spinningQuaternion(), Quaternion(), 0.0f));
    // The source is stopped before the event loop runs again, so that the signals counted below
    // can be due only to the timer of the copy.
    source.stopSpinning();

    // The copy has its own spinning timer.
    QSignalSpy spun(&copy, &ManipulatedFrame::spun);
    copy.setSpinningQuaternion(Quaternion(Vec(0, 1, 0), 0.1));
    copy.startSpinning(10);
    QTRY_VERIFY_WITH_TIMEOUT(spun.count() >= 2, 2000);
    copy.stopSpinning();
}

void tst_ManipulatedFrame::assignmentCopiesSensitivitiesOnly()
{
    Camera camera;
    placeCamera(camera);
    TestFrame source;
    source.setWheelSensitivity(4.0f);
    source.setPosition(Vec(0, 1, 0));
    TestFrame target;
    const Quaternion spin(Vec(1, 0, 0), 0.3);
    target.setSpinningQuaternion(spin);
    // The long interval keeps the timer merely active: no step is due while the test runs, so the
    // position and the quaternion can be compared exactly.
    target.startSpinning(1000);
    startDrag(target, &camera, MA::ZOOM, QPoint(10, 20));

    // Assignment takes over the position along with the sensitivities. What belongs to the
    // target's own interaction, namely its action, press point, timer and spinning quaternion, has
    // to survive, so assigning to a frame in mid-drag does not interrupt the drag.
    target = source;
    QCOMPARE(target.wheelSensitivity(), 4.0f);
    COMPARE_VEC(target.position(), Vec(0, 1, 0), 0.0f);
    QVERIFY(target.isSpinning());
    QVERIFY(target.isManipulated());
    QCOMPARE(target.currentMouseAction(), int(MA::ZOOM));
    QCOMPARE(target.pressPosition(), QPoint(10, 20));
    QVERIFY(sameRotation(target.spinningQuaternion(), spin, 0.0f));
    target.stopSpinning();
}

void tst_ManipulatedFrame::spinningRunsOnTimer()
{
    ManipulatedFrame f;
    const Quaternion step(Vec(0, 0, 1), 0.05);
    f.setSpinningQuaternion(step);
    QSignalSpy spun(&f, &ManipulatedFrame::spun);
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    f.startSpinning(10);
    QVERIFY(f.isSpinning());
    // This macro runs the event loop until the condition holds, so a slow machine delays the test
    // but does not fail it before two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(spun.count() >= 5, 2000);
    f.stopSpinning();
    QVERIFY(!f.isSpinning());
    // The count is read after the timer is stopped, so it matches the steps contained in the
    // orientation. With 5 steps of 0.05 the frame must have turned 0.25 radian about Z.
    const int steps = spun.count();
    // Spinning has its own signal. The one for manipulation is kept for what the user does with
    // the mouse.
    QCOMPARE(manipulated.count(), 0);
    // Each timeout applied the spinning quaternion once.
    QVERIFY(sameRotation(f.orientation(), Quaternion(Vec(0, 0, 1), 0.05 * steps), 1e-4f));
    // Five intervals' worth of waiting shows that no timeout arrives after the stop.
    QTest::qWait(50);
    QCOMPARE(spun.count(), steps);
}

void tst_ManipulatedFrame::xmlRoundTrip()
{
    ManipulatedFrame f;
    f.setPosition(Vec(1, -2, 3));
    f.setOrientation(Quaternion(Vec(1, 1, 0), 0.7));
    f.setRotationSensitivity(1.5f);
    // A negative sensitivity is a valid value and must survive the trip unchanged.
    f.setTranslationSensitivity(-2.0f);
    f.setSpinningSensitivity(0.05f);
    f.setWheelSensitivity(3.25f);

    QDomDocument doc;
    const QDomElement e = f.domElement(QStringLiteral("Frame"), doc);
    QCOMPARE(e.tagName(), QStringLiteral("Frame"));
    QStringList children;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // The order counts as well: the elements of the plain frame come first and the parameters of
    // the interaction follow.
    QCOMPARE(children, (QStringList{"position", "orientation", "ManipulatedParameters"}));
    const QDomElement mp = e.firstChildElement(QStringLiteral("ManipulatedParameters"));
    QCOMPARE(mp.attribute("rotSens"), QStringLiteral("1.5"));
    QCOMPARE(mp.attribute("transSens"), QStringLiteral("-2"));
    // As a float, 0.05 is not exact. The text must be the short decimal form, without the stray
    // digits that a conversion to double would bring out.
    QCOMPARE(mp.attribute("spinSens"), QStringLiteral("0.05"));
    QCOMPARE(mp.attribute("wheelSens"), QStringLiteral("3.25"));

    ManipulatedFrame g;
    // The catcher has to exist before the element is read, since it is the reading that would give
    // the warnings.
    WarningCatcher warnings;
    g.initFromDOMElement(e);
    QCOMPARE(warnings.warnings(), QStringList());
    COMPARE_VEC(g.position(), Vec(1, -2, 3), 1e-5f);
    QVERIFY(sameRotation(g.orientation(), f.orientation(), 1e-5f));
    QCOMPARE(g.rotationSensitivity(), 1.5f);
    QCOMPARE(g.translationSensitivity(), -2.0f);
    QCOMPARE(g.spinningSensitivity(), 0.05f);
    QCOMPARE(g.wheelSensitivity(), 3.25f);
}

void tst_ManipulatedFrame::xmlMissingAttributesWarnAndDefault()
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Frame"));
    QDomElement mp = doc.createElement(QStringLiteral("ManipulatedParameters"));
    mp.setAttribute(QStringLiteral("rotSens"), QStringLiteral("2"));
    e.appendChild(mp);

    ManipulatedFrame f;
    // These values differ from the defaults, so the checks can tell a sensitivity that was reset
    // because its attribute is missing from one that was simply left alone.
    f.setTranslationSensitivity(7.0f);
    f.setSpinningSensitivity(7.0f);
    f.setWheelSensitivity(7.0f);
    WarningCatcher warnings;
    f.initFromDOMElement(e);
    QCOMPARE(f.rotationSensitivity(), 2.0f);
    QCOMPARE(f.translationSensitivity(), 1.0f);
    QCOMPARE(f.spinningSensitivity(), 0.3f);
    QCOMPARE(f.wheelSensitivity(), 1.0f);
    // There is one warning for each absent attribute, in this order, and none for rotSens, which
    // is present. The texts are compared whole, so changing the wording in the library means
    // changing it here.
    QCOMPARE(warnings.warnings(),
             (QStringList{
                 "\"transSens\" attribute missing in initialization of \"ManipulatedParameters\". "
                 "Setting value to 1.",
                 "\"spinSens\" attribute missing in initialization of \"ManipulatedParameters\". "
                 "Setting value to 0.3.",
                 "\"wheelSens\" attribute missing in initialization of \"ManipulatedParameters\". "
                 "Setting value to 1."}));
}

void tst_ManipulatedFrame::xmlLastParametersWinAndStopSpinning()
{
    QDomDocument doc;
    QDomElement e = doc.createElement(QStringLiteral("Frame"));
    // Two parameter elements are put in the same parent, with 4 and then 5 for every sensitivity,
    // so a result of 5 shows that the later element replaced the earlier one.
    for (const char* value : {"4", "5"}) {
        QDomElement mp = doc.createElement(QStringLiteral("ManipulatedParameters"));
        for (const char* name : {"rotSens", "transSens", "spinSens", "wheelSens"})
            mp.setAttribute(QLatin1String(name), QLatin1String(value));
        e.appendChild(mp);
    }
    ManipulatedFrame f;
    f.setSpinningQuaternion(Quaternion(Vec(0, 0, 1), 0.1));
    f.startSpinning(10);
    f.initFromDOMElement(e);
    // Reading the parameters must stop a spin in progress; otherwise the timer would go on turning
    // the frame away from the state just loaded.
    QVERIFY(!f.isSpinning());
    QCOMPARE(f.rotationSensitivity(), 5.0f);
    QCOMPARE(f.wheelSensitivity(), 5.0f);

    // Without the child the sensitivities stay.
    f.initFromDOMElement(doc.createElement(QStringLiteral("Frame")));
    // The value is still 5 and not the default 1: the defaults are for attributes missing from a
    // parameters element, not for a missing element.
    QCOMPARE(f.translationSensitivity(), 5.0f);
}

// ---------------------------------------------------------------------------
// Mouse

void tst_ManipulatedFrame::checkIfGrabsMouse_data()
{
    // The frame's origin is placed so that it projects at (300 + shift, 200).
    QTest::addColumn<float>("shift");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<bool>("grabs");
    // The limit of 10 pixels is strict and applies to each axis separately. A distance of exactly
    // 10 fails, while 9 left and 9 down succeeds although the straight distance is about 12.7, so
    // the sensitive area is a square and not a disc.
    QTest::newRow("on the origin") << 0.0f << QPoint(300, 200) << true;
    QTest::newRow("10 pixels right") << 0.0f << QPoint(310, 200) << false;
    QTest::newRow("10 pixels up") << 0.0f << QPoint(300, 190) << false;
    QTest::newRow("9 pixels left and down") << 0.0f << QPoint(291, 209) << true;
    // The origin projects at 300.5, so the pointer at 310 is 9.5 pixels away and grabs. If the
    // projection were cut to a whole pixel first, the distance would become 10 and the row would
    // fail.
    QTest::newRow("9.5 pixels right") << 0.5f << QPoint(310, 200) << true;
    QTest::newRow("10.5 pixels left") << 0.5f << QPoint(290, 200) << false;
}

void tst_ManipulatedFrame::checkIfGrabsMouse()
{
    QFETCH(float, shift);
    QFETCH(QPoint, pointer);
    QFETCH(bool, grabs);
    Camera camera;
    placeCamera(camera);
    ManipulatedFrame f;
    // The ratio is the world size of one pixel at the origin, about 0.0207 here, so a shift of 0.5
    // pixel becomes about 0.0104 along X, which points right on the screen.
    f.setPosition(Vec(shift * camera.pixelGLRatio(Vec()), 0.0f, 0.0f));
    // This confirms the set-up itself: unless the frame projects where the rows assume, their
    // pixel distances mean nothing.
    QVERIFY(std::fabs(camera.projectedCoordinatesOf(f.position()).x - (300.0f + shift)) < 1e-3f);
    f.checkIfGrabsMouse(pointer.x(), pointer.y(), &camera);
    QCOMPARE(f.grabsMouse(), grabs);
}

void tst_ManipulatedFrame::keepsGrabbingDuringDrag()
{
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    f.checkIfGrabsMouse(302, 201, &camera);
    QVERIFY(f.grabsMouse());
    // A press made while the frame grabs the mouse holds the grab for the whole drag. Without
    // that, a fast pointer leaving the 10 pixel area would drop the frame.
    startDrag(f, &camera, MA::TRANSLATE, QPoint(302, 201));
    f.checkIfGrabsMouse(0, 0, &camera);
    QVERIFY(f.grabsMouse());
    release(f, &camera, QPoint(0, 0));
    // The release alone does not settle the grab; the next check measures the distance again and
    // lets go, since (0, 0) is far from the frame.
    f.checkIfGrabsMouse(0, 0, &camera);
    QVERIFY(!f.grabsMouse());

    // A press made while not grabbing does not keep the mouse.
    startDrag(f, &camera, MA::TRANSLATE, QPoint(0, 0));
    f.checkIfGrabsMouse(0, 0, &camera);
    QVERIFY(!f.grabsMouse());
}

void tst_ManipulatedFrame::pressWithoutActionIsIgnored()
{
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    QMouseEvent idle = pressEvent(QPoint(5, 6));
    f.mousePressEvent(&idle, &camera);
    // Qt creates events as accepted, so this shows that the handler ignored the press explicitly
    // and left it for others. The position is recorded all the same.
    QVERIFY(!idle.isAccepted());
    QCOMPARE(f.pressPosition(), QPoint(5, 6));

    f.startAction(MA::ROTATE, true);
    QMouseEvent active = pressEvent(QPoint(7, 8));
    f.mousePressEvent(&active, &camera);
    QVERIFY(active.isAccepted());
    QCOMPARE(f.pressPosition(), QPoint(7, 8));
    QCOMPARE(f.previousPosition(), QPoint(7, 8));
}

void tst_ManipulatedFrame::idleMoveDoesNothing()
{
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    // The press comes without startAction, so the move that follows belongs to no action.
    QMouseEvent press = pressEvent(QPoint(300, 200));
    f.mousePressEvent(&press, &camera);
    moveTo(f, &camera, QPoint(400, 300));
    QCOMPARE(manipulated.count(), 0);
    // The previous position still being the press point shows that the move was dropped as a
    // whole, not only its effect on the frame.
    QCOMPARE(f.previousPosition(), QPoint(300, 200));
    COMPARE_VEC(f.position(), Vec(), 0.0f);
}

void tst_ManipulatedFrame::deformedBallQuaternion_data()
{
    QTest::addColumn<float>("sensitivity");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<Vec>("axis");
    QTest::addColumn<float>("angle");
    // On a 600 x 400 window centred at (300, 200): 30 pixels right is 0.05.
    QTest::newRow("sphere, right") << 1.0f << QPoint(300, 200) << QPoint(330, 200) << Vec(0, -1, 0)
                                   << float(2.0 * std::asin(0.05));
    // Each axis is scaled by its own window size, so 20 pixels out of 400 give 0.05 just as 30 out
    // of 600 do. Screen y grows downwards, hence the smaller y for a move up.
    QTest::newRow("sphere, up") << 1.0f << QPoint(300, 200) << QPoint(300, 180) << Vec(1, 0, 0)
                                << float(2.0 * std::asin(0.05));
    // 0.8 lies beyond the sphere (0.64 > 0.5): z = 0.5 / 0.8.
    QTest::newRow("hyperbolic sheet")
        << 1.0f << QPoint(300, 200) << QPoint(780, 200) << Vec(0, -1, 0)
        << float(2.0 * std::asin(std::sqrt(0.64 / (0.64 + 0.625 * 0.625))));
    // The 15 pixels make 0.025 of the width, and a sensitivity of 2 brings that to 0.05, so the
    // angle is that of the 30 pixel row.
    QTest::newRow("sensitivity doubles the displacement")
        << 2.0f << QPoint(300, 200) << QPoint(315, 200) << Vec(0, -1, 0) << float(2.0 * std::asin(0.05));
    // Both points coincide here, so there is no axis to rotate about. The null vector stands for
    // that, and the result must be the identity.
    QTest::newRow("no displacement") << 1.0f << QPoint(350, 120) << QPoint(350, 120) << Vec() << 0.0f;
}

void tst_ManipulatedFrame::deformedBallQuaternion()
{
    QFETCH(float, sensitivity);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(Vec, axis);
    QFETCH(float, angle);
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    f.setRotationSensitivity(sensitivity);
    // The press sets the starting point of the ball rotation, because the method takes only the
    // end point and the centre as arguments and reads the start from the frame.
    startDrag(f, &camera, MA::ROTATE, from);
    const Quaternion q = f.deformedBallQuaternion(to.x(), to.y(), 300.0f, 200.0f, &camera);
    QVERIFY(sameRotation(q, Quaternion(axis, angle), 1e-5f));
    // An exact check of the scalar part for the case without displacement: the null cross product
    // must lead to the identity and not to a division by zero.
    if (angle == 0.0f) {
        QCOMPARE(q[3], 1.0);
    }
}

void tst_ManipulatedFrame::deformedBallStaysFinite()
{
    // Far points on the hyperbolic sheet are almost perpendicular: the
    // rotation is then nearly a half turn, and the rounded sine may exceed 1.
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    for (int i = 10; i < 400; ++i) {
        // The start lies far to the left and the end far above the centre. For i = 10 the offsets
        // are about 16.7 widths and 25 heights, where the sheet is only 0.03 and 0.02 high, so the
        // two directions are at nearly a right angle.
        startDrag(f, &camera, MA::ROTATE, QPoint(300 - 1000 * i, 200));
        const Quaternion q = f.deformedBallQuaternion(300, 200 - 1000 * i, 300.0f, 200.0f, &camera);
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::isfinite(q[k]), QByteArray::number(i));
        // The rotation is twice the angle between the points, hence nearly pi. The arcsine is
        // steep near 1, where a rounding error of 1e-7 in the sine shifts it by about 4e-4, so the
        // tolerance has to be this wide.
        QVERIFY2(std::fabs(q.angle() - kPi) < 0.01f, QByteArray::number(i));
    }
}

void tst_ManipulatedFrame::rotateTurnsAboutCameraUp_data()
{
    QTest::addColumn<Quaternion>("cameraOrientation");
    QTest::addColumn<bool>("withReferenceFrame");
    QTest::newRow("camera along -Z") << Quaternion() << false;
    QTest::newRow("camera along -X") << Quaternion(Vec(0, 1, 0), kPi / 2) << false;
    // With a tilted camera and a rotated parent the camera, world and parent axes all differ, so a
    // conversion left out between them cannot go unnoticed as it could in the rows above.
    QTest::newRow("tilted camera, rotated parent") << Quaternion(Vec(1, 2, 3), 1.1) << true;
}

void tst_ManipulatedFrame::rotateTurnsAboutCameraUp()
{
    QFETCH(Quaternion, cameraOrientation);
    QFETCH(bool, withReferenceFrame);
    Camera camera;
    placeCamera(camera, cameraOrientation);
    Frame parent(Vec(0.5f, 0.0f, -1.0f), Quaternion(Vec(0, 1, 1), 0.8));
    TestFrame f;
    if (withReferenceFrame)
        f.setReferenceFrame(&parent);
    // The position and orientation are set after the parent is attached, so they are world values
    // that already take the parent into account.
    f.setPosition(Vec());
    f.setOrientation(Quaternion(Vec(1, 0, 0), 0.4));
    const Quaternion before = f.orientation();
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);

    // Dragging right turns the front of the object to the right: a rotation
    // about the camera's up vector, of the deformed ball's angle.
    startDrag(f, &camera, MA::ROTATE, QPoint(300, 200));
    moveTo(f, &camera, QPoint(330, 200));
    QCOMPARE(manipulated.count(), 1);
    // The factor on the left turns the frame in world axes. The sense is opposite to that in
    // deformedBallQuaternion_data, where the same 30 pixel drag gives an axis of (0, -1, 0): the
    // frame is turned by the inverse of the ball rotation.
    const Quaternion expected = Quaternion(camera.upVector(), 2.0 * std::asin(0.05)) * before;
    QVERIFY(sameRotation(f.orientation(), expected, 1e-4f));
    // The frame turns about its own origin, so its position must not drift, even with a parent
    // that is moved and rotated.
    COMPARE_VEC(f.position(), Vec(), 1e-5f);
    QCOMPARE(f.previousPosition(), QPoint(330, 200));
}

void tst_ManipulatedFrame::releaseSpinsAfterFastRotation_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("lastMove");
    QTest::addColumn<bool>("spins");
    // The speed of the last move decides, against the default limit of 0.3 pixel per millisecond:
    // 5 pixels in 10 ms make 0.5 and spin, 2 pixels make 0.2 and do not. A translation does not
    // spin even at 0.5.
    QTest::newRow("ROTATE, 5 pixels in 10 ms") << int(MA::ROTATE) << 5 << true;
    QTest::newRow("ROTATE, 2 pixels in 10 ms") << int(MA::ROTATE) << 2 << false;
    QTest::newRow("SCREEN_ROTATE, 5 pixels in 10 ms") << int(MA::SCREEN_ROTATE) << 5 << true;
    QTest::newRow("TRANSLATE, 5 pixels in 10 ms") << int(MA::TRANSLATE) << 5 << false;
}

void tst_ManipulatedFrame::releaseSpinsAfterFastRotation()
{
    QFETCH(int, action);
    QFETCH(int, lastMove);
    QFETCH(bool, spins);
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    f.setPosition(Vec());
    // The press is 50 pixels to the right of the frame's projected origin, so that SCREEN_ROTATE
    // has a radius to turn with; a drag starting on the origin itself would have no defined angle.
    startDrag(f, &camera, action, QPoint(350, 200));
    moveTo(f, &camera, QPoint(350, 190));
    // The clock starts right after the first move, because the speed of the next one is its length
    // over the time since this one.
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(10);
    moveTo(f, &camera, QPoint(350, 190 - lastMove));
    // At 15 ms the speed is still 5 / 15, about 0.33, but from 17 ms on it falls below 0.3 and the
    // frame would rightly not spin. The rows that expect no spin need no such guard, as a longer
    // delay only lowers their speed.
    if (spins && clock.elapsed() > 15)
        QSKIP("The event loop was too slow to give a 10 ms delay");
    const Quaternion lastStep = f.spinningQuaternion();
    release(f, &camera, QPoint(350, 190 - lastMove));
    QCOMPARE(f.isSpinning(), spins);
    if (!spins)
        return;

    // The last per-move rotation goes on at the rate of the drag.
    QSignalSpy spun(&f, &ManipulatedFrame::spun);
    // No event loop has run since the release, so this orientation does not yet contain a spinning
    // step.
    const Quaternion atRelease = f.orientation();
    QTRY_VERIFY_WITH_TIMEOUT(spun.count() >= 3, 2000);
    f.stopSpinning();
    // Each step is multiplied on the right, which means that it turns the frame in its own axes.
    // The count is taken after the stop, so it covers exactly the steps that were applied.
    Quaternion expected = atRelease;
    for (int i = 0; i < spun.count(); ++i)
        expected = expected * lastStep;
    QVERIFY(sameRotation(f.orientation(), expected, 1e-4f));
}

void tst_ManipulatedFrame::screenRotateFollowsPointer()
{
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    // The pointer sweeps a quarter turn counterclockwise on screen around the
    // frame's projected origin.
    startDrag(f, &camera, MA::SCREEN_ROTATE, QPoint(400, 200));
    // From the frame's projected origin at (300, 200) the pointer goes from straight right to
    // straight up. Seen by a camera looking along -Z, that is a quarter turn about +Z.
    moveTo(f, &camera, QPoint(300, 100));
    QVERIFY(sameRotation(f.orientation(), Quaternion(Vec(0, 0, 1), kPi / 2), 1e-5f));
    // The frame's X axis, which pointed to the right on screen, now points up.
    const Vec now = camera.projectedCoordinatesOf(f.inverseCoordinatesOf(Vec(1, 0, 0)));
    // The tip of the axis must be back at the middle column, and its y below 200 means above the
    // centre, since screen y grows downwards.
    QVERIFY(std::fabs(now.x - 300.0f) < 0.01f);
    QVERIFY(now.y < 200.0f);
}

void tst_ManipulatedFrame::translateFollowsPointer_data()
{
    QTest::addColumn<Quaternion>("cameraOrientation");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withReferenceFrame");
    QTest::addColumn<Vec>("start");
    QTest::addColumn<QPoint>("drag");
    QTest::newRow("perspective") << Quaternion() << int(Camera::PERSPECTIVE) << false << Vec() << QPoint(100, 0);
    // The frame starts 13 units in front of the camera instead of 10, where one pixel covers more
    // of the world, so a scale taken from a fixed distance would fail this row.
    QTest::newRow("perspective, off-centre, diagonal")
        << Quaternion() << int(Camera::PERSPECTIVE) << false << Vec(-2, 1, -3) << QPoint(-40, 70);
    QTest::newRow("perspective, tilted camera, rotated parent")
        << Quaternion(Vec(1, 2, 3), 1.1) << int(Camera::PERSPECTIVE) << true << Vec(1, 1, 0) << QPoint(35, -20);
    QTest::newRow("orthographic") << Quaternion() << int(Camera::ORTHOGRAPHIC) << false << Vec() << QPoint(100, 0);
    QTest::newRow("orthographic, tilted camera, rotated parent")
        << Quaternion(Vec(0, 1, 0), 2.0) << int(Camera::ORTHOGRAPHIC) << true << Vec(0, 0, 0) << QPoint(-60, 25);
}

void tst_ManipulatedFrame::translateFollowsPointer()
{
    QFETCH(Quaternion, cameraOrientation);
    QFETCH(int, type);
    QFETCH(bool, withReferenceFrame);
    QFETCH(Vec, start);
    QFETCH(QPoint, drag);
    Camera camera;
    placeCamera(camera, cameraOrientation, 10.0f, Camera::Type(type));
    Frame parent(Vec(0.5f, 0.0f, -1.0f), Quaternion(Vec(0, 1, 1), 0.8));
    TestFrame f;
    if (withReferenceFrame)
        f.setReferenceFrame(&parent);
    f.setPosition(start);

    const Vec before = camera.projectedCoordinatesOf(f.position());
    const QPoint from(300, 200);
    startDrag(f, &camera, MA::TRANSLATE, from);
    // The drag is cut in two to show that the steps add up. Dividing a QPoint rounds to whole
    // pixels, so 35 becomes 18 and then 17; no pixel is lost because the second move starts from
    // wherever the first one ended.
    moveTo(f, &camera, from + drag / 2);
    moveTo(f, &camera, from + drag);
    release(f, &camera, from + drag);
    const Vec after = camera.projectedCoordinatesOf(f.position());
    // The zero for z also requires the depth to stay the same: the frame slides in a plane
    // parallel to the screen.
    COMPARE_VEC(after - before, Vec(drag.x(), drag.y(), 0.0f), 0.02f);
}

void tst_ManipulatedFrame::translateDistanceAndSensitivity()
{
    // 100 pixels right on a 400-pixel-high view, 10 units in front of the
    // camera: 100 * 2 tan(pi/8) * 10 / 400 along the camera's X axis.
    Camera camera;
    // A quarter turn about Y makes the camera's X axis point along world -Z, so a drag applied to
    // world X by mistake would be noticed.
    placeCamera(camera, Quaternion(Vec(0, 1, 0), kPi / 2));
    TestFrame f;
    startDrag(f, &camera, MA::TRANSLATE, QPoint(300, 200));
    moveTo(f, &camera, QPoint(400, 200));
    COMPARE_VEC(f.position(), 2.0710678f * camera.frame()->inverseTransformOf(Vec(1, 0, 0)), 1e-4f);

    // Only the frame is put back. The pointer stays at (400, 200), so the next move is a pure 100
    // pixels up and, at half sensitivity, gives about 1.036 units.
    f.setPosition(Vec());
    f.setTranslationSensitivity(0.5f);
    moveTo(f, &camera, QPoint(400, 100));
    COMPARE_VEC(f.position(), 0.5f * 2.0710678f * camera.upVector(), 1e-4f);
}

void tst_ManipulatedFrame::translateRespectsKeepConstraintFlag()
{
    Camera camera;
    placeCamera(camera);
    Locked locked;
    TestFrame f;
    f.setConstraint(&locked);
    startDrag(f, &camera, MA::TRANSLATE, QPoint(300, 200), true);
    moveTo(f, &camera, QPoint(400, 200));
    release(f, &camera, QPoint(400, 200));
    COMPARE_VEC(f.position(), Vec(), 0.0f);

    // The same drag without the flag moves the frame the full 2.07 units, although the locked
    // constraint is still the one set on the frame.
    startDrag(f, &camera, MA::TRANSLATE, QPoint(300, 200), false);
    moveTo(f, &camera, QPoint(400, 200));
    release(f, &camera, QPoint(400, 200));
    COMPARE_VEC(f.position(), Vec(2.0710678f, 0, 0), 1e-4f);
}

void tst_ManipulatedFrame::screenTranslateLocksDirection()
{
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    // The world size of a pixel at the depth of the frame, which lets the expected positions be
    // written in pixels. The depth stays the same during the drag, so one value serves throughout.
    const float unit = camera.pixelGLRatio(Vec());
    startDrag(f, &camera, MA::SCREEN_TRANSLATE, QPoint(300, 200));
    // Exactly diagonal: no direction yet, no motion (but a signal).
    moveTo(f, &camera, QPoint(310, 190));
    COMPARE_VEC(f.position(), Vec(), 0.0f);
    QCOMPARE(manipulated.count(), 1);
    // Leaves the diagonal horizontally: only the horizontal part counts, then
    // and for every later move.
    moveTo(f, &camera, QPoint(330, 185));
    // The motion is 20 pixels and not 30, since it counts from the previous pointer position at x
    // = 310. The 10 pixels of the undecided diagonal move are not made up for.
    COMPARE_VEC(f.position(), Vec(20 * unit, 0, 0), 1e-4f);
    moveTo(f, &camera, QPoint(330, 100));
    COMPARE_VEC(f.position(), Vec(20 * unit, 0, 0), 1e-4f);
    // The pointer goes back 30 pixels, from 330 to 300, and 20 - 30 leaves the frame at -10 even
    // though the pointer is again in the column of the press.
    moveTo(f, &camera, QPoint(300, 100));
    COMPARE_VEC(f.position(), Vec(-10 * unit, 0, 0), 1e-4f);
    release(f, &camera, QPoint(300, 100));

    // A new drag decides again: vertical this time (screen up is world +Y).
    f.setPosition(Vec());
    startDrag(f, &camera, MA::SCREEN_TRANSLATE, QPoint(300, 200));
    // The displacement from the press is (2, -50), so vertical wins: the frame rises by 50 pixels
    // and the 2 sideways are dropped, as are the 98 of the next move.
    moveTo(f, &camera, QPoint(302, 150));
    moveTo(f, &camera, QPoint(400, 150));
    COMPARE_VEC(f.position(), Vec(0, 50 * unit, 0), 1e-4f);
}

void tst_ManipulatedFrame::zoomDrag()
{
    Camera camera;
    placeCamera(camera, Quaternion(Vec(1, 0, 0), 0.5));
    TestFrame f;
    f.setPosition(Vec(0.0f, 0.0f, 0.0f));
    const Vec towardsCamera = -camera.viewDirection();
    // Moving down by a tenth of the height brings the frame a tenth of its
    // distance nearer the camera, without sensitivity.
    f.setTranslationSensitivity(5.0f);
    startDrag(f, &camera, MA::ZOOM, QPoint(300, 200));
    // The pointer goes down 40 pixels of 400, a tenth, and a tenth of the distance 10 is 1. The 50
    // pixels to the left have no effect.
    moveTo(f, &camera, QPoint(250, 240));
    COMPARE_VEC(f.position(), 1.0f * towardsCamera, 1e-4f);
    // The way back does not undo the step. The frame is now 9 units from the camera, so the same
    // tenth gives only 0.9 and leaves it 0.1 nearer than at the start.
    moveTo(f, &camera, QPoint(250, 200));
    COMPARE_VEC(f.position(), 1.0f * towardsCamera - 0.9f * towardsCamera, 1e-4f);
}

void tst_ManipulatedFrame::wheel_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("sensitivity");
    QTest::addColumn<float>("distance"); // to the camera, after the step
    QTest::addColumn<int>("notifications");
    // A positive delta pushes the frame away from the camera: one notch adds 0.96 to the distance
    // of 10. The opposite notch subtracts as much, and a sensitivity of 2 doubles the step to
    // 1.92.
    QTest::newRow("ZOOM, one notch away") << int(MA::ZOOM) << 120 << 1.0f << 10.96f << 1;
    QTest::newRow("ZOOM, one notch back") << int(MA::ZOOM) << -120 << 1.0f << 9.04f << 1;
    QTest::newRow("ZOOM, sensitivity 2") << int(MA::ZOOM) << 120 << 2.0f << 11.92f << 1;
    // Of the actions tried here only ZOOM answers the wheel. The others must leave the frame in
    // place and give no signal.
    QTest::newRow("TRANSLATE") << int(MA::TRANSLATE) << 120 << 1.0f << 10.0f << 0;
    QTest::newRow("no action") << int(MA::NO_MOUSE_ACTION) << 120 << 1.0f << 10.0f << 0;
}

void tst_ManipulatedFrame::wheel()
{
    QFETCH(int, action);
    QFETCH(int, delta);
    QFETCH(float, sensitivity);
    QFETCH(float, distance);
    QFETCH(int, notifications);
    Camera camera;
    placeCamera(camera, Quaternion(Vec(0, 1, 0), 0.7));
    Frame parent(Vec(1, 2, 3), Quaternion(Vec(1, 0, 0), 1.0));
    TestFrame f;
    f.setReferenceFrame(&parent);
    f.setPosition(Vec());
    f.setWheelSensitivity(sensitivity);
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    f.startAction(action, true);
    QWheelEvent w = wheelEvent(delta);
    f.wheelEvent(&w, &camera);
    QCOMPARE(manipulated.count(), notifications);
    // The wheel step closes the action in every row, including those in which it moved nothing.
    QVERIFY(!f.isManipulated());
    // Along the line of sight through the frame.
    COMPARE_VEC(f.position(), camera.position() + distance * camera.viewDirection(), 1e-4f);
}

void tst_ManipulatedFrame::doubleClick_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("aligned");
    QTest::addColumn<bool>("centred");
    QTest::newRow("left aligns") << int(Qt::LeftButton) << 0 << 0 << true << false;
    QTest::newRow("right centres") << int(Qt::RightButton) << 0 << 0 << false << true;
    // The remaining rows make sure that only a plain left or right double click acts: a modifier
    // or a second button held down cancels it.
    QTest::newRow("middle does nothing") << int(Qt::MiddleButton) << 0 << 0 << false << false;
    QTest::newRow("shift left does nothing") << int(Qt::LeftButton) << 0 << int(Qt::ShiftModifier) << false
                                             << false;
    QTest::newRow("left with right held does nothing")
        << int(Qt::LeftButton) << int(Qt::RightButton) << 0 << false << false;
}

void tst_ManipulatedFrame::doubleClick()
{
    QFETCH(int, button);
    QFETCH(int, held);
    QFETCH(int, modifiers);
    QFETCH(bool, aligned);
    QFETCH(bool, centred);
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    const Vec start(3, 2, -5);
    const Quaternion tilt(Vec(0, 0, 1), 0.17);
    f.setPosition(start);
    f.setOrientation(tilt);
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    // As with a press, the held state includes the clicked button itself, so anything beyond it
    // comes from the held column.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPoint(10, 10), Qt::MouseButton(button),
                  Qt::MouseButtons(button | held), Qt::KeyboardModifiers(modifiers));
    f.mouseDoubleClickEvent(&e, &camera);
    // The camera is not rotated, so aligning with it removes the small tilt of 0.17 radian and
    // leaves the identity.
    QVERIFY(sameRotation(f.orientation(), aligned ? Quaternion() : tilt, 1e-5f));
    // Centring moves the frame across the line of sight onto the camera's axis: x and y go to 0
    // while the depth of -5 stays.
    COMPARE_VEC(f.position(), centred ? Vec(0, 0, -5) : start, 1e-5f);
    // Both double click operations change the frame without the manipulation signal, unlike a
    // drag.
    QCOMPARE(manipulated.count(), 0);
}

void tst_ManipulatedFrame::unhandledActionsWarn_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("MOVE_FORWARD") << int(MA::MOVE_FORWARD);
    QTest::newRow("LOOK_AROUND") << int(MA::LOOK_AROUND);
    QTest::newRow("MOVE_BACKWARD") << int(MA::MOVE_BACKWARD);
    QTest::newRow("ROLL") << int(MA::ROLL);
    QTest::newRow("ZOOM_ON_REGION") << int(MA::ZOOM_ON_REGION);
    // Actions are passed as plain integers, so a value outside the enumeration can reach the
    // handler and has to end in the same warning.
    QTest::newRow("out of range") << 42;
}

void tst_ManipulatedFrame::unhandledActionsWarn()
{
    QFETCH(int, action);
    Camera camera;
    placeCamera(camera);
    TestFrame f;
    QSignalSpy manipulated(&f, &ManipulatedFrame::manipulated);
    startDrag(f, &camera, action, QPoint(300, 200));
    // The catcher is created after the press, so the list holds only what the move itself reports.
    WarningCatcher warnings;
    moveTo(f, &camera, QPoint(320, 230));
    QCOMPARE(warnings.warnings(),
             QStringList(QStringLiteral("ManipulatedFrame::mouseMoveEvent: unhandled mouse action (%1)")
                             .arg(action)));
    // An unhandled action still goes through the rest of the handler: the signal is sent and the
    // pointer position advances, while the frame stays where it was.
    QCOMPARE(manipulated.count(), 1);
    QCOMPARE(f.previousPosition(), QPoint(320, 230));
    COMPARE_VEC(f.position(), Vec(), 0.0f);
    QVERIFY(sameRotation(f.orientation(), Quaternion(), 0.0f));
}

void tst_ManipulatedFrame::cameraFrameMovedAsPlainFrame()
{
    // The viewer moves a camera frame that is not its camera's own with the
    // plain frame handlers, called without virtual dispatch.
    class ExposedCameraFrame : public ManipulatedCameraFrame
    {
    public:
        // Naming the base class in the call selects its version even if the camera frame overrides
        // it. The calls sit in a derived class because these operations are protected.
        void start(int action) { ManipulatedFrame::startAction(action, true); }
        void press(QMouseEvent* e, Camera* c) { ManipulatedFrame::mousePressEvent(e, c); }
        void move(QMouseEvent* e, Camera* c) { ManipulatedFrame::mouseMoveEvent(e, c); }
    };
    Camera camera;
    placeCamera(camera);
    ExposedCameraFrame other;
    other.start(MA::TRANSLATE);
    QMouseEvent p = pressEvent(QPoint(300, 200));
    other.press(&p, &camera);
    QMouseEvent m = moveEvent(QPoint(400, 200));
    // The pointer goes 100 pixels to the right at a distance of 10 units, and the frame must
    // follow by the same 2.07 units as a plain frame does in translateDistanceAndSensitivity.
    other.move(&m, &camera);
    // Moved like an object, with the pointer.
    COMPARE_VEC(other.position(), Vec(2.0710678f, 0, 0), 1e-4f);
}

// This main function creates an application object without a GUI, which is enough for the event
// loop and the timers. The moc file has to be included below because the class with Q_OBJECT is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_ManipulatedFrame)
#include "tst_manipulatedframe.moc"
