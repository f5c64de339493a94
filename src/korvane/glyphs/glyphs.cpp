// The static glyphs (arrows, axes, grid, camera glyph) drawn with OpenGL at
// the origin of the current model-view matrix, below the frames and the
// camera so that key-frame paths and the camera can draw them without a viewer.
//
// The arrows are the quad strips that gluCylinder() draws with a default
// quadric, emitted here directly: their parts can then be placed by moving
// their vertices rather than the model-view matrix, and a matrix change, which
// ends the driver's batch of primitives, is no longer needed between the shaft
// and the head of an arrow, nor between the three arrows of the axes.
#include "glyphs_p.h"

#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <qopengl.h>

#include <cmath>

namespace korvane {
namespace glyphs {

namespace {

void segment(float x1, float y1, float z1, float x2, float y2, float z2)
{
    glVertex3f(x1, y1, z1);
    glVertex3f(x2, y2, z2);
}

// Where a glyph built along +Z is drawn: the identity, or the rotation that
// glRotatef(90, 0, 1, 0) ((x, y, z) -> (z, y, -x), +Z to +X) or
// glRotatef(-90, 1, 0, 0) ((x, y, z) -> (x, z, -y), +Z to +Y) would apply.
enum class Orientation { AlongZ, AlongX, AlongY };

inline void orient(Orientation o, float x, float y, float z, float (&out)[3])
{
    switch (o) {
    case Orientation::AlongZ:
        out[0] = x, out[1] = y, out[2] = z;
        break;
    case Orientation::AlongX:
        out[0] = z, out[1] = y, out[2] = -x;
        break;
    case Orientation::AlongY:
        out[0] = x, out[1] = z, out[2] = -y;
        break;
    }
}

// The sines and cosines of the slice angles 2 pi i / slices, computed as
// gluCylinder() computes them (float angle, double functions), with the first
// repeated at the end. Kept for the last number of slices asked for.
struct SliceTable {
    int slices = 0;
    float sine[240];
    float cosine[240];
};

const SliceTable& sliceTable(int slices)
{
    static SliceTable table;
    if (table.slices != slices) {
        for (int i = 0; i < slices; ++i) {
            const float angle = float(2.0 * M_PI * i / slices);
            table.sine[i] = float(std::sin(angle));
            table.cosine[i] = float(std::cos(angle));
        }
        table.sine[slices] = table.sine[0];
        table.cosine[slices] = table.cosine[0];
        table.slices = slices;
    }
    return table;
}

// What gluCylinder(quadric, baseRadius, topRadius, height, slices, 1) draws
// with a default quadric (smooth normals pointing outside, filled, no texture
// coordinates), with the base at z = z0 and in the given orientation: one quad
// strip around the Z axis. Invalid arguments draw nothing, as with GLU.
void cylinder(double baseRadius, double topRadius, double height, int slices, float z0,
              Orientation o)
{
    if (slices >= 240)
        slices = 239;
    if (slices < 2 || baseRadius < 0.0 || topRadius < 0.0 || height < 0.0)
        return;
    const float deltaRadius = float(baseRadius - topRadius);
    const float length = float(std::sqrt(double(deltaRadius * deltaRadius) + height * height));
    if (length == 0.0f)
        return;
    const float zNormal = deltaRadius / length;
    const float xyNormalRatio = float(height / length);
    const float radiusLow = float(baseRadius);
    const float radiusHigh = float(baseRadius - double(deltaRadius));
    const float zLow = z0;
    const float zHigh = z0 + float(height);

    const SliceTable& t = sliceTable(slices);
    float v[3];
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= slices; ++i) {
        orient(o, float(xyNormalRatio * double(t.sine[i])), float(xyNormalRatio * double(t.cosine[i])),
               zNormal, v);
        glNormal3fv(v);
        orient(o, radiusLow * t.sine[i], radiusLow * t.cosine[i], zLow, v);
        glVertex3fv(v);
        orient(o, radiusHigh * t.sine[i], radiusHigh * t.cosine[i], zHigh, v);
        glVertex3fv(v);
    }
    glEnd();
}

// The arrow of drawArrow(length, radius, n) in the given orientation.
void arrow(float length, float radius, int nbSubdivisions, Orientation o)
{
    if (radius < 0.0f)
        radius = 0.05f * length;

    // The head's share of the length grows with the radius; the shaft ends
    // inside the cone.
    const float head = 2.5f * (radius / length) + 0.1f;
    const float coneRadiusCoef = 4.0f - 5.0f * head;

    cylinder(radius, radius, length * (1.0f - head / coneRadiusCoef), nbSubdivisions, 0.0f, o);
    cylinder(coneRadiusCoef * radius, 0.0, head * length, nbSubdivisions, length * (1.0f - head), o);
}

} // namespace

void drawArrow(float length, float radius, int nbSubdivisions)
{
    arrow(length, radius, nbSubdivisions, Orientation::AlongZ);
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

    // Each arrow turned by its vertices, the matrix staying as it is.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, zColor);
    arrow(length, radius, 12, Orientation::AlongZ);

    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, xColor);
    arrow(length, radius, 12, Orientation::AlongX);

    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, yColor);
    arrow(length, radius, 12, Orientation::AlongY);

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

    // The view rectangle and the four edges to the apex, in two strips. (Lines
    // are not subject to the polygon mode: switching it to GL_LINE for them
    // and back would only cost the driver two state changes per glyph.)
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
