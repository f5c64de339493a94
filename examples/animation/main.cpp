// korvane-animation: a scene that changes by itself.
//
// The viewer has an animation timer. While the animation runs (after
// startAnimation(), or when the user presses Return), every period it calls
// animate(), where the application advances its scene, and then repaints.
// setAnimationPeriod() sets the period in milliseconds (40 by default).
//
// Here animate() moves the drops of a fountain: each one is thrown up from
// the centre, falls back under gravity and starts again.
//
// Usage: korvane-animation [--snapshot DIR]
// With --snapshot the viewer lets the fountain run for a moment, checks that
// animate() was called, saves DIR/animation.png and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using korvane::Vec;

class Viewer : public Korvane
{
public:
    int steps() const { return steps_; }

protected:
    void init() override;
    void draw() override;
    void animate() override;
    QString helpString() const override;

private:
    struct Drop {
        Vec position;
        Vec speed;
        int age = 0;
    };
    void throwDrop(Drop& drop);
    void advance(Drop& drop);

    std::vector<Drop> drops_;
    std::mt19937 random_{ 2024 };
    int steps_ = 0;
};

void Viewer::init()
{
    setSceneRadius(1.5f);
    setSceneCenter(Vec(0.0f, 0.0f, 0.6f));
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(0.0f, -3.0f, 1.5f));
    camera()->lookAt(sceneCenter());
    showEntireScene();

    // The drops start at various ages, so that the fountain is full from the
    // first frame.
    drops_.resize(1500);
    for (Drop& drop : drops_) {
        throwDrop(drop);
        const int age = int(random_() % 70);
        for (int i = 0; i < age; ++i)
            advance(drop);
    }

    setAnimationPeriod(20); // 50 steps per second
    startAnimation();
}

// Throws a drop from the spout, up and outwards in a random direction: it
// lands in the basin about 1.5 s later.
void Viewer::throwDrop(Drop& drop)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float angle = 6.2831853f * unit(random_), outwards = 0.55f + 0.25f * unit(random_);
    drop.position = Vec(0.0f, 0.0f, 0.3f);
    drop.speed = Vec(outwards * std::cos(angle), outwards * std::sin(angle),
                     1.5f + 0.2f * unit(random_));
    drop.age = 0;
}

// 20 ms of a drop's life.
void Viewer::advance(Drop& drop)
{
    const float dt = 0.02f, gravity = 2.5f;
    drop.speed.z -= gravity * dt;
    drop.position += dt * drop.speed;
    ++drop.age;
    if (drop.position.z < 0.0f)
        throwDrop(drop);
}

// Called by the animation timer, before each repaint.
void Viewer::animate()
{
    for (Drop& drop : drops_)
        advance(drop);
    ++steps_;
}

void Viewer::draw()
{
    // The basin: a ring of lit quads around the centre.
    glColor3f(0.55f, 0.55f, 0.6f);
    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= 64; ++i) {
        const float a = 6.2831853f * i / 64, c = std::cos(a), s = std::sin(a);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertex3f(1.2f * c, 1.2f * s, 0.0f);
        glVertex3f(0.9f * c, 0.9f * s, 0.0f);
    }
    glEnd();
    // The spout.
    glColor3f(0.7f, 0.6f, 0.4f);
    drawArrow(0.3f, 0.06f, 16);

    // The drops, bluer as they get older.
    glDisable(GL_LIGHTING);
    glPointSize(4.0f);
    glBegin(GL_POINTS);
    for (const Drop& drop : drops_) {
        const float t = std::min(drop.age / 75.0f, 1.0f);
        glColor3f(0.7f - 0.5f * t, 0.85f - 0.3f * t, 1.0f);
        glVertex3fv(drop.position);
    }
    glEnd();
    glPointSize(1.0f);
    glEnable(GL_LIGHTING);
}

QString Viewer::helpString() const
{
    return "<h2>korvane-animation</h2>"
           "<p>A fountain: <code>animate()</code> moves every drop, 50 times a second.</p>"
           "<p>Press <b>Return</b> to stop or restart the animation, <b>F</b> to show the "
           "frame rate.</p>";
}

// ---------------------------------------------------------------------------
// The self-check used by the test suite.

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Viewer viewer;
    viewer.setWindowTitle("korvane-animation");
    viewer.show();
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(viewer))
        return failure;

    // Run the event loop until the timer has called animate() 15 times.
    const qint64 ms = ExampleSnapshot::runUntil([&] { return viewer.steps() >= 15; }, 10000);
    if (!viewer.animationIsStarted() || viewer.steps() < 15) {
        std::fprintf(stderr, "korvane-animation: only %d animation steps\n", viewer.steps());
        return 1;
    }
    std::printf("%d animation steps in %lld ms\n", viewer.steps(), (long long)ms);

    return snapshot.save(viewer, "animation.png") ? 0 : 1;
}
