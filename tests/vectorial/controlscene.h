// The control scene of the vectorial renderer's image tests: three flat
// squares at different depths that do not intersect, drawn nearest first
// in the tori scene's view, so that only an output sorted back to front
// shows the near ones in front. Header only; needs a current OpenGL context
// with a compatibility profile.
#ifndef KORVANE_TESTS_CONTROLSCENE_H
#define KORVANE_TESTS_CONTROLSCENE_H

#include "../../bench/tori_scene.h"

#include <GL/gl.h>

namespace controlscene {

// A render callback of OmbrexRun (the parameter is not used).
inline void draw(void*)
{
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    toriscene::loadView();
    const struct
    {
        float x, y, z, angle, r, g, b;
    } squares[] = {{-0.4f, -0.1f, 1.5f, 10, 1, 0, 0}, {0.3f, 0.2f, 0.5f, -15, 0, 0.6f, 0},
                   {0.0f, -0.4f, -0.5f, 20, 0, 0, 1}};
    for (const auto& s : squares) {
        glPushMatrix();
        glTranslatef(s.x, s.y, s.z);
        glRotatef(s.angle, 0, 1, 0);
        glColor3f(s.r, s.g, s.b);
        glBegin(GL_QUADS);
        glVertex3f(-0.7f, -0.7f, 0);
        glVertex3f(0.7f, -0.7f, 0);
        glVertex3f(0.7f, 0.7f, 0);
        glVertex3f(-0.7f, 0.7f, 0);
        glEnd();
        glPopMatrix();
    }
}

} // namespace controlscene

#endif
