// Tests of the viewer's keyboard control: the shortcut and path-key tables in
// every accepted key encoding, the older names, and real key presses on a
// shown viewer: display toggles, camera moves, fly speed, the camera mode
// switch, the exit, snapshot and help keys, and the camera path keys with
// their double press, messages, modifiers and shared clock.
#include "bindingtable.h"
#include "modalanswerer.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace korvane;
using namespace viewertest::state;
using viewertest::TestViewer;
using viewertest::bindingTable;

// Reads the viewer's private state for the tests.
struct KorvaneTestPeer {
    // Gives an empty string once the message is hidden, even if its text is still stored, so
    // comparing with QString() tests that nothing is shown.
    static QString message(const Korvane& v) { return v.displayMessage_ ? v.message_ : QString(); }
    static QTabWidget* helpWidget(Korvane& v) { return v.helpWidget(); }
    static int previousPathIndex(const Korvane& v) { return v.previousPathId_; }
};

namespace {

// Function keys have consecutive codes, so Fn is F1 + n - 1: F12 is 0x103B.
constexpr int F1 = 0x1030;

// Sends one key press and tells whether the viewer took it.
bool sendKey(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // An event starts out accepted, so the result is false only when the handler ignored it. The
    // event is built by hand because QTest::keyClick does not give it back.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

} // namespace

// Each test gets a fresh viewer from init(), so bindings, paths and toggles do not carry over. The
// double-press clock is the exception: viewers share it, which is why many tests wait 300 ms
// between path keys.
class tst_ViewerKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void defaultShortcuts_data();
    void defaultShortcuts();
    void shortcutEncodings_data();
    void shortcutEncodings();
    void pathKeyTable();
    void pathKeyModifiers();
    void olderNames_data();
    void olderNames();
    void olderNamesAreSlots();

    void toggleKeys_data();
    void toggleKeys();
    void textNeedsShift();
    void unboundKeysAreIgnored();
    void sharedCombinationLowerActionWins();
    void stereoKeyWithoutStereoBuffers();
    void fullScreenKey();
    void cameraMoves_data();
    void cameraMoves();
    void flySpeed();
    void cameraModeKey();
    void cameraModeKeepsHandlerModifiers();
    void cameraModeStopsSpinning();
    void helpKey();
    void snapshotKeyOpensDialog();
    void exitKeySavesAllAndCloses();

    void playMissingPathRepaints();
    void addKeyFrameMessages();
    void doublePressDeletes();
    void doublePressDeletesPosition();
    void playingPathDrivesRepaints();
    void nextPathResetsPlayingPath();
    void doublePressResetsPath();
    void otherModifiersDoNothing();
    void clockSharedByViewers();
    void playModifiersWinWhenEqual();
    void customPathKey();

private:
    // Path numbers start at 1. Alt is the default modifier for adding a key frame, and no
    // modifier, as in pressF, is the default for playing.
    void pressAltF(int n) { QTest::keyClick(viewer_.get(), Qt::Key(Qt::Key_F1 + n - 1), Qt::AltModifier); }
    void pressF(int n) { QTest::keyClick(viewer_.get(), Qt::Key(Qt::Key_F1 + n - 1)); }

    // The working directory during the run, so files written under relative names land here and go
    // away with the test object.
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<TestViewer> viewer_;
};

void tst_ViewerKeyboard::initTestCase()
{
    // Dialogs have to be Qt widgets, otherwise the modal answerer could not find and close them.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Tests close their windows, the exit test closes them all, and the application must go on to
    // the next test.
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
}

void tst_ViewerKeyboard::cleanupTestCase()
{
    // Leaves the temporary directory before dir_ removes it, which some platforms refuse for a
    // current directory.
    QDir::setCurrent(previousDir_);
}

void tst_ViewerKeyboard::init()
{
    viewer_.reset(new TestViewer);
    viewer_->setStateFileName(QString());
    QVERIFY(viewertest::showViewer(*viewer_));
    QApplication::setActiveWindow(viewer_.get());
}

void tst_ViewerKeyboard::cleanup()
{
    // Destroyed right away rather than at the next init(), so no viewer outlives its test. Escape
    // acts on every viewer, so a leftover one would disturb the exit test.
    viewer_.reset();
}

// ---------------------------------------------------------------------------
// Tables

void tst_ViewerKeyboard::defaultShortcuts_data()
{
    // Keys are in the accelerator form: the key code in the low bits, the modifier above it.
    // Letters are their ASCII codes (0x41 is A), 0x20003F is Shift with ?, 0x400053 is Ctrl with
    // S, and 0x801004 is Alt with Return.
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("key");
    QTest::newRow("axis") << int(Korvane::TOGGLE_WORLD_AXIS) << 0x41;
    QTest::newRow("grid") << int(Korvane::TOGGLE_XY_GRID) << 0x47;
    QTest::newRow("fps") << int(Korvane::TOGGLE_FPS) << 0x46;
    QTest::newRow("z-buffer") << int(Korvane::TOGGLE_Z_BUFFER) << 0x5A;
    QTest::newRow("text") << int(Korvane::TOGGLE_TEXT) << 0x20003F;
    QTest::newRow("exit") << int(Korvane::EXIT_PROGRAM) << 0x1000;
    QTest::newRow("screenshot") << int(Korvane::SAVE_SCREENSHOT) << 0x400053;
    QTest::newRow("camera mode") << int(Korvane::CHANGE_CAMERA_MODE) << 0x20;
    QTest::newRow("full screen") << int(Korvane::TOGGLE_FULL_SCREEN) << 0x801004;
    QTest::newRow("stereo") << int(Korvane::TOGGLE_STEREO) << 0x53;
    QTest::newRow("animation") << int(Korvane::START_STOP_ANIMATION) << 0x1004;
    QTest::newRow("help") << int(Korvane::OPEN_HELP) << 0x48;
    QTest::newRow("camera paths") << int(Korvane::TOGGLE_CAMERA_PATHS) << 0x43;
    QTest::newRow("left") << int(Korvane::MOVE_CAMERA_LEFT) << 0x1012;
    QTest::newRow("right") << int(Korvane::MOVE_CAMERA_RIGHT) << 0x1014;
    QTest::newRow("up") << int(Korvane::MOVE_CAMERA_UP) << 0x1013;
    QTest::newRow("down") << int(Korvane::MOVE_CAMERA_DOWN) << 0x1015;
    QTest::newRow("faster") << int(Korvane::INCREASE_FLY_SPEED) << 0x2B;
    QTest::newRow("slower") << int(Korvane::DECREASE_FLY_SPEED) << 0x2D;
}

void tst_ViewerKeyboard::defaultShortcuts()
{
    QFETCH(int, action);
    QFETCH(int, key);
    QCOMPARE(viewer_->shortcut(Korvane::KeyboardAction(action)), key);
}

// Every accepted form of a key gives the same stored combination, which
// shortcut() reports in the accelerator form.
void tst_ViewerKeyboard::shortcutEncodings_data()
{
    // The two hexadecimal forms differ in where the modifier sits. Ctrl is 0x200 in the
    // button-state form and 0x400000 in the accelerator form, so Ctrl+S is 0x253 or 0x400053.
    // Modifiers add up: Meta, Ctrl and Escape are 0x100000 + 0x400000 + 0x1000 = 0x501000.
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("accelerator");
    QTest::newRow("button-state Ctrl+S") << 0x253 << 0x400053;
    QTest::newRow("accelerator Ctrl+S") << 0x400053 << 0x400053;
    QTest::newRow("Qt Ctrl+S") << viewertest::keyCode(Qt::CTRL | Qt::Key_S) << 0x400053;
    QTest::newRow("Qt F1") << int(Qt::Key_F1) << 0x1030;
    QTest::newRow("Qt F12") << int(Qt::Key_F12) << 0x103B;
    QTest::newRow("Qt Alt+Return") << viewertest::keyCode(Qt::ALT | Qt::Key_Return) << 0x801004;
    QTest::newRow("Qt Shift+?") << viewertest::keyCode(Qt::SHIFT | Qt::Key_Question) << 0x20003F;
    QTest::newRow("Qt Meta+Ctrl+Escape") << viewertest::keyCode(Qt::META | Qt::CTRL | Qt::Key_Escape) << 0x501000;
    QTest::newRow("button-state Alt+Down") << 0x1415 << 0x801015;
    // Zero stands for no shortcut and must stay zero in both directions.
    QTest::newRow("none") << 0 << 0;
}

void tst_ViewerKeyboard::shortcutEncodings()
{
    QFETCH(int, given);
    QFETCH(int, accelerator);
    viewer_->setShortcut(Korvane::SAVE_SCREENSHOT, given);
    QCOMPARE(viewer_->shortcut(Korvane::SAVE_SCREENSHOT), accelerator);
    // Checks the conversions without a viewer: what is stored is the button-state form, so Ctrl+S
    // given in any of its three forms has to match 0x253.
    QCOMPARE(Korvane::toStoredKeyCombination(given), Korvane::toButtonStateForm(accelerator));
}

void tst_ViewerKeyboard::pathKeyTable()
{
    Korvane& v = *viewer_;
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(v.pathKey(i), F1 + i - 1);
    // An index without a key reports 0, both past the twelve defaults and below the first.
    QCOMPARE(v.pathKey(13), 0);
    QCOMPARE(v.pathKey(0), 0);

    // A negative key removes that key's binding, and the code may be given in either encoding:
    // first F3 as 0x1032, then F4 as Qt's own value.
    v.setPathKey(-(F1 + 2));
    QCOMPARE(v.pathKey(3), 0);
    v.setPathKey(-int(Qt::Key_F4));
    QCOMPARE(v.pathKey(4), 0);

    // Qt's code, a shared index (the lower key code is reported), and
    // modifiers that a path key does not keep.
    v.setPathKey(Qt::Key_F4, 7);
    // Path 7 now has two keys, F4 (0x1033) and F7 (0x1036), and the smaller code is reported.
    // Adding P (0x50) below makes that the smallest.
    QCOMPARE(v.pathKey(7), F1 + 3);
    v.setPathKey(Qt::Key_P, 7);
    QCOMPARE(v.pathKey(7), 0x50);
    v.setPathKey(-0x50);
    v.setPathKey(Qt::ALT | Qt::Key_F3, 9);
    // F3 was removed above and comes back here without Alt. F9 (0x1038) still leads to path 9 too,
    // so the lower 0x1032 is what comes out.
    QCOMPARE(v.pathKey(9), F1 + 2);
}

void tst_ViewerKeyboard::pathKeyModifiers()
{
    Korvane& v = *viewer_;
    // Modifiers are reported in the button-state form, whatever form they were set in.
    QCOMPARE(v.playPathKeyboardModifiers(), 0);
    QCOMPARE(v.addKeyFrameKeyboardModifiers(), Alt);

    v.setAddKeyFrameKeyboardModifiers(int(Qt::ControlModifier));
    QCOMPARE(v.addKeyFrameKeyboardModifiers(), 0x200);
    // The accelerator form of Ctrl gives the same 0x200 as Qt's ControlModifier did above.
    v.setAddKeyFrameKeyboardModifiers(0x400000);
    QCOMPARE(v.addKeyFrameKeyboardModifiers(), 0x200);
    v.setPlayPathKeyboardModifiers(int(Qt::ShiftModifier | Qt::MetaModifier));
    // Shift is 0x100 and Meta 0x800, and the two combine to 0x900.
    QCOMPARE(v.playPathKeyboardModifiers(), 0x900);
}

void tst_ViewerKeyboard::olderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // The texts are compared character by character. Some end with a period and some do not, so
    // the difference between similar rows is deliberate and has to match the library.
    QTest::newRow("setKeyboardAccelerator")
        << "setKeyboardAccelerator" << "setKeyboardAccelerator is deprecated. Use setShortcut instead.";
    QTest::newRow("keyboardAccelerator")
        << "keyboardAccelerator" << "keyboardAccelerator is deprecated. Use shortcut instead.";
    QTest::newRow("keyFrameKey") << "keyFrameKey" << "keyFrameKey has been renamed pathKey.";
    QTest::newRow("setKeyFrameKey")
        << "setKeyFrameKey"
        << "setKeyFrameKey is deprecated, use setPathKey instead, with swapped parameters.";
    QTest::newRow("addKeyFrameStateKey")
        << "addKeyFrameStateKey" << "addKeyFrameStateKey has been renamed addKeyFrameKeyboardModifiers";
    QTest::newRow("playPathStateKey")
        << "playPathStateKey" << "playPathStateKey has been renamed playPathKeyboardModifiers";
    QTest::newRow("playKeyFramePathStateKey")
        << "playKeyFramePathStateKey"
        << "playKeyFramePathStateKey has been renamed playPathKeyboardModifiers.";
    QTest::newRow("setAddKeyFrameStateKey")
        << "setAddKeyFrameStateKey"
        << "setAddKeyFrameStateKey has been renamed setAddKeyFrameKeyboardModifiers";
    QTest::newRow("setPlayPathStateKey")
        << "setPlayPathStateKey" << "setPlayPathStateKey has been renamed setPlayPathKeyboardModifiers";
    QTest::newRow("setPlayKeyFramePathStateKey")
        << "setPlayKeyFramePathStateKey"
        << "setPlayKeyFramePathStateKey has been renamed setPlayPathKeyboardModifiers.";
}

// Each older name prints its message once and does what the new name does.
void tst_ViewerKeyboard::olderNames()
{
#ifdef KORVANE_DISABLE_DEPRECATED
    QSKIP("The library is built without the older names");
#else
    QFETCH(QString, name);
    QFETCH(QString, message);
    Korvane& v = *viewer_;
    // Installed before the call so that the message is caught; the list compared at the end must
    // hold this one warning and nothing else.
    WarningCatcher catcher;
// Calling these names is the point of the test, so the compiler's deprecation warnings are
// silenced for this block only.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    if (name == "setKeyboardAccelerator") {
        v.setKeyboardAccelerator(Korvane::OPEN_HELP, 0x400048);
        QCOMPARE(v.shortcut(Korvane::OPEN_HELP), 0x400048);
    } else if (name == "keyboardAccelerator") {
        QCOMPARE(v.keyboardAccelerator(Korvane::SAVE_SCREENSHOT), 0x400053);
    } else if (name == "keyFrameKey") {
        QCOMPARE(v.keyFrameKey(2), F1 + 1);
    } else if (name == "setKeyFrameKey") {
        // The older name takes the index first, whereas setPathKey takes the key first. Index 20
        // has no default key, so finding F12 there shows that the arguments were swapped
        // correctly.
        v.setKeyFrameKey(20, Qt::Key_F12);
        QCOMPARE(v.pathKey(20), F1 + 11);
    } else if (name == "addKeyFrameStateKey") {
        QCOMPARE(v.addKeyFrameStateKey(), Alt);
    } else if (name == "playPathStateKey") {
        QCOMPARE(v.playPathStateKey(), 0);
    } else if (name == "playKeyFramePathStateKey") {
        QCOMPARE(v.playKeyFramePathStateKey(), 0);
    } else if (name == "setAddKeyFrameStateKey") {
        // Button bits are dropped.
        v.setAddKeyFrameStateKey(0x200 | Left);
        QCOMPARE(v.addKeyFrameKeyboardModifiers(), 0x200);
    } else if (name == "setPlayPathStateKey") {
        v.setPlayPathStateKey(0x100 | Right);
        QCOMPARE(v.playPathKeyboardModifiers(), 0x100);
    } else if (name == "setPlayKeyFramePathStateKey") {
        v.setPlayKeyFramePathStateKey(0x800 | Middle);
        QCOMPARE(v.playPathKeyboardModifiers(), 0x800);
    }
QT_WARNING_POP
    QCOMPARE(catcher.warnings(), QStringList() << message);
#endif
}

// The older names of the viewer's slots are slots too, callable by name
// through the meta-object, exactly when the library was built with them.
void tst_ViewerKeyboard::olderNamesAreSlots()
{
    Korvane& v = *viewer_;
    // Signatures are in the normalized form of the meta-object, without spaces or argument names,
    // because indexOfSlot compares them as text. Default arguments make a separate entry, hence
    // saveToFile with and without a parameter.
    const char* const older[] = {
        "setKeyboardAccelerator(KeyboardAction,int)", "setKeyFrameKey(int,int)",
        "setPlayKeyFramePathStateKey(int)", "setPlayPathStateKey(int)",
        "setAddKeyFrameStateKey(int)", "setHandlerStateKey(MouseHandler,int)",
        "setMouseStateKey(MouseHandler,int)", "saveToFile(QString)", "saveToFile()",
        "restoreFromFile(QString)", "restoreFromFile()", "setSnapshotFilename(QString)",
    };
    // The comparison works both ways: a slot missing from a build with the older names fails, and
    // so does one present in a build without them.
    for (const char* slot : older)
        QVERIFY2((v.metaObject()->indexOfSlot(slot) >= 0) == bool(KORVANE_BUILD_DEPRECATED), slot);

#if KORVANE_BUILD_DEPRECATED
    WarningCatcher catcher;
    QVERIFY(QMetaObject::invokeMethod(&v, "setKeyFrameKey", Q_ARG(int, 20),
                                      Q_ARG(int, int(Qt::Key_F12))));
    QCOMPARE(v.pathKey(20), F1 + 11);
    QVERIFY(QMetaObject::invokeMethod(&v, "setAddKeyFrameStateKey", Q_ARG(int, 0x200 | Left)));
    QCOMPARE(v.addKeyFrameKeyboardModifiers(), 0x200);
    // The enum argument is written without its class in the registered signature, so the slot is
    // looked up by that exact text and invoked through its QMetaMethod instead of by bare name.
    const QMetaMethod accelerator = v.metaObject()->method(
        v.metaObject()->indexOfSlot("setKeyboardAccelerator(KeyboardAction,int)"));
    QVERIFY(accelerator.invoke(&v, Q_ARG(Korvane::KeyboardAction, Korvane::OPEN_HELP),
                               Q_ARG(int, 0x400048)));
    QCOMPARE(v.shortcut(Korvane::OPEN_HELP), 0x400048);
    // One message for each of the three calls, in call order. The reads through the new names in
    // between must add none.
    QCOMPARE(catcher.warnings(),
             QStringList()
                 << "setKeyFrameKey is deprecated, use setPathKey instead, with swapped parameters."
                 << "setAddKeyFrameStateKey has been renamed setAddKeyFrameKeyboardModifiers"
                 << "setKeyboardAccelerator is deprecated. Use setShortcut instead.");
#endif
}

// ---------------------------------------------------------------------------
// Key presses

void tst_ViewerKeyboard::toggleKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("flag");
    // The flag text picks the getter that toggleKeys reads. Its fallback is the animation, so a
    // new row needs a matching branch there.
    QTest::newRow("A axis") << int(Qt::Key_A) << 0 << "axis";
    QTest::newRow("G grid") << int(Qt::Key_G) << 0 << "grid";
    QTest::newRow("F fps") << int(Qt::Key_F) << 0 << "fps";
    QTest::newRow("Z z-buffer") << int(Qt::Key_Z) << 0 << "zbuffer";
    QTest::newRow("Shift+? text") << int(Qt::Key_Question) << int(Qt::ShiftModifier) << "text";
    QTest::newRow("C camera paths") << int(Qt::Key_C) << 0 << "edited";
    QTest::newRow("Return animation") << int(Qt::Key_Return) << 0 << "animation";
}

// Two presses toggle the flag there and back, with the change signal and a
// repaint each time.
void tst_ViewerKeyboard::toggleKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, flag);
    TestViewer& v = *viewer_;
    auto value = [&]() {
        if (flag == "axis") return v.axisIsDrawn();
        if (flag == "grid") return v.gridIsDrawn();
        if (flag == "fps") return v.FPSIsDisplayed();
        if (flag == "zbuffer") return v.zBufferIsDisplayed();
        if (flag == "text") return v.textIsEnabled();
        if (flag == "edited") return v.cameraIsEdited();
        return v.animationIsStarted();
    };
    const bool initial = value();
    // Kept because editing the camera paths changes the clipping coefficient as well, and the
    // second press has to restore it.
    const float zClipping = v.camera()->zClippingCoefficient();
    const int draws = v.draws;

    QTest::keyClick(&v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(value(), !initial);
    // Starting the animation is not required to repaint within the key press itself, so only the
    // other flags are checked for it.
    if (flag != "animation")
        QVERIFY(v.draws > draws);
    if (flag == "edited")
        QCOMPARE(v.camera()->zClippingCoefficient(), 5.0f);

    QTest::keyClick(&v, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(value(), initial);
    // Checked for every row: it shows that path editing undoes its change and that the other
    // toggles leave the camera's clipping alone.
    QCOMPARE(v.camera()->zClippingCoefficient(), zClipping);
}

void tst_ViewerKeyboard::textNeedsShift()
{
    TestViewer& v = *viewer_;
    QVERIFY(v.textIsEnabled());
    // The question mark alone is 0x3F, which differs from the stored Shift combination, so the
    // press is refused and the text stays enabled.
    QVERIFY(!sendKey(v, Qt::Key_Question));
    QVERIFY(v.textIsEnabled());
    QVERIFY(sendKey(v, Qt::Key_Question, Qt::ShiftModifier));
    QVERIFY(!v.textIsEnabled());
}

// Keys without a shortcut or path key, and key code 0, go to the parent.
void tst_ViewerKeyboard::unboundKeysAreIgnored()
{
    TestViewer& v = *viewer_;
    QVERIFY(!sendKey(v, Qt::Key_Q));
    // Modifiers have to match exactly: A is bound, Ctrl+A is not.
    QVERIFY(!sendKey(v, Qt::Key_A, Qt::ControlModifier));
    QVERIFY(!sendKey(v, 0));
    QVERIFY(!sendKey(v, Qt::Key_unknown));
    // A key without a stored form never matches, even the 0 of an action
    // whose shortcut was cleared.
    v.setShortcut(Korvane::TOGGLE_WORLD_AXIS, 0);
    QVERIFY(!sendKey(v, Qt::Key_Select));
    QVERIFY(!sendKey(v, Qt::Key_A));
    QVERIFY(!v.axisIsDrawn());
    // Clearing one action leaves the others working.
    QVERIFY(sendKey(v, Qt::Key_G));
}

void tst_ViewerKeyboard::sharedCombinationLowerActionWins()
{
    TestViewer& v = *viewer_;
    // Both the axis and the grid are now on A. The axis action has the lower value and takes the
    // key alone.
    v.setShortcut(Korvane::TOGGLE_XY_GRID, Qt::Key_A);
    QTest::keyClick(&v, Qt::Key_A);
    QVERIFY(v.axisIsDrawn());
    QVERIFY(!v.gridIsDrawn());
    // A new shortcut given in Qt's own values works at once.
    v.setShortcut(Korvane::TOGGLE_XY_GRID, Qt::CTRL | Qt::SHIFT | Qt::Key_G);
    QTest::keyClick(&v, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(v.gridIsDrawn());
}

void tst_ViewerKeyboard::stereoKeyWithoutStereoBuffers()
{
    TestViewer& v = *viewer_;
    // With stereo buffers the key would switch the display instead of opening the message box that
    // is expected here.
    if (v.format().stereo())
        QSKIP("the display offers stereo buffers");
    ModalAnswerer answerer;
    // Has to be set up before the key press, because the message box blocks inside keyClick until
    // something answers it.
    answerer.click(QMessageBox::Ok);
    QTest::keyClick(&v, Qt::Key_S);
    QCOMPARE(answerer.titles, QStringList() << "Stereo not supported");
    QCOMPARE(answerer.texts, QStringList() << "Stereo is not supported on this display");
    QVERIFY(!v.displaysInStereo());
}

void tst_ViewerKeyboard::fullScreenKey()
{
    TestViewer& v = *viewer_;
    QTest::keyClick(&v, Qt::Key_Return, Qt::AltModifier);
    QVERIFY(v.isFullScreen());
    // The viewer's own flag changes at once, but the window state may follow only after the window
    // system has answered, so it is polled.
    QTRY_VERIFY(v.windowState() & Qt::WindowFullScreen);
    // Return alone toggles the animation; with Alt it must reach only the full screen action.
    QVERIFY(!v.animationIsStarted());
    QTest::keyClick(&v, Qt::Key_Return, Qt::AltModifier);
    QVERIFY(!v.isFullScreen());
    QTRY_VERIFY(!(v.windowState() & Qt::WindowFullScreen));
}

void tst_ViewerKeyboard::cameraMoves_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<float>("x");
    QTest::addColumn<float>("y");
    // Offsets are in fly steps along the camera's axes, before the scaling by the fly speed.
    QTest::newRow("left") << int(Qt::Key_Left) << -10.0f << 0.0f;
    QTest::newRow("right") << int(Qt::Key_Right) << 10.0f << 0.0f;
    QTest::newRow("up") << int(Qt::Key_Up) << 0.0f << 10.0f;
    QTest::newRow("down") << int(Qt::Key_Down) << 0.0f << -10.0f;
}

// The camera moves by ten fly steps along its own axes, and repaints.
void tst_ViewerKeyboard::cameraMoves()
{
    QFETCH(int, key);
    QFETCH(float, x);
    QFETCH(float, y);
    TestViewer& v = *viewer_;
    Camera* camera = v.camera();
    // The camera is turned so that its axes differ from the world's; a move along the world axes
    // would then miss the expected position.
    camera->setOrientation(Quaternion(Vec(0.3f, 1.0f, 0.2f), 0.7));
    camera->frame()->setFlySpeed(0.05f);
    const Vec before = camera->position();
    // With a fly speed of 0.05, Left is (-10, 0, 0) * 0.05 = (-0.5, 0, 0) in the camera frame, and
    // inverseTransformOf turns that into a world direction.
    const Vec expected = before + camera->frame()->inverseTransformOf(Vec(x, y, 0.0f) * 0.05f);
    const int draws = v.draws;

    QTest::keyClick(&v, Qt::Key(key));
    QVERIFY((camera->position() - expected).norm() < 1e-5f);
    QVERIFY(v.draws > draws);
}

void tst_ViewerKeyboard::flySpeed()
{
    TestViewer& v = *viewer_;
    ManipulatedCameraFrame* frame = v.camera()->frame();
    const float initial = frame->flySpeed();
    QVERIFY(initial > 0.0f);
    // Plus multiplies the speed by 1.5 and Minus divides by it. Two of each return to the initial
    // value, and one more Minus gives two thirds of it.
    QTest::keyClick(&v, Qt::Key_Plus);
    QCOMPARE(frame->flySpeed(), initial * 1.5f);
    QTest::keyClick(&v, Qt::Key_Plus);
    QTest::keyClick(&v, Qt::Key_Minus);
    QTest::keyClick(&v, Qt::Key_Minus);
    // Repeated float products and quotients may round, so the comparison is relative to the
    // initial speed rather than exact.
    QVERIFY(std::fabs(frame->flySpeed() - initial) < 1e-6f * initial);
    QTest::keyClick(&v, Qt::Key_Minus);
    QVERIFY(std::fabs(frame->flySpeed() - initial * 2.0f / 3.0f) < 1e-6f * initial);
}

// Space rebinds the camera's buttons, double clicks and wheel to fly, shows
// the mode, and a second press gives back exactly the default bindings.
void tst_ViewerKeyboard::cameraModeKey()
{
    TestViewer& v = *viewer_;
    // A viewer whose mode is left alone gives the table of default bindings, so the test needs no
    // copy of it.
    TestViewer reference;
    const QStringList defaults = bindingTable(reference);
    QCOMPARE(bindingTable(v), defaults);

    QTest::keyClick(&v, Qt::Key_Space);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Camera in fly mode"));
    QCOMPARE(v.mouseAction(Left), Korvane::MOVE_FORWARD);
    QCOMPARE(v.mouseAction(Middle), Korvane::LOOK_AROUND);
    QCOMPARE(v.mouseAction(Right), Korvane::MOVE_BACKWARD);
    QCOMPARE(v.mouseAction(Left | Middle), Korvane::ROLL);
    QCOMPARE(v.mouseAction(Right | Middle), Korvane::SCREEN_TRANSLATE);
    QCOMPARE(v.mouseHandler(Left), int(Korvane::CAMERA));
    QCOMPARE(v.clickAction(Left, true, 0), Korvane::NO_CLICK_ACTION);
    QCOMPARE(v.clickAction(Middle, true, 0), Korvane::NO_CLICK_ACTION);
    QCOMPARE(v.clickAction(Right, true, 0), Korvane::NO_CLICK_ACTION);
    QCOMPARE(v.wheelAction(0), Korvane::MOVE_FORWARD);
    // Zero means that no button is bound to the action: fly mode leaves the camera without a plain
    // rotation.
    QCOMPARE(v.mouseButtonState(Korvane::CAMERA, Korvane::ROTATE, true), 0);
    // The frame bindings and the other clicks are kept.
    QCOMPARE(v.mouseAction(Control | Left), Korvane::ROTATE);
    // A left double click with the right button held is a different binding from the plain one
    // cleared above, and it survives the switch.
    QCOMPARE(v.clickAction(Left, true, Right), Korvane::SET_REVOLVE_POINT);

    QTest::keyClick(&v, Qt::Key_Space);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Camera in revolve around mode"));
    // Comparing the whole table also catches a fly binding left behind, which checks of single
    // buttons would miss.
    QCOMPARE(bindingTable(v), defaults);

    // The message goes away after two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(KorvaneTestPeer::message(v), QString(), 3000);
}

void tst_ViewerKeyboard::cameraModeKeepsHandlerModifiers()
{
    TestViewer& v = *viewer_;
    // The camera's bindings now need Alt, so the switch has to write its fly bindings under the
    // handler's current modifiers and not under none.
    v.setHandlerKeyboardModifiers(Korvane::CAMERA, Alt);
    v.toggleCameraMode();
    QCOMPARE(v.mouseAction(Alt | Left), Korvane::MOVE_FORWARD);
    QCOMPARE(v.mouseAction(Alt | Right | Middle), Korvane::SCREEN_TRANSLATE);
    QCOMPARE(v.wheelAction(Alt), Korvane::MOVE_FORWARD);
    // The plain double clicks are rewritten whatever the modifiers.
    QCOMPARE(v.clickAction(Left, true, 0), Korvane::NO_CLICK_ACTION);
    v.toggleCameraMode();
    // Going back uses the same modifiers: rotation and zoom return under Alt.
    QCOMPARE(v.mouseAction(Alt | Left), Korvane::ROTATE);
    QCOMPARE(v.wheelAction(Alt), Korvane::ZOOM);
    QCOMPARE(v.clickAction(Middle, true, 0), Korvane::SHOW_ENTIRE_SCENE);
}

// Leaving the revolve mode stops the camera's spinning and takes its current
// up direction as the fly up vector.
void tst_ViewerKeyboard::cameraModeStopsSpinning()
{
    TestViewer& v = *viewer_;
    ManipulatedCameraFrame* frame = v.camera()->frame();
    // The tilt makes the camera's up direction differ from the world's y axis, so the check at the
    // end can tell whether the fly up vector was really taken from the camera.
    v.camera()->setOrientation(Quaternion(Vec(1.0f, 0.0f, 0.0f), 0.5));
    frame->setSpinningQuaternion(Quaternion(Vec(0.0f, 1.0f, 0.0f), 0.01));
    frame->startSpinning(20);
    QVERIFY(frame->isSpinning());
    v.toggleCameraMode();
    QVERIFY(!frame->isSpinning());
    // The camera's own y axis in world coordinates, which is what the fly up vector has to equal.
    const Vec up = frame->inverseTransformOf(Vec(0.0f, 1.0f, 0.0f));
    QVERIFY((frame->flyUpVector() - up).norm() < 1e-5f);
}

void tst_ViewerKeyboard::helpKey()
{
    TestViewer& v = *viewer_;
    // The spy is connected before the press; the signal must come exactly once.
    QSignalSpy spy(&v, &Korvane::helpRequired);
    QTest::keyClick(&v, Qt::Key_H);
    QCOMPARE(spy.count(), 1);
    QTabWidget* help = KorvaneTestPeer::helpWidget(v);
    QVERIFY(help);
    QVERIFY(help->isVisible());
}

void tst_ViewerKeyboard::snapshotKeyOpensDialog()
{
    TestViewer& v = *viewer_;
    QString objectName;
    ModalAnswerer answerer;
    // Runs while the dialog is open and keyClick is blocked in it. The name is copied here because
    // the dialog may be gone afterwards, and rejecting it makes no snapshot.
    answerer.then([&](QWidget* w) {
        objectName = w->objectName();
        static_cast<QDialog*>(w)->reject();
    });
    QTest::keyClick(&v, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answerer.titles, QStringList() << "Choose a file name to save under");
    QCOMPARE(objectName, QString("Save Snapshot dialog"));
}

// Escape saves the state of every viewer and closes every window.
void tst_ViewerKeyboard::exitKeySavesAllAndCloses()
{
    TestViewer& v = *viewer_;
    TestViewer second;
    QVERIFY(viewertest::showViewer(second));
    v.setStateFileName(dir_.filePath("exit.xml"));
    // Both viewers are given the same file name on purpose. The two files checked below show that
    // one viewer's state does not overwrite the other's.
    second.setStateFileName(dir_.filePath("exit.xml"));
    // Removed first, so that finding the files later proves that the key press wrote them.
    QFile::remove(dir_.filePath("exit.xml"));
    QFile::remove(dir_.filePath("exit1.xml"));

    QTest::keyClick(&v, Qt::Key_Escape);
    QVERIFY(QFileInfo::exists(dir_.filePath("exit.xml")));
    QVERIFY(QFileInfo::exists(dir_.filePath("exit1.xml")));
    QVERIFY(!v.isVisible());
    QVERIFY(!second.isVisible());
    second.setStateFileName(QString());
}

// ---------------------------------------------------------------------------
// Camera path keys

void tst_ViewerKeyboard::playMissingPathRepaints()
{
    TestViewer& v = *viewer_;
    const int draws = v.draws;
    // A path key is accepted even when its path does not exist. It repaints and is remembered as
    // the previous index, but it creates no path.
    QVERIFY(sendKey(v, Qt::Key_F5));
    QVERIFY(v.draws > draws);
    QVERIFY(!v.camera()->keyFrameInterpolator(5));
    QCOMPARE(KorvaneTestPeer::previousPathIndex(v), 5);
}

void tst_ViewerKeyboard::addKeyFrameMessages()
{
    TestViewer& v = *viewer_;
    pressAltF(2);
    // The first key frame is announced as a position; from the second on the message names the
    // path and counts its positions.
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 2 saved"));
    QVERIFY(v.camera()->keyFrameInterpolator(2));
    QCOMPARE(v.camera()->keyFrameInterpolator(2)->numberOfKeyFrames(), 1);

    // Longer than the 250 ms double-press window. Without the wait, the next press would count as
    // the second of a pair and delete the path.
    QTest::qWait(300);
    pressAltF(2);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Path 2, position 2 saved"));
    QTest::qWait(300);
    pressAltF(2);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Path 2, position 3 saved"));
    QCOMPARE(v.camera()->keyFrameInterpolator(2)->numberOfKeyFrames(), 3);
    QCOMPARE(KorvaneTestPeer::message(v).isEmpty(), false);
}

// Two saved positions, then a double press: the first press of the pair adds
// a third key frame and the second deletes the path.
void tst_ViewerKeyboard::doublePressDeletes()
{
    TestViewer& v = *viewer_;
    pressAltF(2);
    QTest::qWait(300);
    pressAltF(2);
    QTest::qWait(300);

    // The clock starts before the first press of the pair, so the elapsed time covers both. A slow
    // machine then fails with its own message instead of a confusing one about the path.
    QElapsedTimer timer;
    timer.start();
    pressAltF(2);
    QCOMPARE(v.camera()->keyFrameInterpolator(2)->numberOfKeyFrames(), 3);
    pressAltF(2);
    QVERIFY2(timer.elapsed() < 250, "the two presses were not close enough");
    QCOMPARE(KorvaneTestPeer::message(v), QString("Path 2 deleted"));
    // The interpolator itself is gone, not merely emptied.
    QVERIFY(!v.camera()->keyFrameInterpolator(2));
}

void tst_ViewerKeyboard::doublePressDeletesPosition()
{
    TestViewer& v = *viewer_;
    pressAltF(3);
    pressAltF(3);
    // The path held a single key frame, so the message speaks of a position and not of a path.
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 3 deleted"));
    QVERIFY(!v.camera()->keyFrameInterpolator(3));
    // A third quick press is not a second press any more: it saves anew.
    QTest::qWait(300);
    pressAltF(3);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 3 saved"));
}

// A path made with the keys repaints the viewer on each interpolation step.
void tst_ViewerKeyboard::playingPathDrivesRepaints()
{
    TestViewer& v = *viewer_;
    pressAltF(1);
    // The two key frames need different positions, otherwise playing the path would not visibly
    // move the camera.
    v.camera()->setPosition(Vec(1.0f, 2.0f, 3.0f));
    QTest::qWait(300);
    pressAltF(1);
    KeyFrameInterpolator* path = v.camera()->keyFrameInterpolator(1);
    QVERIFY(path);

    QTest::qWait(300);
    pressF(1);
    QVERIFY(path->interpolationIsStarted());
    const int draws = v.draws;
    QTest::qWait(200);
    // At least two repaints within 200 ms show that the path itself drives the drawing; a single
    // one could come from the key press.
    QVERIFY(v.draws >= draws + 2);
    QTRY_VERIFY_WITH_TIMEOUT(!path->interpolationIsStarted(), 3000);
    // A path that has run to its end leaves the camera on the last key frame.
    QVERIFY((v.camera()->position() - Vec(1.0f, 2.0f, 3.0f)).norm() < 1e-3f);
}

// F1 then F2: the path that was playing is reset before the next one starts.
void tst_ViewerKeyboard::nextPathResetsPlayingPath()
{
    TestViewer& v = *viewer_;
    for (int n = 1; n <= 2; ++n) {
        // Both paths start from the same place and end at different ones, x = 1 and x = 2.
        v.camera()->setPosition(Vec(0.0f, 0.0f, 5.0f));
        pressAltF(n);
        v.camera()->setPosition(Vec(float(n), 0.0f, 3.0f));
        QTest::qWait(300);
        pressAltF(n);
        // Also separates this path's last press from the next key, here and after the loop.
        QTest::qWait(300);
    }
    KeyFrameInterpolator* path1 = v.camera()->keyFrameInterpolator(1);
    KeyFrameInterpolator* path2 = v.camera()->keyFrameInterpolator(2);
    // Slowed to a fifth, so that path 1 is still running when F2 arrives 150 ms later.
    path1->setInterpolationSpeed(0.2f);

    pressF(1);
    QVERIFY(path1->interpolationIsStarted());
    QTest::qWait(150);
    // The time has to have advanced first, or the reset to firstTime() checked below would pass
    // without anything having happened.
    QVERIFY(path1->interpolationTime() > path1->firstTime());
    // This comes within 250 ms of F1, but the index differs, so it is not a double press and path
    // 2 starts.
    pressF(2);
    QVERIFY(!path1->interpolationIsStarted());
    QCOMPARE(path1->interpolationTime(), path1->firstTime());
    QVERIFY(path2->interpolationIsStarted());
}

// F1 twice within 250 ms: the first press starts the path, the second resets
// it, which only stops a playing path; a third quick press resets the stopped
// path, which puts the camera on its first key frame.
void tst_ViewerKeyboard::doublePressResetsPath()
{
    TestViewer& v = *viewer_;
    // The first key frame is saved here, so the last press has to bring the camera back to it.
    const Vec start = v.camera()->position();
    pressAltF(1);
    v.camera()->setPosition(Vec(2.0f, 0.0f, 4.0f));
    QTest::qWait(300);
    pressAltF(1);
    QTest::qWait(300);
    KeyFrameInterpolator* path = v.camera()->keyFrameInterpolator(1);

    pressF(1);
    QVERIFY(path->interpolationIsStarted());
    pressF(1);
    QVERIFY(!path->interpolationIsStarted());
    // Moved well away from both key frames, so the return to the start can only come from the
    // reset.
    v.camera()->setPosition(Vec(9.0f, 9.0f, 9.0f));
    pressF(1);
    QVERIFY(!path->interpolationIsStarted());
    QVERIFY((v.camera()->position() - start).norm() < 1e-4f);
}

// A path key with another modifier set does nothing, keeps the previous
// index, and does not restart the double-press clock.
void tst_ViewerKeyboard::otherModifiersDoNothing()
{
    TestViewer& v = *viewer_;
    pressAltF(4);
    QCOMPARE(KorvaneTestPeer::previousPathIndex(v), 4);
    const int draws = v.draws;
    // The key is accepted and the viewer repaints, although no path is added or played.
    QVERIFY(sendKey(v, Qt::Key_F6, Qt::ControlModifier));
    QVERIFY(v.draws > draws);
    QVERIFY(!v.camera()->keyFrameInterpolator(6));
    QCOMPARE(KorvaneTestPeer::previousPathIndex(v), 4);
    // Still the second press of a pair: the previous index is 4 and the clock has been running
    // since the first Alt+F4, so the position is deleted despite the F6 in between.
    pressAltF(4);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 4 deleted"));
}

// The double-press clock is shared: a press in one viewer times the next
// press in another one.
void tst_ViewerKeyboard::clockSharedByViewers()
{
    TestViewer& v = *viewer_;
    TestViewer other;
    other.setStateFileName(QString());
    QVERIFY(viewertest::showViewer(other));

    QTest::keyClick(&other, Qt::Key_F1, Qt::AltModifier);
    QTest::qWait(300);
    // More than 250 ms after the other viewer's press, so this one saves a position; it also
    // restarts the shared clock.
    QTest::keyClick(&v, Qt::Key_F1, Qt::AltModifier);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 1 saved"));
    // The other viewer's own last press is over 300 ms old, but the clock was just restarted by v
    // and its previous index is still 1. It therefore counts as a double press and deletes the
    // position.
    QTest::keyClick(&other, Qt::Key_F1, Qt::AltModifier);
    QCOMPARE(KorvaneTestPeer::message(other), QString("Position 1 deleted"));
    QVERIFY(!other.camera()->keyFrameInterpolator(1));
    // The deletion stays in the viewer that received the key; only the clock is shared.
    QVERIFY(v.camera()->keyFrameInterpolator(1));
}

void tst_ViewerKeyboard::playModifiersWinWhenEqual()
{
    TestViewer& v = *viewer_;
    // Playing and adding now both use no modifier. F7 plays, so no key frame appears.
    v.setAddKeyFrameKeyboardModifiers(0);
    pressF(7);
    QVERIFY(!v.camera()->keyFrameInterpolator(7));
    v.setAddKeyFrameKeyboardModifiers(int(Qt::ControlModifier));
    v.setPlayPathKeyboardModifiers(int(Qt::ShiftModifier));
    // The plain F7 above set the previous index to 7, so the wait keeps the next press from being
    // the second of a pair.
    QTest::qWait(300);
    QTest::keyClick(&v, Qt::Key_F7, Qt::ControlModifier);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 7 saved"));
}

void tst_ViewerKeyboard::customPathKey()
{
    TestViewer& v = *viewer_;
    // P becomes a second key for path 4 and F4 keeps working. Alt still chooses between adding and
    // playing.
    v.setPathKey(Qt::Key_P, 4);
    QTest::keyClick(&v, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(KorvaneTestPeer::message(v), QString("Position 4 saved"));
    // F4 names the same path.
    QTest::qWait(300);
    pressAltF(4);
    // The position saved with P counts as the first, so both keys add to one path.
    QCOMPARE(KorvaneTestPeer::message(v), QString("Path 4, position 2 saved"));
    v.setPathKey(-int(Qt::Key_P));
    // Once removed, P is neither a path key nor a shortcut, so the press is ignored.
    QVERIFY(!sendKey(v, Qt::Key_P, Qt::AltModifier));
}

QTEST_MAIN(tst_ViewerKeyboard)
#include "tst_viewer_keyboard.moc"
