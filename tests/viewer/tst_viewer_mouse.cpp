// Tests of the viewer's mouse bindings and event dispatch: the binding tables
// and their setters, queries and warnings, then real mouse and wheel input on
// a shown viewer: camera and frame motions, zoom on region, spinning, click
// actions and the mouse grabber protocol.
#include "bindingtable.h"
#include "geometrycompare.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/interaction/mousegrabber.h>

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace korvane;
using namespace viewertest::state;
using viewertest::TestViewer;
using viewertest::bindingTable;

namespace {

// A square of side 2 in the plane z = 0, facing the default camera.
void drawQuad()
{
    // Unlit, this is about (204, 51, 51): far from the (180, 180, 180) of the foreground in green
    // and blue, so isForeground() does not take the quad for a decoration.
    glColor3f(0.8f, 0.2f, 0.2f);
    // The normal points towards the default camera on the positive z axis, so the visible side is
    // the lit one.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    // The corners run counter-clockwise as seen from the camera, which makes this the front face.
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
}

float angleBetween(const Quaternion& a, const Quaternion& b)
{
    // The rotation that leads from a to b; its angle says how far apart they are, whatever their
    // axes.
    float angle = (a.inverse() * b).angle();
    // A quaternion and its negative describe the same rotation, so the angle may come out the long
    // way round: 6.2 becomes 2 pi - 6.2, about 0.083.
    if (angle > float(M_PI))
        angle = float(2.0 * M_PI) - angle;
    return std::fabs(angle);
}

QPointF projected(const Korvane& v, const Vec& point)
{
    // The result is in widget pixels with y downwards, as in mouse events, so it can be compared
    // directly with pointer positions. The depth is dropped.
    const Vec p = v.camera()->projectedCoordinatesOf(point);
    return QPointF(p.x, p.y);
}

// A grabber that grabs the mouse inside a rectangle of the window, and
// counts what it receives.
class RectGrabber : public MouseGrabber
{
public:
    // Building a grabber is enough for the viewers to find it: the tests do not add one to the
    // pool by hand. The order of construction therefore matters in some of them.
    explicit RectGrabber(const QRect& r) : rect(r) {}
    void checkIfGrabsMouse(int x, int y, const Camera* const) override
    {
        // Counted before the decision, so that being asked and grabbing can be told apart.
        ++checks;
        // Called with false as well, which is how the grabber lets go when the pointer leaves.
        // QRect includes its borders: a rectangle at 100 of width 50 covers 100 to 149.
        setGrabsMouse(rect.contains(x, y));
    }
    QRect rect;
    int checks = 0;
    int presses = 0;
    int moves = 0;
    int releases = 0;
    int doubleClicks = 0;
    int wheels = 0;

protected:
    // The handlers count and do nothing else; the counts tell which events the viewer passed on.
    void mousePressEvent(QMouseEvent* const, Camera* const) override { ++presses; }
    void mouseMoveEvent(QMouseEvent* const, Camera* const) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent* const, Camera* const) override { ++releases; }
    void mouseDoubleClickEvent(QMouseEvent* const, Camera* const) override { ++doubleClicks; }
    void wheelEvent(QWheelEvent* const, Camera* const) override { ++wheels; }
};

// Whether the last captured frame shows the foreground colour (180, 180, 180)
// at a widget pixel or right next to it, as the one-pixel-wide decorations do.
bool isForeground(const TestViewer& v, QPoint pos)
{
    // Looks at the 3 x 3 pixels around the position, because rounding and device scaling may shift
    // a thin line by a pixel.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = viewertest::pixel(v.frame, v, QPointF(pos + QPoint(dx, dy)));
            // All three channels have to lie within 161 to 199. The default background of 51 fails
            // in each of them.
            if (std::abs(c.red() - 180) < 20 && std::abs(c.green() - 180) < 20
                && std::abs(c.blue() - 180) < 20)
                return true;
        }
    return false;
}

} // namespace

// Lets a QVariant hold the pointer, which the tests need to read the argument of
// mouseGrabberChanged() back from a signal spy.
Q_DECLARE_METATYPE(korvane::MouseGrabber*)

class tst_ViewerMouse : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before the first test: the type has to be registered by the time a signal spy records
    // an argument of this type.
    void initTestCase() { qRegisterMetaType<korvane::MouseGrabber*>(); }

    // Binding tables
    void defaultMouseBindings_data();
    void defaultMouseBindings();
    void defaultWheelAndClickBindings();
    void motionAndSingleClickExclude();
    void modifierEncodings_data();
    void modifierEncodings();
    void refusedBindings_data();
    void refusedBindings();
    void handlerKeyboardModifiers();
    void olderNames();

    // Camera motions
    void rotateDragRevolvesAroundPoint();
    void translateDragFollowsCursor();
    void wheelNotch_data();
    void wheelNotch();
    void zoomOnRegion();
    void releaseSpeedStartsSpinning_data();
    void releaseSpeedStartsSpinning();
    void fastDrawWhileCameraMoves();
    void unboundPressIsIgnored();

    // Manipulated frame
    void frameBindingsMoveManipulatedFrame();
    void foreignCameraFrameMovesAsPlainFrame();
    void frameWheelZoom();

    // Click actions
    void doubleClickActions_data();
    void doubleClickActions();
    void revolvePointFromPixel();
    void resetRevolvePointWithChord();
    void zoomOnPixel();

    // Mouse grabbers
    void grabberProtocol();
    void firstRegisteredGrabberWins();
    void disabledGrabberIsSkipped();
    void manipulatedFrameGrabberUsesFrameBindings();
    void foreignCameraFrameGrabberMovesAsPlainFrame();
    void destroyedFrameIsForgotten();
    void destroyedGrabberIsForgotten();
};

// ---------------------------------------------------------------------------
// Binding tables

void tst_ViewerMouse::defaultMouseBindings_data()
{
    // The columns are plain integers, so the enums need no registration with the meta-type system.
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("handler");

    QTest::newRow("Left") << Left << int(Korvane::ROTATE) << int(Korvane::CAMERA);
    QTest::newRow("Middle") << Middle << int(Korvane::ZOOM) << int(Korvane::CAMERA);
    QTest::newRow("Right") << Right << int(Korvane::TRANSLATE) << int(Korvane::CAMERA);
    QTest::newRow("Left+Middle") << (Left | Middle) << int(Korvane::SCREEN_ROTATE)
                                 << int(Korvane::CAMERA);
    QTest::newRow("Right+Middle") << (Right | Middle) << int(Korvane::SCREEN_TRANSLATE)
                                  << int(Korvane::CAMERA);
    QTest::newRow("Ctrl+Left") << (Control | Left) << int(Korvane::ROTATE) << int(Korvane::FRAME);
    QTest::newRow("Ctrl+Middle") << (Control | Middle) << int(Korvane::ZOOM) << int(Korvane::FRAME);
    QTest::newRow("Ctrl+Right") << (Control | Right) << int(Korvane::TRANSLATE)
                                << int(Korvane::FRAME);
    QTest::newRow("Ctrl+Left+Middle") << (Control | Left | Middle) << int(Korvane::SCREEN_ROTATE)
                                      << int(Korvane::FRAME);
    QTest::newRow("Ctrl+Right+Middle") << (Control | Right | Middle)
                                       << int(Korvane::SCREEN_TRANSLATE) << int(Korvane::FRAME);
    // Zooming on a region belongs to the camera alone; refusedBindings() shows that it cannot be
    // bound to a frame.
    QTest::newRow("Shift+Middle") << (Shift | Middle) << int(Korvane::ZOOM_ON_REGION)
                                  << int(Korvane::CAMERA);
    // This state carries the default selection click, and a state cannot have both a motion and a
    // single click. Without a motion the handler is -1.
    QTest::newRow("Shift+Left (a click)") << (Shift | Left) << int(Korvane::NO_MOUSE_ACTION) << -1;
    // A combination of two buttons does not fall back to the binding of one of them.
    QTest::newRow("Left+Right") << (Left | Right) << int(Korvane::NO_MOUSE_ACTION) << -1;
}

void tst_ViewerMouse::defaultMouseBindings()
{
    QFETCH(int, state);
    QFETCH(int, action);
    QFETCH(int, handler);

    // The bindings exist from construction on, so no window is needed.
    Korvane v;
    QCOMPARE(int(v.mouseAction(state)), action);
    QCOMPARE(v.mouseHandler(state), handler);
}

void tst_ViewerMouse::defaultWheelAndClickBindings()
{
    Korvane v;
    // The reverse query: from handler and action to state. With true the button is part of the
    // answer, with false only the modifiers are, so rotation on plain Left gives 0.
    QCOMPARE(v.mouseButtonState(Korvane::CAMERA, Korvane::ROTATE, true), Left);
    QCOMPARE(v.mouseButtonState(Korvane::CAMERA, Korvane::ROTATE, false), 0);
    QCOMPARE(v.mouseButtonState(Korvane::FRAME, Korvane::TRANSLATE, true), Control | Right);

    QCOMPARE(v.wheelAction(0), Korvane::ZOOM);
    QCOMPARE(v.wheelHandler(0), int(Korvane::CAMERA));
    QCOMPARE(v.wheelHandler(Qt::ControlModifier), int(Korvane::FRAME));
    QCOMPARE(v.wheelHandler(Alt), -1);
    QCOMPARE(v.wheelButtonState(Korvane::FRAME, Korvane::ZOOM, true), Control);
    // For the wheel, 0 is a real answer, meaning no modifier, and -1 means unbound. Callers must
    // test for -1, not for zero.
    QCOMPARE(v.wheelButtonState(Korvane::CAMERA, Korvane::ZOOM, true), 0);
    QCOMPARE(v.wheelButtonState(Korvane::CAMERA, Korvane::MOVE_FORWARD, true), -1);

    // A click is found by three things together: the state, whether it is a double click, and the
    // button already held down.
    QCOMPARE(v.clickAction(Shift | Left, false, Qt::NoButton), Korvane::SELECT);
    QCOMPARE(v.clickAction(Left, true, Qt::NoButton), Korvane::ALIGN_CAMERA);
    QCOMPARE(v.clickAction(Middle, true, Qt::NoButton), Korvane::SHOW_ENTIRE_SCENE);
    QCOMPARE(v.clickAction(Right, true, Qt::NoButton), Korvane::CENTER_SCENE);
    QCOMPARE(v.clickAction(Control | Left, true, Qt::NoButton), Korvane::ALIGN_FRAME);
    QCOMPARE(v.clickAction(Control | Right, true, Qt::NoButton), Korvane::CENTER_FRAME);
    // The two chords of Left and Right differ in order: holding Right and double-clicking Left
    // sets the revolve point, the other way round resets it.
    QCOMPARE(v.clickAction(Left, true, Qt::RightButton), Korvane::SET_REVOLVE_POINT);
    QCOMPARE(v.clickAction(Right, true, Qt::LeftButton), Korvane::RESET_REVOLVE_POINT);
    QCOMPARE(v.clickAction(Left, true, Qt::MiddleButton), Korvane::ZOOM_ON_PIXEL);
    QCOMPARE(v.clickAction(Right, true, Qt::MiddleButton), Korvane::ZOOM_TO_FIT);
    // The same state with a single click finds nothing, although its double click is bound.
    QCOMPARE(v.clickAction(Left, false, Qt::NoButton), Korvane::NO_CLICK_ACTION);

    // The start values cannot be results, so they reveal which of the outputs the call wrote.
    int state = -7;
    bool doubleClick = false;
    int before = -7;
    v.getClickButtonState(Korvane::ZOOM_TO_FIT, state, doubleClick, before);
    // This is the binding looked up above in the other direction: a Right double click with Middle
    // held.
    QCOMPARE(state, Right);
    QVERIFY(doubleClick);
    QCOMPARE(before, Middle);

    // An unbound action only writes the state.
    state = -7;
    doubleClick = true;
    before = -7;
    v.getClickButtonState(Korvane::NO_CLICK_ACTION, state, doubleClick, before);
    // The two other outputs keep what the caller put in. A state of 0 is therefore the sign to
    // ignore them.
    QCOMPARE(state, 0);
    QVERIFY(doubleClick);
    QCOMPARE(before, -7);
}

void tst_ViewerMouse::motionAndSingleClickExclude()
{
    Korvane v;
    // A drag and a click begin with the same press, so the new motion removes the selection click
    // from this state.
    v.setMouseBinding(Shift | Left, Korvane::CAMERA, Korvane::ROTATE);
    QCOMPARE(v.clickAction(Shift | Left, false, Qt::NoButton), Korvane::NO_CLICK_ACTION);
    QCOMPARE(v.mouseAction(Shift | Left), Korvane::ROTATE);

    // The same rule in the other direction: the single click removes the rotation together with
    // its handler.
    v.setMouseBinding(Left, Korvane::SELECT, false, Qt::NoButton);
    QCOMPARE(v.mouseAction(Left), Korvane::NO_MOUSE_ACTION);
    QCOMPARE(v.mouseHandler(Left), -1);
    QCOMPARE(v.clickAction(Left, false, Qt::NoButton), Korvane::SELECT);

    // Neither a double click nor a click with buttons before removes a motion.
    v.setMouseBinding(Right, Korvane::ZOOM_TO_FIT, true, Qt::NoButton);
    v.setMouseBinding(Right, Korvane::ZOOM_TO_FIT, true, Qt::LeftButton);
    // The motion survives both bindings, and the plain double click replaced the former one that
    // centred the scene.
    QCOMPARE(v.mouseAction(Right), Korvane::TRANSLATE);
    QCOMPARE(v.clickAction(Right, true, Qt::NoButton), Korvane::ZOOM_TO_FIT);
}

void tst_ViewerMouse::modifierEncodings_data()
{
    QTest::addColumn<int>("state");
    // Three ways to write Control + Left. They have to lead to the same table entry, or a binding
    // made in one form would not be found in another.
    QTest::newRow("button-state form") << (0x200 | Left);
    QTest::newRow("accelerator form") << (0x400000 | Left);
    QTest::newRow("Qt values") << int(Qt::ControlModifier | Qt::LeftButton);
}

void tst_ViewerMouse::modifierEncodings()
{
    QFETCH(int, state);

    Korvane v;
    v.setMouseBinding(state, Korvane::CAMERA, Korvane::ZOOM);
    // The binding was made in the row's form and is read back here in all three.
    QCOMPARE(v.mouseAction(Control | Left), Korvane::ZOOM);
    QCOMPARE(v.mouseHandler(0x400000 | Left), int(Korvane::CAMERA));
    QCOMPARE(v.mouseAction(Qt::ControlModifier | Qt::LeftButton), Korvane::ZOOM);
    // The camera's zoom now has two states, Middle and Control + Left; the query still answers
    // with the default one.
    QCOMPARE(v.mouseButtonState(Korvane::CAMERA, Korvane::ZOOM, true), Middle);

    // A wheel binding takes no button, so the button bit is removed and the modifier stays in the
    // row's own form.
    v.setWheelBinding(state & ~Left, Korvane::CAMERA, Korvane::MOVE_FORWARD);
    QCOMPARE(v.wheelAction(Control), Korvane::MOVE_FORWARD);
    QCOMPARE(v.wheelHandler(Qt::ControlModifier), int(Korvane::CAMERA));

    // Just the modifier bits are translated, and the key code 0x41 passes through. The next line
    // shows that a value without modifiers is unchanged.
    QCOMPARE(Korvane::toButtonStateForm(0x400000 | 0x200000 | 0x41), Control | Shift | 0x41);
    QCOMPARE(Korvane::toButtonStateForm(0x53), 0x53);
    QCOMPARE(Korvane::toAcceleratorForm(Control | 0x53), 0x400053);
    // A key code wider than one byte also has to come through without being mistaken for a
    // modifier.
    QCOMPARE(Korvane::toAcceleratorForm(Alt | Meta | 0x1004), 0x800000 | 0x100000 | 0x1004);
}

void tst_ViewerMouse::refusedBindings_data()
{
    // The row selects a call in the switch of the test, since the calls differ in function and
    // overload and cannot be written as plain data.
    QTest::addColumn<int>("call");
    QTest::addColumn<QString>("warning");

    QTest::newRow("FRAME MOVE_FORWARD") << 0 << "Cannot bind Moves forward to FRAME";
    QTest::newRow("FRAME ZOOM_ON_REGION") << 1 << "Cannot bind Zooms on region for to FRAME";
    // Modifiers alone start no drag or click, so the motion and the click setter both refuse a
    // state without a button.
    QTest::newRow("motion without button") << 2 << "No mouse button specified in setMouseBinding";
    QTest::newRow("click without button") << 3 << "No mouse button specified in setMouseBinding";
    QTest::newRow("button before, single click")
        << 4 << "Button before is only meaningful when doubleClick is true in setMouseBinding().";
    QTest::newRow("wheel ROTATE") << 5 << "Cannot bind Rotates to wheel";
    QTest::newRow("FRAME wheel MOVE_FORWARD") << 6 << "Cannot bind Moves forward to FRAME wheel";
    // An action outside the enum has no description, which leaves two spaces in the text. It is
    // refused without reading past a table of names.
    QTest::newRow("out of range action") << 7 << "Cannot bind  to wheel";
}

void tst_ViewerMouse::refusedBindings()
{
    QFETCH(int, call);
    QFETCH(QString, warning);

    Korvane v;
    // The whole table is recorded first: a refused call must leave no partial change, such as a
    // removed old binding.
    const QStringList before = bindingTable(v);
    // Created after the snapshot, so that it catches the warnings of the one call under test.
    WarningCatcher catcher;
    switch (call) {
    case 0: v.setMouseBinding(Left, Korvane::FRAME, Korvane::MOVE_FORWARD); break;
    case 1: v.setMouseBinding(Left, Korvane::FRAME, Korvane::ZOOM_ON_REGION); break;
    case 2: v.setMouseBinding(Control, Korvane::CAMERA, Korvane::ROTATE); break;
    case 3: v.setMouseBinding(Shift, Korvane::SELECT); break;
    case 4: v.setMouseBinding(Left, Korvane::SELECT, false, Qt::RightButton); break;
    case 5: v.setWheelBinding(0, Korvane::CAMERA, Korvane::ROTATE); break;
    case 6: v.setWheelBinding(0, Korvane::FRAME, Korvane::MOVE_FORWARD); break;
    case 7: v.setWheelBinding(0, Korvane::CAMERA, static_cast<Korvane::MouseAction>(42)); break;
    }
    // Compares the full list, so a second warning for the same call would fail as well.
    QCOMPARE(catcher.warnings(), QStringList() << warning);
    QCOMPARE(bindingTable(v), before);
}

void tst_ViewerMouse::handlerKeyboardModifiers()
{
    Korvane v;
    // Moves the frame's bindings from Control to Alt; their buttons and actions stay the same.
    v.setHandlerKeyboardModifiers(Korvane::FRAME, Qt::AltModifier);

    QCOMPARE(v.mouseAction(Alt | Left), Korvane::ROTATE);
    QCOMPARE(v.mouseHandler(Alt | Left), int(Korvane::FRAME));
    QCOMPARE(v.mouseHandler(Alt | Right | Middle), int(Korvane::FRAME));
    // The old states are emptied, not just copied: the wheel and the clicks on Control are checked
    // for the same below.
    QCOMPARE(v.mouseHandler(Control | Left), -1);
    QCOMPARE(v.wheelHandler(Alt), int(Korvane::FRAME));
    QCOMPARE(v.wheelHandler(Control), -1);
    QCOMPARE(v.clickAction(Alt | Left, true, Qt::NoButton), Korvane::ALIGN_FRAME);
    QCOMPARE(v.clickAction(Alt | Right, true, Qt::NoButton), Korvane::CENTER_FRAME);
    QCOMPARE(v.clickAction(Control | Left, true, Qt::NoButton), Korvane::NO_CLICK_ACTION);
    // The zoom on region and the camera keep their bindings.
    QCOMPARE(v.mouseAction(Shift | Middle), Korvane::ZOOM_ON_REGION);
    QCOMPARE(v.mouseHandler(Left), int(Korvane::CAMERA));
    QCOMPARE(v.wheelHandler(0), int(Korvane::CAMERA));
    QCOMPARE(v.clickAction(Left, true, Qt::NoButton), Korvane::ALIGN_CAMERA);
    QCOMPARE(v.clickAction(Shift | Left, false, Qt::NoButton), Korvane::SELECT);

    // The camera's turn: its motions, wheel, alignment and centring move;
    // the revolve-point, zoom and selection clicks stay.
    v.setHandlerKeyboardModifiers(Korvane::CAMERA, Meta);
    QCOMPARE(v.mouseHandler(Meta | Left), int(Korvane::CAMERA));
    // With the camera moved to Meta, a plain Left drag has no handler left.
    QCOMPARE(v.mouseHandler(Left), -1);
    QCOMPARE(v.mouseAction(Shift | Middle), Korvane::ZOOM_ON_REGION);
    QCOMPARE(v.wheelHandler(Meta), int(Korvane::CAMERA));
    QCOMPARE(v.clickAction(Meta | Left, true, Qt::NoButton), Korvane::ALIGN_CAMERA);
    QCOMPARE(v.clickAction(Meta | Right, true, Qt::NoButton), Korvane::CENTER_SCENE);
    QCOMPARE(v.clickAction(Middle, true, Qt::NoButton), Korvane::SHOW_ENTIRE_SCENE);
    QCOMPARE(v.clickAction(Left, true, Qt::RightButton), Korvane::SET_REVOLVE_POINT);
    // The frame's bindings from the first call are not touched by moving the camera's.
    QCOMPARE(v.mouseHandler(Alt | Left), int(Korvane::FRAME));
}

void tst_ViewerMouse::olderNames()
{
#ifdef KORVANE_DISABLE_DEPRECATED
    // Without the older functions the calls below would not compile, so the test is skipped
    // instead.
    QSKIP("The library is built without the older names");
#else
    Korvane v;
    {
        // The catcher lives for one call, so that the second part starts with an empty list.
        WarningCatcher catcher;
// Silences the compiler's deprecation warnings around this one intended call and no further.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
        v.setHandlerStateKey(Korvane::FRAME, Qt::AltModifier | Qt::LeftButton);
QT_WARNING_POP
        QCOMPARE(catcher.warnings(),
                 QStringList() << "setHandlerStateKey has been renamed setHandlerKeyboardModifiers");
    }
    // The state passed in contained a button too. The wheel moved to Alt along with the motions,
    // so the modifier alone was used.
    QCOMPARE(v.mouseHandler(Alt | Left), int(Korvane::FRAME));
    QCOMPARE(v.wheelHandler(Alt), int(Korvane::FRAME));
    {
        WarningCatcher catcher;
// The other older name takes the button-state form; again the button in it has no effect on the
// result.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
        v.setMouseStateKey(Korvane::FRAME, Shift | Right);
QT_WARNING_POP
        QCOMPARE(catcher.warnings(),
                 QStringList() << "setMouseStateKey has been renamed setHandlerKeyboardModifiers.");
    }
    QCOMPARE(v.mouseAction(Shift | Left), Korvane::ROTATE);
    QCOMPARE(v.mouseHandler(Shift | Left), int(Korvane::FRAME));
    // Shift + Left was the selection click; the moved frame binding replaces it.
    QCOMPARE(v.mouseHandler(Alt | Left), -1);
#endif
}

// ---------------------------------------------------------------------------
// Camera motions

void tst_ViewerMouse::rotateDragRevolvesAroundPoint()
{
    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    c->frame()->setSpinningSensitivity(1000.0f); // no spinning after the release

    // The point is away from the window centre, so a rotation about the scene centre would visibly
    // move it.
    const Vec point(0.3f, 0.2f, 0.0f);
    c->setRevolveAroundPoint(point);
    v.updateGL();
    const QPointF before = projected(v, point);
    const float distance = (c->position() - point).norm();
    const Quaternion orientation = c->orientation();

    viewertest::press(v, Qt::LeftButton, QPoint(350, 150));
    // The pointer goes 80 pixels right and 80 down in 8 steps, so a small error per step would add
    // up in the checks below.
    viewertest::dragTo(v, QPoint(350, 150), QPoint(430, 230), 8, 5);
    viewertest::release(v, Qt::LeftButton, QPoint(430, 230));
    v.updateGL();

    // Without this check the test would also pass if the drag did nothing at all.
    QVERIFY2(angleBetween(orientation, c->orientation()) > 0.2f, "the camera did not turn");
    const QPointF after = projected(v, point);
    // A point that the camera turns around stays at its place in the window; the limit is a
    // twentieth of a pixel after the whole drag.
    QVERIFY2(std::hypot(after.x() - before.x(), after.y() - before.y()) < 0.05,
             qPrintable(QString("revolve point moved from (%1, %2) to (%3, %4)")
                            .arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    // The distance is checked too, because moving along the line of sight would leave the
    // projection unchanged.
    QVERIFY(std::fabs((c->position() - point).norm() - distance) < 1e-4f);
    // The release has to end the action, or the viewer would go on with fast drawing.
    QVERIFY(!c->frame()->isManipulated());
}

void tst_ViewerMouse::translateDragFollowsCursor()
{
    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    const Vec point = c->revolveAroundPoint();
    const QPointF start = projected(v, point);
    // By default the revolve point is seen in the centre of the 600 x 400 window, which is where
    // the drag starts.
    QVERIFY(std::fabs(start.x() - 300.0) < 0.5 && std::fabs(start.y() - 200.0) < 0.5);
    const Quaternion orientation = c->orientation();

    viewertest::press(v, Qt::RightButton, QPoint(300, 200));
    // The pointer moves by +40 and -25 pixels, and the point has to move by the same amount. That
    // holds at its depth; nearer or farther points would move by another amount.
    viewertest::dragTo(v, QPoint(300, 200), QPoint(340, 175), 4, 5);
    viewertest::release(v, Qt::RightButton, QPoint(340, 175));
    v.updateGL();

    const QPointF end = projected(v, point);
    QVERIFY2(std::fabs(end.x() - 340.0) < 0.5 && std::fabs(end.y() - 175.0) < 0.5,
             qPrintable(QString("point at (%1, %2)").arg(end.x()).arg(end.y())));
    // A translation must not turn the camera.
    QVERIFY(angleBetween(orientation, c->orientation()) < 1e-3f);
}

void tst_ViewerMouse::wheelNotch_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("direction"); // of the motion along the view direction
    // A delta of 120 is one notch, in Qt's eighths of a degree. Turned away from the user it moves
    // the camera backwards, against its view direction.
    QTest::newRow("away from the user") << 120 << -1;
    QTest::newRow("towards the user") << -120 << 1;
}

void tst_ViewerMouse::wheelNotch()
{
    QFETCH(int, delta);
    QFETCH(int, direction);

    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    const Vec position = c->position();
    const Vec view = c->viewDirection();
    // With the revolve-around point 2.6131 ahead, one notch is 9.6% of it.
    const float depth = std::fabs(c->cameraCoordinatesOf(c->revolveAroundPoint()).z);
    QVERIFY(std::fabs(depth - 2.6131259f) < 1e-4f);

    // Each notification of the camera frame repaints the viewer; record
    // whether the camera was still being moved then.
    QList<bool> manipulatedAtSignal;
    // Connected after the viewer's own connection; the list also serves as a count of the
    // notifications.
    connect(c->frame(), &ManipulatedFrame::manipulated, &v,
            [&]() { manipulatedAtSignal << c->frame()->isManipulated(); });
    // Full and fast frames are added up, because the test fixes how many repaints a notch causes
    // and not their kind.
    const int draws = v.draws + v.fastDraws;
    QVERIFY(viewertest::wheel(v, QPoint(300, 200), delta));
    const Vec moved = c->position() - position;
    const float along = moved.x * view.x + moved.y * view.y + moved.z * view.z;
    // The step is 0.096 * 2.6131 = 0.2509, with the sign given by the row. It scales with the
    // distance to the revolve point, so the steps get smaller as the camera comes near.
    QVERIFY2(std::fabs(along - direction * 0.096f * depth) < 1e-4f, qPrintable(QString::number(along)));
    // The length of the motion equals its part along the view direction, so there is no sideways
    // drift.
    QVERIFY(std::fabs(moved.norm() - std::fabs(along)) < 1e-4f);
    // A notch has no release that could end it, so the action has to be over when the event
    // returns.
    QVERIFY(!c->frame()->isManipulated());
    QCOMPARE(manipulatedAtSignal.count(), 1);
    QCOMPARE(v.draws + v.fastDraws, draws + 1);

    // One more notification 400 ms after the last step, when the camera is
    // no longer moved: that repaint uses the full drawing.
    QTRY_COMPARE_WITH_TIMEOUT(manipulatedAtSignal.count(), 2, 2000);
    QCOMPARE(manipulatedAtSignal.at(1), false);
}

void tst_ViewerMouse::zoomOnRegion()
{
    TestViewer v;
    v.scene = drawQuad;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    // The window depth of the scene centre. Unprojecting pixels at this depth gives points in the
    // plane through the centre, parallel to the screen.
    const float centerDepth = c->projectedCoordinatesOf(c->sceneCenter()).z;
    const auto atSceneDepth = [&](int x, int y) {
        return c->unprojectedCoordinatesOf(Vec(float(x), float(y), centerDepth));
    };
    // The rectangle runs from (100, 50) to (300, 200), so its centre is the pixel (200, 125).
    const QRect region(QPoint(100, 50), QPoint(300, 200));
    // The three points are taken before the zoom: afterwards the same pixels would belong to other
    // places in the scene.
    const Vec center = atSceneDepth(region.center().x(), region.center().y());
    const Vec left = atSceneDepth(region.left(), region.center().y());
    const Vec top = atSceneDepth(region.center().x(), region.top());
    const Vec position = c->position();

    viewertest::press(v, Qt::MiddleButton, region.topLeft(), Qt::ShiftModifier);
    viewertest::dragTo(v, region.topLeft(), region.bottomRight(), 5, 0);
    // The camera waits for the release; the rectangle follows the pointer.
    QCOMPARE(c->position(), position);
    // This pixel lies in the middle of the rectangle's upper edge.
    QVERIFY(isForeground(v, QPoint(200, 50)));
    // The centre of the region keeps the colour of the scene, which shows that an outline is drawn
    // and not a filled area.
    const QColor inside = viewertest::pixel(v.frame, v, QPointF(200, 125));
    QVERIFY(std::abs(inside.green() - 180) > 60);

    viewertest::release(v, Qt::MiddleButton, region.bottomRight(), Qt::ShiftModifier);
    // Repaints after the end of the action, so that the captured frame no longer comes from the
    // drag.
    v.updateGL();

    // The region's centre comes to the window centre and its larger extent
    // fills the view as far as the fitting of its half extents goes.
    const QPointF p = projected(v, center);
    QVERIFY2(std::fabs(p.x() - 300.0) < 0.5 && std::fabs(p.y() - 200.0) < 0.5,
             qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
    // With half a field of view a, fitting a half extent h puts the camera at h / sin(a). There it
    // covers h / (d * tan(a)) = cos(a) of the half window: vertically, with a = pi / 8, 200 *
    // 0.924 = 184.8 pixels.
    const double rx = (300.0 - projected(v, left).x())
                      / (300.0 * std::cos(c->horizontalFieldOfView() / 2.0));
    const double ry = (200.0 - projected(v, top).y()) / (200.0 * std::cos(c->fieldOfView() / 2.0));
    // Just the extent that needs the larger distance reaches 1, the other one stays smaller, so
    // the maximum is compared.
    QVERIFY2(std::fabs(std::max(rx, ry) - 1.0) < 0.01, qPrintable(QString("%1 %2").arg(rx).arg(ry)));

    // The rectangle is gone once the action ended.
    QVERIFY(!isForeground(v, QPoint(200, 50)));
}

void tst_ViewerMouse::releaseSpeedStartsSpinning_data()
{
    QTest::addColumn<int>("stepPixels");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("spins");
    // The fast row moves 30 pixels every 10 ms, about 3 pixels per millisecond; the slow one moves
    // 1 pixel in 60 ms, about 0.017. The speed at the release decides whether the camera spins on.
    QTest::newRow("fast release") << 30 << 10 << true;
    QTest::newRow("slow release") << 1 << 60 << false;
}

void tst_ViewerMouse::releaseSpeedStartsSpinning()
{
    QFETCH(int, stepPixels);
    QFETCH(int, interval);
    QFETCH(bool, spins);

    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();

    const QPoint from(250, 200);
    // Four steps in total: 120 pixels for the fast row, 4 for the slow one.
    const QPoint to = from + QPoint(4 * stepPixels, 0);
    viewertest::press(v, Qt::LeftButton, from);
    viewertest::dragTo(v, from, to, 4, interval);
    viewertest::release(v, Qt::LeftButton, to);

    // Checked right after the release, with no wait that could lower the measured speed.
    QCOMPARE(c->frame()->isSpinning(), spins);
    const Quaternion released = c->orientation();
    QTest::qWait(150);
    // The camera has to turn further exactly when it spins: the slow row also proves that it
    // stands still.
    QCOMPARE(angleBetween(released, c->orientation()) > 1e-3f, spins);

    // A new rotation stops the spinning.
    viewertest::press(v, Qt::LeftButton, from);
    // The press alone stops it, before any move, so the camera can be caught by a click.
    QVERIFY(!c->frame()->isSpinning());
    viewertest::release(v, Qt::LeftButton, from);
}

void tst_ViewerMouse::fastDrawWhileCameraMoves()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));

    // Events sent directly: no other repaint can come in between.
    QVERIFY(viewertest::sendMouse(v, QEvent::MouseButtonPress, QPoint(300, 200), Qt::MiddleButton,
                                  Qt::MiddleButton));
    // Reset after the press, so that frames from showing and from the press are not counted.
    v.draws = v.fastDraws = 0;
    // Three moves, to 220, 240 and 260, are to give three frames, with no merging of repaints.
    for (int y = 220; y <= 260; y += 20)
        viewertest::sendMouse(v, QEvent::MouseMove, QPoint(300, y), Qt::NoButton, Qt::MiddleButton);
    QCOMPARE(v.fastDraws, 3);
    QCOMPARE(v.draws, 0);
    viewertest::sendMouse(v, QEvent::MouseButtonRelease, QPoint(300, 260), Qt::MiddleButton,
                          Qt::NoButton);
    // The release adds one full frame, which replaces the simplified image left by the last fast
    // one.
    QCOMPARE(v.draws, 1);
    QCOMPARE(v.fastDraws, 3);
}

void tst_ViewerMouse::unboundPressIsIgnored()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    const Vec position = v.camera()->position();

    // sendMouse() returns whether the event was accepted. An ignored press can go on to a parent
    // widget.
    QVERIFY(!viewertest::sendMouse(v, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton,
                                   Qt::LeftButton, Qt::MetaModifier));
    QVERIFY(!v.camera()->frame()->isManipulated());
    // Unlike the press and the release, a move is accepted even when nothing is bound to it.
    QVERIFY(viewertest::sendMouse(v, QEvent::MouseMove, QPoint(320, 210), Qt::NoButton,
                                  Qt::LeftButton, Qt::MetaModifier));
    QVERIFY(!viewertest::sendMouse(v, QEvent::MouseButtonRelease, QPoint(320, 210),
                                   Qt::LeftButton, Qt::NoButton, Qt::MetaModifier));
    // The whole sequence has no effect on the camera, accepted or not.
    QCOMPARE(v.camera()->position(), position);
    // A double click without a binding is ignored as well.
    QVERIFY(!viewertest::sendMouse(v, QEvent::MouseButtonDblClick, QPoint(300, 200),
                                   Qt::LeftButton, Qt::LeftButton, Qt::AltModifier));
}

// ---------------------------------------------------------------------------
// Manipulated frame

void tst_ViewerMouse::frameBindingsMoveManipulatedFrame()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    const Vec cameraPosition = c->position();

    // Without a manipulated frame, the frame bindings move nothing.
    viewertest::press(v, Qt::RightButton, QPoint(300, 200), Qt::ControlModifier);
    viewertest::dragTo(v, QPoint(300, 200), QPoint(340, 180), 4, 0);
    viewertest::release(v, Qt::RightButton, QPoint(340, 180), Qt::ControlModifier);
    // The binding still belongs to the frame: without one the drag is dropped and does not fall
    // back to the camera.
    QCOMPARE(c->position(), cameraPosition);

    ManipulatedFrame frame;
    v.setManipulatedFrame(&frame);
    QCOMPARE(v.manipulatedFrame(), &frame);
    QSignalSpy drawn(&v, &Korvane::drawFinished);

    // Its origin follows the pointer, the camera stays.
    viewertest::press(v, Qt::RightButton, QPoint(300, 200), Qt::ControlModifier);
    // The frame knows its action from the press on, before the first move.
    QCOMPARE(frame.currentMouseAction(), int(Korvane::TRANSLATE));
    viewertest::dragTo(v, QPoint(300, 200), QPoint(340, 180), 4, 0);
    viewertest::release(v, Qt::RightButton, QPoint(340, 180), Qt::ControlModifier);
    // Four steps of the drag, each with at least one repaint.
    QVERIFY(drawn.count() >= 4); // its manipulated() repaints the viewer
    v.updateGL();
    QCOMPARE(c->position(), cameraPosition);
    // The frame started at the scene centre, seen at (300, 200), so its origin has to end at the
    // pointer's last position.
    const QPointF p = projected(v, frame.position());
    QVERIFY2(std::fabs(p.x() - 340.0) < 0.5 && std::fabs(p.y() - 180.0) < 0.5,
             qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));

    v.setManipulatedFrame(nullptr);
}

void tst_ViewerMouse::foreignCameraFrameMovesAsPlainFrame()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));

    // Another camera's frame, moved by the frame bindings, follows the
    // pointer like an object instead of moving the opposite way as a camera.
    ManipulatedCameraFrame other;
    v.setManipulatedFrame(&other);
    viewertest::press(v, Qt::RightButton, QPoint(300, 200), Qt::ControlModifier);
    viewertest::dragTo(v, QPoint(300, 200), QPoint(340, 200), 4, 0);
    viewertest::release(v, Qt::RightButton, QPoint(340, 200), Qt::ControlModifier);
    v.updateGL();
    const QPointF p = projected(v, other.position());
    // The drag is horizontal, so x decides: moved like a camera, the frame would end to the left
    // of 300.
    QVERIFY2(std::fabs(p.x() - 340.0) < 0.5, qPrintable(QString::number(p.x())));
    v.setManipulatedFrame(nullptr);
}

void tst_ViewerMouse::frameWheelZoom()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    ManipulatedFrame frame;
    v.setManipulatedFrame(&frame);
    const Vec cameraPosition = v.camera()->position();
    const float distance = (cameraPosition - frame.position()).norm();

    QVERIFY(viewertest::wheel(v, QPoint(300, 200), 120, Qt::ControlModifier));
    QCOMPARE(v.camera()->position(), cameraPosition);
    // The frame is pushed away from the resting camera by 9.6% of the distance: 2.6131 becomes
    // 1.096 * 2.6131 = 2.8640. On screen it gets smaller, as the scene does when the camera moves
    // back.
    QVERIFY(std::fabs((cameraPosition - frame.position()).norm() - 1.096f * distance) < 1e-4f);
    // No wheel binding for Alt.
    QVERIFY(!viewertest::wheel(v, QPoint(300, 200), 120, Qt::AltModifier));
    v.setManipulatedFrame(nullptr);
}

// ---------------------------------------------------------------------------
// Click actions

void tst_ViewerMouse::doubleClickActions_data()
{
    // The expected effect is a text that selects the checks at the end of the test; a new row
    // needs a branch there as well.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Left: align camera") << int(Qt::LeftButton) << 0 << "camera aligned";
    QTest::newRow("Middle: show entire scene") << int(Qt::MiddleButton) << 0 << "scene shown";
    QTest::newRow("Right: center scene") << int(Qt::RightButton) << 0 << "scene centered";
    QTest::newRow("Ctrl+Left: align frame") << int(Qt::LeftButton) << int(Qt::ControlModifier)
                                            << "frame aligned";
    QTest::newRow("Ctrl+Right: center frame") << int(Qt::RightButton) << int(Qt::ControlModifier)
                                              << "frame centered";
}

void tst_ViewerMouse::doubleClickActions()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);

    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    // The default position shows the entire scene, so it gives the distance that the middle double
    // click has to restore.
    const Vec fitted = c->position();

    // Move the camera aside and turn it a little; tilt and shift the frame.
    c->setPosition(Vec(0.7f, -0.4f, 3.5f));
    // A small turn of 0.15 radians: none of the camera's axes is parallel to a world axis any
    // more, so an alignment has something to do.
    c->setOrientation(Quaternion(Vec(0.3f, 1.0f, 0.2f), 0.15));
    ManipulatedFrame frame;
    frame.setPosition(Vec(0.5f, 0.3f, -0.2f));
    // The frame is tilted about another axis than the camera, so aligning the wrong one of the two
    // would be noticed.
    frame.setOrientation(Quaternion(Vec(1.0f, 0.2f, 0.0f), 0.2));
    v.setManipulatedFrame(&frame);
    v.updateGL();
    const Quaternion cameraOrientation = c->orientation();

    // For a unit vector, a largest component of 1 means that the others are zero: the vector is
    // parallel to a coordinate axis, in either direction.
    const auto aligned = [](const Vec& axis) {
        const float m = std::max({ std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z) });
        return std::fabs(m - 1.0f) < 1e-4f;
    };
    // Distance of a point from the camera's line of sight.
    const auto offAxis = [c](const Vec& p) {
        // Removes the part of the offset that lies along the view direction; what remains is the
        // perpendicular distance. The view direction has to have unit length for this.
        const Vec d = p - c->position();
        const Vec v = c->viewDirection();
        const float along = d.x * v.x + d.y * v.y + d.z * v.z;
        return (d - along * v).norm();
    };

    // Sends a press, a release, the double click and a last release, as the counts in
    // grabberProtocol() show.
    viewertest::doubleClick(v, Qt::MouseButton(button), QPoint(300, 200),
                            Qt::KeyboardModifiers(modifiers));

    if (expected == "camera aligned") {
        // Both axes are needed: the view direction alone would not reveal a camera still rolled
        // about it.
        QVERIFY(aligned(c->viewDirection()));
        QVERIFY(aligned(c->upVector()));
    } else if (expected == "scene shown") {
        QVERIFY(angleBetween(cameraOrientation, c->orientation()) < 1e-3f);
        QVERIFY(offAxis(c->sceneCenter()) < 1e-4f);
        // Compares the distance with the one of the default view. The camera was moved away from
        // it before, so the scene has really been fitted again.
        QVERIFY(std::fabs((c->position() - c->sceneCenter()).norm()
                          - (fitted - c->sceneCenter()).norm())
                < 1e-3f);
    } else if (expected == "scene centered") {
        QVERIFY(angleBetween(cameraOrientation, c->orientation()) < 1e-3f);
        // Centring keeps the orientation; the distance may change, so it is not checked.
        QVERIFY(offAxis(c->sceneCenter()) < 1e-4f);
    } else if (expected == "frame aligned") {
        // The frame's x axis, taken through world coordinates into those of the camera. Frames are
        // aligned with the camera and not with the world, so it has to be compared there.
        const Vec axis = c->frame()->transformOf(frame.inverseTransformOf(Vec(1.0f, 0.0f, 0.0f)));
        QVERIFY(aligned(axis));
        // The camera itself must not turn when the frame is the one to be aligned.
        QVERIFY(angleBetween(cameraOrientation, c->orientation()) < 1e-3f);
    } else if (expected == "frame centered") {
        // The frame's origin is now on the line of sight, at whatever depth.
        QVERIFY(offAxis(frame.position()) < 1e-4f);
    }
    v.setManipulatedFrame(nullptr);
}

void tst_ViewerMouse::revolvePointFromPixel()
{
    TestViewer v;
    v.scene = drawQuad;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();

    // Left double click with Right held, over the quad.
    viewertest::press(v, Qt::RightButton, QPoint(400, 250));
    // The held Right button is what selects this action; without it a Left double click would
    // align the camera.
    viewertest::doubleClick(v, Qt::LeftButton, QPoint(400, 250));
    viewertest::release(v, Qt::RightButton, QPoint(400, 250));
    v.updateGL();

    const Vec point = c->revolveAroundPoint();
    // The depth comes from what was drawn under the pixel, and the quad lies in the plane z = 0.
    // The limit of 0.01 allows for the limited precision of a depth read from the image.
    QVERIFY2(std::fabs(point.z) < 1e-2f, qPrintable(QString::number(point.z)));
    const QPointF p = projected(v, point);
    QVERIFY2(std::fabs(p.x() - 400.0) < 1.0 && std::fabs(p.y() - 250.0) < 1.0,
             qPrintable(QString("(%1, %2)").arg(p.x()).arg(p.y())));
    // The cross of the revolve-point hint is drawn around it.
    QVERIFY(isForeground(v, QPoint(410, 250)));
    // The two pixels lie 10 to the right of the point and 10 above it, one on each arm of the
    // cross.
    QVERIFY(isForeground(v, QPoint(400, 240)));

    // Over the background nothing changes.
    viewertest::press(v, Qt::RightButton, QPoint(20, 20));
    // The pixel (20, 20) lies outside the quad, whose left edge is near x = 115, so there is no
    // surface to take a point from.
    viewertest::doubleClick(v, Qt::LeftButton, QPoint(20, 20));
    viewertest::release(v, Qt::RightButton, QPoint(20, 20));
    QCOMPARE(c->revolveAroundPoint(), point);
}

void tst_ViewerMouse::resetRevolvePointWithChord()
{
    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    // The point starts away from the scene centre, otherwise the reset could not be seen.
    c->setRevolveAroundPoint(Vec(0.5f, 0.5f, 0.0f));

    viewertest::press(v, Qt::LeftButton, QPoint(200, 100));
    // The button that goes down first counts as the one held before; the opposite order would set
    // the point instead.
    viewertest::doubleClick(v, Qt::RightButton, QPoint(200, 100));
    viewertest::release(v, Qt::LeftButton, QPoint(200, 100));
    QCOMPARE(c->revolveAroundPoint(), c->sceneCenter());
}

void tst_ViewerMouse::zoomOnPixel()
{
    TestViewer v;
    v.scene = drawQuad;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    const float depth = c->projectedCoordinatesOf(Vec()).z;
    // The point of the plane z = 0 seen at the clicked pixel. The quad covers it, so the viewer
    // has to find the same one.
    const Vec target = c->unprojectedCoordinatesOf(Vec(400.0f, 250.0f, depth));
    const float distance = (c->position() - target).norm();

    // Left double click with Middle held: a one-second move nine tenths of
    // the way to the point, turning towards it.
    viewertest::press(v, Qt::MiddleButton, QPoint(400, 250));
    viewertest::doubleClick(v, Qt::LeftButton, QPoint(400, 250));
    viewertest::release(v, Qt::MiddleButton, QPoint(400, 250));
    // The motion is animated, so the test waits until a tenth of the distance is left; three
    // seconds leave a margin over the one-second move.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs((c->position() - target).norm() - 0.1f * distance) < 1e-3f,
                             3000);
    v.updateGL();
    const QPointF p = projected(v, target);
    // The distance alone would also hold for a camera looking elsewhere; being seen in the window
    // centre proves the turn.
    QVERIFY(std::fabs(p.x() - 300.0) < 1.0 && std::fabs(p.y() - 200.0) < 1.0);

    // Right double click with Middle held fits the scene again.
    viewertest::press(v, Qt::MiddleButton, QPoint(300, 200));
    viewertest::doubleClick(v, Qt::RightButton, QPoint(300, 200));
    viewertest::release(v, Qt::MiddleButton, QPoint(300, 200));
    // The expected distance is that of the default view, 2.6131 for a scene of radius 1.
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs((c->position() - c->sceneCenter()).norm() - 2.6131259f)
                                 < 1e-3f,
                             3000);
}

// ---------------------------------------------------------------------------
// Mouse grabbers

void tst_ViewerMouse::grabberProtocol()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    RectGrabber grabber(QRect(100, 100, 50, 50));
    QSignalSpy changed(&v, &Korvane::mouseGrabberChanged);

    // Without mouse tracking the pool is not walked.
    viewertest::move(v, QPoint(120, 120));
    // The pointer was inside the rectangle, so the zero shows that the grabber was not asked at
    // all, not that it declined.
    QCOMPARE(grabber.checks, 0);
    QVERIFY(!v.mouseGrabber());

    // With tracking on, Qt also delivers moves made without a button, and these are the ones that
    // look for a grabber.
    v.setMouseTracking(true);
    const int draws = v.draws;
    // Sent directly and outside the rectangle: the grabber is asked once and declines.
    viewertest::sendMouse(v, QEvent::MouseMove, QPoint(20, 20), Qt::NoButton, Qt::NoButton);
    QCOMPARE(grabber.checks, 1);
    QCOMPARE(v.draws, draws); // no grabber taken: no repaint
    viewertest::move(v, QPoint(122, 121));
    // This position is inside the rectangle, so the grabber becomes the current one and the change
    // is announced once.
    QCOMPARE(v.mouseGrabber(), &grabber);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).value<MouseGrabber*>(), &grabber);

    // The grabber gets the events; the camera stays.
    const Vec position = v.camera()->position();
    viewertest::press(v, Qt::LeftButton, QPoint(122, 121));
    viewertest::move(v, QPoint(125, 125));
    viewertest::release(v, Qt::LeftButton, QPoint(125, 125));
    viewertest::doubleClick(v, Qt::LeftButton, QPoint(125, 125));
    QVERIFY(viewertest::wheel(v, QPoint(125, 125), 120));
    // The second click of a double click comes as a double click, not a press.
    QCOMPARE(grabber.presses, 2);
    QCOMPARE(grabber.moves, 1);
    QCOMPARE(grabber.releases, 3);
    QCOMPARE(grabber.doubleClicks, 1);
    // The wheel goes to the grabber as well, although the camera has a binding for it.
    QCOMPARE(grabber.wheels, 1);
    QCOMPARE(v.camera()->position(), position);

    // Leaving it drops it.
    viewertest::move(v, QPoint(300, 300));
    QVERIFY(!v.mouseGrabber());
    // Taking the grabber and dropping it are two signals; the many events in between added none.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<MouseGrabber*>(), nullptr);
}

void tst_ViewerMouse::firstRegisteredGrabberWins()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setMouseTracking(true);
    // Both rectangles contain the position used below, so the order of construction alone decides
    // between the two.
    RectGrabber first(QRect(100, 100, 50, 50));
    RectGrabber second(QRect(90, 90, 80, 80));

    viewertest::move(v, QPoint(124, 117));
    QCOMPARE(v.mouseGrabber(), &first);
    QCOMPARE(second.checks, 0); // the walk stopped at the first
}

void tst_ViewerMouse::disabledGrabberIsSkipped()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setMouseTracking(true);
    RectGrabber first(QRect(100, 100, 50, 50));
    RectGrabber second(QRect(90, 90, 80, 80));

    // The setting belongs to this viewer: another one may still use the same grabber, as
    // destroyedGrabberIsForgotten() relies on.
    v.setMouseGrabberIsEnabled(&first, false);
    QVERIFY(!v.mouseGrabberIsEnabled(&first));
    QVERIFY(v.mouseGrabberIsEnabled(&second));
    // A null grabber counts as enabled, which lets setMouseGrabber() accept it for dropping the
    // current one.
    QVERIFY(v.mouseGrabberIsEnabled(nullptr));

    QSignalSpy changed(&v, &Korvane::mouseGrabberChanged);
    // Disabling also blocks a direct request, not just the search by pointer position, and it does
    // so without a signal.
    v.setMouseGrabber(&first); // refused
    QCOMPARE(changed.count(), 0);

    viewertest::move(v, QPoint(118, 122));
    // The disabled grabber is still asked about the position; it is just not taken, and the search
    // goes on to the next one.
    QCOMPARE(first.checks, 1);
    QCOMPARE(v.mouseGrabber(), &second);

    v.setMouseGrabberIsEnabled(&first, true);
    v.setMouseGrabber(&first);
    QCOMPARE(v.mouseGrabber(), &first);
    v.setMouseGrabber(&first); // emitted even when already current
    // One signal from the move that chose the second grabber, then one for each of the two calls
    // that set the first.
    QCOMPARE(changed.count(), 3);
}

void tst_ViewerMouse::manipulatedFrameGrabberUsesFrameBindings()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setMouseTracking(true);
    // A manipulated frame is itself a grabber, so building it is enough; it is not set as the
    // viewer's manipulated frame here.
    ManipulatedFrame frame; // at the scene centre, in the window centre
    const Quaternion cameraOrientation = v.camera()->orientation();

    // Three pixels right of the frame's projected origin and two above it, near enough for the
    // frame to grab.
    viewertest::move(v, QPoint(303, 198));
    QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(&frame));

    // A plain Left press uses the frame's Control + Left binding.
    viewertest::press(v, Qt::LeftButton, QPoint(303, 198));
    // Over a grabbing frame no modifier is needed: the buttons alone choose among the frame's
    // bindings.
    QCOMPARE(frame.currentMouseAction(), int(Korvane::ROTATE));
    viewertest::dragTo(v, QPoint(303, 198), QPoint(360, 240), 4, 20);
    viewertest::release(v, Qt::LeftButton, QPoint(360, 240));
    QVERIFY(!frame.isManipulated());
    // The drag may have left the frame spinning, which would go on changing the orientation
    // checked below.
    frame.stopSpinning();
    QVERIFY(angleBetween(Quaternion(), frame.orientation()) > 0.1f);
    QVERIFY(angleBetween(cameraOrientation, v.camera()->orientation()) < 1e-3f);

    // A wheel step over it takes the first FRAME wheel binding.
    viewertest::move(v, QPoint(300, 200));
    // The drag ended at (360, 240), away from the frame, so the pointer had to come back before
    // the wheel could reach it.
    QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(&frame));
    const Vec position = frame.position();
    QVERIFY(viewertest::wheel(v, QPoint(300, 200), 120));
    // One notch moves the frame by 0.096 * 2.6131, about 0.25, well above the limit.
    QVERIFY((frame.position() - position).norm() > 0.1f);
    QVERIFY(angleBetween(cameraOrientation, v.camera()->orientation()) < 1e-3f);
}

// Another camera's frame made the grabber moves exactly as a plain frame at
// the same place does, through a drag and a wheel step: not the opposite way,
// as a camera would.
void tst_ViewerMouse::foreignCameraFrameGrabberMovesAsPlainFrame()
{
    // Each run gets a viewer of its own, so both start from the same camera and the two results
    // can be compared number by number.
    const auto drive = [](ManipulatedFrame& frame, Vec& dragged, Vec& wheeled) {
        TestViewer v;
        QVERIFY(viewertest::showViewer(v));
        v.setMouseTracking(true); // moves without a button reach the grabber
        // Set by hand, so that the run does not depend on the search having chosen this frame.
        v.setMouseGrabber(&frame);
        QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(&frame));
        viewertest::move(v, QPoint(303, 198)); // over the frame, in the window centre
        viewertest::press(v, Qt::RightButton, QPoint(303, 198));
        QCOMPARE(frame.currentMouseAction(), int(Korvane::TRANSLATE));
        viewertest::dragTo(v, QPoint(303, 198), QPoint(343, 178), 4, 0);
        viewertest::release(v, Qt::RightButton, QPoint(343, 178));
        // Stored before the wheel step, so that a difference can be traced to the drag or to the
        // wheel.
        dragged = frame.position();
        // The frame followed the pointer, so it still lies under it after the drag and receives
        // the wheel step.
        QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(&frame));
        QVERIFY(viewertest::wheel(v, QPoint(343, 178), 120));
        wheeled = frame.position();
        v.setMouseGrabber(nullptr);
    };

    Vec plainDragged, plainWheeled, foreignDragged, foreignWheeled;
    {
        // The inner scope destroys the plain frame before the second run; otherwise it would stay
        // in the shared pool and could grab the mouse there too.
        ManipulatedFrame plain;
        drive(plain, plainDragged, plainWheeled);
    }
    // A failed check inside the lambda leaves just the lambda, so the test has to stop itself here
    // and not go on with unset positions.
    if (QTest::currentTestFailed())
        return;
    {
        ManipulatedCameraFrame foreign;
        drive(foreign, foreignDragged, foreignWheeled);
    }
    if (QTest::currentTestFailed())
        return;

    // Two frames that both stayed in place would also be equal, so real motion is required first.
    QVERIFY(plainDragged.norm() > 0.1f);
    QVERIFY((plainWheeled - plainDragged).norm() > 0.1f);
    COMPARE_VEC(foreignDragged, plainDragged, 1e-4f);
    COMPARE_VEC(foreignWheeled, plainWheeled, 1e-4f);
}

// A manipulated frame destroyed while the viewer uses it, as its grabber or
// as its manipulated frame, is no longer sent events.
void tst_ViewerMouse::destroyedFrameIsForgotten()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setMouseTracking(true);
    QSignalSpy changed(&v, &Korvane::mouseGrabberChanged);

    // Both frames are on the heap, so that the test chooses the moment of their destruction while
    // the viewer is still alive.
    auto* grabber = new ManipulatedFrame;
    auto* manipulated = new ManipulatedFrame;
    manipulated->setPosition(Vec(5.0f, 5.0f, 0.0f)); // off screen: never grabs
    v.setManipulatedFrame(manipulated);
    viewertest::move(v, QPoint(301, 201));
    QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(grabber));
    QCOMPARE(changed.count(), 1);

    delete grabber;
    // The viewer learns of the destruction at once, not with the next mouse move, and announces it
    // with a null grabber.
    QVERIFY(!v.mouseGrabber());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<MouseGrabber*>(), nullptr);
    delete manipulated;
    QVERIFY(!v.manipulatedFrame());

    // From here on the same input goes through the paths that used the two frames; a kept pointer
    // would now be read after its object is gone.
    viewertest::move(v, QPoint(305, 204));
    viewertest::press(v, Qt::LeftButton, QPoint(305, 204), Qt::ControlModifier);
    viewertest::dragTo(v, QPoint(305, 204), QPoint(320, 210), 2, 0);
    viewertest::release(v, Qt::LeftButton, QPoint(320, 210), Qt::ControlModifier);
    // The wheel event is still accepted: its binding exists, even if there is no frame left to
    // move.
    QVERIFY(viewertest::wheel(v, QPoint(320, 210), 120, Qt::ControlModifier));
}

// A plain grabber is no QObject: deleted in the middle of a drag, it must still
// stop being the current grabber, and a grabber built later at its address
// must not find itself disabled in another viewer.
void tst_ViewerMouse::destroyedGrabberIsForgotten()
{
    TestViewer v;
    // This viewer is never shown; it serves to remember that a grabber is disabled.
    TestViewer other;
    QVERIFY(viewertest::showViewer(v));
    v.setMouseTracking(true);
    QSignalSpy changed(&v, &Korvane::mouseGrabberChanged);

    // The storage is reused, so that the next grabber has the same address.
    alignas(RectGrabber) unsigned char storage[sizeof(RectGrabber)];
    // Built in the local storage, with its alignment, so that a later object is certain to get the
    // same address; the heap would not promise that.
    auto* grabber = new (storage) RectGrabber(QRect(100, 100, 50, 50));
    other.setMouseGrabberIsEnabled(grabber, false);
    viewertest::move(v, QPoint(120, 120));
    // Disabling the grabber in the other viewer does not keep this one from taking it.
    QCOMPARE(v.mouseGrabber(), static_cast<MouseGrabber*>(grabber));
    viewertest::press(v, Qt::LeftButton, QPoint(120, 120));
    viewertest::move(v, QPoint(125, 125));
    QCOMPARE(grabber->moves, 1);

    // Ends the object without freeing the memory, in the middle of a drag with the button still
    // down.
    grabber->~RectGrabber();
    QVERIFY(!v.mouseGrabber());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<MouseGrabber*>(), nullptr);

    // The rest of the drag moves nothing (the camera was never pressed); the
    // next wheel step is the camera's again.
    const Vec position = v.camera()->position();
    viewertest::move(v, QPoint(130, 128));
    viewertest::release(v, Qt::LeftButton, QPoint(130, 128));
    QCOMPARE(v.camera()->position(), position);
    QVERIFY(viewertest::wheel(v, QPoint(130, 128), 120));
    // With the grabber gone, the wheel falls back to the camera's own binding.
    QVERIFY(v.camera()->position() != position);

    auto* next = new (storage) RectGrabber(QRect(0, 0, 10, 10));
    // The second viewer kept the grabber disabled by its address, so the destruction has to clear
    // that entry too, or this new object would inherit it.
    QVERIFY(other.mouseGrabberIsEnabled(next));
    // The array does not run destructors by itself. Without this call the grabber would stay
    // registered after its storage has gone.
    next->~RectGrabber();
}

// Creates the application object and runs the slots in their order of declaration, with
// initTestCase() first.
QTEST_MAIN(tst_ViewerMouse)
#include "tst_viewer_mouse.moc"
