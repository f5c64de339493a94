// korvane-minimal: the smallest useful libKorvane application.
//
// A viewer is a subclass of Korvane. It overrides three functions:
//   init()        once the OpenGL context exists: OpenGL state, scene size;
//   draw()        the OpenGL calls of the scene, in world coordinates;
//   helpString()  the text of the help window's first tab (press H).
// Everything else (camera, mouse and keyboard, decorations, state file,
// snapshots) comes with the widget.
//
// Usage: korvane-minimal [--snapshot DIR]
// With --snapshot the viewer shows itself, draws once, saves DIR/minimal.png
// and quits. That run, shared by all the examples, is in
// ../common/examplesnapshot.h; an application of your own needs none of it.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>

#include <cmath>

using korvane::Vec;

class Viewer : public Korvane
{
protected:
    void init() override;
    void draw() override;
    QString helpString() const override;
};

void Viewer::init()
{
    // The camera fits its near and far planes to a sphere around the scene:
    // give it the scene's size. The torus drawn below fits in radius 1.5.
    setSceneRadius(1.5f);
    // Look at it from the side and above rather than straight down its axis.
    camera()->setPosition(Vec(0.0f, -3.0f, 2.0f));
    camera()->lookAt(sceneCenter());

    // Reopen as the user left the viewer (camera, display flags, window
    // geometry are saved in .korvane.xml when the window closes); the first
    // time there is no file, so look at the whole scene instead.
    if (!restoreStateFromFile())
        showEntireScene();
}

// A torus of radii 1 and 0.4 around the Z axis, with normals for lighting and
// a colour that turns around the ring. The default OpenGL state of a viewer
// has GL_LIGHTING, GL_LIGHT0 and GL_COLOR_MATERIAL enabled, so glColor sets
// the lit material.
void Viewer::draw()
{
    const int rings = 48, sides = 24;
    const float R = 1.0f, r = 0.4f, twoPi = 6.2831853f;
    for (int i = 0; i < rings; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= sides; ++j) {
            for (int k = i + 1; k >= i; --k) {
                const float u = twoPi * k / rings, v = twoPi * j / sides;
                const float shade = 0.5f + 0.5f * std::cos(u);
                glColor3f(0.3f + 0.7f * shade, 0.5f, 1.0f - 0.7f * shade);
                glNormal3f(std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v));
                glVertex3f((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                           r * std::sin(v));
            }
        }
        glEnd();
    }
}

QString Viewer::helpString() const
{
    return "<h2>korvane-minimal</h2>"
           "<p>A torus, and nothing else: the smallest viewer there is.</p>"
           "<p>Drag with the <b>left</b> button to turn around it, the <b>right</b> button "
           "to move it, the <b>middle</b> button or the wheel to zoom. Double click the "
           "middle button to see the whole scene again.</p>"
           "<p>The <i>Keyboard</i> and <i>Mouse</i> tabs list every binding.</p>";
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Viewer viewer;
    viewer.setWindowTitle("korvane-minimal");
    viewer.show();
    if (!snapshot.requested())
        return application.exec();

    // --snapshot DIR: one frame into DIR/minimal.png, then leave.
    if (const int failure = snapshot.start(viewer))
        return failure;
    return snapshot.save(viewer, "minimal.png") ? 0 : 1;
}
