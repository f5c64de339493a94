// Benchmark of the viewer's paint pipeline: the repaint of an empty scene with
// every decoration on (grid, axes, frame rate, message, revolve-point hint,
// camera paths, depth view) against the repaint of a bare QGLWidget of the
// same size that only clears its buffers. Both repaint synchronously with
// updateGL(), buffer swap included. Prints the time per frame of each and
// their ratio; the target is a ratio of at most 1.2.
//
// Usage: bench_viewer_repaint [frames per batch]   (default 200)
// Needs a display with GLX (DISPLAY=:99 under Xvfb).
#include <korvane/camera/camera.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGLWidget>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The reference: a widget whose repaint only clears colour and depth.
class BareWidget : public QGLWidget
{
protected:
    void initializeGL() override { glClearColor(0.2f, 0.2f, 0.2f, 1.0f); }
    void resizeGL(int w, int h) override { glViewport(0, 0, w, h); }
    void paintGL() override { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

// Milliseconds per frame over one batch of synchronous repaints.
double timeBatch(QGLWidget& widget, int frames)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < frames; ++i)
        widget.updateGL();
    widget.makeCurrent();
    glFinish();
    return double(clock.nsecsElapsed()) / 1e6 / frames;
}

bool showWidget(QWidget& widget)
{
    widget.resize(600, 400);
    widget.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        if (widget.windowHandle() && widget.windowHandle()->isExposed())
            return true;
        QThread::msleep(5);
    }
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double fastest(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 200;
    constexpr int batches = 7;

    BareWidget bare;
    Korvane decorated;
    Korvane plain;
    if (!showWidget(bare) || !showWidget(decorated) || !showWidget(plain)) {
        std::fprintf(stderr, "No window could be shown: a display with GLX is needed.\n");
        return 1;
    }

    decorated.setGridIsDrawn(true);
    decorated.setAxisIsDrawn(true);
    decorated.setFPSIsDisplayed(true);
    decorated.setTextIsEnabled(true);
    decorated.setCameraIsEdited(true);
    decorated.displayMessage(QStringLiteral("A message shown during the whole benchmark"),
                             24 * 3600 * 1000);
    decorated.setVisualHintsMask(1, 24 * 3600 * 1000);

    struct Case {
        const char* name;
        QGLWidget* widget;
        std::function<void()> setup;
        std::vector<double> times;
    };
    std::vector<Case> cases = {
        { "bare QGLWidget (clear only)", &bare, [] {}, {} },
        { "viewer, no decoration", &plain, [] {}, {} },
        { "viewer, every decoration but the depth view", &decorated,
          [&] { decorated.setZBufferIsDisplayed(false); }, {} },
        { "viewer, every decoration with the depth view", &decorated,
          [&] { decorated.setZBufferIsDisplayed(true); }, {} },
    };

    // Warm up, then interleave the batches so that drifts hit every case.
    for (Case& c : cases) {
        c.setup();
        timeBatch(*c.widget, frames / 4);
    }
    for (int b = 0; b < batches; ++b)
        for (Case& c : cases) {
            c.setup();
            c.times.push_back(timeBatch(*c.widget, frames));
        }

    // The fastest batch is the least disturbed by other processes; the
    // median shows how stable the figures are.
    const double reference = fastest(cases[0].times);
    const double referenceMedian = median(cases[0].times);
    std::printf("Repaint of a 600 x 400 window, %d batches of %d frames, time per frame\n",
                batches, frames);
    std::printf("  %-48s %9s %7s %9s %7s\n", "", "fastest", "ratio", "median", "ratio");
    for (const Case& c : cases)
        std::printf("  %-48s %6.3f ms %7.3f %6.3f ms %7.3f\n", c.name, fastest(c.times),
                    fastest(c.times) / reference, median(c.times),
                    median(c.times) / referenceMedian);
    const double ratio = fastest(cases[3].times) / reference;
    std::printf("Ratio, every decoration on / bare widget: %.3f (target <= 1.2): %s\n", ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    return 0;
}
