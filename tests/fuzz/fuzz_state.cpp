// Fuzz target of the state readers: the input is parsed as an XML state
// document (well-formed or not, as restoreStateFromFile() does) and applied
// through initFromDOMElement() to
//   - a fresh Camera, a ManipulatedFrame, a ManipulatedCameraFrame and a
//     KeyFrameInterpolator (the document element, then every element of
//     their own tag found in the document),
//   - a viewer shown in a small window: it is first reset from the document it
//     wrote at start, then given the input's root, painted once and saved
//     again.
// Each object is then exercised the way a restored application would use it
// (matrices, conversions, interpolation, path drawing, saving).
//
// The QApplication (xcb platform, on the display of $DISPLAY) and the viewer
// are created once, in LLVMFuzzerInitialize. Warnings are expected for bad
// input and are dropped; modal boxes (stereo refusal) are rejected by a
// ModalAnswerer that lives for one input.
#include "modalanswerer.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QElapsedTimer>
#include <QString>
#include <QWindow>

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace korvane;

// The scene: a few lines and triangles, enough for every paint path.
class FuzzViewer : public Korvane
{
public:
    FuzzViewer() : Korvane() {}

protected:
    void draw() override
    {
        glBegin(GL_TRIANGLES);
        glColor3f(1.0f, 0.5f, 0.2f);
        glVertex3f(-0.5f, -0.5f, 0.0f);
        glVertex3f(0.5f, -0.5f, 0.0f);
        glVertex3f(0.0f, 0.5f, 0.2f);
        glEnd();
        glBegin(GL_LINES);
        glVertex3f(-1.0f, 0.0f, -0.5f);
        glVertex3f(1.0f, 0.0f, 0.5f);
        glEnd();
    }
};

void dropMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

// Elements of the given tag, at most `limit` of them, in document order.
QList<QDomElement> elementsNamed(const QDomDocument& document, const QString& tag, int limit = 8)
{
    QList<QDomElement> result;
    const QDomNodeList nodes = document.elementsByTagName(tag);
    for (int i = 0; i < nodes.count() && result.size() < limit; ++i)
        result << nodes.at(i).toElement();
    return result;
}

// Writes an object's element and reads it back into the same object.
template <class T>
void saveAndReread(T& object, const QString& tag)
{
    QDomDocument document(QStringLiteral("KORVANE"));
    document.appendChild(object.domElement(tag, document));
    const QByteArray text = document.toByteArray(2);
    QDomDocument reread;
    reread.setContent(text);
    object.initFromDOMElement(reread.documentElement());
}

FuzzViewer* viewer = nullptr;
ManipulatedFrame* viewerFrame = nullptr;
QByteArray viewerBaseline;

void fuzzCamera(const QDomDocument& document)
{
    Camera camera;
    camera.initFromDOMElement(document.documentElement());
    for (const QDomElement& e : elementsNamed(document, QStringLiteral("Camera")))
        camera.initFromDOMElement(e);

    GLdouble m[16];
    camera.getProjectionMatrix(m);
    camera.getModelViewMatrix(m);
    GLdouble w = 0.0, h = 0.0;
    camera.getOrthoWidthHeight(w, h);
    (void)camera.zNear();
    (void)camera.zFar();
    (void)camera.projectedCoordinatesOf(camera.sceneCenter());
    (void)camera.unprojectedCoordinatesOf(Vec(300.0f, 200.0f, 0.5f));
    (void)camera.pixelGLRatio(camera.revolveAroundPoint());
    Vec origin, direction;
    camera.convertClickToLine(QPoint(10, 10), origin, direction);
    camera.showEntireScene();
    for (int i = 0; i < 4; ++i)
        if (KeyFrameInterpolator* path = camera.keyFrameInterpolator(i))
            path->interpolateAtTime(path->firstTime() + 0.5f * path->duration());
    saveAndReread(camera, QStringLiteral("Camera"));

    // A copy of the restored camera, paths included.
    Camera copy(camera);
    copy.computeProjectionMatrix();
}

void fuzzFrames(const QDomDocument& document)
{
    ManipulatedFrame frame;
    frame.initFromDOMElement(document.documentElement());
    for (const QDomElement& e : elementsNamed(document, QStringLiteral("ManipulatedFrame")))
        frame.initFromDOMElement(e);
    (void)frame.worldMatrix();
    saveAndReread(frame, QStringLiteral("ManipulatedFrame"));

    ManipulatedCameraFrame cameraFrame;
    cameraFrame.initFromDOMElement(document.documentElement());
    for (const QDomElement& e : elementsNamed(document, QStringLiteral("ManipulatedCameraFrame")))
        cameraFrame.initFromDOMElement(e);
    saveAndReread(cameraFrame, QStringLiteral("ManipulatedCameraFrame"));
}

void fuzzInterpolator(const QDomDocument& document)
{
    Frame driven;
    KeyFrameInterpolator interpolator(&driven);
    interpolator.initFromDOMElement(document.documentElement());
    for (const QDomElement& e : elementsNamed(document, QStringLiteral("KeyFrameInterpolator")))
        interpolator.initFromDOMElement(e);

    const float first = interpolator.firstTime();
    const float last = interpolator.lastTime();
    for (float t : {first - 1.0f, first, 0.5f * (first + last), last, last + 1.0f})
        interpolator.interpolateAtTime(t);
    if (interpolator.numberOfKeyFrames() > 0) {
        (void)interpolator.keyFrame(interpolator.numberOfKeyFrames() - 1);
        (void)interpolator.keyFrameTime(0);
    }
    viewer->makeCurrent();
    interpolator.drawPath(7, 5, 1.0f);
    saveAndReread(interpolator, QStringLiteral("KeyFrameInterpolator"));
}

void applyToViewer(const QDomElement& root)
{
    viewer->initFromDOMElement(root);
    QApplication::processEvents();
    viewer->updateGL();
}

void fuzzViewer(const QDomDocument& document)
{
    // Start every input from the same viewer state.
    QDomDocument baseline;
    baseline.setContent(viewerBaseline);
    applyToViewer(baseline.documentElement());

    applyToViewer(document.documentElement());
    QDomDocument saved(QStringLiteral("KORVANE"));
    saved.appendChild(viewer->domElement(QStringLiteral("Korvane"), saved));
    (void)saved.toByteArray(2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_state";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    qInstallMessageHandler(dropMessages);
    // Lives as long as the process: the fuzzer never returns from its loop.
    new QApplication(argc, argv);

    viewer = new FuzzViewer();
    viewer->setStateFileName(QString());
    viewerFrame = new ManipulatedFrame();
    viewer->setManipulatedFrame(viewerFrame);
    viewer->resize(64, 48);
    viewer->show();
    QElapsedTimer clock;
    clock.start();
    while (!viewer->isValid() || !viewer->windowHandle() || !viewer->windowHandle()->isExposed()) {
        if (clock.elapsed() > 10000) {
            std::fprintf(stderr, "fuzz_state: the viewer window never showed (no display?)\n");
            std::abort();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    viewer->updateGL();

    QDomDocument document(QStringLiteral("KORVANE"));
    document.appendChild(viewer->domElement(QStringLiteral("Korvane"), document));
    viewerBaseline = document.toByteArray();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Rejects every dialog the input brings up (none is expected to answer).
    ModalAnswerer dialogs;
    QDomDocument document;
    // A document that does not parse is empty, as for restoreStateFromFile().
    document.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)));

    fuzzCamera(document);
    fuzzFrames(document);
    fuzzInterpolator(document);
    fuzzViewer(document);
    return 0;
}
