// Lifecycle and paint pipeline of the Korvane viewer: construction and every
// default, OpenGL initialisation and resizing, the paint pipeline (preDraw,
// draw or fastDraw, postDraw, once per eye in stereo), animation, frame-rate
// measurement, stereo and full-screen display, the camera and the manipulated
// frame, the pool of live viewers, and destruction.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QCloseEvent>
#include <QMessageBox>
#include <QOpenGLContext>
#if QT_VERSION_MAJOR >= 6
#include <QOpenGLFunctions>
#endif
#include <QTabWidget>
#include <QTimerEvent>

#include <cmath>
#include <limits>

using namespace korvane;

QList<Korvane*> Korvane::KorvanePool_;

#if QT_VERSION_MAJOR >= 6
namespace {
// Desktop OpenGL with the compatibility profile, asked for explicitly: some
// Linux builds of Qt default to OpenGL ES, and neither ES nor a core profile
// has the selection and feedback render modes. Depth and stencil as in a
// default QGLFormat (24 and 8 bits).
QSurfaceFormat viewerFormat(QSurfaceFormat format)
{
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(qMax(format.depthBufferSize(), 24));
    format.setStencilBufferSize(qMax(format.stencilBufferSize(), 8));
    return format;
}
} // namespace

// QOpenGLWidget shares the objects of the widgets of one window by itself;
// shareWidget stays in the signature for code written for QGLWidget.
Korvane::Korvane(QWidget* parent, const QOpenGLWidget* shareWidget, Qt::WindowFlags flags)
    : QOpenGLWidget(parent, flags)
{
    Q_UNUSED(shareWidget);
    setFormat(viewerFormat(QSurfaceFormat::defaultFormat()));
    defaultConstructor();
}

Korvane::Korvane(const QSurfaceFormat& format, QWidget* parent,
                 const QOpenGLWidget* shareWidget, Qt::WindowFlags flags)
    : QOpenGLWidget(parent, flags)
{
    Q_UNUSED(shareWidget);
    setFormat(viewerFormat(format));
    defaultConstructor();
}
#else
Korvane::Korvane(QWidget* parent, const QGLWidget* shareWidget, Qt::WindowFlags flags)
    : QGLWidget(parent, shareWidget, flags)
{
    defaultConstructor();
}

Korvane::Korvane(QGLContext* context, QWidget* parent, const QGLWidget* shareWidget,
                 Qt::WindowFlags flags)
    : QGLWidget(context, parent, shareWidget, flags)
{
    defaultConstructor();
}

Korvane::Korvane(const QGLFormat& format, QWidget* parent, const QGLWidget* shareWidget,
                 Qt::WindowFlags flags)
    : QGLWidget(format, parent, shareWidget, flags)
{
    defaultConstructor();
}
#endif

// The initialisation shared by the three constructors. The order matters:
// the camera exists before the bindings, and the display setters run while
// the update flag is still false, so that they emit their signals without
// repainting an uninitialised widget.
void Korvane::defaultConstructor()
{
    updateGLOK_ = false;
    KorvanePool_.append(this);

    camera_ = new Camera();
    setCamera(camera_);

    setFocusPolicy(Qt::StrongFocus);

    setDefaultShortcuts();
    setDefaultMouseBindings();

    setSnapshotFileName("snapshot");
    initializeSnapshotFormats();
    setSnapshotCounter(0);
    setSnapshotQuality(95);

    fpsTime_.start();
    fpsCounter_ = 0;
    f_p_s_ = 0.0f;
    fpsString_ = QStringLiteral("?Hz");

    visualHint_ = 0;
    manipulatedFrame_ = nullptr;
    manipulatedFrameIsACamera_ = false;
    mouseGrabberIsAManipulatedFrame_ = false;
    mouseGrabberIsAManipulatedCameraFrame_ = false;
    displayMessage_ = false;
    connect(&messageTimer_, &QTimer::timeout, this, &Korvane::hideMessage);
    messageTimer_.setSingleShot(true);

    setMouseGrabber(nullptr);

    camera()->setSceneRadius(1.0f);
    showEntireScene();

    setStateFileName(QStringLiteral(".korvane.xml"));

    setAxisIsDrawn(false);
    setGridIsDrawn(false);
    setZBufferIsDisplayed(false);
    setFPSIsDisplayed(false);
    setCameraIsEdited(false);
    setTextIsEnabled(true);
    setStereoDisplay(false);
    setFullScreen(false);

    animationTimerId_ = 0;
    stopAnimation();
    setAnimationPeriod(40);

    selectBuffer_ = nullptr;
    setSelectBufferSize(4000);
    setSelectedName(-1);
    setSelectRegionWidth(3);
    setSelectRegionHeight(3);

    bufferTextureId_ = 0;
    bufferTextureMaxU_ = 0.0f;
    bufferTextureMaxV_ = 0.0f;
    bufferTextureWidth_ = 0;
    bufferTextureHeight_ = 0;
    previousBufferTextureFormat_ = 0;
    previousBufferTextureInternalFormat_ = 0;
}

Korvane::~Korvane()
{
    KorvanePool_.removeAll(this);

    if (!textTextures_.isEmpty() && isValid()) {
        makeCurrent();
        releaseTextTextures();
    }

    delete camera_;
    camera_ = nullptr;
    delete[] selectBuffer_;
    selectBuffer_ = nullptr;

    if (QTabWidget* help = helpWidget()) {
        help->close();
        delete help;
    }
}

const QList<Korvane*>& Korvane::KorvanePool()
{
    return KorvanePool_;
}

int Korvane::KorvaneIndex(const Korvane* const viewer)
{
    return KorvanePool_.indexOf(const_cast<Korvane*>(viewer));
}

QSize Korvane::sizeHint() const
{
    return QSize(600, 400);
}

float Korvane::aspectRatio() const
{
    return static_cast<float>(width()) / static_cast<float>(height());
}

float Korvane::sceneRadius() const
{
    return camera()->sceneRadius();
}

Vec Korvane::sceneCenter() const
{
    return camera()->sceneCenter();
}

void Korvane::setSceneRadius(float radius)
{
    camera()->setSceneRadius(radius);
}

void Korvane::setSceneCenter(const Vec& center)
{
    camera()->setSceneCenter(center);
}

void Korvane::setSceneBoundingBox(const Vec& min, const Vec& max)
{
    camera()->setSceneBoundingBox(min, max);
}

void Korvane::showEntireScene()
{
    camera()->showEntireScene();
    if (updateGLOK_)
        updateGL();
}

// ---------------------------------------------------------------------------
// OpenGL initialisation, resizing and painting

namespace {
// Left and right back buffers: QGLWidget has them when its format asked for
// stereo and the display gave it; QOpenGLWidget renders into one framebuffer
// object and never has them.
bool hasStereoBuffers(const Korvane& viewer)
{
#if QT_VERSION_MAJOR >= 6
    Q_UNUSED(viewer);
    return false;
#else
    return viewer.format().stereo();
#endif
}
} // namespace

void Korvane::initializeGL()
{
    if (updateGLOK_)
        warn(logViewer(), QStringLiteral("Internal debug: initializeGL() is called in Korvane constructor."));

    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);

    setForegroundColor(QColor(180, 180, 180));
    setBackgroundColor(QColor(51, 51, 51));

    if (hasStereoBuffers(*this)) {
        glDrawBuffer(GL_BACK_RIGHT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawBuffer(GL_BACK_LEFT);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    init();

    if (isFullScreen())
        QTimer::singleShot(100, this, &Korvane::delayedFullScreen);

    updateGLOK_ = true;
}

// QGLWidget passes the size in device pixels, which the viewport needs;
// QOpenGLWidget passes it in widget pixels, the viewport of its framebuffer
// object being larger by the device pixel ratio. The camera works in widget
// pixels, the unit of mouse positions.
void Korvane::resizeGL(int width, int height)
{
#if QT_VERSION_MAJOR >= 6
    // A new framebuffer object: nothing drawn by updateGL() is left in it.
    frameAwaitsComposition_ = false;
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, GLint(std::lround(width * ratio)), GLint(std::lround(height * ratio)));
#else
    QGLWidget::resizeGL(width, height);
    glViewport(0, 0, GLint(width), GLint(height));
#endif
    camera()->setScreenWidthAndHeight(this->width(), this->height());
}

bool Korvane::hasFixedFunctionPipeline() const
{
#if QT_VERSION_MAJOR >= 6
    const QOpenGLContext* const gl = context();
#else
    const QOpenGLContext* const gl = context() ? context()->contextHandle() : nullptr;
#endif
    return gl && !gl->isOpenGLES() && gl->format().profile() != QSurfaceFormat::CoreProfile;
}

#if QT_VERSION_MAJOR >= 6
// QGLWidget::updateGL() drew the frame before returning. QOpenGLWidget's
// repaint() does not: Qt 6 turns a repaint into a later update when the
// window was composed less than a display refresh ago (16 ms at 60 Hz). The
// frame is drawn here into the framebuffer object, as QOpenGLWidget's own
// paint event would (its viewport in device pixels), and the composition of
// the window follows from the event loop without drawing it again.
void Korvane::updateGL()
{
    if (!updatesEnabled() || !isVisible() || !isValid())
        return;
    makeCurrent();
    const qreal ratio = devicePixelRatioF();
    glViewport(0, 0, GLint(std::lround(width() * ratio)), GLint(std::lround(height() * ratio)));
    paintGL();
    glFlush();
    frameAwaitsComposition_ = true;
    update();
}

void Korvane::paintEvent(QPaintEvent* event)
{
    if (frameAwaitsComposition_) {
        frameAwaitsComposition_ = false;
        return;
    }
    QOpenGLWidget::paintEvent(event);
}

// Read from the widget's framebuffer object, which is bound by makeCurrent()
// and during the paint; the rows come bottom first.
QImage Korvane::grabFrameBuffer(bool withAlpha)
{
    if (!isValid())
        return QImage();
    if (QOpenGLContext::currentContext() != context())
        makeCurrent();
    const qreal ratio = devicePixelRatioF();
    const int w = int(std::lround(width() * ratio));
    const int h = int(std::lround(height() * ratio));
    if (w <= 0 || h <= 0)
        return QImage();
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    QOpenGLFunctions* const f = context()->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    QImage image(w, h, QImage::Format_RGBA8888);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    image = image.mirrored();
    return withAlpha ? image.convertToFormat(QImage::Format_ARGB32)
                     : image.convertToFormat(QImage::Format_RGB32);
}
#endif

void Korvane::paintGL()
{
    updateGLOK_ = false;
    if (displaysInStereo()) {
        for (const bool rightEye : { true, false }) {
            preDrawStereo(rightEye);
            if (camera()->frame()->isManipulated())
                fastDraw();
            else
                draw();
            postDraw();
        }
    } else {
        preDraw();
        if (camera()->frame()->isManipulated())
            fastDraw();
        else
            draw();
        postDraw();
    }
    updateGLOK_ = true;
    Q_EMIT drawFinished(true);
}

void Korvane::preDraw()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera()->loadProjectionMatrix(true);
    camera()->loadModelViewMatrix(true);
    Q_EMIT drawNeeded();
}

// The right eye (argument true) draws into the back-right buffer.
void Korvane::preDrawStereo(bool rightEye)
{
    glDrawBuffer(rightEye ? GL_BACK_RIGHT : GL_BACK_LEFT);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera()->loadProjectionMatrixStereo(rightEye);
    camera()->loadModelViewMatrixStereo(rightEye);
    Q_EMIT drawNeeded();
}

void Korvane::init()
{
    Q_EMIT viewerInitialized();
}

void Korvane::draw() {}

void Korvane::fastDraw()
{
    draw();
}

void Korvane::drawVectorial()
{
    paintGL();
}

namespace {

// The frame-rate text "<rate>Hz" in `buffer`, in fixed notation with one
// decimal below 10 and none otherwise, rounded half away from zero as
// QString::arg() rounds; returns its length, or 0 for a rate outside
// [0, 1e9) or not finite, which the caller formats with QString::arg().
// Written by hand because snprintf() follows the process locale and rounds
// ties to even.
int formatFrameRate(char (&buffer)[32], float rate)
{
    if (!(rate >= 0.0f && rate < 1e9f))
        return 0;
    const bool decimal = rate < 10.0f;
    // Exact in double: a float times 10, plus one half.
    const quint64 rounded = quint64(std::floor(double(rate) * (decimal ? 10.0 : 1.0) + 0.5));
    quint64 integral = decimal ? rounded / 10 : rounded;
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + integral % 10);
        integral /= 10;
    } while (integral > 0);
    int length = 0;
    while (n > 0)
        buffer[length++] = digits[--n];
    if (decimal) {
        buffer[length++] = '.';
        buffer[length++] = char('0' + rounded % 10);
    }
    buffer[length++] = 'H';
    buffer[length++] = 'z';
    return length;
}

} // namespace

// Called by postDraw() at every frame: one clock read per block of 20. The
// text is written in place, so that measuring allocates nothing once the
// string has its capacity.
void Korvane::measureFrameRate()
{
    if (++fpsCounter_ < 20)
        return;
    const qint64 elapsed = fpsTime_.restart();
    f_p_s_ = elapsed > 0 ? 20000.0f / float(elapsed) : std::numeric_limits<float>::infinity();
    char text[32];
    const int length = formatFrameRate(text, f_p_s_);
    if (length == 0) {
        fpsString_ = frameRateText(f_p_s_);
    } else {
        if (fpsString_.capacity() < length)
            fpsString_.reserve(int(sizeof text));
        fpsString_.resize(length);
        QChar* const out = fpsString_.data();
        for (int i = 0; i < length; ++i)
            out[i] = QLatin1Char(text[i]);
    }
    fpsCounter_ = 0;
}

QString Korvane::frameRateText(float rate)
{
    char text[32];
    const int length = formatFrameRate(text, rate);
    if (length > 0)
        return QString::fromLatin1(text, length);
    return QStringLiteral("%1Hz").arg(double(rate), 0, 'f', rate < 10.0f ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Display flags and colours

void Korvane::setAxisIsDrawn(bool draw)
{
    axisIsDrawn_ = draw;
    Q_EMIT axisIsDrawnChanged(draw);
    if (updateGLOK_)
        updateGL();
}

void Korvane::setGridIsDrawn(bool draw)
{
    gridIsDrawn_ = draw;
    Q_EMIT gridIsDrawnChanged(draw);
    if (updateGLOK_)
        updateGL();
}

void Korvane::setFPSIsDisplayed(bool display)
{
    FPSIsDisplayed_ = display;
    Q_EMIT FPSIsDisplayedChanged(display);
    if (updateGLOK_)
        updateGL();
}

void Korvane::setTextIsEnabled(bool enable)
{
    textIsEnabled_ = enable;
    Q_EMIT textIsEnabledChanged(enable);
    if (updateGLOK_)
        updateGL();
}

void Korvane::setZBufferIsDisplayed(bool display)
{
    zBufferIsDisplayed_ = display;
    Q_EMIT zBufferIsDisplayedChanged(display);
    if (updateGLOK_)
        updateGL();
}

// While the camera is edited its paths are drawn, and a large z-clipping
// coefficient keeps them inside the clipping planes; leaving the mode gives
// the camera its own coefficient back.
void Korvane::setCameraIsEdited(bool edit)
{
    cameraIsEdited_ = edit;
    if (edit) {
        previousCameraZClippingCoefficient_ = camera()->zClippingCoefficient();
        camera()->setZClippingCoefficient(5.0f);
    } else {
        camera()->setZClippingCoefficient(previousCameraZClippingCoefficient_);
    }
    Q_EMIT cameraIsEditedChanged(edit);
    if (updateGLOK_)
        updateGL();
}

// The clear colour belongs to this viewer's context. It is set there even when
// another context is current (which is then made current again); before the
// context exists there is nothing to set, and initializeGL() sets the colour.
void Korvane::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;

#if QT_VERSION_MAJOR >= 6
    const auto setClearColor = [&color] {
        glClearColor(GLfloat(color.redF()), GLfloat(color.greenF()), GLfloat(color.blueF()),
                     GLfloat(color.alphaF()));
    };
    QOpenGLContext* const current = QOpenGLContext::currentContext();
    QSurface* const currentSurface = current ? current->surface() : nullptr;
    if (current && current == context()) {
        setClearColor();
    } else if (isValid()) {
        makeCurrent();
        setClearColor();
        if (current)
            current->makeCurrent(currentSurface);
        else
            doneCurrent();
    }
#else
    const QGLContext* const current = QGLContext::currentContext();
    if (current == context()) {
        qglClearColor(color);
    } else if (isValid()) {
        makeCurrent();
        qglClearColor(color);
        if (current)
            const_cast<QGLContext*>(current)->makeCurrent();
        else
            doneCurrent();
    }
#endif
}

// ---------------------------------------------------------------------------
// Stereo and full screen

void Korvane::setStereoDisplay(bool stereo)
{
    if (hasStereoBuffers(*this)) {
        stereo_ = stereo;
        if (!stereo && isValid() && updateGLOK_) {
            makeCurrent();
            glDrawBuffer(GL_BACK_LEFT);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glDrawBuffer(GL_BACK_RIGHT);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        Q_EMIT stereoChanged(stereo_);
        if (updateGLOK_)
            updateGL();
    } else if (stereo) {
        QMessageBox::warning(this, tr("Stereo not supported"),
                             tr("Stereo is not supported on this display"));
    } else {
        stereo_ = false;
    }
}

void Korvane::setFullScreen(bool fullScreen)
{
    fullScreen_ = fullScreen;
    if (!updateGLOK_)
        return;

    // Qt takes a move of a full-screen window for a return to the normal
    // state: the window is moved to the origin before it goes full screen.
    QWidget* tlw = window();
    if (fullScreen) {
        prevPos_ = tlw->pos();
        tlw->move(0, 0);
        tlw->showFullScreen();
    } else {
        tlw->showNormal();
        tlw->move(prevPos_);
    }
}

void Korvane::delayedFullScreen()
{
    move(prevPos_);
    setFullScreen(true);
}

// ---------------------------------------------------------------------------
// Animation

// A second start replaces the running timer instead of adding one, so that
// stopAnimation() always ends the animation.
void Korvane::startAnimation()
{
    if (animationTimerId_ != 0)
        killTimer(animationTimerId_);
    animationTimerId_ = startTimer(animationPeriod_);
    animationStarted_ = true;
}

void Korvane::stopAnimation()
{
    animationStarted_ = false;
    if (animationTimerId_ != 0)
        killTimer(animationTimerId_);
    animationTimerId_ = 0;
}

void Korvane::animate()
{
    Q_EMIT animateNeeded();
}

void Korvane::timerEvent(QTimerEvent* event)
{
    if (animationStarted_ && event->timerId() == animationTimerId_) {
        animate();
        updateGL();
    } else {
        KORVANE_GL_WIDGET::timerEvent(event);
    }
}

void Korvane::closeEvent(QCloseEvent* event)
{
    saveStateToFile();
    KORVANE_GL_WIDGET::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Camera and manipulated frame

void Korvane::setCamera(Camera* const camera)
{
    if (!camera)
        return;

    camera->setSceneRadius(sceneRadius());
    camera->setSceneCenter(sceneCenter());
    camera->setScreenWidthAndHeight(width(), height());

    disconnect(camera_->frame(), &ManipulatedFrame::manipulated, this, &Korvane::updateGL);
    disconnect(camera_->frame(), &ManipulatedFrame::spun, this, &Korvane::updateGL);
    connect(camera->frame(), &ManipulatedFrame::manipulated, this, &Korvane::updateGL,
            Qt::UniqueConnection);
    connect(camera->frame(), &ManipulatedFrame::spun, this, &Korvane::updateGL,
            Qt::UniqueConnection);

    connectAllCameraKFIInterpolatedSignals(false);
    camera_ = camera;
    connectAllCameraKFIInterpolatedSignals(true);

    previousCameraZClippingCoefficient_ = camera_->zClippingCoefficient();
}

void Korvane::connectAllCameraKFIInterpolatedSignals(bool connection)
{
    for (const KeyFrameInterpolator* kfi : camera()->interpolators()) {
        if (connection)
            connect(kfi, &KeyFrameInterpolator::interpolated, this, &Korvane::updateGL,
                    Qt::UniqueConnection);
        else
            disconnect(kfi, &KeyFrameInterpolator::interpolated, this, &Korvane::updateGL);
    }
}

void Korvane::setManipulatedFrame(ManipulatedFrame* frame)
{
    if (manipulatedFrame_) {
        manipulatedFrame_->stopSpinning();
        if (manipulatedFrame_ != camera()->frame()) {
            disconnect(manipulatedFrame_, &ManipulatedFrame::manipulated, this, &Korvane::updateGL);
            disconnect(manipulatedFrame_, &ManipulatedFrame::spun, this, &Korvane::updateGL);
        }
    }

    manipulatedFrame_ = frame;
    manipulatedFrameIsACamera_ = frame && frame != camera()->frame()
                                 && dynamic_cast<ManipulatedCameraFrame*>(frame) != nullptr;

    if (frame && frame != camera()->frame()) {
        connect(frame, &ManipulatedFrame::manipulated, this, &Korvane::updateGL,
                Qt::UniqueConnection);
        connect(frame, &ManipulatedFrame::spun, this, &Korvane::updateGL, Qt::UniqueConnection);
    }

    // A destroyed frame is no longer the manipulated frame.
    disconnect(manipulatedFrameDestroyed_);
    if (frame)
        manipulatedFrameDestroyed_ = connect(frame, &QObject::destroyed, this, [this, frame]() {
            if (manipulatedFrame_ == frame) {
                manipulatedFrame_ = nullptr;
                manipulatedFrameIsACamera_ = false;
            }
        });
}
