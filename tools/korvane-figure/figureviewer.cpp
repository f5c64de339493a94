// Drawing of the meshes. Everything goes through glBegin/glEnd rather than
// vertex arrays: the vectorial renderer reads the frame back through the
// OpenGL feedback buffer, which sees both, and immediate mode keeps the
// per-vertex colours of lighting exact in it.
#include "figureviewer.h"

#include <korvane/geometry/quaternion.h>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

struct EdgeKey
{
    float a[3], b[3];
    bool operator==(const EdgeKey& o) const
    {
        return std::equal(a, a + 3, o.a) && std::equal(b, b + 3, o.b);
    }
};

uint qHash(const EdgeKey& k, uint seed = 0)
{
    return qHashBits(&k, sizeof k, seed);
}

// The edge between two positions, the same whichever way it is walked.
EdgeKey edgeKey(const float* p, const float* q)
{
    EdgeKey k;
    const bool swap = std::lexicographical_compare(q, q + 3, p, p + 3);
    for (int i = 0; i < 3; ++i) {
        k.a[i] = (swap ? q[i] : p[i]) + 0.0f; // +0 turns -0 into +0
        k.b[i] = (swap ? p[i] : q[i]) + 0.0f;
    }
    return k;
}

} // namespace

FigureViewer::FigureViewer(const QVector<FigureMesh>& meshes, const FigureStyle& style)
    : meshes_(meshes), style_(style)
{
    // The outlines are the polygons' edges, each drawn once (the two faces
    // along an edge both list it). They are drawn as lines rather than with
    // glPolygonMode(GL_LINE): with edge flags, Mesa's feedback mode, which
    // the vectorial renderer reads, returns no line at all.
    if (!style_.edges && !style_.blackAndWhite)
        return;
    QSet<EdgeKey> seen;
    for (const FigureMesh& mesh : meshes_) {
        const int vertices = mesh.positions.size() / 3;
        for (int v = 0; v < vertices; ++v) {
            if (!mesh.edgeFlags[v])
                continue;
            const int next = v % 3 == 2 ? v - 2 : v + 1;
            const float* p = mesh.positions.constData() + 3 * v;
            const float* q = mesh.positions.constData() + 3 * next;
            const EdgeKey key = edgeKey(p, q);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            outlines_ << key.a[0] << key.a[1] << key.a[2] << key.b[0] << key.b[1] << key.b[2];
        }
    }
}

void FigureViewer::fitScene()
{
    MeshBounds bounds;
    for (const FigureMesh& mesh : meshes_)
        bounds.add(mesh);
    if (bounds.empty)
        return;
    korvane::Vec min(bounds.min[0], bounds.min[1], bounds.min[2]);
    korvane::Vec max(bounds.max[0], bounds.max[1], bounds.max[2]);
    // A flat or point-like scene still needs a sphere of some size.
    const korvane::Vec extent = max - min;
    if (extent.norm() < 1e-6) {
        min -= korvane::Vec(0.5f, 0.5f, 0.5f);
        max += korvane::Vec(0.5f, 0.5f, 0.5f);
    }
    setSceneBoundingBox(min, max);
}

void FigureViewer::setView(double azimuthDegrees, double elevationDegrees)
{
    const double toRadians = M_PI / 180.0;
    const korvane::Quaternion turn(korvane::Vec(0.0f, 1.0f, 0.0f), azimuthDegrees * toRadians);
    const korvane::Quaternion lift(korvane::Vec(1.0f, 0.0f, 0.0f), -elevationDegrees * toRadians);
    camera()->setOrientation(turn * lift);
    camera()->setPosition(sceneCenter());
    showEntireScene();
}

QImage FigureViewer::renderFrame()
{
    makeCurrent();
#if QT_VERSION_MAJOR < 6
    // The frame is read from the back buffer: no swap may hide it first.
    const bool autoSwap = autoBufferSwap();
    QGLWidget::setAutoBufferSwap(false);
    updateGL();
    const QImage image = grabFrameBuffer(false).convertToFormat(QImage::Format_RGB32);
    QGLWidget::setAutoBufferSwap(autoSwap);
#else
    // The widget draws into its framebuffer object, which keeps the frame.
    updateGL();
    const QImage image = grabFrameBuffer(false).convertToFormat(QImage::Format_RGB32);
#endif
    return image;
}

void FigureViewer::init()
{
    setupLighting();
}

// Set before every frame: the viewer's own drawing helpers change some of
// this state (the colour material among others).
void FigureViewer::setupLighting() const
{
    // A directional light from above and in front of the eye (the three
    // faces of a cube seen in the default view get three shades), set in
    // eye coordinates so that it follows the camera; two-sided so that open
    // surfaces are lit on both sides.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat direction[4] = {0.05f, 0.6f, 0.9f, 0.0f};
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat diffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glPopMatrix();
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
}

void FigureViewer::drawTriangles(bool withColors) const
{
    glBegin(GL_TRIANGLES);
    for (const FigureMesh& mesh : meshes_) {
        const float* p = mesh.positions.constData();
        const float* n = mesh.normals.constData();
        const float* c = mesh.colors.constData();
        const int vertices = mesh.positions.size() / 3;
        for (int v = 0; v < vertices; ++v) {
            if (withColors)
                glColor3fv(c + 3 * v);
            glNormal3fv(n + 3 * v);
            glVertex3fv(p + 3 * v);
        }
    }
    glEnd();
}

void FigureViewer::drawOutlines(float towardEye) const
{
    const korvane::Vec eye = camera()->position();
    glBegin(GL_LINES);
    const int vertices = outlines_.size() / 3;
    for (int v = 0; v < vertices; ++v) {
        const korvane::Vec at(outlines_[3 * v], outlines_[3 * v + 1], outlines_[3 * v + 2]);
        const korvane::Vec moved = at + towardEye * (eye - at);
        glVertex3f(moved.x, moved.y, moved.z);
    }
    glEnd();
}

void FigureViewer::draw()
{
    setupLighting();
    if (style_.cullBackFaces) {
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }

    // The outlines are drawn where the faces are: the faces are pushed back
    // by the polygon offset so that the lines win the depth test. The
    // vectorial renderer reads vertices before any offset, and would find
    // the lines exactly in the faces' planes (hidden, or in cycles with
    // them): the lines' vertices are also moved 0.5 % of the way to the eye,
    // along the ray through them, which leaves their place in the picture
    // unchanged.
    const bool outlined = style_.edges || style_.blackAndWhite;
    if (outlined) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
    }
    // Black and white: unlit white faces.
    if (style_.blackAndWhite) {
        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 1.0f, 1.0f);
    } else {
        glEnable(GL_LIGHTING);
    }
    drawTriangles(!style_.blackAndWhite);
    glDisable(GL_POLYGON_OFFSET_FILL);

    if (outlined) {
        glDisable(GL_LIGHTING);
        glColor3f(0.0f, 0.0f, 0.0f);
        drawOutlines(0.005f);
    }
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
}

QString FigureViewer::helpString() const
{
    return tr("<h2>korvane-figure</h2>"
              "<p>The meshes given on the command line. Turn the view with the left "
              "mouse button, move it with the right one, zoom with the wheel; a "
              "double click with the middle button fits the scene again. With <code>--state FILE</code>, the view "
              "is saved into FILE when the window closes, for "
              "<code>korvane-figure --state FILE ... -o figure.pdf</code>.</p>");
}
