// korvane-manipulatedframe: an object that the user moves with the mouse,
// under a constraint.
//
// A ManipulatedFrame is a coordinate system that the mouse moves: give it to
// the viewer with setManipulatedFrame() and the Control + mouse bindings move
// it instead of the camera (Control + left rotates, Control + right
// translates, Control + middle or Control + wheel pushes it away). Drawing
// the object inside glMultMatrixd(frame.matrix()) makes it follow.
//
// A constraint filters every displacement of the frame. The library's
// AxisPlaneConstraint family keeps translations on an axis or a plane (or
// forbids them) and rotations about an axis (or forbids them); the direction
// is given in the frame's own coordinates (LocalConstraint), in the world
// (WorldConstraint) or in the camera's coordinates (CameraConstraint).
//
// Usage: korvane-manipulatedframe [--system local|world|camera]
//          [--translation free|axis|plane|locked] [--rotation free|axis|locked]
//          [--direction x|y|z] [--snapshot DIR]
// Keys in the window: T, R, D and L change the translation type, the rotation
// type, the direction and the coordinate system.
// With --snapshot the viewer drags the object with the mouse once (Control +
// right button), checks that the move respected the constraint, saves
// DIR/manipulatedframe.png and quits.
#include <korvane/korvane.h>

#include "examplesnapshot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <cstdio>

using korvane::AxisPlaneConstraint;
using korvane::CameraConstraint;
using korvane::LocalConstraint;
using korvane::ManipulatedFrame;
using korvane::Quaternion;
using korvane::Vec;
using korvane::WorldConstraint;

class Viewer : public Korvane
{
public:
    enum System { Local, World, Camera };

    Viewer();

    // The constraint as given on the command line.
    void setConstraint(System system, AxisPlaneConstraint::Type translation,
                       AxisPlaneConstraint::Type rotation, int direction);

    // The object and the frame that carries it.
    ManipulatedFrame& object() { return object_; }
    // The constraint in use, and its direction in world coordinates.
    AxisPlaneConstraint* constraint();
    Vec worldDirection() const;

protected:
    void init() override;
    void draw() override;
    void keyPressEvent(QKeyEvent* event) override;
    QString helpString() const override;

private:
    void applyConstraint();
    QString constraintText() const;

    ManipulatedFrame object_;
    // One constraint of each kind; the frame uses the one of system_. They
    // must outlive the frame's use of them, hence members.
    LocalConstraint local_;
    WorldConstraint world_;
    CameraConstraint camera_;

    System system_ = World;
    AxisPlaneConstraint::Type translation_ = AxisPlaneConstraint::PLANE;
    AxisPlaneConstraint::Type rotation_ = AxisPlaneConstraint::AXIS;
    int direction_ = 2; // 0 X, 1 Y, 2 Z
};

Viewer::Viewer() : camera_(camera())
{
    // Start a little turned, so that its own axes differ from the world's.
    object_.setOrientation(Quaternion(Vec(0.0f, 0.0f, 1.0f), 0.5));
    setManipulatedFrame(&object_);
    applyConstraint();

    // Listed first in the help window's Keyboard tab.
    setKeyDescription(Qt::Key_T, "Changes the translation constraint type");
    setKeyDescription(Qt::Key_R, "Changes the rotation constraint type");
    setKeyDescription(Qt::Key_D, "Changes the constraint direction (X, Y, Z)");
    setKeyDescription(Qt::Key_L, "Changes the constraint's coordinate system");
}

void Viewer::setConstraint(System system, AxisPlaneConstraint::Type translation,
                           AxisPlaneConstraint::Type rotation, int direction)
{
    system_ = system;
    translation_ = translation;
    rotation_ = rotation;
    direction_ = direction;
    applyConstraint();
}

AxisPlaneConstraint* Viewer::constraint()
{
    switch (system_) {
    case Local:
        return &local_;
    case Camera:
        return &camera_;
    default:
        return &world_;
    }
}

// The unit vector of axis 0 (X), 1 (Y) or 2 (Z).
static Vec axis(int i)
{
    return Vec(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
}

// Gives the current settings to the three constraints (the type first, then
// the direction: a direction set while the type is free or locked is
// ignored) and hands the right one to the frame.
void Viewer::applyConstraint()
{
    const Vec direction = axis(direction_);
    for (AxisPlaneConstraint* c : { static_cast<AxisPlaneConstraint*>(&local_),
                                    static_cast<AxisPlaneConstraint*>(&world_),
                                    static_cast<AxisPlaneConstraint*>(&camera_) }) {
        c->setTranslationConstraint(translation_, direction);
        c->setRotationConstraint(rotation_, direction);
    }
    object_.setConstraint(constraint());
    updateGL();
}

Vec Viewer::worldDirection() const
{
    const Vec direction = axis(direction_);
    switch (system_) {
    case Local:
        return object_.inverseTransformOf(direction);
    case Camera:
        return camera()->frame()->inverseTransformOf(direction);
    default:
        return direction;
    }
}

void Viewer::init()
{
    setSceneRadius(1.5f);
    setGridIsDrawn(true);
    camera()->setUpVector(Vec(0.0f, 0.0f, 1.0f));
    camera()->setPosition(Vec(2.5f, -3.5f, 2.5f));
    camera()->lookAt(Vec(0.0f, 0.0f, 0.0f));
    showEntireScene();
}

// A box with differently coloured faces, of half size s.
static void drawBox(float s)
{
    static const float normals[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 },
                                         { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    static const float colours[6][3] = { { 0.9f, 0.3f, 0.3f }, { 0.6f, 0.2f, 0.2f },
                                         { 0.3f, 0.9f, 0.3f }, { 0.2f, 0.6f, 0.2f },
                                         { 0.3f, 0.4f, 0.9f }, { 0.2f, 0.3f, 0.6f } };
    glBegin(GL_QUADS);
    for (int f = 0; f < 6; ++f) {
        const Vec n(normals[f][0], normals[f][1], normals[f][2]);
        // Two unit vectors spanning the face, turning counter-clockwise seen
        // from outside.
        const Vec u(n.y, n.z, n.x);
        const Vec v = cross(n, u);
        glColor3fv(colours[f]);
        glNormal3fv(n);
        const Vec c = n * s;
        glVertex3fv(c + (-u - v) * s);
        glVertex3fv(c + (u - v) * s);
        glVertex3fv(c + (u + v) * s);
        glVertex3fv(c + (v - u) * s);
    }
    glEnd();
}

void Viewer::draw()
{
    // The object, in the coordinates of its frame.
    glPushMatrix();
    glMultMatrixd(object_.matrix());
    drawBox(0.3f);
    drawAxis(0.6f);
    glPopMatrix();

    // The translation constraint, drawn through the object's position: its
    // axis, or the outline of its plane.
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.9f, 0.2f);
    const Vec p = object_.position();
    const Vec d = worldDirection();
    if (translation_ == AxisPlaneConstraint::AXIS) {
        glLineWidth(2.0f);
        glBegin(GL_LINES);
        glVertex3fv(p - 2.0f * d);
        glVertex3fv(p + 2.0f * d);
        glEnd();
    } else if (translation_ == AxisPlaneConstraint::PLANE) {
        const Vec helper = std::fabs(d.z) < 0.9f ? Vec(0.0f, 0.0f, 1.0f) : Vec(1.0f, 0.0f, 0.0f);
        const Vec u = cross(d, helper).unit(), v = cross(d, u);
        glLineWidth(2.0f);
        glBegin(GL_LINE_LOOP);
        glVertex3fv(p + 1.2f * (u + v));
        glVertex3fv(p + 1.2f * (u - v));
        glVertex3fv(p - 1.2f * (u + v));
        glVertex3fv(p - 1.2f * (u - v));
        glEnd();
    }
    glLineWidth(1.0f);
    drawText(10, 20, constraintText());
    glEnable(GL_LIGHTING);
}

static const char* typeName(AxisPlaneConstraint::Type type)
{
    switch (type) {
    case AxisPlaneConstraint::AXIS:
        return "axis";
    case AxisPlaneConstraint::PLANE:
        return "plane";
    case AxisPlaneConstraint::LOCKED:
        return "locked";
    default:
        return "free";
    }
}

QString Viewer::constraintText() const
{
    static const char* const systems[] = { "Local", "World", "Camera" };
    return QString("%1 constraint, direction %2: translation %3, rotation %4")
        .arg(systems[system_])
        .arg(QChar('X' + direction_))
        .arg(typeName(translation_))
        .arg(typeName(rotation_));
}

void Viewer::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() != Qt::NoModifier) {
        Korvane::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_T:
        translation_ = AxisPlaneConstraint::Type((translation_ + 1) % 4);
        break;
    case Qt::Key_R:
        // PLANE means nothing for a rotation: free, axis, locked.
        rotation_ = rotation_ == AxisPlaneConstraint::UNCONSTRAINED ? AxisPlaneConstraint::AXIS
                    : rotation_ == AxisPlaneConstraint::AXIS        ? AxisPlaneConstraint::LOCKED
                                                                    : AxisPlaneConstraint::UNCONSTRAINED;
        break;
    case Qt::Key_D:
        direction_ = (direction_ + 1) % 3;
        break;
    case Qt::Key_L:
        system_ = System((system_ + 1) % 3);
        break;
    default:
        // Everything else keeps its default meaning.
        Korvane::keyPressEvent(event);
        return;
    }
    applyConstraint();
}

QString Viewer::helpString() const
{
    return "<h2>korvane-manipulatedframe</h2>"
           "<p>Hold <b>Control</b> and drag to move the box: the left button turns it, the "
           "right button moves it, the middle button or the wheel pushes it away. Without "
           "Control the mouse moves the camera.</p>"
           "<p>The box's frame has a constraint, shown in yellow and at the top of the "
           "window: translations may stay on an <i>axis</i> or a <i>plane</i>, or be "
           "<i>locked</i>; rotations may turn about an axis only, or be locked.</p>"
           "<p><b>T</b> changes the translation type, <b>R</b> the rotation type, <b>D</b> "
           "the direction, <b>L</b> the coordinate system of the direction: the box's own "
           "(<i>Local</i>), the <i>World</i>, or the <i>Camera</i> (try the camera plane "
           "with direction Z: the box then slides parallel to the screen).</p>";
}

// ---------------------------------------------------------------------------
// The command line and the self-check used by the test suite.

// Drags the object by (dx, dy) pixels with Control + right button, as the
// user would, and returns how far it went in world coordinates.
static Vec dragObject(Viewer& viewer, int dx, int dy)
{
    const Vec before = viewer.object().position();
    const Vec onScreen = viewer.camera()->projectedCoordinatesOf(before);
    const QPoint start(int(onScreen.x), int(onScreen.y));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, viewer.mapToGlobal(at), button, held, Qt::ControlModifier);
        QCoreApplication::sendEvent(&viewer, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    for (int i = 1; i <= 10; ++i)
        send(QEvent::MouseMove, start + QPoint(dx * i / 10, dy * i / 10), Qt::NoButton,
             Qt::RightButton);
    send(QEvent::MouseButtonRelease, start + QPoint(dx, dy), Qt::RightButton, Qt::NoButton);
    return viewer.object().position() - before;
}

// Whether a displacement respects the translation constraint.
static bool respectsConstraint(const Vec& moved, Viewer& viewer)
{
    const float length = moved.norm();
    const Vec d = viewer.worldDirection();
    switch (viewer.constraint()->translationConstraintType()) {
    case AxisPlaneConstraint::AXIS:
        return length > 1e-3f && cross(moved, d).norm() < 1e-3f * length + 1e-5f;
    case AxisPlaneConstraint::PLANE:
        return length > 1e-3f && std::fabs(dot(moved, d)) < 1e-3f * length + 1e-5f;
    case AxisPlaneConstraint::LOCKED:
        return length < 1e-5f;
    default:
        return length > 1e-3f;
    }
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription("An object moved with the mouse under a constraint.");
    parser.addHelpOption();
    const QCommandLineOption systemOption("system", "local, world or camera.", "system", "world");
    const QCommandLineOption translationOption("translation", "free, axis, plane or locked.",
                                               "type", "plane");
    const QCommandLineOption rotationOption("rotation", "free, axis or locked.", "type", "axis");
    const QCommandLineOption directionOption("direction", "x, y or z.", "axis", "z");
    const QCommandLineOption snapshotOption(
        "snapshot", "Drag once, save DIR/manipulatedframe.png and quit.", "DIR");
    parser.addOptions(
        { systemOption, translationOption, rotationOption, directionOption, snapshotOption });
    parser.process(application);

    const QStringList systems = { "local", "world", "camera" };
    const QStringList types = { "free", "axis", "plane", "locked" };
    const QStringList directions = { "x", "y", "z" };
    const int system = systems.indexOf(parser.value(systemOption));
    const int translation = types.indexOf(parser.value(translationOption));
    const int rotation = types.indexOf(parser.value(rotationOption));
    const int direction = directions.indexOf(parser.value(directionOption));
    if (system < 0 || translation < 0 || rotation < 0 || rotation == 2 || direction < 0) {
        std::fprintf(stderr, "korvane-manipulatedframe: bad constraint option (see --help)\n");
        return 2;
    }

    Viewer viewer;
    viewer.setWindowTitle("korvane-manipulatedframe");
    viewer.setConstraint(Viewer::System(system), AxisPlaneConstraint::Type(translation),
                         AxisPlaneConstraint::Type(rotation), direction);
    viewer.show();
    if (!parser.isSet(snapshotOption))
        return application.exec();

    const ExampleSnapshot snapshot(parser.value(snapshotOption));
    if (const int failure = snapshot.start(viewer))
        return failure;
    viewer.updateGL(); // the camera's matrices are those of a drawn frame
    const Vec moved = dragObject(viewer, 120, -60);
    if (!respectsConstraint(moved, viewer)) {
        std::fprintf(stderr, "korvane-manipulatedframe: the drag moved the object by (%g, %g, %g)\n",
                     moved.x, moved.y, moved.z);
        return 1;
    }
    std::printf("dragged with the constraint kept: moved by (%.3f, %.3f, %.3f)\n", moved.x, moved.y,
                moved.z);

    return snapshot.save(viewer, "manipulatedframe.png") ? 0 : 1;
}
