// A smooth-shaded mesh for the seam measurements of SVG output: a grid of
// triangles over most of the window, with slanted edges (every vertex moved
// off the grid) and colours that vary smoothly over it, drawn in window
// coordinates so that its feedback vertices are its own. Also the count of
// light seam pixels: pixels inside the mesh that a rasteriser shows lighter
// than every pixel near them in the OpenGL frame, which is what the
// background showing through between two shapes looks like.
// Header only; drawing needs a current OpenGL context with a compatibility
// profile.
#ifndef KORVANE_TESTS_MESHSCENE_H
#define KORVANE_TESTS_MESHSCENE_H

#include <imagecompare.h>

#include <QImage>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace meshscene {

constexpr int columns = 24;
constexpr int rows = 16;

struct Vertex
{
    double x, y;
    float r, g, b;
};

// Grid vertex (i, j) of a mesh filling a width x height window but for a
// margin of 20 pixels.
inline Vertex vertex(int i, int j, int width, int height)
{
    const double cell = std::min((width - 40.0) / columns, (height - 40.0) / rows);
    // Interior vertices move by up to a third of a cell, so that edges run in
    // every direction.
    const bool border = i == 0 || j == 0 || i == columns || j == rows;
    const double dx = border ? 0.0 : 0.33 * cell * std::sin(1.7 * i + 2.3 * j);
    const double dy = border ? 0.0 : 0.33 * cell * std::cos(2.1 * i - 1.3 * j);
    const double u = double(i) / columns, v = double(j) / rows;
    Vertex out;
    out.x = 20.0 + i * cell + dx;
    out.y = 20.0 + j * cell + dy;
    out.r = float(0.5 + 0.45 * std::sin(6.0 * u));
    out.g = float(0.5 + 0.45 * std::cos(5.0 * v));
    out.b = float(0.3 + 0.3 * u * v);
    return out;
}

// Draws the mesh, two triangles per cell, in a projection of one unit per
// pixel with the origin at the window's bottom left.
inline void draw(int width, int height)
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            const Vertex a = vertex(i, j, width, height), b = vertex(i + 1, j, width, height);
            const Vertex c = vertex(i + 1, j + 1, width, height), d = vertex(i, j + 1, width, height);
            for (const Vertex* v : {&a, &b, &c, &a, &c, &d}) {
                glColor3f(v->r, v->g, v->b);
                glVertex2d(v->x, v->y);
            }
        }
    glEnd();
}

// Pixels inside the mesh (every pixel of the OpenGL frame within one pixel of
// them drawn) whose colour in `raster` matches none of those pixels and is
// lighter than each of them.
inline int lightSeamPixels(const QImage& frame, const QImage& raster)
{
    int seams = 0;
    for (int y = 1; y + 1 < frame.height(); ++y)
        for (int x = 1; x + 1 < frame.width(); ++x) {
            const QRgb s = raster.pixel(x, y);
            const int lightness = qRed(s) + qGreen(s) + qBlue(s);
            bool inside = true, lighter = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb g = frame.pixel(x + dx, y + dy);
                    if (imagecompare::isBackground(g)) {
                        inside = false;
                        break;
                    }
                    if (imagecompare::close(s, g) || qRed(g) + qGreen(g) + qBlue(g) >= lightness)
                        lighter = false;
                }
            if (inside && lighter)
                ++seams;
        }
    return seams;
}

} // namespace meshscene

#endif
