// korvane-mousegrabber: objects of the scene that react to the pointer.
//
// A MouseGrabber is an object that can take the mouse away from the camera.
// While the mouse moves (with no button held), the viewer asks every grabber
// in turn, through checkIfGrabsMouse(x, y, camera), whether the pointer is
// over it; the first one that answers yes with setGrabsMouse(true) becomes
// the viewer's mouseGrabber() and receives the following mouse events
// instead of the camera, until it answers no. The viewer only asks while
// mouse tracking is on: setMouseTracking(true).
//
// Here eight spots light up when the pointer is over them, and a click on a
// spot switches it on or off. (A ManipulatedFrame is a mouse grabber too: it
// grabs the mouse near its origin, and can then be dragged without Control.)
//
// Usage: korvane-mousegrabber [--snapshot DIR]
// With --snapshot the viewer moves the pointer over a spot and clicks it by
// itself, checks the spot reacted, saves DIR/mousegrabber.png and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using korvane::Camera;
using korvane::MouseGrabber;
using korvane::Vec;

// A spot: grabs the mouse when the pointer is within 12 pixels of its
// centre, and switches on or off when clicked.
class Spot : public MouseGrabber
{
public:
    explicit Spot(const Vec& position) : position_(position) {}

    Vec position() const { return position_; }
    bool isOn() const { return on_; }
    void draw() const;

    void checkIfGrabsMouse(int x, int y, const Camera* const camera) override
    {
        const Vec p = camera->projectedCoordinatesOf(position_);
        setGrabsMouse(std::fabs(x - p.x) < 12.0f && std::fabs(y - p.y) < 12.0f);
    }

protected:
    void mousePressEvent(QMouseEvent* const, Camera* const) override { on_ = !on_; }

private:
    Vec position_;
    bool on_ = false;
};

// An octahedron, larger and brighter while the spot holds the mouse.
void Spot::draw() const
{
    const float s = grabsMouse() ? 0.22f : 0.14f;
    if (grabsMouse())
        glColor3f(1.0f, 1.0f, 0.3f);
    else if (on_)
        glColor3f(1.0f, 0.35f, 0.2f);
    else
        glColor3f(0.3f, 0.45f, 0.8f);
    static const int faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 },
                                     { 2, 0, 5 }, { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };
    const Vec corners[6] = { Vec(s, 0, 0), Vec(-s, 0, 0), Vec(0, s, 0),
                             Vec(0, -s, 0), Vec(0, 0, s), Vec(0, 0, -s) };
    glBegin(GL_TRIANGLES);
    for (const auto& f : faces) {
        const Vec a = corners[f[0]], b = corners[f[1]], c = corners[f[2]];
        glNormal3fv(cross(b - a, c - a).unit());
        glVertex3fv(position_ + a);
        glVertex3fv(position_ + b);
        glVertex3fv(position_ + c);
    }
    glEnd();
}

class Viewer : public Korvane
{
public:
    Viewer();

    const std::vector<std::unique_ptr<Spot>>& spots() const { return spots_; }

protected:
    void init() override;
    void draw() override;
    QString helpString() const override;

private:
    // Every Spot registers itself with the library when it is built and
    // leaves when it is destroyed.
    std::vector<std::unique_ptr<Spot>> spots_;
};

Viewer::Viewer()
{
    for (int i = 0; i < 8; ++i) {
        const float a = 6.2831853f * i / 8;
        spots_.push_back(std::make_unique<Spot>(Vec(std::cos(a), std::sin(a), 0.0f)));
    }
    // Without tracking the viewer sees no move unless a button is held, and
    // never asks the grabbers.
    setMouseTracking(true);
}

void Viewer::init()
{
    setSceneRadius(1.3f);
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(0.0f, -2.0f, 1.6f));
    camera()->lookAt(sceneCenter());
    showEntireScene();
}

void Viewer::draw()
{
    for (const auto& spot : spots_)
        spot->draw();

    // A ring joining the spots that are on.
    glDisable(GL_LIGHTING);
    glLineWidth(3.0f);
    glColor3f(1.0f, 0.5f, 0.3f);
    glBegin(GL_LINE_LOOP);
    for (const auto& spot : spots_)
        if (spot->isOn())
            glVertex3fv(spot->position());
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_LIGHTING);
}

QString Viewer::helpString() const
{
    return "<h2>korvane-mousegrabber</h2>"
           "<p>Move the pointer over a spot: it grows and turns yellow, it holds the mouse. "
           "Click it to switch it on or off; the spots that are on are joined by a ring.</p>"
           "<p>Away from the spots the mouse moves the camera as usual.</p>";
}

// ---------------------------------------------------------------------------
// The self-check used by the test suite.

static void sendMouse(Viewer& viewer, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
                      Qt::MouseButtons held)
{
    QMouseEvent event(type, at, viewer.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&viewer, &event);
}

static QPoint pixelOf(const Viewer& viewer, const Spot& spot)
{
    const Vec p = viewer.camera()->projectedCoordinatesOf(spot.position());
    return QPoint(int(p.x), int(p.y));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const ExampleSnapshot snapshot;

    Viewer viewer;
    viewer.setWindowTitle("korvane-mousegrabber");
    viewer.show();
    if (!snapshot.requested())
        return application.exec();

    if (const int failure = snapshot.start(viewer))
        return failure;
    viewer.updateGL();

    // Hover spot 2, click it, then leave it.
    const Spot& spot = *viewer.spots()[2];
    const QPoint over = pixelOf(viewer, spot);
    sendMouse(viewer, QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
    if (viewer.mouseGrabber() != &spot) {
        std::fprintf(stderr, "korvane-mousegrabber: spot 2 did not grab the mouse\n");
        return 1;
    }
    std::printf("grabbed spot 2\n");
    sendMouse(viewer, QEvent::MouseButtonPress, over, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewer, QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
    if (!spot.isOn()) {
        std::fprintf(stderr, "korvane-mousegrabber: clicking spot 2 did nothing\n");
        return 1;
    }
    std::printf("toggled spot 2\n");
    sendMouse(viewer, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::NoButton);
    if (viewer.mouseGrabber() != nullptr) {
        std::fprintf(stderr, "korvane-mousegrabber: spot 2 kept the mouse\n");
        return 1;
    }

    // For the picture: spots 0, 2 and 5 on, the pointer over spot 6.
    for (int i : { 0, 5 }) {
        const QPoint at = pixelOf(viewer, *viewer.spots()[i]);
        sendMouse(viewer, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        sendMouse(viewer, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(viewer, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    sendMouse(viewer, QEvent::MouseMove, pixelOf(viewer, *viewer.spots()[6]), Qt::NoButton,
              Qt::NoButton);

    return snapshot.save(viewer, "mousegrabber.png") ? 0 : 1;
}
