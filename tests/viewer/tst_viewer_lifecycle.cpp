// Tests of the viewer's lifecycle and paint pipeline: the defaults of a new
// viewer, OpenGL initialisation and resizing, the update flag, the order of
// the pipeline, frame-rate measurement, animation, stereo refusal, full
// screen, camera and manipulated frame replacement and the viewer pool.
#include "modalanswerer.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace korvane;
using viewertest::TestViewer;

// Read access to the viewer's private frame-rate state.
struct KorvaneTestPeer {
    // Both helpers reach private members of Korvane. frameRateText() depends on its argument
    // alone, so the table of rates below needs no viewer, and frameRateMeasurement() reuses it to
    // work out the text it expects.
    static QString frameRateText(float rate) { return Korvane::frameRateText(rate); }
    static QString currentFrameRateText(const Korvane& v) { return v.fpsString_; }
};

// The tests share no members: a test that needs a viewer builds its own. The viewer pool is common
// to the whole process, which is why viewerPool() counts from a base value.
class tst_ViewerLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void colorsAfterInitialization();
    void settersBeforeInitializationDoNotRepaint();
    void settersInsideDrawDoNotRepaint();
    void paintPipeline();
    void resizeGivesViewportAndCameraSize();
    void frameRateMeasurement();
    void frameRateText_data();
    void frameRateText();
    void animation();
    void stereoRefusal();
    void cameraEditingRestoresClipping();
    void fullScreenRequestedBeforeShow();
    void fullScreenOfShownWindow_data();
    void fullScreenOfShownWindow();
    void setCamera();
    void setManipulatedFrame();
    void viewerPool();
    void closeSavesState();
};

void tst_ViewerLifecycle::defaults()
{
    // The viewer is not shown, so these values come from construction alone, before OpenGL is
    // initialised.
    Korvane v;
    QVERIFY(!v.axisIsDrawn());
    QVERIFY(!v.gridIsDrawn());
    QVERIFY(!v.FPSIsDisplayed());
    QVERIFY(!v.zBufferIsDisplayed());
    QVERIFY(v.textIsEnabled());
    QVERIFY(!v.displaysInStereo());
    QVERIFY(!v.isFullScreen());
    QVERIFY(!v.cameraIsEdited());
    QVERIFY(!v.animationIsStarted());
    QCOMPARE(v.animationPeriod(), 40);
    // Zero means that no rate has been measured yet. frameRateMeasurement() loops on this value,
    // so another default would break that test too.
    QCOMPARE(v.currentFPS(), 0.0f);
    QCOMPARE(v.sizeHint(), QSize(600, 400));
    QVERIFY(!v.manipulatedFrame());
    QVERIFY(!v.mouseGrabber());
    QCOMPARE(v.focusPolicy(), Qt::StrongFocus);

    QVERIFY(v.camera());
    QCOMPARE(v.sceneRadius(), 1.0f);
    QCOMPARE(v.sceneCenter(), Vec(0.0f, 0.0f, 0.0f));
    // The scene is shown entirely: the camera 1 / sin(pi / 8) from its centre.
    QVERIFY(std::fabs(v.camera()->position().z - 2.6131259f) < 1e-4f);
    // The camera already has the widget's width although no resize event has come yet.
    QCOMPARE(v.camera()->screenWidth(), v.width());

    QCOMPARE(v.selectBufferSize(), 4000);
    QVERIFY(v.selectBuffer());
    QCOMPARE(v.selectRegionWidth(), 3);
    QCOMPARE(v.selectRegionHeight(), 3);
    QCOMPARE(v.selectedName(), -1);
    QCOMPARE(v.bufferTextureId(), GLuint(0));
    QCOMPARE(v.bufferTextureMaxU(), 0.0f);
    QCOMPARE(v.bufferTextureMaxV(), 0.0f);
    // The text stays at this placeholder until the first block of frames has been timed.
    QCOMPARE(KorvaneTestPeer::currentFrameRateText(v), QString("?Hz"));
}

void tst_ViewerLifecycle::colorsAfterInitialization()
{
    // Colours set before the first initialisation are replaced...
    TestViewer before;
    before.setBackgroundColor(Qt::red);
    before.setForegroundColor(Qt::blue);
    // The setters take effect at once; it is the initialisation run by showing the viewer that
    // overwrites both colours.
    QCOMPARE(before.backgroundColor(), QColor(Qt::red));
    QVERIFY(viewertest::showViewer(before));
    QCOMPARE(before.backgroundColor(), QColor(51, 51, 51));
    QCOMPARE(before.foregroundColor(), QColor(180, 180, 180));
    // Capturing starts after the viewer was shown, so one more repaint is needed before the frame
    // holds something to read.
    before.capture = true;
    before.updateGL();
    // This viewer has no scene, and the pixel is near the corner, so what is read there is the
    // clear colour.
    QCOMPARE(viewertest::pixel(before.frame, before, QPointF(5, 5)), QColor(51, 51, 51));

    // ... those set in init() stay, and the background is the clear colour.
    TestViewer inside;
    // The hook has to run after the default colours are stored; in the other order they would
    // replace these two, as they did for the first viewer.
    inside.onInit = [&inside]() {
        inside.setBackgroundColor(QColor(10, 200, 30));
        inside.setForegroundColor(QColor(1, 2, 3));
    };
    // Set before showing this time, so the frames painted while the window appears are already
    // captured.
    inside.capture = true;
    QVERIFY(viewertest::showViewer(inside));
    QCOMPARE(inside.backgroundColor(), QColor(10, 200, 30));
    QCOMPARE(inside.foregroundColor(), QColor(1, 2, 3));
    QCOMPARE(viewertest::pixel(inside.frame, inside, QPointF(5, 5)), QColor(10, 200, 30));
}

void tst_ViewerLifecycle::settersBeforeInitializationDoNotRepaint()
{
    TestViewer v;
    QSignalSpy axis(&v, &Korvane::axisIsDrawnChanged);
    QSignalSpy grid(&v, &Korvane::gridIsDrawnChanged);
    QSignalSpy edited(&v, &Korvane::cameraIsEditedChanged);
    // Two independent counts watch for a repaint: this signal, and the draws counter that the test
    // viewer keeps itself.
    QSignalSpy drawn(&v, &Korvane::drawFinished);

    v.setAxisIsDrawn(true);
    v.setGridIsDrawn(false); // unchanged value: the signal still comes
    v.toggleCameraIsEdited();
    // Called without an argument, the setter turns the display on, as the check below confirms.
    v.setFPSIsDisplayed();
    v.showEntireScene();
    QCOMPARE(axis.count(), 1);
    QCOMPARE(axis.at(0).at(0).toBool(), true);
    QCOMPARE(grid.count(), 1);
    QCOMPARE(grid.at(0).at(0).toBool(), false);
    QCOMPARE(edited.count(), 1);
    QVERIFY(v.cameraIsEdited());
    QVERIFY(v.FPSIsDisplayed());
    QCOMPARE(drawn.count(), 0);
    QCOMPARE(v.draws, 0);

    QVERIFY(viewertest::showViewer(v));
    // Showing may paint more than once, so the counts below are relative to this value. No events
    // are processed from here on, so no expose or timer repaint can slip in.
    const int draws = v.draws;
    v.setAxisIsDrawn(false);
    QCOMPARE(v.draws, draws + 1);
    v.toggleTextIsEnabled();
    v.toggleZBufferIsDisplayed();
    v.toggleGridIsDrawn();
    v.showEntireScene();
    // One repaint for setAxisIsDrawn(), three for the toggles and one for showEntireScene() make
    // five. They are counted without waiting, so a setter repaints before it returns.
    QCOMPARE(v.draws, draws + 5);
    // The colour and period setters store their value only.
    v.setForegroundColor(Qt::green);
    v.setAnimationPeriod(-3);
    // A negative period is stored as given, neither clamped nor refused. No animation is running
    // here.
    QCOMPARE(v.animationPeriod(), -3);
    QCOMPARE(v.draws, draws + 5);
}

void tst_ViewerLifecycle::settersInsideDrawDoNotRepaint()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    QSignalSpy grid(&v, &Korvane::gridIsDrawnChanged);
    // If one of these calls repainted from inside draw(), the hook would run again within itself,
    // and the grid toggle would change the value at each level.
    v.insideDraw = [&v]() {
        v.setGridIsDrawn(!v.gridIsDrawn());
        v.setAxisIsDrawn(true);
        v.displayMessage("inside", 1000);
    };
    const int draws = v.draws;
    v.updateGL();
    QCOMPARE(v.draws, draws + 1);
    // One signal shows that the hook ran once. With the grid off at first, an even number of runs
    // would also leave it off and fail the next check.
    QCOMPARE(grid.count(), 1);
    QVERIFY(v.gridIsDrawn());
    QVERIFY(v.axisIsDrawn());
}

void tst_ViewerLifecycle::paintPipeline()
{
    TestViewer v;
    // Logging starts before the window is shown, otherwise the call of init() would be missed.
    v.logCalls = true;
    QSignalSpy initialized(&v, &Korvane::viewerInitialized);
    QVERIFY(viewertest::showViewer(v));
    QCOMPARE(initialized.count(), 1);
    // Just the first entry is checked, because the number of frames painted while the window
    // appears is not fixed.
    QCOMPARE(v.calls.first(), QString("init"));

    QSignalSpy needed(&v, &Korvane::drawNeeded);
    QSignalSpy finished(&v, &Korvane::drawFinished);
    // Empties what showing the viewer logged, so that the list holds exactly one frame.
    v.calls.clear();
    v.updateGL();
    QCOMPARE(v.calls, QStringList() << "preDraw" << "draw" << "postDraw");
    QCOMPARE(needed.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);

    // While the camera frame is moved, fastDraw() replaces draw().
    viewertest::press(v, Qt::LeftButton, QPoint(300, 200));
    // The press may log calls of its own; clearing after it leaves the frame caused by the single
    // move.
    v.calls.clear();
    // As in a real move event, no button caused it, and the held button is given separately.
    viewertest::sendMouse(v, QEvent::MouseMove, QPoint(310, 205), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(v.calls, QStringList() << "preDraw" << "fastDraw" << "postDraw");
    viewertest::release(v, Qt::LeftButton, QPoint(310, 205));
    // The release may have left the camera spinning, and its timer would then go on turning the
    // camera and repainting during the next part.
    v.camera()->frame()->stopSpinning();

    // preDraw() loads the camera's matrices, whatever was loaded before.
    v.makeCurrent();
    // An identity projection is left behind on purpose: if preDraw() multiplied onto the loaded
    // matrix or skipped loading, the comparison in the hook would fail.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    v.insideDraw = [&v]() {
        // The hook runs in draw(), so preDraw() has already loaded the matrices. A failing check
        // returns from the lambda alone, but the test is still recorded as failed.
        GLdouble projection[16];
        GLdouble expected[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        v.camera()->getProjectionMatrix(expected);
        for (int i = 0; i < 16; ++i)
            QVERIFY(std::fabs(projection[i] - expected[i]) < 1e-6);
    };
    v.updateGL();
}

void tst_ViewerLifecycle::resizeGivesViewportAndCameraSize()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v, 320, 240));
    QCOMPARE(v.camera()->screenWidth(), 320);
    QCOMPARE(v.camera()->screenHeight(), 240);
    QCOMPARE(v.aspectRatio(), 320.0f / 240.0f);

    v.resize(400, 100);
    // The resize reaches the viewer through the event loop, hence the wait. The height arrives
    // with the width, so it is compared directly.
    QTRY_COMPARE(v.camera()->screenWidth(), 400);
    QCOMPARE(v.camera()->screenHeight(), 100);
    v.makeCurrent();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport is in device pixels, the camera's size in widget pixels. With a ratio of 2 the
    // viewport would be 800 x 200 while the camera still reports 400 x 100.
    QCOMPARE(viewport[2], GLint(400 * v.devicePixelRatioF()));
    QCOMPARE(viewport[3], GLint(100 * v.devicePixelRatioF()));
    QCOMPARE(v.aspectRatio(), 4.0f);
}

void tst_ViewerLifecycle::frameRateMeasurement()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // Start from a fresh block of 20 frames.
    while (v.currentFPS() == 0.0f)
        v.updateGL();
    // The loop above ended with the frame that completed a block, so the next frame is the first
    // of a new one.
    const float first = v.currentFPS();

    // Paced without processing events, so that no other repaint comes in.
    QElapsedTimer clock;
    // Started right at the block boundary, so that this clock and the viewer time nearly the same
    // interval.
    clock.start();
    for (int i = 0; i < 19; ++i) {
        QThread::msleep(15);
        v.updateGL();
    }
    // Nineteen frames leave the old value in place: the rate changes once per block, not with each
    // frame.
    QCOMPARE(v.currentFPS(), first); // no measurement before the 20th frame
    QThread::msleep(15);
    v.updateGL();
    // Twenty frames in t milliseconds give 20 * 1000 / t per second. Twenty sleeps of 15 ms take
    // at least 300 ms, so the rate is at most about 66.7; the 10% margin covers the small offset
    // between the two clocks.
    const float expected = 20000.0f / float(clock.elapsed());
    QVERIFY2(std::fabs(v.currentFPS() - expected) < 0.1f * expected,
             qPrintable(QString("%1 for %2").arg(v.currentFPS()).arg(expected)));
    // The displayed text has to change together with the rate, not one frame or one block later.
    QCOMPARE(KorvaneTestPeer::currentFrameRateText(v),
             KorvaneTestPeer::frameRateText(v.currentFPS()));
}

void tst_ViewerLifecycle::frameRateText_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<QString>("text");
    // Below 10 the text has one decimal, from 10 on it has none.
    QTest::newRow("7.5") << 7.5f << "7.5Hz";
    // The number of decimals is chosen from the rate before rounding: 9.96 is below 10, so it
    // keeps its decimal and becomes 10.0, not 10.
    QTest::newRow("9.96") << 9.96f << "10.0Hz";
    QTest::newRow("30") << 30.0f << "30Hz";
    QTest::newRow("60") << 60.0f << "60Hz";
    QTest::newRow("59.6") << 59.6f << "60Hz";
    // 20000 / 1600 ms: an exact half, rounded away from zero.
    QTest::newRow("12.5") << 12.5f << "13Hz";
    // A quarter is exact in binary, so this is a true half as well: it goes up to 0.3, where
    // rounding to even would give 0.2.
    QTest::newRow("0.25") << 0.25f << "0.3Hz";
    QTest::newRow("20000") << 20000.0f << "20000Hz";
    // A block timed at 0 ms gives an infinite rate, which has to become text without an integer
    // conversion.
    QTest::newRow("0 ms") << std::numeric_limits<float>::infinity() << "infHz";
}

void tst_ViewerLifecycle::frameRateText()
{
    QFETCH(float, rate);
    QFETCH(QString, text);
    QCOMPARE(KorvaneTestPeer::frameRateText(rate), text);
}

void tst_ViewerLifecycle::animation()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    QSignalSpy animate(&v, &Korvane::animateNeeded);

    // Starts with the default period of 40 ms.
    v.startAnimation();
    QVERIFY(v.animationIsStarted());
    // A running animation keeps its period until it is started again.
    v.setAnimationPeriod(5000);
    const int draws = v.draws;
    QTest::qWait(300);
    // At 40 ms about seven steps fit into the wait; three leave room for a slow machine. Had the
    // new period of 5000 ms taken effect, there would be none.
    QVERIFY2(animate.count() >= 3, qPrintable(QString::number(animate.count())));
    QVERIFY(v.draws - draws >= animate.count()); // each step repaints

    // A second start does not leave a timer behind.
    v.setAnimationPeriod(20);
    // This start comes while the timer runs. If it added a second timer instead of replacing the
    // first, the toggle would stop one of them and steps would still arrive.
    v.startAnimation();
    v.toggleAnimation();
    QVERIFY(!v.animationIsStarted());
    const int stopped = animate.count();
    // Long enough for several steps at either 20 or 40 ms, so a leftover timer of either period
    // would be noticed.
    QTest::qWait(150);
    QCOMPARE(animate.count(), stopped);

    v.toggleAnimation();
    QVERIFY(v.animationIsStarted());
    QTRY_VERIFY(animate.count() >= stopped + 3);
    v.stopAnimation();
}

void tst_ViewerLifecycle::stereoRefusal()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // A precondition: with a stereo format the request would not be refused.
    QVERIFY(!v.format().stereo());
    QSignalSpy stereo(&v, &Korvane::stereoChanged);

    ModalAnswerer answerer;
    // The message box is modal and blocks setStereoDisplay(), so the answers have to be queued
    // before the calls. Two refusals are expected, hence two clicks.
    answerer.click(QMessageBox::Ok).click(QMessageBox::Ok);
    v.setStereoDisplay(true);
    QCOMPARE(answerer.titles, QStringList() << "Stereo not supported");
    QCOMPARE(answerer.texts, QStringList() << "Stereo is not supported on this display");
    QVERIFY(!v.displaysInStereo());
    QCOMPARE(stereo.count(), 0);

    v.setStereoDisplay(false);
    v.toggleStereoDisplay();
    // The last two calls add one box between them: switching stereo off asks for nothing that
    // could be refused, while the toggle requests it again.
    QCOMPARE(answerer.titles.count(), 2);
    // No box appeared beyond those with a queued answer.
    QCOMPARE(answerer.unanswered, 0);
    QVERIFY(!v.displaysInStereo());
    QCOMPARE(stereo.count(), 0);
}

void tst_ViewerLifecycle::cameraEditingRestoresClipping()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // An unusual value, so that restoring a default or a rounded number would not pass.
    v.camera()->setZClippingCoefficient(1.2345678f);
    QSignalSpy edited(&v, &Korvane::cameraIsEditedChanged);

    v.setCameraIsEdited(true);
    // Editing widens the clipping range to this fixed coefficient and keeps the previous one aside
    // for the return.
    QCOMPARE(v.camera()->zClippingCoefficient(), 5.0f);
    v.setCameraIsEdited(false);
    QCOMPARE(v.camera()->zClippingCoefficient(), 1.2345678f);
    QCOMPARE(edited.count(), 2);
    QCOMPARE(edited.at(0).at(0).toBool(), true);
    QCOMPARE(edited.at(1).at(0).toBool(), false);
}

void tst_ViewerLifecycle::fullScreenRequestedBeforeShow()
{
    TestViewer v;
    v.setFullScreen(true);
    // The viewer's flag changes at once, although there is no window yet that could be full
    // screen.
    QVERIFY(v.isFullScreen());
    v.resize(300, 200);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    // The window first appears in its normal state and goes full screen a little later, so for a
    // while the flag and the window state differ.
    QVERIFY(!(v.windowState() & Qt::WindowFullScreen));
    QTRY_VERIFY_WITH_TIMEOUT(v.windowState() & Qt::WindowFullScreen, 2000);

    v.toggleFullScreen();
    QVERIFY(!v.isFullScreen());
    QTRY_VERIFY(!(v.windowState() & Qt::WindowFullScreen));
}

// A window shown away from the screen origin really goes full screen (a
// move of a full-screen window would drop that state), and comes back to its
// normal state and place; by the slot and by the full-screen key.
void tst_ViewerLifecycle::fullScreenOfShownWindow_data()
{
    QTest::addColumn<bool>("byKey");
    // Both rows go through the same steps; this value picks the slot or the key press.
    QTest::newRow("setFullScreen") << false;
    QTest::newRow("Alt+Return") << true;
}

void tst_ViewerLifecycle::fullScreenOfShownWindow()
{
    QFETCH(bool, byKey);
    TestViewer v;
    // The top-level widget, whose isFullScreen() is the window's state, not
    // the viewer's flag.
    QWidget& window = *v.window();
    v.move(100, 80);
    QVERIFY(viewertest::showViewer(v, 300, 200));
    // The window system places the window in its own time. Full screen must not start before this
    // position is reached, since it is the one expected back at the end.
    QTRY_COMPARE(window.pos(), QPoint(100, 80));

    // With the key the argument is not used: the key flips the current state, so the calls have to
    // alternate, starting with true.
    const auto toggle = [&v, byKey](bool on) {
        if (byKey)
            QTest::keyClick(&v, Qt::Key_Return, Qt::AltModifier);
        else
            v.setFullScreen(on);
    };
    toggle(true);
    QVERIFY(v.isFullScreen());
    QTRY_VERIFY(window.windowState() & Qt::WindowFullScreen);
    QVERIFY(window.isFullScreen());
    // A full-screen window starts at the screen's origin, so a leftover offset of (100, 80) would
    // show here.
    QTRY_COMPARE(window.pos(), QPoint(0, 0));
    // It stays full screen once the window system has handled every request.
    QTest::qWait(200);
    QVERIFY(window.windowState() & Qt::WindowFullScreen);
    QVERIFY(window.isFullScreen());

    toggle(false);
    QVERIFY(!v.isFullScreen());
    QTRY_VERIFY(!(window.windowState() & Qt::WindowFullScreen));
    QVERIFY(!window.isFullScreen());
    QTRY_COMPARE(window.pos(), QPoint(100, 80));
    QTRY_COMPARE(v.size(), QSize(300, 200));
}

void tst_ViewerLifecycle::setCamera()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v, 500, 300));
    v.setSceneRadius(3.0f);
    v.setSceneCenter(Vec(1.0f, 2.0f, 3.0f));
    Camera* const original = v.camera();

    // A null camera is refused, and the viewer keeps the one it has.
    v.setCamera(nullptr);
    QCOMPARE(v.camera(), original);

    // Declared after the viewer, this camera is destroyed first. The viewer therefore has to hold
    // its original camera again by the end, or its destructor would delete this one a second time.
    auto replacement = std::make_unique<Camera>();
    // The path exists before the camera is handed over, so setCamera() itself has to connect it.
    replacement->addKeyFrameToPath(3);
    replacement->setZClippingCoefficient(2.5f);
    v.setCamera(replacement.get());
    QCOMPARE(v.camera(), replacement.get());
    // Scene and screen size are passed on to the new camera, which was built with its own
    // defaults.
    QCOMPARE(replacement->sceneRadius(), 3.0f);
    QCOMPARE(replacement->sceneCenter(), Vec(1.0f, 2.0f, 3.0f));
    QCOMPARE(replacement->screenWidth(), 500);
    QCOMPARE(replacement->screenHeight(), 300);

    // The new camera's frame and paths repaint the viewer, the old ones no
    // longer do.
    int draws = v.draws;
    // Emitting the signals by hand stands in for a real motion and isolates the connections: three
    // signals, three repaints.
    Q_EMIT replacement->frame()->manipulated();
    Q_EMIT replacement->frame()->spun();
    Q_EMIT replacement->keyFrameInterpolator(3)->interpolated();
    QCOMPARE(v.draws, draws + 3);
    draws = v.draws;
    Q_EMIT original->frame()->manipulated();
    Q_EMIT original->frame()->spun();
    QCOMPARE(v.draws, draws);

    // The saved clipping coefficient is the new camera's.
    v.setCameraIsEdited(true);
    v.setCameraIsEdited(false);
    // The value comes back only if starting to edit saved it from the replacement; one remembered
    // from the first camera would appear here instead.
    QCOMPARE(replacement->zClippingCoefficient(), 2.5f);

    // The viewer deletes the camera it holds; the replaced one is ours.
    v.setCamera(original);
    draws = v.draws;
    Q_EMIT replacement->frame()->manipulated();
    QCOMPARE(v.draws, draws);
}

void tst_ViewerLifecycle::setManipulatedFrame()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    ManipulatedFrame first;
    ManipulatedFrame second;

    v.setManipulatedFrame(&first);
    int draws = v.draws;
    Q_EMIT first.manipulated();
    Q_EMIT first.spun();
    QCOMPARE(v.draws, draws + 2);

    // The spinning frame has its own timer, so the viewer has to stop it when letting go of it and
    // not just disconnect it.
    first.startSpinning(10);
    v.setManipulatedFrame(&second);
    QVERIFY(!first.isSpinning());
    draws = v.draws;
    Q_EMIT first.manipulated();
    QCOMPARE(v.draws, draws);
    Q_EMIT second.manipulated();
    QCOMPARE(v.draws, draws + 1);

    // The camera's own frame repaints once, not twice.
    v.setManipulatedFrame(v.camera()->frame());
    // The camera's frame is already connected through the camera. A second connection made for the
    // manipulated frame would give two repaints per signal.
    draws = v.draws;
    Q_EMIT v.camera()->frame()->manipulated();
    QCOMPARE(v.draws, draws + 1);
    v.setManipulatedFrame(nullptr);
    QVERIFY(!v.manipulatedFrame());
    draws = v.draws;
    Q_EMIT v.camera()->frame()->manipulated();
    // Dropping the manipulated frame must leave the camera's own connection in place, or camera
    // motions would stop repainting.
    QCOMPARE(v.draws, draws + 1);
}

void tst_ViewerLifecycle::viewerPool()
{
    // Other viewers of this process may be in the pool, so counts and indices are taken relative
    // to this value.
    const int before = Korvane::KorvanePool().count();
    auto a = std::make_unique<Korvane>();
    auto b = std::make_unique<Korvane>();
    auto c = std::make_unique<Korvane>();
    QCOMPARE(Korvane::KorvanePool().count(), before + 3);
    // New viewers are appended, so the index follows the order of construction.
    QCOMPARE(Korvane::KorvaneIndex(a.get()), before);
    QCOMPARE(Korvane::KorvaneIndex(b.get()), before + 1);
    QCOMPARE(Korvane::KorvaneIndex(c.get()), before + 2);

    // Kept for the address alone: after the reset the test looks it up but does not dereference
    // it.
    const Korvane* gone = b.get();
    b.reset();
    QCOMPARE(Korvane::KorvaneIndex(gone), -1);
    // Removing the middle viewer closes the gap: the third moves from before + 2 to before + 1, so
    // an index must not be kept across a destruction.
    QCOMPARE(Korvane::KorvaneIndex(c.get()), before + 1);
    QCOMPARE(Korvane::KorvaneIndex(nullptr), -1);
    QCOMPARE(Korvane::KorvanePool().at(before), a.get());
    a.reset();
    c.reset();
    QCOMPARE(Korvane::KorvanePool().count(), before);
}

void tst_ViewerLifecycle::closeSavesState()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The state goes into a temporary directory that is removed with dir, so the run leaves no
    // file behind.
    const QString file = dir.filePath("state.xml");
    TestViewer v;
    // The name is set before the window is shown, so neither reading nor writing the state uses
    // the default file.
    v.setStateFileName(file);
    QVERIFY(viewertest::showViewer(v));
    QVERIFY(v.close());
    // The check is that closing wrote the file under the chosen name; its content is not examined
    // here.
    QVERIFY(QFileInfo::exists(v.stateFileName()));
}

// Builds the application object that widgets need, then runs the tests. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_ViewerLifecycle)
#include "tst_viewer_lifecycle.moc"
