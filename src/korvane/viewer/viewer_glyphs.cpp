// The static glyphs (arrows, axes, grid, camera glyph) drawn with OpenGL and
// GLU at the origin of the current model-view matrix. Part of korvane_core so
// that key-frame paths and the camera can draw them without a viewer.
#include "glyphs_p.h"

#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <qopengl.h>
#include <GL/glu.h>

#include <cmath>

namespace korvane {
namespace glyphs {

namespace {

// One quadric for every arrow of every viewer, created on the first arrow and
// kept for the life of the process (GLU quadrics hold no GL objects).
GLUquadric* arrowQuadric()
{
    static GLUquadric* const quadric = gluNewQuadric();
    return quadric;
}

void segment(float x1, float y1, float z1, float x2, float y2, float z2)
{
    glVertex3f(x1, y1, z1);
    glVertex3f(x2, y2, z2);
}

} // namespace

void drawArrow(float length, float radius, int nbSubdivisions)
{
    GLUquadric* const quadric = arrowQuadric();
    if (radius < 0.0f)
        radius = 0.05f * length;

    // The head's share of the length grows with the radius; the shaft ends
    // inside the cone.
    const float head = 2.5f * (radius / length) + 0.1f;
    const float coneRadiusCoef = 4.0f - 5.0f * head;

    gluCylinder(quadric, radius, radius, length * (1.0f - head / coneRadiusCoef), nbSubdivisions, 1);
    glTranslatef(0.0f, 0.0f, length * (1.0f - head));
    gluCylinder(quadric, coneRadiusCoef * radius, 0.0, head * length, nbSubdivisions, 1);
    glTranslatef(0.0f, 0.0f, -length * (1.0f - head));
}

void drawArrow(const Vec& from, const Vec& to, float radius, int nbSubdivisions)
{
    glPushMatrix();
    glTranslatef(from.x, from.y, from.z);
    const Vec dir = to - from;
    glMultMatrixd(Quaternion(Vec(0.0f, 0.0f, 1.0f), dir).matrix());
    drawArrow(dir.norm(), radius, nbSubdivisions);
    glPopMatrix();
}

void drawAxis(float length)
{
    const float charWidth = 0.025f * length;
    const float charHeight = length / 30.0f;
    const float charShift = 1.04f * length;

    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);

    glBegin(GL_LINES);
    // The X letter
    segment(charShift, charWidth, -charHeight, charShift, -charWidth, charHeight);
    segment(charShift, -charWidth, -charHeight, charShift, charWidth, charHeight);
    // The Y letter
    segment(charWidth, charShift, charHeight, 0.0f, charShift, 0.0f);
    segment(-charWidth, charShift, charHeight, 0.0f, charShift, 0.0f);
    segment(0.0f, charShift, 0.0f, 0.0f, charShift, -charHeight);
    // The Z letter
    segment(-charWidth, charHeight, charShift, charWidth, charHeight, charShift);
    segment(charWidth, charHeight, charShift, -charWidth, -charHeight, charShift);
    segment(-charWidth, -charHeight, charShift, charWidth, -charHeight, charShift);
    glEnd();

    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);

    const float radius = 0.01f * length;
    const GLfloat zColor[] = {0.7f, 0.7f, 1.0f, 1.0f};
    const GLfloat xColor[] = {1.0f, 0.7f, 0.7f, 1.0f};
    const GLfloat yColor[] = {0.7f, 1.0f, 0.7f, 1.0f};

    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, zColor);
    drawArrow(length, radius, 12);

    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, xColor);
    glPushMatrix();
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    drawArrow(length, radius, 12);
    glPopMatrix();

    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, yColor);
    glPushMatrix();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    drawArrow(length, radius, 12);
    glPopMatrix();

    glEnable(GL_COLOR_MATERIAL);
}

void drawGrid(float size, int nbSubdivisions)
{
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);

    glBegin(GL_LINES);
    for (int i = 0; i <= nbSubdivisions; ++i) {
        const float pos = size * (2.0f * i / nbSubdivisions - 1.0f);
        glVertex2f(pos, -size);
        glVertex2f(pos, +size);
        glVertex2f(-size, pos);
        glVertex2f(+size, pos);
    }
    glEnd();
}

void drawCamera(float scale, float aspectRatio, float fieldOfView)
{
    const float halfHeight = 0.07f * scale;
    const float halfWidth = halfHeight * aspectRatio;
    const float dist = halfHeight / std::tan(fieldOfView / 2.0f);

    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    // The view rectangle and the four edges to the apex, in two strips.
    glBegin(GL_LINE_STRIP);
    glVertex3f(-halfWidth, halfHeight, -dist);
    glVertex3f(-halfWidth, -halfHeight, -dist);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(halfWidth, -halfHeight, -dist);
    glVertex3f(-halfWidth, -halfHeight, -dist);
    glEnd();
    glBegin(GL_LINE_STRIP);
    glVertex3f(halfWidth, -halfHeight, -dist);
    glVertex3f(halfWidth, halfHeight, -dist);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(-halfWidth, halfHeight, -dist);
    glVertex3f(halfWidth, halfHeight, -dist);
    glEnd();

    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // The up arrow above the rectangle: a shaft and a triangular head.
    const float arrowHalfWidth = 0.5f * halfWidth;
    const float baseHalfWidth = 0.3f * halfWidth;
    const float arrowBase = 1.2f * halfHeight;
    const float arrowTip = 1.5f * halfHeight;

    glBegin(GL_QUADS);
    glVertex3f(-baseHalfWidth, halfHeight, -dist);
    glVertex3f(baseHalfWidth, halfHeight, -dist);
    glVertex3f(baseHalfWidth, arrowBase, -dist);
    glVertex3f(-baseHalfWidth, arrowBase, -dist);
    glEnd();

    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, arrowTip, -dist);
    glVertex3f(-arrowHalfWidth, arrowBase, -dist);
    glVertex3f(arrowHalfWidth, arrowBase, -dist);
    glEnd();
}

} // namespace glyphs
} // namespace korvane
