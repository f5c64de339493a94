// korvane-multiview: three viewers of one scene in one window.
//
// Each Korvane widget has its own camera, so several of them can show the
// same scene from different sides. The scene here is an object of the
// application that every viewer draws; its ManipulatedFrame is given to all
// three viewers, so Control + drag moves it in any of them, and each viewer
// repaints when it moves.
//
// Each viewer also has its own state file. All three are given the name
// "multiview.xml"; the library numbers the files of every viewer after the
// first one, in creation order: multiview.xml, multiview1.xml and
// multiview2.xml. A viewer saves its state when it gets a close event; here
// the viewers are children of one window, so the application saves them all
// when it quits (the Escape key does the same).
//
// Usage: korvane-multiview [--snapshot DIR]
// With --snapshot the window saves one picture per viewer,
// DIR/multiview-0.png to DIR/multiview-2.png, saves the three state files in
// the working directory and quits; run it again and each viewer reopens
// from its own file.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QFileInfo>
#include <QSplitter>

#include <cmath>
#include <cstdio>

using korvane::ManipulatedFrame;
using korvane::Quaternion;
using korvane::Vec;

// The scene shared by the viewers: a torus on a movable frame, over a floor.
class Scene
{
public:
    ManipulatedFrame& frame() { return frame_; }
    void draw() const;

private:
    ManipulatedFrame frame_;
};

void Scene::draw() const
{
    // The floor, a square at z = -0.6.
    glColor3f(0.45f, 0.45f, 0.5f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-1.5f, -1.5f, -0.6f);
    glVertex3f(1.5f, -1.5f, -0.6f);
    glVertex3f(1.5f, 1.5f, -0.6f);
    glVertex3f(-1.5f, 1.5f, -0.6f);
    glEnd();

    // The torus, in its frame's coordinates.
    glPushMatrix();
    glMultMatrixd(frame_.matrix());
    const int rings = 40, sides = 20;
    const float R = 0.8f, r = 0.3f, twoPi = 6.2831853f;
    for (int i = 0; i < rings; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= sides; ++j) {
            for (int k = i + 1; k >= i; --k) {
                const float u = twoPi * k / rings, v = twoPi * j / sides;
                glColor3f(0.9f, 0.55f + 0.35f * std::cos(u), 0.3f);
                glNormal3f(std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v));
                glVertex3f((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                           r * std::sin(v));
            }
        }
        glEnd();
    }
    glPopMatrix();
}

class Viewer : public Korvane
{
public:
    // side: 0 looks from the front, 1 from above, 2 from the right.
    Viewer(Scene& scene, int side, QWidget* parent);

    static bool verbose;

protected:
    void init() override;
    void draw() override;
    QString helpString() const override;

private:
    Scene& scene_;
    int side_;
};

bool Viewer::verbose = false;

Viewer::Viewer(Scene& scene, int side, QWidget* parent) : Korvane(parent), scene_(scene), side_(side)
{
    // The same name for all: the second and third viewers use
    // ./multiview1.xml and ./multiview2.xml.
    setStateFileName("multiview.xml");
    // Every viewer moves the same frame with Control + mouse, and repaints
    // when any of them moves it.
    setManipulatedFrame(&scene_.frame());
}

void Viewer::init()
{
    setSceneRadius(1.6f);
    if (restoreStateFromFile()) {
        if (verbose)
            std::printf("viewer %d restored from %s\n", side_,
                        qPrintable(QFileInfo(stateFileName()).fileName()));
        return;
    }
    // No state file yet: each viewer starts from its own side.
    static const Vec eyes[3] = { Vec(0.0f, -3.0f, 0.8f), Vec(0.01f, 0.0f, 3.0f),
                                 Vec(3.0f, 0.3f, 0.8f) };
    camera()->setUpVector(side_ == 1 ? Vec(0.0f, 1.0f, 0.0f) : Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(eyes[side_]);
    camera()->lookAt(sceneCenter());
    showEntireScene();
}

void Viewer::draw()
{
    scene_.draw();
    static const char* const names[3] = { "Front", "Top", "Right" };
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawText(10, 20, names[side_]);
    glEnable(GL_LIGHTING);
}

QString Viewer::helpString() const
{
    return "<h2>korvane-multiview</h2>"
           "<p>Three cameras on one scene. Each viewer is moved on its own with the mouse; "
           "<b>Control + drag</b> in any of them moves the torus, and all three follow.</p>"
           "<p>Each viewer keeps its own state file: quit, start again, and every view "
           "comes back as you left it.</p>";
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;
    Viewer::verbose = snapshot.requested();

    Scene scene;
    scene.frame().setOrientation(Quaternion(Vec(1.0f, 0.0f, 0.0f), 0.6));

    QSplitter window(Qt::Horizontal);
    window.setWindowTitle("korvane-multiview");
    Viewer* viewers[3];
    for (int side = 0; side < 3; ++side)
        viewers[side] = new Viewer(scene, side, &window); // owned by the window
    window.resize(1200, 400);
    window.show();

    // The viewers are inside the window and get no close event of their own:
    // save them all when the application quits.
    QObject::connect(&application, &QApplication::aboutToQuit,
                     &Korvane::saveStateToFileForAllViewers);
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(window))
        return failure;
    for (int side = 0; side < 3; ++side)
        if (!snapshot.save(*viewers[side], QString("multiview-%1.png").arg(side)))
            return 1;
    Korvane::saveStateToFileForAllViewers();
    return 0;
}
