// Support for the viewer widget tests: a viewer subclass that records its
// paint pipeline and can capture the frame it draws, a shown-viewer fixture,
// the mouse and wheel input the window system would deliver, and pixel
// reading.
#ifndef KORVANE_TESTS_VIEWERTEST_H
#define KORVANE_TESTS_VIEWERTEST_H

#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <functional>

namespace viewertest {

// A viewer whose scene is a function, which logs the steps of its paint
// pipeline when asked to and keeps the last frame it drew.
class TestViewer : public Korvane
{
public:
    using Korvane::Korvane;

    std::function<void()> scene;          // drawn by draw(), fastDraw() and drawWithNames()
    std::function<void()> insideDraw;     // run at the start of draw()
    std::function<void()> onInit;         // run by init()
    std::function<void()> afterPostDraw;  // run after the viewer's postDraw()
    QStringList calls;                    // pipeline steps, when logCalls is set
    bool logCalls = false;
    bool capture = false;                 // keep the frame drawn by each paint
    QImage frame;
    int draws = 0;
    int fastDraws = 0;

    using Korvane::initializeGL;
    using Korvane::setAutoBufferSwap;

protected:
    void init() override
    {
        log(QStringLiteral("init"));
        if (onInit)
            onInit();
        Korvane::init();
    }
    void preDraw() override
    {
        log(QStringLiteral("preDraw"));
        Korvane::preDraw();
    }
    void preDrawStereo(bool left) override
    {
        log(left ? QStringLiteral("preDrawStereo(true)") : QStringLiteral("preDrawStereo(false)"));
        Korvane::preDrawStereo(left);
    }
    void draw() override
    {
        ++draws;
        log(QStringLiteral("draw"));
        if (insideDraw)
            insideDraw();
        if (scene)
            scene();
    }
    void fastDraw() override
    {
        ++fastDraws;
        log(QStringLiteral("fastDraw"));
        if (scene)
            scene();
    }
    void postDraw() override
    {
        log(QStringLiteral("postDraw"));
        Korvane::postDraw();
        if (afterPostDraw)
            afterPostDraw();
        // The back buffer still holds the frame here, before the swap.
        if (capture)
            frame = grabFrameBuffer();
    }
    void drawWithNames() override
    {
        if (scene)
            scene();
    }

private:
    void log(const QString& step)
    {
        if (logCalls)
            calls << step;
    }
};

// Shows a viewer of the given size as a top-level window and paints it once,
// so that its camera matrices and depth buffer are those of a drawn frame.
inline bool showViewer(Korvane& viewer, int width = 600, int height = 400)
{
    viewer.resize(width, height);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
        return false;
    viewer.updateGL();
    return viewer.width() == width && viewer.height() == height;
}

// Mouse input through the window system interface: the events reach the
// widget as real presses, moves, releases and double clicks would, with the
// held buttons tracked across calls.
inline QWindow* windowOf(QWidget& widget)
{
    return widget.window()->windowHandle();
}

inline void press(QWidget& w, Qt::MouseButton button, QPoint pos,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(windowOf(w), button, modifiers, w.mapTo(w.window(), pos));
}

inline void release(QWidget& w, Qt::MouseButton button, QPoint pos,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseRelease(windowOf(w), button, modifiers, w.mapTo(w.window(), pos));
}

// Qt drops a move to the position of the previous one: successive moves, in
// one test and across tests, go to distinct positions.
inline void move(QWidget& w, QPoint pos)
{
    QTest::mouseMove(windowOf(w), w.mapTo(w.window(), pos));
}

inline void doubleClick(QWidget& w, Qt::MouseButton button, QPoint pos,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mouseDClick(windowOf(w), button, modifiers, w.mapTo(w.window(), pos));
}

// A drag from `from` to `to` in `steps` moves, `interval` ms apart, with the
// button held; the release is left to the caller.
inline void dragTo(QWidget& w, QPoint from, QPoint to, int steps, int interval)
{
    for (int i = 1; i <= steps; ++i) {
        if (interval > 0)
            QTest::qWait(interval);
        move(w, from + (to - from) * i / steps);
    }
}

// One wheel step of `delta` eighths of a degree (120 is one notch).
inline bool wheel(QWidget& w, QPoint pos, int delta,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButtons buttons = Qt::NoButton)
{
    QWheelEvent event(QPointF(pos), QPointF(w.mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      buttons, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

// Sends a mouse event directly and tells whether the widget accepted it.
inline bool sendMouse(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(w.mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

// Colour of a widget pixel in a captured frame (device pixels).
inline QColor pixel(const QImage& frame, const QWidget& w, QPointF pos)
{
    const qreal ratio = frame.width() / qreal(w.width());
    return frame.pixelColor(int(pos.x() * ratio), int(pos.y() * ratio));
}

} // namespace viewertest

#endif
