// Tests of the axis and plane constraints: the type and direction setters
// with their warnings, and translation and rotation filtering in local, world
// and camera coordinates on real frames (rotated, under rotated reference
// frames) and a real Camera.
#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <memory>

using namespace korvane;

namespace {

// Radians, as the angle argument of Quaternion(axis, angle) expects. The value is rounded, so a
// quarter turn leaves tiny residues where zeros are expected.
const double quarterTurn = 1.5707963267948966;

bool finite(const Quaternion& q)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(q[i]))
            return false;
    return true;
}

// The order matters: translationInEveryCoordinateSystem_data() indexes its table of names with
// these values, Local being 0, World 1 and InCamera 2.
enum Kind { Local, World, InCamera };

// A frame under a reference frame (both optionally rotated), a camera looking
// somewhere off the axes, and the constraint of the requested kind.
struct Scene
{
    // Members are destroyed in reverse order: the constraint goes before the camera it may point
    // to, and the frame goes before its reference frame.
    Frame reference;
    Frame frame;
    Camera camera;
    std::unique_ptr<AxisPlaneConstraint> constraint;

    // The reference frame is placed in both cases but linked only when withReference is true;
    // otherwise referenceRotation has no effect and the frame sits directly in the world. The
    // constraint starts unconstrained, so a test must set a type and direction before moving the
    // frame.
    Scene(Kind kind, const Quaternion& frameRotation, const Quaternion& referenceRotation, bool withReference)
    {
        reference.setTranslationAndRotation(Vec(1, 2, 3), referenceRotation);
        frame.setTranslationAndRotation(Vec(-1, 0, 2), frameRotation);
        if (withReference)
            frame.setReferenceFrame(&reference);
        camera.setPosition(Vec(3, -4, 5));
        camera.setOrientation(Quaternion(Vec(1, 2, -1), 0.9));
        switch (kind) {
        case Local: constraint.reset(new LocalConstraint); break;
        case World: constraint.reset(new WorldConstraint); break;
        case InCamera: constraint.reset(new CameraConstraint(&camera)); break;
        }
        frame.setConstraint(constraint.get());
    }

    // A direction of the constraint's coordinate system in world coordinates.
    Vec toWorld(Kind kind, const Vec& d) const
    {
        // Directions are turned, not shifted, hence inverseTransformOf() rather than
        // inverseCoordinatesOf(). The Local case goes through the frame's current orientation and
        // its reference frame, so the result must be taken before a rotation whose effect is to be
        // measured.
        switch (kind) {
        case Local: return frame.inverseTransformOf(d);
        case World: return d;
        case InCamera: return camera.frame()->inverseTransformOf(d);
        }
        return d;
    }
};

} // namespace

// Needed by the Kind columns of the data tables. The macro specialises a Qt template, so it has to
// stand at global scope, after Kind is defined and before its first use as a column type.
Q_DECLARE_METATYPE(Kind)

class tst_Constraints : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Setters
    void defaults();
    void directionNeedsTypeFirst();
    // Qt Test calls a slot ending in _data once before its test, then runs the test once for each
    // row that was added.
    void nullDirections_data();
    void nullDirections();
    void rotationPlaneRefused();
    void copies();
    void baseClassRestrictsNothing();

    // Translation
    void translationExamples_data();
    void translationExamples();
    void translationInEveryCoordinateSystem_data();
    void translationInEveryCoordinateSystem();
    void cameraPlaneKeepsMotionParallelToScreen();

    // Rotation
    void rotationAxisExamples_data();
    void rotationAxisExamples();
    void rotationInEveryCoordinateSystem_data();
    void rotationInEveryCoordinateSystem();
    void rotationLockedAndFree();
    void rotationRoundingStaysFinite();

    // Robustness
    void typeWithoutDirectionRestrictsNothing();
    void nullFrameAndNullCamera();
};

// ---------------------------------------------------------------------------
// Setters

void tst_Constraints::defaults()
{
    WorldConstraint c;
    QCOMPARE(c.translationConstraintType(), AxisPlaneConstraint::UNCONSTRAINED);
    QCOMPARE(c.rotationConstraintType(), AxisPlaneConstraint::UNCONSTRAINED);
    QCOMPARE(c.translationConstraintDirection(), Vec(0, 0, 0));
    QCOMPARE(c.rotationConstraintDirection(), Vec(0, 0, 0));
    // The tests below carry types through int columns and index a table of names with them, so
    // they rely on these numeric values.
    QCOMPARE(int(AxisPlaneConstraint::UNCONSTRAINED), 0);
    QCOMPARE(int(AxisPlaneConstraint::AXIS), 1);
    QCOMPARE(int(AxisPlaneConstraint::PLANE), 2);
    QCOMPARE(int(AxisPlaneConstraint::LOCKED), 3);
}

void tst_Constraints::directionNeedsTypeFirst()
{
    WarningCatcher catcher;
    LocalConstraint c;
    // A new constraint is unconstrained, and a direction given in that state is dropped: both stay
    // null. The drop is silent, as the empty warning list at the end of the test shows.
    c.setTranslationConstraintDirection(Vec(0, 1, 0));
    c.setRotationConstraintDirection(Vec(0, 1, 0));
    QCOMPARE(c.translationConstraintDirection(), Vec(0, 0, 0));
    QCOMPARE(c.rotationConstraintDirection(), Vec(0, 0, 0));

    c.setTranslationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 1, 0));
    QCOMPARE(c.translationConstraintType(), AxisPlaneConstraint::AXIS);
    QCOMPARE(c.translationConstraintDirection(), Vec(0, 1, 0));
    // The length 3 is divided out but the sign stays: (0, 0, -3) becomes (0, 0, -1).
    c.setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 0, -3));
    QCOMPARE(c.rotationConstraintDirection(), Vec(0, 0, -1));

    // Stored normalised.
    c.setTranslationConstraint(AxisPlaneConstraint::PLANE, Vec(3, 0, 4));
    // (3, 0, 4) has length 5, giving 3/5 and 4/5. Neither is exact in binary, hence the fuzzy
    // comparison.
    COMPARE_VEC_FUZZY(c.translationConstraintDirection(), Vec(0.6f, 0, 0.8f));

    // A locked type ignores directions and keeps the previous one.
    c.setTranslationConstraint(AxisPlaneConstraint::LOCKED, Vec(1, 0, 0));
    COMPARE_VEC_FUZZY(c.translationConstraintDirection(), Vec(0.6f, 0, 0.8f));
    c.setRotationConstraint(AxisPlaneConstraint::LOCKED, Vec(1, 0, 0));
    QCOMPARE(c.rotationConstraintDirection(), Vec(0, 0, -1));
    QVERIFY(catcher.warnings().isEmpty());
}

void tst_Constraints::nullDirections_data()
{
    QTest::addColumn<bool>("rotation");
    QTest::addColumn<int>("type");
    QTest::addColumn<Vec>("direction");
    QTest::addColumn<QString>("warning");
    const QString translation = "AxisPlaneConstraint::setTranslationConstraintDir: null vector for translation constraint";
    const QString rotation = "AxisPlaneConstraint::setRotationConstraintDir: null vector for rotation constraint";
    QTest::newRow("translation plane, zero") << false << int(AxisPlaneConstraint::PLANE) << Vec(0, 0, 0) << translation;
    // Not exactly zero: this row shows that the null test has a threshold. A test for equality
    // with zero would let 1e-9 through and scale it up to a full unit direction.
    QTest::newRow("translation axis, 1e-9") << false << int(AxisPlaneConstraint::AXIS) << Vec(1e-9f, 0, 0) << translation;
    QTest::newRow("rotation axis, zero") << true << int(AxisPlaneConstraint::AXIS) << Vec(0, 0, 0) << rotation;
}

void tst_Constraints::nullDirections()
{
    QFETCH(bool, rotation);
    QFETCH(int, type);
    QFETCH(Vec, direction);
    QFETCH(QString, warning);
    WorldConstraint c;
    const AxisPlaneConstraint::Type t = AxisPlaneConstraint::Type(type);
    WarningCatcher catcher;
    if (rotation)
        c.setRotationConstraint(t, direction);
    else
        c.setTranslationConstraint(t, direction);
    QCOMPARE(catcher.warnings(), QStringList() << warning);
    // AXIS or PLANE was asked for, yet the constraint ends up unconstrained: with a null direction
    // there is nothing to project on, so the type is given up rather than kept without one.
    QCOMPARE(rotation ? c.rotationConstraintType() : c.translationConstraintType(),
             AxisPlaneConstraint::UNCONSTRAINED);
    QCOMPARE(rotation ? c.rotationConstraintDirection() : c.translationConstraintDirection(), Vec(0, 0, 0));
}

void tst_Constraints::rotationPlaneRefused()
{
    const QString warning =
        "AxisPlaneConstraint::setRotationConstraintType: the PLANE type cannot be used for a rotation constraints";
    WorldConstraint c;
    {
        WarningCatcher catcher;
        c.setRotationConstraintType(AxisPlaneConstraint::PLANE);
        QCOMPARE(catcher.warnings(), QStringList() << warning);
        QCOMPARE(c.rotationConstraintType(), AxisPlaneConstraint::UNCONSTRAINED);
        // Still unconstrained, so the direction is dropped too.
        c.setRotationConstraint(AxisPlaneConstraint::PLANE, Vec(1, 0, 0));
        // The catcher accumulates, so the list holds the warnings of both calls. The combined
        // setter adds only the one about the type: dropping the direction is silent.
        QCOMPARE(catcher.warnings(), QStringList() << warning << warning);
        QCOMPARE(c.rotationConstraintDirection(), Vec(0, 0, 0));
    }
    c.setRotationConstraintType(AxisPlaneConstraint::AXIS);
    QCOMPARE(c.rotationConstraintType(), AxisPlaneConstraint::AXIS);
    {
        // A kept AXIS type takes the direction that comes with the refused PLANE.
        WarningCatcher catcher;
        c.setRotationConstraint(AxisPlaneConstraint::PLANE, Vec(0, 2, 0));
        QCOMPARE(catcher.warnings(), QStringList() << warning);
        QCOMPARE(c.rotationConstraintType(), AxisPlaneConstraint::AXIS);
        QCOMPARE(c.rotationConstraintDirection(), Vec(0, 1, 0));
    }
    // PLANE stays a valid translation type.
    c.setTranslationConstraintType(AxisPlaneConstraint::PLANE);
    QCOMPARE(c.translationConstraintType(), AxisPlaneConstraint::PLANE);
}

void tst_Constraints::copies()
{
    WorldConstraint w;
    w.setTranslationConstraint(AxisPlaneConstraint::PLANE, Vec(0, 0, 2));
    w.setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(1, 0, 0));
    WorldConstraint copy(w);
    QCOMPARE(copy.translationConstraintType(), AxisPlaneConstraint::PLANE);
    QCOMPARE(copy.translationConstraintDirection(), Vec(0, 0, 1));
    QCOMPARE(copy.rotationConstraintType(), AxisPlaneConstraint::AXIS);
    QCOMPARE(copy.rotationConstraintDirection(), Vec(1, 0, 0));

    LocalConstraint l;
    l.setTranslationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 1, 0));
    LocalConstraint assigned;
    assigned = l;
    QCOMPARE(assigned.translationConstraintType(), AxisPlaneConstraint::AXIS);
    QCOMPARE(assigned.translationConstraintDirection(), Vec(0, 1, 0));
    QCOMPARE(assigned.rotationConstraintType(), AxisPlaneConstraint::UNCONSTRAINED);

    Camera camera;
    CameraConstraint c(&camera);
    // LOCKED ignores the direction, so the null Vec() here does not reset the type the way it does
    // for AXIS and PLANE.
    c.setTranslationConstraint(AxisPlaneConstraint::LOCKED, Vec());
    const CameraConstraint cc(c);
    QCOMPARE(cc.camera(), &camera);
    QCOMPARE(cc.translationConstraintType(), AxisPlaneConstraint::LOCKED);
}

void tst_Constraints::baseClassRestrictsNothing()
{
    // AxisPlaneConstraint itself stores types and directions but has no coordinate system to read
    // them in. Its filters pass displacements unchanged, even when both parts are LOCKED; the
    // restricting is done by the derived classes.
    AxisPlaneConstraint c;
    c.setTranslationConstraint(AxisPlaneConstraint::LOCKED, Vec());
    c.setRotationConstraint(AxisPlaneConstraint::LOCKED, Vec());
    Frame f;
    f.setConstraint(&c);
    f.translate(Vec(1, 2, 3));
    f.rotate(Quaternion(Vec(0, 1, 0), 0.5));
    COMPARE_VEC_FUZZY(f.position(), Vec(1, 2, 3));
    COMPARE_ROTATION_DOT(f.orientation(), Quaternion(Vec(0, 1, 0), 0.5));
}

// ---------------------------------------------------------------------------
// Translation

void tst_Constraints::translationExamples_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<Vec>("direction");
    QTest::addColumn<Quaternion>("frameRotation");
    QTest::addColumn<bool>("withReference");
    QTest::addColumn<Quaternion>("referenceRotation");
    QTest::addColumn<Vec>("translation");
    QTest::addColumn<Vec>("applied"); // in reference-frame coordinates

    const Quaternion id;
    // Key to the rows below: aboutZ takes x to y and y to -x, aboutX takes y to z and z to -y.
    const Quaternion aboutZ(Vec(0, 0, 1), quarterTurn);
    const Quaternion aboutX(Vec(1, 0, 0), quarterTurn);
    // Projection needs the unit direction (0, 0, 1): the dot product with (1, 2, 3) is 3, giving
    // (0, 0, 3). With (0, 0, 2) used as it is, the result would be (0, 0, 12).
    QTest::newRow("world axis (0,0,2)") << World << int(AxisPlaneConstraint::AXIS) << Vec(0, 0, 2) << id << false
                                        << id << Vec(1, 2, 3) << Vec(0, 0, 3);
    QTest::newRow("world plane (0,0,2)") << World << int(AxisPlaneConstraint::PLANE) << Vec(0, 0, 2) << id << false
                                         << id << Vec(1, 2, 3) << Vec(1, 2, 0);
    QTest::newRow("world locked") << World << int(AxisPlaneConstraint::LOCKED) << Vec(0, 0, 2) << id << false << id
                                  << Vec(1, 2, 3) << Vec(0, 0, 0);
    QTest::newRow("world unconstrained") << World << int(AxisPlaneConstraint::UNCONSTRAINED) << Vec(0, 0, 1) << id
                                         << false << id << Vec(1, 2, 3) << Vec(1, 2, 3);
    QTest::newRow("local axis, frame turned about Z")
        << Local << int(AxisPlaneConstraint::AXIS) << Vec(1, 0, 0) << aboutZ << false << id << Vec(1, 1, 0)
        << Vec(0, 1, 0);
    // The frame's z axis, the plane's normal, now points along -y. The sign does not matter for a
    // plane: the y component 2 is removed and (1, 0, 3) remains.
    QTest::newRow("local plane, frame turned about X")
        << Local << int(AxisPlaneConstraint::PLANE) << Vec(0, 0, 1) << aboutX << false << id << Vec(1, 2, 3)
        << Vec(1, 0, 3);
    // Translations are given in reference-frame coordinates, and the frame's rotation is relative
    // to that same frame. The local axis is therefore y there, whatever the reference frame's own
    // rotation.
    QTest::newRow("local axis ignores the reference frame")
        << Local << int(AxisPlaneConstraint::AXIS) << Vec(1, 0, 0) << aboutZ << true << aboutX << Vec(1, 1, 0)
        << Vec(0, 1, 0);
    // World x seen from a reference frame turned about Z is (0, -1, 0). The dot product with (1,
    // 1, 0) is -1, and -1 times that direction gives (0, 1, 0). The frame's own rotation plays no
    // part.
    QTest::newRow("world axis, reference turned about Z")
        << World << int(AxisPlaneConstraint::AXIS) << Vec(1, 0, 0) << aboutX << true << aboutZ << Vec(1, 1, 0)
        << Vec(0, 1, 0);
    QTest::newRow("world plane, reference turned about Z")
        << World << int(AxisPlaneConstraint::PLANE) << Vec(1, 0, 0) << id << true << aboutZ << Vec(1, 1, 5)
        << Vec(1, 0, 5);
}

void tst_Constraints::translationExamples()
{
    QFETCH(Kind, kind);
    QFETCH(int, type);
    QFETCH(Vec, direction);
    QFETCH(Quaternion, frameRotation);
    QFETCH(bool, withReference);
    QFETCH(Quaternion, referenceRotation);
    QFETCH(Vec, translation);
    QFETCH(Vec, applied);

    Scene s(kind, frameRotation, referenceRotation, withReference);
    s.constraint->setTranslationConstraint(AxisPlaneConstraint::Type(type), direction);
    const Vec before = s.frame.translation();
    // A non-const Vec selects the overload that writes the filtered displacement back, so the test
    // can check both what the caller is told and how far the frame moved.
    Vec t = translation;
    s.frame.translate(t);
    COMPARE_VEC_FUZZY(t, applied);
    COMPARE_VEC_FUZZY(s.frame.translation() - before, applied);
}

void tst_Constraints::translationInEveryCoordinateSystem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("withReference");
    for (Kind kind : {Local, World, InCamera})
        for (int type : {int(AxisPlaneConstraint::AXIS), int(AxisPlaneConstraint::PLANE),
                         int(AxisPlaneConstraint::LOCKED), int(AxisPlaneConstraint::UNCONSTRAINED)})
            for (bool withReference : {false, true}) {
                // Both tables are indexed by enumerator value, so their order follows the enums
                // and not the order of the loops above; free stands first because UNCONSTRAINED is
                // 0.
                const char* kinds[] = {"local", "world", "camera"};
                const char* types[] = {"free", "axis", "plane", "locked"};
                QTest::addRow("%s %s%s", kinds[kind], types[type], withReference ? " under reference" : "")
                    << kind << type << withReference;
            }
}

void tst_Constraints::translationInEveryCoordinateSystem()
{
    // Whatever the coordinate systems involved, the world displacement of the
    // frame must be the world displacement asked for, filtered along the
    // constraint direction taken in world coordinates.
    QFETCH(Kind, kind);
    QFETCH(int, type);
    QFETCH(bool, withReference);
    Scene s(kind, Quaternion(Vec(1, -1, 2), 0.7), Quaternion(Vec(0, 1, 1), -1.1), withReference);
    const Vec direction(1, 2, -2);
    s.constraint->setTranslationConstraint(AxisPlaneConstraint::Type(type), direction);
    // The formulas below hold for a unit direction. Here (1, 2, -2) has length 3, so d starts from
    // (1/3, 2/3, -2/3).
    const Vec d = s.toWorld(kind, direction.unit());

    const Vec worldWanted(0.5f, -1.5f, 2.0f);
    Vec expected = worldWanted;
    switch (type) {
    // In the World case the dot product is -6.5/3, about -2.167, so AXIS expects about (-0.722,
    // -1.444, 1.444) and PLANE the remainder (1.222, -0.056, 0.556). The two add up to
    // worldWanted.
    case AxisPlaneConstraint::AXIS: expected = dot(worldWanted, d) * d; break;
    case AxisPlaneConstraint::PLANE: expected = worldWanted - dot(worldWanted, d) * d; break;
    case AxisPlaneConstraint::LOCKED: expected = Vec(); break;
    default: break;
    }

    const Vec before = s.frame.position();
    const Frame* parent = s.frame.referenceFrame();
    // translate() reads its argument in reference-frame coordinates, so the world displacement is
    // first turned into the parent's axes. The resulting move is then compared in the world.
    s.frame.translate(parent ? parent->transformOf(worldWanted) : worldWanted);
    COMPARE_VEC_FUZZY(s.frame.position() - before, expected);
}

void tst_Constraints::cameraPlaneKeepsMotionParallelToScreen()
{
    Camera camera;
    camera.setPosition(Vec(0, -10, 3));
    camera.setOrientation(Quaternion(Vec(1, 0.2f, 0), 1.3));
    CameraConstraint c(&camera);
    // The normal is the camera's z axis. A camera looks along its -z, so what remains is motion
    // parallel to the screen.
    c.setTranslationConstraint(AxisPlaneConstraint::PLANE, Vec(0, 0, 1));
    QCOMPARE(c.camera(), &camera);

    Frame parent(Vec(1, 1, 1), Quaternion(Vec(1, 0, 0), 0.4));
    Frame frame(Vec(0, 0, 0), Quaternion(Vec(0, 0, 1), 1.2));
    frame.setReferenceFrame(&parent);
    frame.setConstraint(&c);

    // A fixed seed repeats the same displacements in each run with a given C library. The
    // components are whole numbers from -5 to 5, read in the parent's coordinates.
    std::srand(7);
    const Vec view = camera.frame()->inverseTransformOf(Vec(0, 0, -1));
    for (int i = 0; i < 20; ++i) {
        const Vec before = frame.position();
        frame.translate(Vec(std::rand() % 11 - 5.0f, std::rand() % 11 - 5.0f, std::rand() % 11 - 5.0f));
        const Vec moved = frame.position() - before;
        QVERIFY2(std::fabs(dot(moved, view)) < 1e-4f, qPrintable(plainText(moved)));
        // Its depth in the camera does not change.
        QVERIFY(std::fabs(camera.frame()->coordinatesOf(frame.position()).z -
                          camera.frame()->coordinatesOf(before).z) < 1e-4f);
    }
    // Setting a position goes through the constraint too.
    const Vec before = frame.position();
    Vec p = Vec(0, 0, 0);
    frame.setPositionWithConstraint(p);
    QVERIFY(std::fabs(dot(frame.position() - before, view)) < 1e-4f);
    // Without this the check above would also pass if the constraint swallowed the whole move.
    QVERIFY(frame.position() != before);
}

// ---------------------------------------------------------------------------
// Rotation

void tst_Constraints::rotationAxisExamples_data()
{
    QTest::addColumn<Quaternion>("rotation");
    QTest::addColumn<Quaternion>("expected");
    const Vec z(0, 0, 1);
    // The axis is projected on the constraint direction while the angle is kept whole: 0.5 about
    // (1, 0, 1) becomes 0.5 about z. Projecting only the vector part of the quaternion and
    // normalising would give about 0.36 instead.
    QTest::newRow("about (1,0,1)") << Quaternion(Vec(1, 0, 1), 0.5) << Quaternion(z, 0.5);
    // The projection of the axis points along -z, and 0.5 about -z is -0.5 about z.
    QTest::newRow("about (-1,0,-1): the other way") << Quaternion(Vec(-1, 0, -1), 0.5) << Quaternion(z, -0.5);
    // An axis perpendicular to the constraint has a null projection, so no turn is left.
    QTest::newRow("about (1,0,0): identity") << Quaternion(Vec(1, 0, 0), 0.5) << Quaternion();
    QTest::newRow("about Z unchanged") << Quaternion(z, 2.0) << Quaternion(z, 2.0);
    QTest::newRow("identity") << Quaternion() << Quaternion();
}

void tst_Constraints::rotationAxisExamples()
{
    QFETCH(Quaternion, rotation);
    QFETCH(Quaternion, expected);
    for (Kind kind : {Local, World}) {
        // An unrotated frame without a reference, so local and world axes coincide and one
        // expected value serves both kinds.
        Frame f;
        std::unique_ptr<AxisPlaneConstraint> c;
        if (kind == Local)
            c.reset(new LocalConstraint);
        else
            c.reset(new WorldConstraint);
        c->setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 0, 1));
        Quaternion q = rotation;
        // Called directly, without going through rotate(), so f needs no setConstraint() and does
        // not turn; q is filtered in place.
        c->constrainRotation(q, &f);
        COMPARE_ROTATION_DOT(q, expected);
        QCOMPARE(std::fabs(q.angle() - expected.angle()) < 1e-6f, true);
    }
}

void tst_Constraints::rotationInEveryCoordinateSystem_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("withReference");
    QTest::newRow("local") << Local << false;
    QTest::newRow("local under reference") << Local << true;
    QTest::newRow("world") << World << false;
    QTest::newRow("world under reference") << World << true;
    QTest::newRow("camera") << InCamera << false;
    QTest::newRow("camera under reference") << InCamera << true;
}

void tst_Constraints::rotationInEveryCoordinateSystem()
{
    // With AXIS, the frame turns about the constraint direction only: that
    // world direction is left unchanged by the frame's change of orientation.
    QFETCH(Kind, kind);
    QFETCH(bool, withReference);
    Scene s(kind, Quaternion(Vec(1, -1, 2), 0.7), Quaternion(Vec(0, 1, 1), -1.1), withReference);
    const Vec direction(0, 1, 1);
    s.constraint->setRotationConstraint(AxisPlaneConstraint::AXIS, direction);
    const Vec worldAxis = s.toWorld(kind, direction.unit());

    const Quaternion before = s.frame.orientation();
    // A local rotation whose axis leans towards the constraint direction.
    const Vec localAxis = s.frame.transformOf(worldAxis) + Vec(0.3f, -0.2f, 0.1f);
    // The offset added to the axis is about 0.37 long, less than the unit axis itself, so the
    // projection on the constraint direction stays positive and the turn keeps its sign: 0.8 and
    // not -0.8.
    s.frame.rotate(Quaternion(localAxis, 0.8));
    // Multiplying by the inverse on the right gives the change in world axes; before.inverse() on
    // the left would give it in the frame's own axes.
    const Quaternion change = s.frame.orientation() * before.inverse(); // world change
    COMPARE_VEC_FUZZY(change.rotate(worldAxis), worldAxis);
    QVERIFY(std::fabs(change.angle() - 0.8f) < 1e-4f);
    COMPARE_VEC_FUZZY(change.axis(), worldAxis);
}

void tst_Constraints::rotationLockedAndFree()
{
    for (Kind kind : {Local, World, InCamera}) {
        Scene s(kind, Quaternion(Vec(1, 0, 0), 0.3), Quaternion(Vec(0, 0, 1), 0.6), true);
        s.constraint->setRotationConstraint(AxisPlaneConstraint::LOCKED, Vec(1, 0, 0));
        const Quaternion before = s.frame.rotation();
        Quaternion q(Vec(1, 2, 3), 0.4);
        s.frame.rotate(q);
        COMPARE_ROTATION_DOT(q, Quaternion());
        COMPARE_ROTATION_DOT(s.frame.rotation(), before);

        s.constraint->setRotationConstraintType(AxisPlaneConstraint::UNCONSTRAINED);
        s.frame.rotate(Quaternion(Vec(1, 2, 3), 0.4));
        COMPARE_ROTATION_DOT(s.frame.rotation(), before * Quaternion(Vec(1, 2, 3), 0.4));
    }
}

void tst_Constraints::rotationRoundingStaysFinite()
{
    // A near-identity rotation whose scalar part rounds past 1.
    WorldConstraint c;
    c.setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 0, 1));
    Frame f;
    f.setConstraint(&c);
    // Extracting the angle with acos from a scalar above 1 would give NaN. The vector part is tiny
    // but not null, so this is not the plain identity case.
    Quaternion q(0.0, 0.0, 1e-6, 1.0 + 1e-12);
    c.constrainRotation(q, &f);
    QVERIFY2(finite(q), qPrintable(plainText(q)));
    f.rotate(Quaternion(0.0, 0.0, 1e-6, 1.0 + 1e-12));
    QVERIFY(finite(f.rotation()));
}

// ---------------------------------------------------------------------------
// Robustness

void tst_Constraints::typeWithoutDirectionRestrictsNothing()
{
    // A type needing a direction, set alone, has no direction yet: it leaves
    // displacements as they are rather than producing non-finite values.
    for (Kind kind : {Local, World, InCamera}) {
        Scene s(kind, Quaternion(), Quaternion(), false);
        // Setting the type alone does not check the direction, so AXIS is now combined with a null
        // direction. Projecting on it would give a null displacement and freeze the frame, and
        // normalising it would divide by zero.
        s.constraint->setTranslationConstraintType(AxisPlaneConstraint::AXIS);
        s.constraint->setRotationConstraintType(AxisPlaneConstraint::AXIS);
        Vec t(1, 2, 3);
        s.constraint->constrainTranslation(t, &s.frame);
        COMPARE_VEC_FUZZY(t, Vec(1, 2, 3));
        s.constraint->setTranslationConstraintType(AxisPlaneConstraint::PLANE);
        s.constraint->constrainTranslation(t, &s.frame);
        COMPARE_VEC_FUZZY(t, Vec(1, 2, 3));
        Quaternion q(Vec(1, 0, 0), 0.5);
        s.constraint->constrainRotation(q, &s.frame);
        COMPARE_ROTATION_DOT(q, Quaternion(Vec(1, 0, 0), 0.5));

    }
}

void tst_Constraints::nullFrameAndNullCamera()
{
    // Called directly without a frame, the directions are taken as world ones.
    WorldConstraint w;
    w.setTranslationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 1, 0));
    w.setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(0, 0, 1));
    Vec t(1, 2, 3);
    w.constrainTranslation(t, nullptr);
    COMPARE_VEC_FUZZY(t, Vec(0, 2, 0));
    Quaternion q(Vec(1, 0, 1), 0.5);
    w.constrainRotation(q, nullptr);
    COMPARE_ROTATION_DOT(q, Quaternion(Vec(0, 0, 1), 0.5));

    LocalConstraint l;
    l.setTranslationConstraint(AxisPlaneConstraint::PLANE, Vec(0, 1, 0));
    t = Vec(1, 2, 3);
    // Without a frame there are no local axes to turn by, so (0, 1, 0) serves as the world y axis
    // and the component 2 is removed.
    l.constrainTranslation(t, nullptr);
    COMPARE_VEC_FUZZY(t, Vec(1, 0, 3));

    // A camera constraint accepts a null camera, and camera() reports it. Directions are then read
    // as world ones.
    CameraConstraint c(nullptr);
    QVERIFY(!c.camera());
    c.setTranslationConstraint(AxisPlaneConstraint::AXIS, Vec(1, 0, 0));
    c.setRotationConstraint(AxisPlaneConstraint::AXIS, Vec(1, 0, 0));
    // The quarter turn tells world from local: if the direction were read in the frame's axes, the
    // move would end at (0, 1, 0) instead of (1, 0, 0).
    Frame f(Vec(), Quaternion(Vec(0, 0, 1), quarterTurn));
    f.setConstraint(&c);
    f.translate(Vec(1, 1, 1));
    COMPARE_VEC_FUZZY(f.position(), Vec(1, 0, 0));
    q = Quaternion(Vec(0, 0, 1), 0.5);
    c.constrainRotation(q, &f);
    COMPARE_ROTATION_DOT(q, Quaternion());
}

// Starts a QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(tst_Constraints)
#include "tst_constraints.moc"
