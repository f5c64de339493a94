// korvane-keyframes: an object flying along a path of key frames.
//
// A KeyFrameInterpolator moves a Frame through a list of key frames, each a
// position and an orientation reached at a given time; in between, positions
// follow a smooth spline and orientations turn smoothly. Its own timer plays
// the path (startInterpolation()), once or in a loop, and every step emits
// interpolated(), which is connected here to the viewer's updateGL().
// drawPath() draws the path itself.
//
// The key frames here are ManipulatedFrames added by pointer: the path
// follows them when they move. Since a ManipulatedFrame is also a mouse
// grabber, moving the pointer over a key frame's centre lets you drag it
// (left button turns it, right button moves it) and the path bends.
//
// Usage: korvane-keyframes [--snapshot DIR]
// Keys in the window: P pauses or resumes the flight.
// With --snapshot the viewer lets the object fly a little, checks it moved,
// saves DIR/keyframes.png and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QKeyEvent>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using korvane::Frame;
using korvane::KeyFrameInterpolator;
using korvane::ManipulatedFrame;
using korvane::Quaternion;
using korvane::Vec;

class Viewer : public Korvane
{
public:
    Viewer();

    const Frame& object() const { return object_; }
    const KeyFrameInterpolator& interpolator() const { return interpolator_; }

protected:
    void init() override;
    void draw() override;
    void keyPressEvent(QKeyEvent* event) override;
    QString helpString() const override;

private:
    // The frame that flies, and the interpolator that moves it.
    Frame object_;
    KeyFrameInterpolator interpolator_;
    // The key frames; the interpolator does not own them.
    std::vector<std::unique_ptr<ManipulatedFrame>> keyFrames_;
};

Viewer::Viewer() : interpolator_(&object_)
{
    // Five key frames around a loop, rising and falling, each turned to face
    // the way to the next one.
    const int count = 5;
    for (int i = 0; i < count; ++i) {
        const float a = 6.2831853f * i / count;
        auto keyFrame = std::make_unique<ManipulatedFrame>();
        keyFrame->setPosition(Vec(1.2f * std::cos(a), 1.2f * std::sin(a), 0.4f * std::sin(2 * a)));
        keyFrame->setOrientation(Quaternion(Vec(0.0f, 0.0f, 1.0f), a + 1.5707963));
        // By pointer: the path follows the frame. One key frame per second.
        interpolator_.addKeyFrame(keyFrame.get(), float(i));
        keyFrames_.push_back(std::move(keyFrame));
    }
    // Back to the first one, so that the loop closes.
    interpolator_.addKeyFrame(keyFrames_.front().get(), float(count));
    interpolator_.setLoopInterpolation(true);

    connect(&interpolator_, &KeyFrameInterpolator::interpolated, this, &Viewer::updateGL);
    // While the key frames are dragged, repaint too.
    for (const auto& keyFrame : keyFrames_)
        connect(keyFrame.get(), &ManipulatedFrame::manipulated, this, &Viewer::updateGL);

    // Mouse tracking lets the key frames grab the mouse when the pointer
    // comes over them.
    setMouseTracking(true);
    setKeyDescription(Qt::Key_P, "Pauses or resumes the flight");
}

void Viewer::init()
{
    setSceneRadius(1.6f);
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(0.0f, -3.0f, 2.0f));
    camera()->lookAt(sceneCenter());
    showEntireScene();
    interpolator_.startInterpolation();
}

// A small dart pointing along +Z, with a fin along +Y.
static void drawDart()
{
    glColor3f(0.9f, 0.5f, 0.2f);
    Korvane::drawArrow(0.5f, 0.05f, 16);
    glBegin(GL_TRIANGLES);
    glNormal3f(1.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(0.0f, 0.0f, 0.3f);
    glVertex3f(0.0f, 0.15f, 0.0f);
    glEnd();
}

// The ground under the loop: a disc of radius 1.7 at z = -0.6.
static void drawGround()
{
    glColor3f(0.4f, 0.65f, 0.45f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0.0f, 0.0f, -0.6f);
    for (int i = 0; i <= 64; ++i) {
        const float a = 6.2831853f * i / 64;
        glVertex3f(1.7f * std::cos(a), 1.7f * std::sin(a), -0.6f);
    }
    glEnd();
}

void Viewer::draw()
{
    drawGround();

    // The path: its curve (bit 1) and axes along it (bit 4).
    glColor3f(0.7f, 0.8f, 1.0f);
    interpolator_.drawPath(1 | 4, 6, 0.15f);
    glEnable(GL_LIGHTING);

    // The key frames, larger while one holds the mouse.
    for (const auto& keyFrame : keyFrames_) {
        glPushMatrix();
        glMultMatrixd(keyFrame->matrix());
        drawAxis(keyFrame->grabsMouse() ? 0.45f : 0.3f);
        glPopMatrix();
    }

    // The flying object. The dart points along its frame's Z axis: turn it to
    // fly along the frame's X axis, the direction the key frames face.
    glPushMatrix();
    glMultMatrixd(object_.matrix());
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    drawDart();
    glPopMatrix();
}

void Viewer::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_P && event->modifiers() == Qt::NoModifier)
        interpolator_.toggleInterpolation();
    else
        Korvane::keyPressEvent(event);
}

QString Viewer::helpString() const
{
    return "<h2>korvane-keyframes</h2>"
           "<p>A dart flies along a loop of five key frames (the small axes). Press "
           "<b>P</b> to pause it.</p>"
           "<p>Move the pointer over the centre of a key frame: it grows, and it holds the "
           "mouse. Drag it with the right button to move it, with the left button to turn "
           "it: the path follows.</p>";
}

// ---------------------------------------------------------------------------
// The self-check used by the test suite.

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Viewer viewer;
    viewer.setWindowTitle("korvane-keyframes");
    viewer.show();
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(viewer))
        return failure;

    // Let the interpolator's timer run for 0.7 s of flight.
    const Vec start = viewer.object().position();
    ExampleSnapshot::runFor(700);
    const Vec moved = viewer.object().position() - start;
    if (!viewer.interpolator().interpolationIsStarted() || moved.norm() < 0.05f) {
        std::fprintf(stderr, "korvane-keyframes: the object did not fly (moved by %g)\n",
                     moved.norm());
        return 1;
    }
    std::printf("the object moved along the path, by %.2f, time %.2f s\n", moved.norm(),
                viewer.interpolator().interpolationTime());

    return snapshot.save(viewer, "keyframes.png") ? 0 : 1;
}
