// korvane-demo: a tour of libKorvane in one viewer.
//
//   - a torus on a ManipulatedFrame, moved with Control + mouse, under a
//     constraint that the T key changes (free, slide on the floor, up and
//     down only, locked);
//   - eight pillars, each drawn under its own name, selected with Shift +
//     left click (drawWithNames() and postSelection());
//   - four beacons that light up when the pointer is over them and switch on
//     or off when clicked (mouse grabbers);
//   - a dart flying along a key-frame path, with the path drawn (P pauses it);
//   - the pillars breathing with the animation timer (animate(); Return
//     stops and starts it);
//   - the help window (H), the state file, raster and vectorial snapshots
//     (Control + S).
//
// Usage: korvane-demo [--snapshot DIR]
// With --snapshot the demo shows itself, draws, saves DIR/demo.png (raster
// snapshot) and DIR/demo.eps (vectorial snapshot) and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using korvane::AxisPlaneConstraint;
using korvane::Camera;
using korvane::Frame;
using korvane::KeyFrameInterpolator;
using korvane::ManipulatedFrame;
using korvane::MouseGrabber;
using korvane::Quaternion;
using korvane::Vec;
using korvane::WorldConstraint;

namespace {

const float twoPi = 6.2831853f;

// A box of half sizes (w, d) and height h standing on `base`.
void drawBox(const Vec& base, float w, float d, float h)
{
    const float x0 = base.x - w, x1 = base.x + w, y0 = base.y - d, y1 = base.y + d;
    const float z0 = base.z, z1 = base.z + h;
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(x0, y0, z1); glVertex3f(x1, y0, z1); glVertex3f(x1, y1, z1); glVertex3f(x0, y1, z1);
    glNormal3f(0, -1, 0);
    glVertex3f(x0, y0, z0); glVertex3f(x1, y0, z0); glVertex3f(x1, y0, z1); glVertex3f(x0, y0, z1);
    glNormal3f(1, 0, 0);
    glVertex3f(x1, y0, z0); glVertex3f(x1, y1, z0); glVertex3f(x1, y1, z1); glVertex3f(x1, y0, z1);
    glNormal3f(0, 1, 0);
    glVertex3f(x1, y1, z0); glVertex3f(x0, y1, z0); glVertex3f(x0, y1, z1); glVertex3f(x1, y1, z1);
    glNormal3f(-1, 0, 0);
    glVertex3f(x0, y1, z0); glVertex3f(x0, y0, z0); glVertex3f(x0, y0, z1); glVertex3f(x0, y1, z1);
    glEnd();
}

// A torus of radii R and r around the local Z axis.
void drawTorus(float R, float r, int rings, int sides)
{
    for (int i = 0; i < rings; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= sides; ++j) {
            for (int k = i + 1; k >= i; --k) {
                const float u = twoPi * k / rings, v = twoPi * j / sides;
                glColor3f(0.95f, 0.6f + 0.3f * std::cos(u), 0.25f);
                glNormal3f(std::cos(u) * std::cos(v), std::sin(u) * std::cos(v), std::sin(v));
                glVertex3f((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u),
                           r * std::sin(v));
            }
        }
        glEnd();
    }
}

// A beacon: takes the mouse when the pointer is within 12 pixels of it,
// switches on or off when clicked.
class Beacon : public MouseGrabber
{
public:
    explicit Beacon(const Vec& position) : position_(position) {}

    void checkIfGrabsMouse(int x, int y, const Camera* const camera) override
    {
        const Vec p = camera->projectedCoordinatesOf(position_);
        setGrabsMouse(std::fabs(x - p.x) < 12.0f && std::fabs(y - p.y) < 12.0f);
    }

    void draw() const
    {
        const float s = grabsMouse() ? 0.22f : 0.15f;
        if (grabsMouse())
            glColor3f(1.0f, 1.0f, 0.4f);
        else if (on_)
            glColor3f(0.3f, 1.0f, 0.4f);
        else
            glColor3f(0.5f, 0.6f, 0.75f);
        // A diamond: two pyramids base to base.
        glBegin(GL_TRIANGLE_FAN);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertex3fv(position_ + Vec(0, 0, 1.5f * s));
        for (int i = 0; i <= 4; ++i) {
            const float a = twoPi * i / 4;
            glNormal3f(std::cos(a), std::sin(a), 0.5f);
            glVertex3fv(position_ + s * Vec(std::cos(a), std::sin(a), 0.0f));
        }
        glEnd();
        glBegin(GL_TRIANGLE_FAN);
        glNormal3f(0.0f, 0.0f, -1.0f);
        glVertex3fv(position_ - Vec(0, 0, 1.5f * s));
        for (int i = 4; i >= 0; --i) {
            const float a = twoPi * i / 4;
            glNormal3f(std::cos(a), std::sin(a), -0.5f);
            glVertex3fv(position_ + s * Vec(std::cos(a), std::sin(a), 0.0f));
        }
        glEnd();
    }

protected:
    void mousePressEvent(QMouseEvent* const, Camera* const) override { on_ = !on_; }

private:
    Vec position_;
    bool on_ = false;
};

} // namespace

class Demo : public Korvane
{
public:
    Demo();

protected:
    void init() override;
    void draw() override;
    void drawWithNames() override;
    void postSelection(const QPoint& point) override;
    void animate() override;
    void keyPressEvent(QKeyEvent* event) override;
    QString helpString() const override;

private:
    static const int Pillars = 8;
    Vec pillarBase(int i) const;
    float pillarHeight(int i) const;
    void drawDart() const;
    void applyConstraint();

    // The torus and its constraint.
    ManipulatedFrame torus_;
    WorldConstraint constraint_;
    int constraintMode_ = 1;

    // Pillars, selection and animation.
    bool selected_[Pillars] = {};
    float phase_ = 0.0f;

    // Beacons (registered as mouse grabbers while they live).
    std::vector<std::unique_ptr<Beacon>> beacons_;

    // The dart and its path.
    Frame dart_;
    KeyFrameInterpolator flight_;
};

Demo::Demo() : flight_(&dart_)
{
    torus_.setPosition(Vec(0.0f, 0.0f, 0.45f));
    torus_.setOrientation(Quaternion(Vec(1.0f, 0.0f, 0.0f), 1.2));
    torus_.setConstraint(&constraint_);
    setManipulatedFrame(&torus_);
    applyConstraint();

    for (int i = 0; i < 4; ++i) {
        const float a = twoPi * (i + 0.5f) / 4;
        beacons_.push_back(std::make_unique<Beacon>(Vec(2.1f * std::cos(a), 2.1f * std::sin(a), 0.3f)));
    }
    setMouseTracking(true); // lets the beacons grab the mouse

    // A loop of six key frames high above the pillars, one every 0.8 s,
    // facing along the loop.
    for (int i = 0; i <= 6; ++i) {
        const float a = twoPi * i / 6;
        const Frame key(Vec(1.6f * std::cos(a), 1.6f * std::sin(a), 1.4f + 0.3f * std::sin(3 * a)),
                        Quaternion(Vec(0.0f, 0.0f, 1.0f), a + 1.5707963));
        flight_.addKeyFrame(key, 0.8f * i);
    }
    flight_.setLoopInterpolation(true);
    connect(&flight_, &KeyFrameInterpolator::interpolated, this, &Demo::updateGL);

    setKeyDescription(Qt::Key_T, "Changes the torus's constraint");
    setKeyDescription(Qt::Key_P, "Pauses or resumes the dart's flight");
    setMouseBindingDescription(Qt::ShiftModifier | Qt::LeftButton, "Selects a pillar");
}

void Demo::init()
{
    setSceneRadius(2.5f);
    setSceneCenter(Vec(0.0f, 0.0f, 0.6f));
    setGridIsDrawn(true);
    if (!restoreStateFromFile()) {
        camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
        camera()->setPosition(Vec(3.0f, -4.5f, 3.0f));
        camera()->lookAt(sceneCenter());
        showEntireScene();
    }
    flight_.startInterpolation();
    startAnimation();
}

Vec Demo::pillarBase(int i) const
{
    const float a = twoPi * i / Pillars;
    return Vec(1.5f * std::cos(a), 1.5f * std::sin(a), 0.0f);
}

float Demo::pillarHeight(int i) const
{
    return 0.5f + 0.2f * std::sin(phase_ + 0.8f * i);
}

void Demo::drawDart() const
{
    glPushMatrix();
    glMultMatrixd(dart_.matrix());
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f); // the arrow points along Z: make it fly along X
    glColor3f(0.9f, 0.9f, 1.0f);
    drawArrow(0.5f, 0.06f, 12);
    glPopMatrix();
}

void Demo::draw()
{
    // The torus, in its frame.
    glPushMatrix();
    glMultMatrixd(torus_.matrix());
    drawTorus(0.5f, 0.16f, 36, 14);
    glPopMatrix();

    for (int i = 0; i < Pillars; ++i) {
        if (selected_[i])
            glColor3f(1.0f, 0.3f, 0.3f);
        else
            glColor3f(0.35f + 0.3f * (i % 2), 0.55f, 0.9f - 0.05f * i);
        drawBox(pillarBase(i), 0.15f, 0.15f, pillarHeight(i));
    }

    for (const auto& beacon : beacons_)
        beacon->draw();

    glColor3f(0.6f, 0.7f, 0.9f);
    flight_.drawPath(1, 6, 0.2f);
    glEnable(GL_LIGHTING);
    drawDart();

    glDisable(GL_LIGHTING);
    static const char* const modes[] = { "free", "slides on the floor", "moves up and down only",
                                         "locked" };
    glColor3f(1.0f, 1.0f, 1.0f);
    drawText(10, 20, QString("Torus (Control + mouse): %1").arg(modes[constraintMode_]));
    glEnable(GL_LIGHTING);
}

void Demo::drawWithNames()
{
    for (int i = 0; i < Pillars; ++i) {
        glPushName(i);
        drawBox(pillarBase(i), 0.15f, 0.15f, pillarHeight(i));
        glPopName();
    }
}

void Demo::postSelection(const QPoint&)
{
    const int i = selectedName();
    if (i < 0)
        return;
    selected_[i] = !selected_[i];
    displayMessage(QString("Pillar %1 %2").arg(i).arg(selected_[i] ? "selected" : "deselected"));
}

void Demo::animate()
{
    phase_ += 0.08f;
}

// Mode 0 free, 1 on the floor (translations in the plane of normal Z,
// rotations about Z), 2 along Z only, 3 locked.
void Demo::applyConstraint()
{
    using T = AxisPlaneConstraint;
    static const T::Type translations[] = { T::UNCONSTRAINED, T::PLANE, T::AXIS, T::LOCKED };
    static const T::Type rotations[] = { T::UNCONSTRAINED, T::AXIS, T::LOCKED, T::LOCKED };
    constraint_.setTranslationConstraint(translations[constraintMode_], Vec(0.0f, 0.0f, 1.0f));
    constraint_.setRotationConstraint(rotations[constraintMode_], Vec(0.0f, 0.0f, 1.0f));
}

void Demo::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_T) {
        constraintMode_ = (constraintMode_ + 1) % 4;
        applyConstraint();
        updateGL();
    } else if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_P) {
        flight_.toggleInterpolation();
    } else {
        Korvane::keyPressEvent(event);
    }
}

QString Demo::helpString() const
{
    return "<h2>korvane-demo</h2>"
           "<p>Turn around the scene with the <b>left</b> button, move it with the "
           "<b>right</b> button, zoom with the wheel. Space switches to the fly mode.</p>"
           "<ul>"
           "<li><b>Control + drag</b> moves the torus. <b>T</b> changes its constraint: "
           "free, sliding on the floor, up and down only, locked.</li>"
           "<li><b>Shift + click</b> selects a pillar.</li>"
           "<li>The four diamonds are <i>mouse grabbers</i>: point at one, click it.</li>"
           "<li>The dart follows a key-frame path; <b>P</b> pauses it. <b>Alt + F1</b> records "
           "a camera position in path 1, <b>F1</b> plays the path back, <b>C</b> shows the "
           "camera paths.</li>"
           "<li><b>Return</b> stops the pillars, <b>Control + S</b> saves a snapshot (PNG, "
           "JPEG... or EPS, PS, XFig as vector drawings).</li>"
           "</ul>";
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Demo demo;
    demo.setWindowTitle("korvane-demo");
    if (snapshot.requested())
        demo.setStateFileName(QString()); // a snapshot run neither reads nor writes the state
    demo.resize(800, 600);
    demo.show();
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(demo))
        return failure;
    // Let the dart fly and the pillars move for a moment.
    ExampleSnapshot::runFor(500);
    if (!snapshot.save(demo, "demo.png"))
        return 1;

    const QString eps = snapshot.path("demo.eps");
    QString error;
    if (!demo.exportVectorialSnapshot(eps, "EPS", korvane::Vectorial::RemoveHidden,
                                      korvane::Vectorial::BSPSort, &error)) {
        std::fprintf(stderr, "korvane-demo: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("saved %s\n", qPrintable(eps));
    return 0;
}
