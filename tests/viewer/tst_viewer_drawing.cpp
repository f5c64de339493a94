// Tests of the viewer's drawing helpers and decorations, read back from the
// frames it draws: screen coordinates, text and messages, the frame rate,
// visual hints, grid and axes, the depth view and its buffer texture, light
// glyphs, and the OpenGL state that postDraw() leaves to the application.
#include "viewertest.h"

#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QtTest>

#include <cmath>

using namespace korvane;
using viewertest::TestViewer;

namespace {

// A square of side 2 in the plane z = 0, drawn unlit in dark blue.
void drawQuad()
{
    glPushAttrib(GL_LIGHTING_BIT);
    // Without lighting the colour reaches the frame unchanged, which lets zBufferDisplay() compare
    // a pixel with exactly (20, 20, 120). The attribute stack gives the lighting switch back to
    // the viewer.
    glDisable(GL_LIGHTING);
    glColor3ub(20, 20, 120);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
    glPopAttrib();
}

bool isBackground(const QColor& c)
{
    // The match is exact, so even a faint antialiased or blended pixel counts as drawn.
    return c == QColor(51, 51, 51);
}

bool isForeground(const QColor& c)
{
    // Each channel may be 161 to 199, which allows for blending at line edges and still excludes
    // the background's 51.
    return std::abs(c.red() - 180) < 20 && std::abs(c.green() - 180) < 20
           && std::abs(c.blue() - 180) < 20;
}

// Number of pixels of a widget rectangle that are not the background.
int drawnPixels(const TestViewer& v, const QRect& r)
{
    // Counts in the last captured frame, so a test must set capture and have drawn the state it
    // asks about. QRect's bottom and right are inclusive: a band at (5, 370) of 200 by 28 covers x
    // 5 to 204 and y 370 to 397.
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!isBackground(viewertest::pixel(v.frame, v, QPointF(x, y))))
                ++count;
    return count;
}

// Whether the foreground colour is at a pixel or right next to it.
bool foregroundNear(const TestViewer& v, QPoint pos)
{
    // The 3 by 3 search absorbs the rounding of a projected position to a whole pixel.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (isForeground(viewertest::pixel(v.frame, v, QPointF(pos + QPoint(dx, dy)))))
                return true;
    return false;
}

// A viewer that draws the glyph of one OpenGL light in its scene.
class LightViewer : public TestViewer
{
public:
    // These settings are read at each draw, so a test fills them in before showing the viewer and
    // the first frame already has them.
    GLenum light = GL_LIGHT1;
    // The last component chooses the kind of light: 1 puts it at a point, 0 makes it directional.
    // A cut-off of 180 degrees means no spot cone.
    GLfloat position[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    GLfloat cutOff = 180.0f;
    GLfloat direction[3] = { 0.0f, 0.0f, -1.0f };
    bool enabled = true;

protected:
    void draw() override
    {
        const GLfloat green[4] = { 0.0f, 1.0f, 0.0f, 1.0f };
        glLightfv(light, GL_DIFFUSE, green);
        // OpenGL transforms the position and the spot direction by the modelview matrix current at
        // the call, so they are set inside draw(), where the camera's view is loaded.
        glLightfv(light, GL_POSITION, position);
        glLightf(light, GL_SPOT_CUTOFF, cutOff);
        glLightfv(light, GL_SPOT_DIRECTION, direction);
        if (enabled)
            glEnable(light);
        else
            glDisable(light);
        drawLight(light, 1.0f);
        // Switched off again so that this light does not shine on anything drawn after the scene.
        glDisable(light);
    }
};

} // namespace

// Each test builds its own viewer, so no state carries over between tests. Most set capture before
// showing it and then read pixels from v.frame, while two run their checks inside the drawing
// through hooks.
class tst_ViewerDrawing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenCoordinatesSystem();
    void messages();
    void messageReplacedBeforeItsDelay();
    void manyDifferentTexts();
    void frameRateDisplay();
    void visualHints();
    void screenRotationHint();
    void gridAndAxis();
    void cameraPathsWhileEdited();
    void bufferTexture_data();
    void bufferTexture();
    void zBufferDisplay();
    void lightGlyphs_data();
    void lightGlyphs();
    void postDrawKeepsApplicationState();
};

void tst_ViewerDrawing::screenCoordinatesSystem()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v, 400, 300));
    // A failing QVERIFY or QCOMPARE in the lambda returns from the lambda only. The flag is set at
    // its end, so the check after updateGL() also fails if the hook did not run or stopped early.
    bool checked = false;
    v.insideDraw = [&]() {
        GLdouble projection[16], modelView[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);

        // Window point (x, y) -> normalised device coordinates.
        const auto ndc = [](double x, double y) {
            // The matrices are read afresh at each call because every start and stop of the screen
            // system changes them. They are stored by columns, so elements 12 and 13 hold the
            // translation.
            GLdouble p[16], m[16];
            glGetDoublev(GL_PROJECTION_MATRIX, p);
            glGetDoublev(GL_MODELVIEW_MATRIX, m);
            const double ex = m[0] * x + m[4] * y + m[12];
            const double ey = m[1] * x + m[5] * y + m[13];
            return QPointF(p[0] * ex + p[4] * ey + p[12], p[1] * ex + p[5] * ey + p[13]);
        };

        // The corners come out of matrix products and may miss -1 or 1 by a rounding error.
        const auto near = [](QPointF a, QPointF b) {
            return std::fabs(a.x() - b.x()) < 1e-5 && std::fabs(a.y() - b.y()) < 1e-5;
        };

        v.startScreenCoordinatesSystem(false);
        QVERIFY(near(ndc(0, 0), QPointF(-1, 1)));     // top left
        QVERIFY(near(ndc(400, 300), QPointF(1, -1))); // bottom right: y downwards
        v.stopScreenCoordinatesSystem();
        v.startScreenCoordinatesSystem(true);
        QVERIFY(near(ndc(0, 0), QPointF(-1, -1))); // y upwards
        QVERIFY(near(ndc(400, 300), QPointF(1, 1)));
        v.stopScreenCoordinatesSystem();

        // Stopping must restore both matrices and also leave GL_MODELVIEW as the current mode, or
        // the drawing that follows would change the wrong matrix.
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        QCOMPARE(mode, GLint(GL_MODELVIEW));
        GLdouble projectionAfter[16], modelViewAfter[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projectionAfter);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelViewAfter);
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(projectionAfter[i], projection[i]);
            QCOMPARE(modelViewAfter[i], modelView[i]);
        }
        checked = true;
    };
    v.updateGL();
    QVERIFY(checked);
}

void tst_ViewerDrawing::messages()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    // A strip at the bottom left of a window 400 high, y from 370 to 397, where messages appear.
    const QRect band(5, 400 - 30, 200, 28);
    QCOMPARE(drawnPixels(v, band), 0);

    // The count taken before the call shows that displayMessage() repaints exactly once, at once,
    // with no updateGL() here.
    const int draws = v.draws;
    v.displayMessage("Message in the corner", 300);
    QCOMPARE(v.draws, draws + 1);
    QVERIFY(drawnPixels(v, band) > 50);

    // Disabled text hides it, enabling shows it again.
    v.setTextIsEnabled(false);
    // No updateGL() comes before this check: setTextIsEnabled() has to repaint by itself.
    QCOMPARE(drawnPixels(v, band), 0);
    v.setTextIsEnabled(true);
    QVERIFY(drawnPixels(v, band) > 50);

    // The timer hides it and repaints.
    QTRY_COMPARE_WITH_TIMEOUT(drawnPixels(v, band), 0, 2000);

    // A message while text is disabled does not repaint.
    v.setTextIsEnabled(false);
    // Taken after the repaint caused by disabling the text, so that only a draw made by
    // displayMessage() could change it.
    const int disabledDraws = v.draws;
    v.displayMessage("hidden", 100);
    QCOMPARE(v.draws, disabledDraws);
    v.drawText(10, 10, "nothing");
}

void tst_ViewerDrawing::messageReplacedBeforeItsDelay()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    const QRect band(5, 400 - 30, 300, 28);
    const auto bandImage = [&]() {
        // The frame is in device pixels and the band in widget units. With a ratio of 2, the
        // corner (5, 370) becomes (10, 740) and the size 300 by 28 becomes 600 by 56.
        return v.frame.copy(QRect(band.topLeft() * v.devicePixelRatioF(),
                                  band.size() * v.devicePixelRatioF()));
    };

    // Shown alone first to record how the text looks; the wait then clears the band before the
    // timed part begins.
    v.displayMessage("Second message", 50);
    const QImage second = bandImage();
    QTRY_COMPARE(drawnPixels(v, band), 0);

    QElapsedTimer clock;
    clock.start();
    v.displayMessage("First", 2000);
    const QImage first = bandImage();
    // If the two messages looked alike, the later comparison with the reference would prove
    // nothing about the replacement.
    QVERIFY(first != second);
    QTest::qWait(100);
    // The new delay must replace the old one. Counted from this call, the message should go after
    // about 500 ms; if the first timer still ruled, it would stay about 1900 ms and exceed the
    // limit of 1000 below.
    v.displayMessage("Second message", 500);
    const qint64 secondCall = clock.elapsed();
    QCOMPARE(bandImage(), second);

    QTest::qWait(250);
    // Halfway through the new delay the message must still be there.
    QVERIFY(drawnPixels(v, band) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(drawnPixels(v, band), 0, 2000);
    const qint64 hidden = clock.elapsed() - secondCall;
    // The lower limit of 450 leaves room for a timer that fires slightly early and for the clock
    // being read after the call returned; the upper one allows for a slow machine.
    QVERIFY2(hidden >= 450 && hidden < 1000, qPrintable(QString::number(hidden)));
}

// Each text is kept as a texture; a long run of different texts, more than
// are kept, still draws each of them.
void tst_ViewerDrawing::manyDifferentTexts()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    const QRect band(5, 400 - 30, 200, 28);
    QImage previous;
    for (int i = 0; i < 100; ++i) {
        // Multiplying by 7919 makes the numbers differ in several digits, from 0 to 783981. The
        // long delay keeps each message up until the next replaces it.
        v.displayMessage(QString("Message number %1").arg(i * 7919), 10000);
        QVERIFY(drawnPixels(v, band) > 30);
        // A frame equal to the previous one would mean that an old texture was drawn for a new
        // text.
        QVERIFY(v.frame != previous);
        previous = v.frame;
    }
    // glGetError() reports on the current context, so the viewer's is made current first.
    v.makeCurrent();
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_ViewerDrawing::frameRateDisplay()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    const QRect corner(5, 0, 80, 30);
    QCOMPARE(drawnPixels(v, corner), 0);
    v.setFPSIsDisplayed(true);
    // The setter repaints by itself, and the check below shows that the frame rate obeys the same
    // switch as the messages.
    QVERIFY(drawnPixels(v, corner) > 20);
    v.setTextIsEnabled(false);
    QCOMPARE(drawnPixels(v, corner), 0);
}

void tst_ViewerDrawing::visualHints()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    // Placed away from the scene centre, so the test also shows that the mark follows the point.
    v.camera()->setRevolveAroundPoint(Vec(0.5f, 0.25f, 0.0f));
    v.updateGL();
    const Vec p = v.camera()->projectedCoordinatesOf(Vec(0.5f, 0.25f, 0.0f));
    // A pixel 12 to the right of the projected point, on the horizontal arm of the mark. The check
    // before the mask is set shows that nothing else draws there.
    const QPoint arm(int(p.x) + 12, int(std::lround(p.y)));
    QVERIFY(!foregroundNear(v, arm));

    v.setVisualHintsMask(1, 150);
    v.updateGL();
    QVERIFY(foregroundNear(v, arm));
    QVERIFY(foregroundNear(v, QPoint(int(std::lround(p.x)), int(p.y) - 12)));

    // A later call does not postpone the earlier reset. No event is handled
    // between the two calls, so that the first reset cannot come before the
    // second call however slow the machine is.
    v.setVisualHintsMask(1, 5000);
    // Longer than the first call's 150 ms and far shorter than the second's 5000: the mark has
    // gone only if the earlier reset was kept.
    QTest::qWait(250);
    v.updateGL();
    QVERIFY(!foregroundNear(v, arm));

    // With 5000 ms still to run, only resetVisualHints() can explain that the mark is missing from
    // the next frame.
    v.setVisualHintsMask(1, 5000);
    v.resetVisualHints();
    v.updateGL();
    QVERIFY(!foregroundNear(v, arm));
}

void tst_ViewerDrawing::screenRotationHint()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    // The rotation centre projects to (300, 200) and the pointer is at (400, 200), so the line
    // joining them has to pass here.
    const QPoint half(350, 200); // between the rotation centre and the pointer

    // Left then Middle: the chord rotates the camera in the screen plane; a
    // line joins the revolve-around point to the pointer.
    viewertest::press(v, Qt::LeftButton, QPoint(400, 200));
    // With the left button alone there must be no line; it belongs to the chord.
    QVERIFY(!foregroundNear(v, half));
    viewertest::press(v, Qt::MiddleButton, QPoint(400, 200));
    QCOMPARE(v.camera()->frame()->currentMouseAction(), int(Korvane::SCREEN_ROTATE));
    QVERIFY(foregroundNear(v, half));
    viewertest::release(v, Qt::MiddleButton, QPoint(400, 200));
    viewertest::release(v, Qt::LeftButton, QPoint(400, 200));
    // Stops any spin left by the release, so that the camera is at rest for the last frame.
    v.camera()->frame()->stopSpinning();
    v.updateGL();
    QVERIFY(!foregroundNear(v, half));
}

void tst_ViewerDrawing::gridAndAxis()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));

    // Grid lines 0.2 apart from -1 to 1 in the plane z = 0.
    v.setGridIsDrawn(true);
    // The projected column of the grid line x = 0.2; column 300 is that of x = 0.
    const float x02 = v.camera()->projectedCoordinatesOf(Vec(0.2f, 0.0f, 0.0f)).x;
    QVERIFY(foregroundNear(v, QPoint(300, 120)));
    QVERIFY(foregroundNear(v, QPoint(int(std::lround(x02)), 120)));
    // Midway between two vertical lines must be empty, which shows separate lines rather than a
    // filled area. It also needs row 120 to miss the horizontal lines.
    QVERIFY(isBackground(viewertest::pixel(v.frame, v, QPointF((300 + x02) / 2, 120))));
    v.setGridIsDrawn(false);
    QVERIFY(isBackground(viewertest::pixel(v.frame, v, QPointF(300, 120))));

    // Axes: a reddish X arrow to the right, a greenish Y arrow upwards.
    v.setAxisIsDrawn(true);
    const QColor x = viewertest::pixel(v.frame, v, QPointF(360, 200));
    const QColor y = viewertest::pixel(v.frame, v, QPointF(300, 150));
    // Only the dominance of one channel by more than 20 is required, since shading changes the
    // exact colour.
    QVERIFY2(x.red() > x.green() + 20 && x.red() > x.blue() + 20, qPrintable(x.name()));
    QVERIFY2(y.green() > y.red() + 20 && y.green() > y.blue() + 20, qPrintable(y.name()));
}

void tst_ViewerDrawing::cameraPathsWhileEdited()
{
    TestViewer v;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    Camera* c = v.camera();
    // Kept so that the camera can return to it: the two key frames are then looked at from the
    // original position instead of from the path itself.
    const Vec start = c->position();
    c->setPosition(Vec(-0.8f, 0.3f, 1.0f));
    c->addKeyFrameToPath(1);
    c->setPosition(Vec(0.8f, -0.3f, 1.2f));
    c->addKeyFrameToPath(1);
    c->setPosition(start);
    v.updateGL();
    const QRect all(0, 0, 600, 400);
    // The path exists by now but must stay invisible until editing is switched on.
    QCOMPARE(drawnPixels(v, all), 0);

    v.setCameraIsEdited(true);
    QVERIFY(drawnPixels(v, all) > 100);
    v.setCameraIsEdited(false);
    QCOMPARE(drawnPixels(v, all), 0);
}

void tst_ViewerDrawing::bufferTexture_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("texture");
    QTest::addColumn<float>("maxU");
    QTest::addColumn<float>("maxV");
    // Each texture side is the window's rounded up to a power of two, and the maxima are the part
    // in use: 600 / 1024 = 0.5859375 and 400 / 512 = 0.78125. A side that is already a power of
    // two, such as 256, is kept and gives 1.
    QTest::newRow("600 x 400") << QSize(600, 400) << QSize(1024, 512) << 0.5859375f << 0.78125f;
    QTest::newRow("10 x 10") << QSize(10, 10) << QSize(16, 16) << 0.625f << 0.625f;
    QTest::newRow("256 x 100") << QSize(256, 100) << QSize(256, 128) << 1.0f << 0.78125f;
}

void tst_ViewerDrawing::bufferTexture()
{
    QFETCH(QSize, window);
    QFETCH(QSize, texture);
    QFETCH(float, maxU);
    QFETCH(float, maxV);

    TestViewer v;
    QVERIFY(viewertest::showViewer(v, window.width(), window.height()));
    v.makeCurrent();
    // The id is 0 until the first copy creates the texture.
    QCOMPARE(v.bufferTextureId(), GLuint(0));

    v.copyBufferToTexture(GL_RGB);
    const GLuint id = v.bufferTextureId();
    QVERIFY(id != 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The copy leaves its texture bound, and the size queries below depend on this because they
    // ask about the bound texture.
    QCOMPARE(GLuint(bound), id);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    QCOMPARE(QSize(width, height), texture);
    QCOMPARE(v.bufferTextureMaxU(), maxU);
    QCOMPARE(v.bufferTextureMaxV(), maxV);

    // The texture is reused, and reallocated for new formats.
    glBindTexture(GL_TEXTURE_2D, 0);
    // The binding was cleared just before, so finding the same id bound again proves that this
    // copy binds the texture itself.
    v.copyBufferToTexture(GL_DEPTH_COMPONENT);
    QCOMPARE(v.bufferTextureId(), id);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    QCOMPARE(GLuint(bound), id);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    // The driver may choose its own depth format, so the check is only that the colour format was
    // replaced.
    QVERIFY(format != GL_RGB);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_ViewerDrawing::zBufferDisplay()
{
    TestViewer v;
    v.scene = drawQuad;
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    v.setZBufferIsDisplayed(true);

    // Background depth 1 shows white, the quad a grey.
    const QColor far = viewertest::pixel(v.frame, v, QPointF(20, 20));
    // The centre lies on the quad, whereas (20, 20) lies outside it. The exact grey depends on the
    // clipping planes, so only a range is checked, along with equal channels.
    const QColor quad = viewertest::pixel(v.frame, v, QPointF(300, 200));
    QVERIFY2(far.red() > 250 && far.green() > 250 && far.blue() > 250, qPrintable(far.name()));
    QVERIFY2(quad.red() < 250 && quad.red() > 50, qPrintable(quad.name()));
    QCOMPARE(quad.green(), quad.red());
    QCOMPARE(quad.blue(), quad.red());
    // The depth view goes through the buffer texture, so displaying it must have created one.
    QVERIFY(v.bufferTextureId() != 0);

    v.setZBufferIsDisplayed(false);
    QCOMPARE(viewertest::pixel(v.frame, v, QPointF(300, 200)), QColor(20, 20, 120));
}

void tst_ViewerDrawing::lightGlyphs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("point light") << "point" << true;
    QTest::newRow("spot light") << "spot" << true;
    QTest::newRow("directional light") << "directional" << true;
    QTest::newRow("disabled light") << "point" << false;
}

void tst_ViewerDrawing::lightGlyphs()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);

    LightViewer v;
    v.capture = true;
    v.enabled = enabled;
    // The spot is aimed along +X, across the view, so that its glyph is seen from the side and the
    // two halves of the window can be compared.
    if (kind == "spot") {
        v.cutOff = 30.0f;
        v.direction[0] = 1.0f;
        v.direction[2] = 0.0f;
    } else if (kind == "directional") {
        // The light comes from +Z; the 0 in the last component makes it directional.
        v.position[2] = 1.0f;
        v.position[3] = 0.0f;
    }
    QVERIFY(viewertest::showViewer(v));
    const int drawn = drawnPixels(v, QRect(0, 0, 600, 400));
    if (!enabled) {
        // A light that is off must leave the whole frame untouched, and the glyph checks below do
        // not apply to it.
        QCOMPARE(drawn, 0);
        return;
    }
    QVERIFY2(drawn > 10, qPrintable(QString::number(drawn)));
    if (kind == "point") {
        // A small sphere at the scene centre.
        QVERIFY(!isBackground(viewertest::pixel(v.frame, v, QPointF(300, 200))));
        // From x = 330 on, 30 pixels right of the centre, nothing may be drawn, which bounds the
        // size of the sphere.
        QCOMPARE(drawnPixels(v, QRect(330, 0, 270, 400)), 0);
    } else if (kind == "spot") {
        // Arrow and cone point to +X.
        QVERIFY(drawnPixels(v, QRect(305, 180, 60, 40)) > drawnPixels(v, QRect(235, 180, 60, 40)));
    }
}

void tst_ViewerDrawing::postDrawKeepsApplicationState()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // Stored by columns: a scale of 2 with the translation (1, 2, 3), unlike any matrix the
    // decorations would leave behind by chance.
    GLdouble custom[16] = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1 };
    // Axis, grid, frame rate, depth view and message are all on, so that postDraw() has plenty of
    // state to change and must put all of it back.
    v.setAxisIsDrawn(true);
    v.setGridIsDrawn(true);
    v.setFPSIsDisplayed(true);
    v.setZBufferIsDisplayed(true);
    v.displayMessage("state", 5000);
    // Sets its state at the end of the scene's drawing, as an application might, and leaves it set
    // on purpose; the second hook looks for the same values after postDraw().
    v.insideDraw = [&]() {
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glLineWidth(4.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(custom);
    };
    bool checked = false;
    v.afterPostDraw = [&]() {
        QVERIFY(glIsEnabled(GL_TEXTURE_2D));
        QVERIFY(!glIsEnabled(GL_DEPTH_TEST));
        // The hook above does not touch lighting, so this is the state the viewer itself had
        // before postDraw().
        QVERIFY(glIsEnabled(GL_LIGHTING));
        GLfloat width = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        QCOMPARE(width, 4.0f);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        QCOMPARE(mode, GLint(GL_MODELVIEW));
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(m[i], custom[i]);
        checked = true;
    };
    v.updateGL();
    // As in screenCoordinatesSystem(), this catches a hook that was skipped or that stopped at a
    // failed check.
    QVERIFY(checked);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

// The class is declared in this .cpp file, so its moc output is included below.
QTEST_MAIN(tst_ViewerDrawing)
#include "tst_viewer_drawing.moc"
