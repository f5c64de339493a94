// Tests of the static glyphs (arrows, axes, grid, camera glyph): what each one
// sends to OpenGL, read back through feedback mode in an offscreen context,
// and the GL state each one leaves behind.
#include <korvane/camera/camera.h>
#include <korvane/geometry/vec.h>
#include <korvane/glyphs/glyphs_p.h>

#include "gltestcontext.h"

#include <QtTest>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace korvane;

namespace {

constexpr float kEps = 1e-4f;

float radiusOf(const Feedback::Point& p) { return std::hypot(p[0], p[1]); }

QVector<Feedback::Point> polygonVertices(const Feedback& fb)
{
    QVector<Feedback::Point> all;
    for (const auto& polygon : fb.polygons)
        all += polygon;
    return all;
}

bool near(float a, float b, float eps = kEps) { return std::fabs(a - b) <= eps; }

// The raw feedback of a lit drawing, positions and colours (GL_3D_COLOR), in
// an orthographic box of half size 2 with one directional light.
QVector<GLfloat> litFeedback(const std::function<void()>& draw)
{
    QVector<GLfloat> buffer(1 << 18);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light[4] = { 0.3f, 0.5f, 1.0f, 0.0f };
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glFeedbackBuffer(buffer.size(), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    buffer.resize(std::max(0, n));
    return buffer;
}

// The arrow as the quadric form draws it: two GLU cylinders, the head
// placed with the model-view matrix.
void quadricArrow(GLUquadric* quadric, float length, float radius, int n)
{
    if (radius < 0.0f)
        radius = 0.05f * length;
    const float head = 2.5f * (radius / length) + 0.1f;
    const float coneRadiusCoef = 4.0f - 5.0f * head;
    gluCylinder(quadric, radius, radius, length * (1.0f - head / coneRadiusCoef), n, 1);
    glTranslatef(0.0f, 0.0f, length * (1.0f - head));
    gluCylinder(quadric, coneRadiusCoef * radius, 0.0, head * length, n, 1);
    glTranslatef(0.0f, 0.0f, -length * (1.0f - head));
}

} // namespace

class tst_Glyphs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void arrowProportions_data();
    void arrowProportions();
    void arrowBetweenPoints();
    void gridSegments();
    void cameraGlyph();
    void cameraStaticForwards();
    void axisLettersAndArrows();
    void stateLeftBehind();
    void arrowsAsQuadricsDrawThem_data();
    void arrowsAsQuadricsDrawThem();

private:
    std::unique_ptr<GLTestContext> gl_;
};

void tst_Glyphs::initTestCase()
{
    gl_.reset(new GLTestContext(400, 400));
    QVERIFY2(gl_->isValid(), "no OpenGL context with a framebuffer object");
}

void tst_Glyphs::init()
{
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void tst_Glyphs::arrowProportions_data()
{
    QTest::addColumn<float>("length");
    QTest::addColumn<float>("radius");
    QTest::addColumn<float>("shaftRadius");
    QTest::addColumn<float>("shaftEnd");
    QTest::addColumn<float>("coneStart");
    QTest::addColumn<float>("coneRadius");

    // Default radius: 5% of the length; the cone starts at 77.5% with a base
    // of 14.375%, and the shaft ends inside it at 92.17%.
    QTest::newRow("default radius") << 1.0f << -1.0f << 0.05f << 0.9217391f << 0.775f << 0.14375f;
    // length 1.5, radius 0.03: head = 0.15, cone coefficient 3.25.
    QTest::newRow("explicit radius") << 1.5f << 0.03f << 0.03f << 1.5f * (1.0f - 0.15f / 3.25f)
                                     << 1.5f * 0.85f << 3.25f * 0.03f;
}

void tst_Glyphs::arrowProportions()
{
    QFETCH(float, length);
    QFETCH(float, radius);
    QFETCH(float, shaftRadius);
    QFETCH(float, shaftEnd);
    QFETCH(float, coneStart);
    QFETCH(float, coneRadius);

    const Feedback fb = Feedback::capture([&] { glyphs::drawArrow(length, radius, 12); });
    QVERIFY(!fb.overflow);
    const QVector<Feedback::Point> vertices = polygonVertices(fb);
    QVERIFY(!vertices.isEmpty());

    // Every vertex lies on one of the four circles of the shaft and the cone.
    int onShaftBase = 0, onShaftEnd = 0, onConeBase = 0, onTip = 0;
    for (const auto& v : vertices) {
        const float r = radiusOf(v);
        if (near(v[2], 0.0f) && near(r, shaftRadius))
            ++onShaftBase;
        else if (near(v[2], shaftEnd) && near(r, shaftRadius))
            ++onShaftEnd;
        else if (near(v[2], coneStart) && near(r, coneRadius))
            ++onConeBase;
        else if (near(v[2], length) && near(r, 0.0f))
            ++onTip;
        else
            QFAIL(qPrintable(QStringLiteral("vertex (%1, %2, %3) is on no circle of the arrow")
                                 .arg(v[0]).arg(v[1]).arg(v[2])));
    }
    QVERIFY(onShaftBase > 0);
    QVERIFY(onShaftEnd > 0);
    QVERIFY(onConeBase > 0);
    QVERIFY(onTip > 0);

    // The translations around the cone cancel out.
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    QCOMPARE(mv[14], 0.0);
}

void tst_Glyphs::arrowBetweenPoints()
{
    const Vec from(0.5f, -0.5f, 0.0f), to(0.5f, 0.5f, 0.0f);
    const Feedback fb = Feedback::capture([&] { glyphs::drawArrow(from, to, -1.0f, 12); });
    const QVector<Feedback::Point> vertices = polygonVertices(fb);
    QVERIFY(!vertices.isEmpty());

    // Along +y from `from`: the tip is `to`, the cone base at 77.5% of the way.
    float maxAlong = -1.0f;
    Feedback::Point tip{};
    for (const auto& v : vertices) {
        const float along = v[1] - from.y;
        QVERIFY(along > -kEps && along < 1.0f + kEps);
        const float off = std::hypot(v[0] - from.x, v[2] - from.z);
        QVERIFY(off < 0.14375f + kEps);
        if (along > maxAlong) {
            maxAlong = along;
            tip = v;
        }
    }
    QVERIFY(near(tip[0], to.x) && near(tip[1], to.y) && near(tip[2], to.z));

    // The matrix stack is restored.
    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    QCOMPARE(mv[12], 0.0);
    QCOMPARE(mv[0], 1.0);
}

void tst_Glyphs::gridSegments()
{
    const Feedback fb = Feedback::capture([] { glyphs::drawGrid(1.0f, 10); });
    QCOMPARE(fb.segments.size(), 22);
    QVERIFY(fb.polygons.isEmpty());

    QVector<float> vertical, horizontal;
    for (const auto& s : fb.segments) {
        const auto& a = s[0];
        const auto& b = s[1];
        QVERIFY(near(a[2], 0.0f) && near(b[2], 0.0f));
        if (near(a[0], b[0])) {
            // (p, -1)-(p, 1)
            QVERIFY(near(std::min(a[1], b[1]), -1.0f) && near(std::max(a[1], b[1]), 1.0f));
            vertical.append(a[0]);
        } else {
            QVERIFY(near(a[1], b[1]));
            QVERIFY(near(std::min(a[0], b[0]), -1.0f) && near(std::max(a[0], b[0]), 1.0f));
            horizontal.append(a[1]);
        }
    }
    QCOMPARE(vertical.size(), 11);
    QCOMPARE(horizontal.size(), 11);
    std::sort(vertical.begin(), vertical.end());
    std::sort(horizontal.begin(), horizontal.end());
    for (int i = 0; i <= 10; ++i) {
        QVERIFY2(near(vertical[i], -1.0f + 0.2f * i), qPrintable(QString::number(vertical[i])));
        QVERIFY2(near(horizontal[i], -1.0f + 0.2f * i), qPrintable(QString::number(horizontal[i])));
    }
}

void tst_Glyphs::cameraGlyph()
{
    const Feedback fb = Feedback::capture([] { glyphs::drawCamera(1.0f, 1.0f, static_cast<float>(M_PI / 2)); });

    // Two line strips of four segments: the rectangle's four edges (one of
    // them drawn twice) and the four edges to the apex.
    QCOMPARE(fb.segments.size(), 8);
    int toApex = 0, rectangleEdges = 0;
    for (const auto& s : fb.segments) {
        bool apex = false;
        for (const auto& p : s) {
            if (near(p[0], 0.0f) && near(p[1], 0.0f) && near(p[2], 0.0f)) {
                apex = true;
            } else {
                QVERIFY(near(std::fabs(p[0]), 0.07f));
                QVERIFY(near(std::fabs(p[1]), 0.07f));
                QVERIFY(near(p[2], -0.07f));
            }
        }
        apex ? ++toApex : ++rectangleEdges;
    }
    QCOMPARE(toApex, 4);
    QCOMPARE(rectangleEdges, 4);

    // The up arrow: a quad from the rectangle's top to 1.2 hh and a triangle
    // whose tip reaches 1.5 hh = 0.105 (the driver may split the quad).
    const QVector<Feedback::Point> expected = {
        {{-0.021f, 0.07f, -0.07f}}, {{0.021f, 0.07f, -0.07f}}, {{0.021f, 0.084f, -0.07f}},
        {{-0.021f, 0.084f, -0.07f}}, {{0.0f, 0.105f, -0.07f}}, {{-0.035f, 0.084f, -0.07f}},
        {{0.035f, 0.084f, -0.07f}}};
    auto same = [](const Feedback::Point& a, const Feedback::Point& b) {
        return near(a[0], b[0]) && near(a[1], b[1]) && near(a[2], b[2]);
    };
    const QVector<Feedback::Point> vertices = polygonVertices(fb);
    QVERIFY(fb.polygons.size() >= 2);
    for (const auto& v : vertices)
        QVERIFY2(std::any_of(expected.begin(), expected.end(), [&](const Feedback::Point& e) { return same(v, e); }),
                 qPrintable(QStringLiteral("unexpected vertex (%1, %2, %3)").arg(v[0]).arg(v[1]).arg(v[2])));
    for (const auto& e : expected)
        QVERIFY(std::any_of(vertices.begin(), vertices.end(), [&](const Feedback::Point& v) { return same(v, e); }));
}

void tst_Glyphs::cameraStaticForwards()
{
    // Camera::drawCamera is the same glyph; the aspect ratio widens it.
    const Feedback fb = Feedback::capture([] { Camera::drawCamera(2.0f, 1.5f, static_cast<float>(M_PI / 2)); });
    QCOMPARE(fb.segments.size(), 8);
    float maxX = 0.0f, maxY = 0.0f, minZ = 0.0f;
    for (const auto& s : fb.segments)
        for (const auto& p : s) {
            maxX = std::max(maxX, std::fabs(p[0]));
            maxY = std::max(maxY, std::fabs(p[1]));
            minZ = std::min(minZ, p[2]);
        }
    QVERIFY(near(maxX, 0.21f));
    QVERIFY(near(maxY, 0.14f));
    QVERIFY(near(minZ, -0.14f));
}

void tst_Glyphs::axisLettersAndArrows()
{
    const float length = 1.0f;
    const Feedback fb = Feedback::capture([&] { glyphs::drawAxis(length); });

    // X: 2 segments, Y: 3, Z: 3, at 1.04 length along their axes.
    QCOMPARE(fb.segments.size(), 8);
    int inX = 0, inY = 0, inZ = 0;
    for (const auto& s : fb.segments) {
        if (near(s[0][0], 1.04f) && near(s[1][0], 1.04f))
            ++inX;
        else if (near(s[0][1], 1.04f) && near(s[1][1], 1.04f))
            ++inY;
        else if (near(s[0][2], 1.04f) && near(s[1][2], 1.04f))
            ++inZ;
    }
    QCOMPARE(inX, 2);
    QCOMPARE(inY, 3);
    QCOMPARE(inZ, 3);

    // Three arrows of radius 0.01: their tips are at the unit points.
    bool tips[3] = {false, false, false};
    for (const auto& v : polygonVertices(fb))
        for (int axis = 0; axis < 3; ++axis)
            if (near(v[axis], length) && near(v[(axis + 1) % 3], 0.0f) && near(v[(axis + 2) % 3], 0.0f))
                tips[axis] = true;
    QVERIFY(tips[0] && tips[1] && tips[2]);
}

void tst_Glyphs::stateLeftBehind()
{
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    Feedback::capture([] { glyphs::drawAxis(1.0f); });
    QVERIFY(glIsEnabled(GL_LIGHTING));
    QVERIFY(glIsEnabled(GL_COLOR_MATERIAL));

    glEnable(GL_LIGHTING);
    glLineWidth(3.0f);
    Feedback::capture([] { glyphs::drawGrid(1.0f, 4); });
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    QCOMPARE(width, 1.0f);

    glEnable(GL_LIGHTING);
    glLineWidth(3.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
    Feedback::capture([] { glyphs::drawCamera(1.0f, 1.0f, 1.0f); });
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    glGetFloatv(GL_LINE_WIDTH, &width);
    QCOMPARE(width, 1.0f);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    QCOMPARE(modes[0], GLint(GL_FILL));
    QCOMPARE(modes[1], GLint(GL_FILL));
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Glyphs::arrowsAsQuadricsDrawThem_data()
{
    QTest::addColumn<QString>("glyph");
    QTest::addColumn<float>("length");
    QTest::addColumn<float>("radius");
    QTest::addColumn<int>("subdivisions");
    QTest::newRow("default arrow") << "arrow" << 1.3f << -1.0f << 12;
    QTest::newRow("thick arrow, 5 sides") << "arrow" << 1.0f << 0.12f << 5;
    QTest::newRow("axes") << "axis" << 1.5f << 0.0f << 12;
}

// The arrows are drawn without GLU and without moving the matrix; what they
// send to OpenGL, positions and lit colours (hence normals), is what the GLU
// cylinders placed with glTranslatef() and glRotatef() send.
void tst_Glyphs::arrowsAsQuadricsDrawThem()
{
    QFETCH(QString, glyph);
    QFETCH(float, length);
    QFETCH(float, radius);
    QFETCH(int, subdivisions);

    GLUquadric* const quadric = gluNewQuadric();
    QVector<GLfloat> drawn, expected;
    if (glyph == "arrow") {
        drawn = litFeedback([&] { glyphs::drawArrow(length, radius, subdivisions); });
        expected = litFeedback([&] { quadricArrow(quadric, length, radius, subdivisions); });
    } else {
        drawn = litFeedback([&] { glyphs::drawAxis(length); });
        expected = litFeedback([&] {
            const GLfloat zColor[] = { 0.7f, 0.7f, 1.0f, 1.0f };
            const GLfloat xColor[] = { 1.0f, 0.7f, 0.7f, 1.0f };
            const GLfloat yColor[] = { 0.7f, 1.0f, 0.7f, 1.0f };
            glDisable(GL_COLOR_MATERIAL);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, zColor);
            quadricArrow(quadric, length, 0.01f * length, 12);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, xColor);
            glPushMatrix();
            glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
            quadricArrow(quadric, length, 0.01f * length, 12);
            glPopMatrix();
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, yColor);
            glPushMatrix();
            glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
            quadricArrow(quadric, length, 0.01f * length, 12);
            glPopMatrix();
            glEnable(GL_COLOR_MATERIAL);
        });
    }
    gluDeleteQuadric(quadric);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));

    // The polygons, in order (the axes' letters, lines, are tested above).
    auto polygons = [](const QVector<GLfloat>& fb) {
        QVector<GLfloat> result;
        for (int i = 0; i < fb.size();) {
            const int token = int(fb[i]);
            if (token == GL_POLYGON_TOKEN) {
                const int size = 2 + 7 * int(fb[i + 1]);
                result += fb.mid(i, size);
                i += size;
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                i += 1 + 2 * 7;
            } else {
                break;
            }
        }
        return result;
    };
    drawn = polygons(drawn);
    expected = polygons(expected);
    QVERIFY(drawn.size() > 100);
    QCOMPARE(drawn.size(), expected.size());
    // Window coordinates of a 400-pixel viewport, depths and colours in
    // [0, 1]: moved vertices differ from moved matrices only by rounding.
    for (int i = 0; i < drawn.size(); ++i)
        QVERIFY2(std::fabs(drawn[i] - expected[i]) <= 1e-3f,
                 qPrintable(QStringLiteral("feedback value %1: %2 instead of %3")
                                .arg(i).arg(drawn[i]).arg(expected[i])));
}

QTEST_MAIN(tst_Glyphs)
#include "tst_glyphs.moc"
