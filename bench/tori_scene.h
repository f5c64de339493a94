// The interlocked-tori scene shared by the vectorial renderer's image test and
// its benchmark: k tori that interpenetrate and hide each other in cycles,
// Gouraud coloured, drawn with plain OpenGL 1.x calls into a 600 x 400 view.
// Header only; needs a current OpenGL context with a compatibility profile.
#ifndef KORVANE_BENCH_TORI_SCENE_H
#define KORVANE_BENCH_TORI_SCENE_H

#include <GL/gl.h>

#include <cmath>

namespace toriscene {

struct Size
{
    int k;  // number of tori
    int nu; // segments around the major circle
    int nv; // segments around the minor circle
};

constexpr Size small = {6, 32, 16};
constexpr Size medium = {6, 64, 32};
constexpr Size large = {12, 96, 48};

constexpr int width = 600;
constexpr int height = 400;

// Triangles the scene sends to OpenGL (two per quad of each strip).
inline int triangleCount(const Size& s)
{
    return s.k * s.nu * 2 * s.nv;
}

// One torus of major radius 0.8 and minor radius 0.25, as nu triangle strips;
// t / k picks its colour.
inline void drawTorus(int t, const Size& s)
{
    const double pi = 3.14159265358979323846;
    const double R = 0.8, r = 0.25;
    const double h = double(t) / s.k;
    for (int i = 0; i < s.nu; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j <= s.nv; ++j) {
            const double v = 2.0 * pi * j / s.nv;
            const double c = 0.5 + 0.5 * std::cos(v);
            for (int e = 0; e < 2; ++e) {
                const double u = 2.0 * pi * (i + e) / s.nu;
                glColor3d(c * h, c * (1.0 - h), 0.4 + 0.4 * std::sin(u));
                glVertex3d((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                           r * std::sin(v));
            }
        }
        glEnd();
    }
}

// Viewport, projection and model-view of the scene (vertical field of view of
// 45 degrees).
inline void loadView(int w = width, int h = height)
{
    const double s = std::tan(3.14159265358979323846 / 8.0);
    const double a = double(w) / double(h);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-a * s, a * s, -s, s, 1.0, 20.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.0, -6.0);
    glRotated(-35.0, 1.0, 0.0, 0.0);
    glRotated(20.0, 0.0, 0.0, 1.0);
}

inline void drawTori(const Size& s)
{
    for (int t = 0; t < s.k; ++t) {
        glPushMatrix();
        glRotated(360.0 * t / s.k, 0.0, 0.0, 1.0);
        glTranslated(0.9, 0.0, 0.0);
        glRotated(90.0, 1.0, 0.0, 0.0);
        glRotated(25.0 * t, 0.0, 1.0, 0.0);
        drawTorus(t, s);
        glPopMatrix();
    }
}

// The whole frame: white background, depth test on, no lighting.
inline void drawScene(const Size& s, int w = width, int h = height)
{
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glShadeModel(GL_SMOOTH);
    loadView(w, h);
    drawTori(s);
}

} // namespace toriscene

#endif
