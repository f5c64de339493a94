// A long run of one viewer: 20,000 painted frames with every decoration on
// (axes, grid, frame rate, text, visual hints, camera paths while the camera
// is edited), the animation running, two camera paths playing (one of them
// deleted and recorded again now and then), mouse drags and wheel steps on
// the camera and the manipulated frame, and the state saved every 1,000
// frames. At the end the resident memory is within 2 MiB of what it was after
// the first 1,000 frames, and nothing has warned.
//
// Under AddressSanitizer the run is shortened to 2,000 frames and the memory
// bound is not checked (the sanitizer's quarantine keeps freed memory); the
// leak checker covers that build instead.
#include "modalanswerer.h"
#include "reliabilitytest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <GL/gl.h>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_SOAK_SANITIZED 1
#endif
#endif

using namespace korvane;
using namespace reliability;

namespace {

class SoakViewer : public Korvane
{
public:
    int draws = 0;
    float angle = 0.0f;

protected:
    void animate() override { angle += 0.5f; }
    void draw() override
    {
        ++draws;
        glPushMatrix();
        glRotatef(angle, 0.0f, 1.0f, 0.0f);
        glBegin(GL_TRIANGLES);
        glColor3f(0.8f, 0.4f, 0.1f);
        glVertex3f(-0.6f, -0.4f, 0.0f);
        glVertex3f(0.6f, -0.4f, 0.0f);
        glVertex3f(0.0f, 0.6f, 0.1f);
        glEnd();
        glPopMatrix();
        if (manipulatedFrame()) {
            glPushMatrix();
            glMultMatrixd(manipulatedFrame()->matrix());
            drawAxis(0.3f);
            glPopMatrix();
        }
        drawText(4, 14, QStringLiteral("frame %1").arg(draws));
    }
};

// The resident memory once the allocator has given back its free pages: a
// heap whose high-water mark rose with a transient peak keeps those pages
// resident otherwise, which would hide a leak as well as fake one.
qint64 liveResidentKiB()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return residentKiB();
}

void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget.mapToGlobal(pos)), button, buttons,
                      modifiers);
    QApplication::sendEvent(&widget, &event);
}

// One drag across the middle of the window: the camera turns (left button),
// moves (right button) or the manipulated frame turns (Control and left).
void drag(QWidget& widget, int kind)
{
    const Qt::MouseButton button = kind == 1 ? Qt::RightButton : Qt::LeftButton;
    const Qt::KeyboardModifiers modifiers = kind == 2 ? Qt::ControlModifier : Qt::NoModifier;
    const QPoint start(widget.width() / 2, widget.height() / 2);
    sendMouse(widget, QEvent::MouseButtonPress, start, button, button, modifiers);
    for (int i = 1; i <= 4; ++i)
        sendMouse(widget, QEvent::MouseMove, start + QPoint(3 * i, 2 * i), Qt::NoButton, button,
                  modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, start + QPoint(12, 8), button, Qt::NoButton,
              modifiers);
}

void wheel(QWidget& widget, int delta)
{
    const QPoint pos(widget.width() / 2, widget.height() / 2);
    QWheelEvent event(QPointF(pos), QPointF(widget.mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

// Records a looping camera path of `keyFrames` key frames under `index` and
// plays it.
void recordPath(Camera& camera, int index, int keyFrames)
{
    const Vec start = camera.position();
    for (int k = 0; k < keyFrames; ++k) {
        camera.setPosition(start + Vec(0.3f * k, 0.2f * (k % 2), 0.0f));
        camera.addKeyFrameToPath(index);
    }
    camera.setPosition(start);
    KeyFrameInterpolator* path = camera.keyFrameInterpolator(index);
    path->setLoopInterpolation(true);
    // A whole loop takes a fraction of a second: every camera position of
    // the path is drawn well within the first 1,000 frames.
    path->setInterpolationPeriod(10);
    path->setInterpolationSpeed(8.0f);
    camera.playPath(index);
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void longRun();
};

void tst_Soak::longRun()
{
#ifdef KORVANE_SOAK_SANITIZED
    int frames = 2000;
#else
    int frames = 20000;
#endif
    // A longer run on demand.
    if (qEnvironmentVariableIntValue("KORVANE_SOAK_FRAMES") > frames)
        frames = qEnvironmentVariableIntValue("KORVANE_SOAK_FRAMES");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stateFile = dir.filePath(QStringLiteral("soak.xml"));

    SoakViewer viewer;
    ManipulatedFrame frame;
    viewer.setManipulatedFrame(&frame);
    viewer.setStateFileName(stateFile);
    QVERIFY(showViewer(viewer, 160, 120));

    viewer.setAxisIsDrawn(true);
    viewer.setGridIsDrawn(true);
    viewer.setFPSIsDisplayed(true);
    viewer.setTextIsEnabled(true);
    viewer.setCameraIsEdited(true);
    viewer.setAnimationPeriod(5);
    viewer.startAnimation();
    viewer.showEntireScene();

    Camera& camera = *viewer.camera();
    recordPath(camera, 1, 4);
    recordPath(camera, 2, 3);

    WarningCatcher catcher;
    ModalAnswerer answerer;
    QElapsedTimer clock;
    clock.start();
    qint64 memoryAfterWarmUp = -1;
    int saves = 0;
    int slot = 0;
    while (viewer.draws < frames) {
        // Events every 25 frames, counted on the frames actually painted (the
        // animation timer and the paths paint some of them).
        while (viewer.draws >= 25 * slot) {
            if (slot % 2 == 0)
                drag(viewer, (slot / 2) % 3);
            if (slot % 3 == 0)
                wheel(viewer, (slot % 2) ? 120 : -120);
            if (slot % 4 == 0)
                viewer.setVisualHintsMask(1, 50);
            if (slot % 20 == 0)
                viewer.displayMessage(QStringLiteral("message %1").arg(slot), 100);
            // Each kind of event happens before the memory is first measured
            // (frame 1,000): what runs later has run before.
            if (slot % 40 == 20) {
                viewer.saveStateToFile();
                ++saves;
            }
            if (slot % 200 == 30) {
                // A path deleted while it plays, and recorded again.
                camera.deletePath(2);
                recordPath(camera, 2, 3);
            }
            if (slot == 40)
                memoryAfterWarmUp = liveResidentKiB();
            ++slot;
        }
        viewer.updateGL();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    const qint64 memoryAtEnd = liveResidentKiB();
    viewer.stopAnimation();
    camera.deletePath(1);
    camera.deletePath(2);

    const qint64 growth = memoryAtEnd - memoryAfterWarmUp;
    // The figure scripts/reliability.sh reports, then the details.
    const QLocale english(QLocale::English);
    std::printf("soak: %s frames, %s%s KiB\n", qPrintable(english.toString(frames)),
                growth < 0 ? "-" : "+", qPrintable(english.toString(qAbs(growth))));
    std::printf("soak details: %d frames painted in %.1f s; %s KiB resident after 1,000 "
                "frames, %s KiB at the end\n",
                viewer.draws, clock.elapsed() / 1000.0,
                qPrintable(english.toString(memoryAfterWarmUp)),
                qPrintable(english.toString(memoryAtEnd)));
    std::fflush(stdout);

    // At frames 500, 1,500, 2,500 ...
    QCOMPARE(saves, frames / 1000);
    QCOMPARE(answerer.titles, QStringList());
    QVERIFY(QFileInfo(stateFile).size() > 0);
    QCOMPARE(catcher.warnings(), QStringList());
    QVERIFY(memoryAfterWarmUp > 0);
#ifndef KORVANE_SOAK_SANITIZED
    QVERIFY2(growth <= 2048,
             qPrintable(QStringLiteral("resident memory grew by %1 KiB").arg(growth)));
#endif
}

QTEST_MAIN(tst_Soak)

#include "tst_soak.moc"
