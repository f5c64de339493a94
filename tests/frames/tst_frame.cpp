// Tests of Frame: the reference-frame hierarchy and its loop refusal, chained
// conversions, plain and constrained setters, displacements about a point or
// onto a line, alignment, matrices, inverses, copies and the XML element.
#include <korvane/frames/frame.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QDebug>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using korvane::Constraint;
using korvane::Frame;
using korvane::Quaternion;
using korvane::Vec;

namespace {

const double kPi = 3.14159265358979323846;
const QString kLoopWarning = QStringLiteral("Frame::setReferenceFrame would create a loop in Frame hierarchy");
const QString kMatrixWarning = QStringLiteral("Frame::setFromMatrix: Null homogeneous coefficient");

// Records the displacements it receives and filters them as configured.
class RecordingConstraint : public Constraint
{
public:
    enum Filter { Keep, ZeroTranslation, HalveTranslation, BlockRotation };

    explicit RecordingConstraint(Filter filter = Keep) : filter(filter) {}

    // Changing the argument in place is how a constraint answers: the frame applies what is left
    // in the reference and hands the same value on to its own caller.
    void constrainTranslation(Vec& translation, Frame* const frame) override
    {
        calls << QStringLiteral("translation");
        frames << frame;
        if (filter == ZeroTranslation)
            translation = Vec();
        else if (filter == HalveTranslation)
            translation *= 0.5f;
    }

    void constrainRotation(Quaternion& rotation, Frame* const frame) override
    {
        calls << QStringLiteral("rotation");
        frames << frame;
        if (filter == BlockRotation)
            rotation = Quaternion();
    }

    Filter filter;
    // calls and frames gain one entry per request, in the order the frame made them. A test that
    // clears calls before a further step breaks that pairing, since frames keeps growing.
    QStringList calls;
    QList<Frame*> frames;
};

} // namespace

class tst_Frame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void localSettersEmitOnce();
    void referenceFrameLoops();
    void referenceFrameChangeSignals();
    void destroyedReferenceFrameReadsAsWorld();

    void childOfRotatedParent();
    void conversionsAgree_data();
    void conversionsAgree();
    void worldSetters();

    void translateThroughConstraint();
    void translateOverloads();
    void rotateThroughConstraint();
    void rotateNormalizes();
    void setRotationWithConstraintNormalizes();
    void constrainedSetters();
    void constrainedWorldSetters();

    void rotateAroundPoint();
    void rotateAroundPointInReferenceFrame();
    void rotateAroundPointBlocked();
    void projectOnLine_data();
    void projectOnLine();
    void projectOnNullDirection();

    void alignSmallRotation();
    void alignBelowThreshold();
    void alignAndMove();
    void alignWithOtherFrame();
    void alignChildOfRotatedParent();

    void matrices();
    void sharedMatrixStorage();
    void worldMatrix();
    void setFromMatrix();
    void setFromMatrixRefusesNullCoefficient_data();
    void setFromMatrixRefusesNullCoefficient();
    void inverses();

    void copyAndAssignment();
    void domElement();
    void initFromDOMElement();
    void initFromDOMElementUnderOtherReference();
};

void tst_Frame::defaults()
{
    Frame f;
    QCOMPARE(f.translation(), Vec());
    // Components are stored as x, y, z and then the scalar, so 1 at index 3 is the identity.
    QCOMPARE(f.rotation()[3], 1.0);
    QVERIFY(f.constraint() == nullptr);
    QVERIFY(f.referenceFrame() == nullptr);
    QCOMPARE(f.qObject(), static_cast<QObject*>(&f));
    QVERIFY(f.parent() == nullptr);

    const Frame g(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 1.0));
    QCOMPARE(g.translation(), Vec(1, 2, 3));
    QCOMPARE(g.position(), Vec(1, 2, 3));
    COMPARE_ROTATION(g.orientation(), Quaternion(Vec(0, 0, 1), 1.0), 0.0);
}

void tst_Frame::localSettersEmitOnce()
{
    Frame f;
    QSignalSpy spy(&f, &Frame::modified);
    f.setTranslation(Vec(1, 2, 3));
    QCOMPARE(spy.count(), 1);
    f.setTranslation(4, 5, 6);
    QCOMPARE(spy.count(), 2);
    f.setRotation(Quaternion(0, 0, 2, 0)); // not normalized
    // The plain setter stores the quaternion as given, without normalising it. rotate() and
    // setRotationWithConstraint() do normalise, as later tests show.
    QCOMPARE(f.rotation()[2], 2.0);
    f.setRotation(0, 1, 0, 0);
    f.setTranslationAndRotation(Vec(7, 8, 9), Quaternion());
    // Five calls so far, five signals: setting translation and rotation together emits one signal,
    // not two.
    QCOMPARE(spy.count(), 5);

    RecordingConstraint c;
    f.setConstraint(&c);
    QCOMPARE(spy.count(), 5);
    QCOMPARE(f.constraint(), static_cast<Constraint*>(&c));
    f.setTranslation(Vec(1, 1, 1)); // plain setters skip the constraint
    QVERIFY(c.calls.isEmpty());

    float x, y, z;
    f.getTranslation(x, y, z);
    QCOMPARE(Vec(x, y, z), Vec(1, 1, 1));
    f.setRotation(0.1, 0.2, 0.3, 0.4);
    double q0, q1, q2, q3;
    f.getRotation(q0, q1, q2, q3);
    QCOMPARE(q0, 0.1);
    QCOMPARE(q3, 0.4);
}

void tst_Frame::referenceFrameLoops()
{
    Frame a, b, c;
    b.setReferenceFrame(&a);
    c.setReferenceFrame(&b);

    QVERIFY(a.settingAsReferenceFrameWillCreateALoop(&a));
    // c hangs under b and b under a, so walking up from c reaches a. The reverse gives no loop,
    // since a has no reference to walk to, and a null reference ends the walk at once.
    QVERIFY(a.settingAsReferenceFrameWillCreateALoop(&c));
    QVERIFY(!c.settingAsReferenceFrameWillCreateALoop(&a));
    QVERIFY(!a.settingAsReferenceFrameWillCreateALoop(nullptr));

    QSignalSpy spyA(&a, &Frame::modified);
    WarningCatcher catcher;
    a.setReferenceFrame(&a);
    a.setReferenceFrame(&c);
    QCOMPARE(catcher.warnings(), QStringList({kLoopWarning, kLoopWarning}));
    QVERIFY(a.referenceFrame() == nullptr);
    QCOMPARE(spyA.count(), 0);

    // A refused change keeps the previous reference frame.
    QSignalSpy spyB(&b, &Frame::modified);
    // c is a child of b, so this would close a loop below the root: b keeps a, emits nothing and
    // adds a third warning to the same catcher.
    b.setReferenceFrame(&c);
    QCOMPARE(b.referenceFrame(), &a);
    QCOMPARE(spyB.count(), 0);
    QCOMPARE(catcher.warnings().size(), 3);
}

void tst_Frame::referenceFrameChangeSignals()
{
    Frame parent(Vec(0, 0, 5), Quaternion());
    Frame child(Vec(1, 0, 0), Quaternion());
    QSignalSpy spy(&child, &Frame::modified);
    child.setReferenceFrame(&parent);
    QCOMPARE(spy.count(), 1);
    child.setReferenceFrame(&parent);
    QCOMPARE(spy.count(), 1);
    // The local members stay: the frame moves along with its new parent.
    QCOMPARE(child.translation(), Vec(1, 0, 0));
    QCOMPARE(child.position(), Vec(1, 0, 5));
    child.setReferenceFrame(nullptr);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(child.position(), Vec(1, 0, 0));
}

void tst_Frame::destroyedReferenceFrameReadsAsWorld()
{
    Frame child(Vec(1, 0, 0), Quaternion());
    {
        Frame parent(Vec(0, 0, 5), Quaternion(Vec(0, 0, 1), kPi / 2));
        child.setReferenceFrame(&parent);
        COMPARE_VEC(child.position(), Vec(0, 1, 5), 1e-6f);
    }
    // The reference reads as null once the parent is destroyed, not as a dangling pointer. The
    // child keeps its local (1, 0, 0), which is now its world position.
    QVERIFY(child.referenceFrame() == nullptr);
    QCOMPARE(child.position(), Vec(1, 0, 0));
    QCOMPARE(child.coordinatesOf(Vec(1, 0, 0)), Vec());
}

void tst_Frame::childOfRotatedParent()
{
    Frame parent(Vec(0, 0, 5), Quaternion(Vec(0, 0, 1), kPi / 2));
    Frame child(Vec(1, 0, 0), Quaternion());
    child.setReferenceFrame(&parent);

    // The parent's quarter turn takes x to y, so the child's local (1, 0, 0) becomes (0, 1, 0),
    // and the parent's translation adds 5 along z.
    COMPARE_VEC(child.position(), Vec(0, 1, 5), 1e-6f);
    COMPARE_VEC(child.coordinatesOf(Vec(0, 1, 5)), Vec(0, 0, 0), 1e-6f);
    COMPARE_VEC(child.coordinatesOfIn(Vec(0, 0, 0), &parent), Vec(1, 0, 0), 1e-6f);
    // The point is (2, 0, 0) in the parent, (0, 2, 0) after its turn and (0, 2, 5) in the world.
    // The transform functions in the next lines turn a vector and skip the translations.
    COMPARE_VEC(child.inverseCoordinatesOf(Vec(1, 0, 0)), Vec(0, 2, 5), 1e-6f);
    COMPARE_VEC(child.inverseTransformOf(Vec(1, 0, 0)), Vec(0, 1, 0), 1e-6f);
    COMPARE_VEC(child.transformOf(Vec(0, 1, 0)), Vec(1, 0, 0), 1e-6f);
    // The local variant goes up one level and stops in the parent's coordinates: (0, 0, 1) plus
    // the translation (1, 0, 0).
    COMPARE_VEC(child.localInverseCoordinatesOf(Vec(0, 0, 1)), Vec(1, 0, 1), 1e-6f);
    COMPARE_ROTATION(child.orientation(), parent.rotation(), 1e-12);

    float x, y, z;
    child.getPosition(x, y, z);
    COMPARE_VEC(Vec(x, y, z), Vec(0, 1, 5), 1e-6f);
    double q0, q1, q2, q3;
    child.getOrientation(q0, q1, q2, q3);
    COMPARE_ROTATION(Quaternion(q0, q1, q2, q3), parent.orientation(), 1e-12);
}

// A small tree: world <- a <- b <- c, and world <- d.
struct Tree
{
    Tree()
        : a(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 0.7)),
          b(Vec(-2, 0, 1), Quaternion(Vec(1, 1, 0), -1.1)),
          c(Vec(0.5f, 0.5f, -4), Quaternion(Vec(1, -2, 3), 2.3)),
          d(Vec(3, -1, 0), Quaternion(Vec(0, 1, 0), 0.4))
    {
        // Linking keeps the local placements given above, so they become relative to the new
        // reference frames. Members are declared a to d, so children are destroyed before the
        // frames they refer to.
        b.setReferenceFrame(&a);
        c.setReferenceFrame(&b);
    }
    const Frame* byName(const QString& name) const
    {
        if (name == QLatin1String("a"))
            return &a;
        if (name == QLatin1String("b"))
            return &b;
        if (name == QLatin1String("c"))
            return &c;
        if (name == QLatin1String("d"))
            return &d;
        return nullptr; // the world
    }
    Frame a, b, c, d;
};

void tst_Frame::conversionsAgree_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("other");

    const QStringList names{QStringLiteral("world"), QStringLiteral("a"), QStringLiteral("b"),
                            QStringLiteral("c"), QStringLiteral("d")};
    // The world has no Frame object to call, so it is left out as the first frame and appears only
    // as the other one. That gives 4 times 5, or 20 rows, including each frame paired with itself.
    for (const QString& frame : names.mid(1))
        for (const QString& other : names)
            QTest::newRow(qPrintable(frame + QStringLiteral(" and ") + other)) << frame << other;
}

void tst_Frame::conversionsAgree()
{
    QFETCH(QString, frame);
    QFETCH(QString, other);
    const Tree tree;
    const Frame* f = tree.byName(frame);
    const Frame* o = tree.byName(other);
    const Vec p(0.3f, -1.7f, 2.2f);

    // World references computed from the basic walks.
    const Vec pointFromOther = f->coordinatesOf(o ? o->inverseCoordinatesOf(p) : p);
    // The expected values pass through the world: out of one frame with the inverse conversion,
    // then into the other. A null other frame stands for the world and drops one of the two steps.
    const Vec vectorFromOther = f->transformOf(o ? o->inverseTransformOf(p) : p);
    const Vec pointInOther = o ? o->coordinatesOf(f->inverseCoordinatesOf(p)) : f->inverseCoordinatesOf(p);
    const Vec vectorInOther = o ? o->transformOf(f->inverseTransformOf(p)) : f->inverseTransformOf(p);

    // The From forms take p in the other frame's coordinates; the In forms take it in f's own and
    // deliver it in the other's. The tolerance leaves room for float rounding along different
    // routes.
    COMPARE_VEC(f->coordinatesOfFrom(p, o), pointFromOther, 1e-4f);
    COMPARE_VEC(f->transformOfFrom(p, o), vectorFromOther, 1e-4f);
    COMPARE_VEC(f->coordinatesOfIn(p, o), pointInOther, 1e-4f);
    COMPARE_VEC(f->transformOfIn(p, o), vectorInOther, 1e-4f);

    // Round trips.
    COMPARE_VEC(f->inverseCoordinatesOf(f->coordinatesOf(p)), p, 1e-4f);
    COMPARE_VEC(f->localInverseCoordinatesOf(f->localCoordinatesOf(p)), p, 1e-4f);
    COMPARE_VEC(f->inverseTransformOf(f->transformOf(p)), p, 1e-4f);
    COMPARE_VEC(f->localInverseTransformOf(f->localTransformOf(p)), p, 1e-4f);
    QCOMPARE(f->transformOf(p).norm(), p.norm());

    // The array forms give the same values.
    float res[3];
    f->getCoordinatesOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->coordinatesOf(p));
    f->getInverseCoordinatesOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->inverseCoordinatesOf(p));
    f->getLocalCoordinatesOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->localCoordinatesOf(p));
    f->getLocalInverseCoordinatesOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->localInverseCoordinatesOf(p));
    f->getCoordinatesOfIn(p, res, o);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->coordinatesOfIn(p, o));
    f->getCoordinatesOfFrom(p, res, o);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->coordinatesOfFrom(p, o));
    f->getTransformOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->transformOf(p));
    f->getInverseTransformOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->inverseTransformOf(p));
    f->getLocalTransformOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->localTransformOf(p));
    f->getLocalInverseTransformOf(p, res);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->localInverseTransformOf(p));
    f->getTransformOfIn(p, res, o);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->transformOfIn(p, o));
    f->getTransformOfFrom(p, res, o);
    QCOMPARE(Vec(res[0], res[1], res[2]), f->transformOfFrom(p, o));
}

void tst_Frame::worldSetters()
{
    Tree tree;
    const Vec p(4, -3, 2);
    const Quaternion q(Vec(1, 0, 1), 0.9);
    QSignalSpy spy(&tree.c, &Frame::modified);

    // c lies three levels down, so the setter has to undo the placements of b and a to find the
    // local translation that puts c at world p.
    tree.c.setPosition(p);
    COMPARE_VEC(tree.c.position(), p, 1e-5f);
    tree.c.setOrientation(q);
    COMPARE_ROTATION(tree.c.orientation(), q, 1e-6);
    QCOMPARE(spy.count(), 2);

    tree.c.setPosition(0, 0, 0);
    tree.c.setOrientation(0, 0, 0, 1);
    QCOMPARE(spy.count(), 4);
    tree.c.setPositionAndOrientation(p, q);
    QCOMPARE(spy.count(), 5);
    COMPARE_VEC(tree.c.position(), p, 1e-5f);
    COMPARE_ROTATION(tree.c.orientation(), q, 1e-6);
    // The parents are untouched.
    QCOMPARE(tree.b.translation(), Vec(-2, 0, 1));
}

void tst_Frame::translateThroughConstraint()
{
    Frame f(Vec(1, 2, 3), Quaternion());
    RecordingConstraint zero(RecordingConstraint::ZeroTranslation);
    f.setConstraint(&zero);
    QSignalSpy spy(&f, &Frame::modified);

    Vec t(5, 5, 5);
    f.translate(t);
    QCOMPARE(f.translation(), Vec(1, 2, 3));
    // The signal is sent although the filtered step is null and the frame did not move.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(t, Vec());
    QCOMPARE(zero.frames, QList<Frame*>{&f});

    RecordingConstraint halve(RecordingConstraint::HalveTranslation);
    f.setConstraint(&halve);
    float x = 2, y = 4, z = 6;
    f.translate(x, y, z);
    // The three floats are taken by reference and halved to (1, 2, 3), which added to the old (1,
    // 2, 3) gives (2, 4, 6).
    QCOMPARE(Vec(x, y, z), Vec(1, 2, 3));
    QCOMPARE(f.translation(), Vec(2, 4, 6));
    QCOMPARE(spy.count(), 2);
}

void tst_Frame::translateOverloads()
{
    Frame f;
    const Vec step(1, 0, 0);
    // A const Vec, literals and a temporary cannot bind to the non-const references of the writing
    // overloads, so these calls go to the forms that report nothing back.
    f.translate(step);
    f.translate(0.0f, 2.0f, 0.0f);
    f.translate(Vec(0, 0, 3));
    QCOMPARE(f.translation(), Vec(1, 2, 3));
}

void tst_Frame::rotateThroughConstraint()
{
    Frame f;
    RecordingConstraint block(RecordingConstraint::BlockRotation);
    f.setConstraint(&block);
    QSignalSpy spy(&f, &Frame::modified);

    Quaternion q(Vec(0, 0, 1), 1.0);
    f.rotate(q);
    QCOMPARE(spy.count(), 1);
    COMPARE_ROTATION(f.rotation(), Quaternion(), 0.0);
    COMPARE_ROTATION(q, Quaternion(), 0.0);

    // A turn of 1 radian about z, written out as components: the half angle goes into the sine and
    // cosine. After blocking, they hold the identity (0, 0, 0, 1).
    double q0 = 0, q1 = 0, q2 = std::sin(0.5), q3 = std::cos(0.5);
    f.rotate(q0, q1, q2, q3);
    QCOMPARE(q2, 0.0);
    QCOMPARE(q3, 1.0);
    QCOMPARE(block.calls, QStringList({QStringLiteral("rotation"), QStringLiteral("rotation")}));
}

void tst_Frame::rotateNormalizes()
{
    Frame f;
    const Quaternion quarter(Vec(0, 0, 1), kPi / 2);
    f.rotate(quarter);
    f.rotate(Quaternion(0, 0, 0, 3)); // a scaled identity leaves only the normalization
    COMPARE_ROTATION(f.rotation(), quarter, 1e-12);
    // The half angle kPi / 4 makes this a second quarter turn. Together they form a half turn,
    // which takes x to -x.
    f.rotate(0.0, 0.0, std::sin(kPi / 4), std::cos(kPi / 4));
    COMPARE_VEC(f.inverseTransformOf(Vec(1, 0, 0)), Vec(-1, 0, 0), 1e-6f);
}

void tst_Frame::setRotationWithConstraintNormalizes()
{
    Frame f;
    Quaternion q(0.0, 0.0, 2.0, 2.0);
    // No constraint is installed, yet the input is normalised: (0, 0, 2, 2) becomes a quarter turn
    // about z, and q is overwritten with what the frame stored.
    f.setRotationWithConstraint(q);
    const Quaternion expected(0.0, 0.0, std::sqrt(0.5), std::sqrt(0.5));
    COMPARE_ROTATION(f.rotation(), expected, 1e-12);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(q[i], f.rotation()[i]);
}

void tst_Frame::constrainedSetters()
{
    Frame f(Vec(2, 0, 0), Quaternion());
    RecordingConstraint halve(RecordingConstraint::HalveTranslation);
    f.setConstraint(&halve);
    QSignalSpy spy(&f, &Frame::modified);

    Vec t(4, 2, 0);
    // The constraint sees the step from the current translation, not the target: from (2, 0, 0) to
    // (4, 2, 0) is (2, 2, 0), halved to (1, 1, 0), so the frame reaches (3, 1, 0). That place, not
    // the step, is written back into t.
    f.setTranslationWithConstraint(t);
    QCOMPARE(f.translation(), Vec(3, 1, 0));
    QCOMPARE(t, Vec(3, 1, 0));
    QCOMPARE(spy.count(), 1);

    halve.calls.clear();
    Vec t2(5, 1, 0);
    Quaternion q2(Vec(1, 0, 0), 0.5);
    f.setTranslationAndRotationWithConstraint(t2, q2);
    // The translation is filtered first here; rotateAroundPoint() asks in the opposite order.
    QCOMPARE(halve.calls, QStringList({QStringLiteral("translation"), QStringLiteral("rotation")}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(f.translation(), Vec(4, 1, 0));
    QCOMPARE(t2, f.translation());
    COMPARE_ROTATION(f.rotation(), Quaternion(Vec(1, 0, 0), 0.5), 1e-12);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(q2[i], f.rotation()[i]);

    RecordingConstraint block(RecordingConstraint::BlockRotation);
    f.setConstraint(&block);
    Quaternion q3(Vec(0, 1, 0), 1.0);
    f.setRotationWithConstraint(q3);
    // The blocked step is the identity, so the frame keeps its earlier rotation, and q3 receives
    // that rotation rather than the identity.
    COMPARE_ROTATION(f.rotation(), Quaternion(Vec(1, 0, 0), 0.5), 1e-12);
    COMPARE_ROTATION(q3, f.rotation(), 0.0);
}

void tst_Frame::constrainedWorldSetters()
{
    Frame parent(Vec(0, 0, 5), Quaternion(Vec(0, 0, 1), kPi / 2));
    Frame child;
    child.setReferenceFrame(&parent);

    Vec p(0, 1, 5);
    // World (0, 1, 5) lies at (1, 0, 0) in the parent. The result is written back in those
    // coordinates, so a caller cannot reuse p as a world position afterwards.
    child.setPositionWithConstraint(p);
    COMPARE_VEC(child.position(), Vec(0, 1, 5), 1e-6f);
    COMPARE_VEC(p, Vec(1, 0, 0), 1e-6f); // written back relative to the parent

    Quaternion o = parent.orientation(); // world orientation equal to the parent's
    child.setOrientationWithConstraint(o);
    COMPARE_ROTATION(child.rotation(), Quaternion(), 1e-12);
    COMPARE_ROTATION(o, Quaternion(), 1e-12);

    RecordingConstraint halve(RecordingConstraint::HalveTranslation);
    child.setConstraint(&halve);
    QSignalSpy spy(&child, &Frame::modified);
    Vec p2(0, 3, 5); // local (3, 0, 0): a local step of (2, 0, 0), halved
    Quaternion o2 = parent.orientation() * Quaternion(Vec(0, 1, 0), 0.3);
    child.setPositionAndOrientationWithConstraint(p2, o2);
    QCOMPARE(spy.count(), 1);
    // The child starts at (1, 0, 0) from the first part of the test, so half the step of 2 brings
    // it to (2, 0, 0). The constraint works on local displacements, although the request was given
    // in the world.
    COMPARE_VEC(child.translation(), Vec(2, 0, 0), 1e-5f);
    COMPARE_VEC(p2, child.translation(), 0.0f);
    COMPARE_ROTATION(child.rotation(), Quaternion(Vec(0, 1, 0), 0.3), 1e-6);
    COMPARE_ROTATION(o2, child.rotation(), 0.0);
}

void tst_Frame::rotateAroundPoint()
{
    Frame f(Vec(1, 0, 0), Quaternion());
    QSignalSpy spy(&f, &Frame::modified);
    f.rotateAroundPoint(Quaternion(Vec(0, 0, 1), kPi / 2), Vec(0, 0, 0));
    QCOMPARE(spy.count(), 1);
    COMPARE_VEC(f.position(), Vec(0, 1, 0), 1e-6f);
    COMPARE_ROTATION(f.rotation(), Quaternion(Vec(0, 0, 1), kPi / 2), 1e-7);

    // The rotation is local: about the frame's own x axis, now world y.
    f.rotateAroundPoint(Quaternion(Vec(1, 0, 0), kPi / 2), Vec(0, 1, 1));
    // From the point (0, 1, 1) to the frame is (0, 0, -1). A quarter turn about world y takes that
    // to (-1, 0, 0), and adding the point gives (-1, 1, 1).
    COMPARE_VEC(f.position(), Vec(-1, 1, 1), 1e-5f);
    COMPARE_VEC(f.inverseTransformOf(Vec(1, 0, 0)), Vec(0, 1, 0), 1e-5f);
    QCOMPARE(spy.count(), 2);
}

void tst_Frame::rotateAroundPointInReferenceFrame()
{
    Frame parent(Vec(0, 0, 5), Quaternion(Vec(0, 0, 1), kPi / 2));
    Frame child(Vec(1, 0, 0), Quaternion());
    child.setReferenceFrame(&parent);

    // The identity turn about any point leaves the frame where it is.
    child.rotateAroundPoint(Quaternion(), Vec(3, -2, 7));
    COMPARE_VEC(child.position(), Vec(0, 1, 5), 1e-6f);

    // A local half turn about z around the parent's origin (world (0, 0, 5)).
    child.rotateAroundPoint(Quaternion(Vec(0, 0, 1), kPi), Vec(0, 0, 5));
    // The point is given in world coordinates although the frame has a reference. From (0, 0, 5)
    // the offset (0, 1, 0) is reversed, giving (0, -1, 5) in the world and (-1, 0, 0) in the
    // parent.
    COMPARE_VEC(child.position(), Vec(0, -1, 5), 1e-5f);
    COMPARE_VEC(child.translation(), Vec(-1, 0, 0), 1e-5f);
}

void tst_Frame::rotateAroundPointBlocked()
{
    Frame f(Vec(1, 0, 0), Quaternion());
    RecordingConstraint block(RecordingConstraint::BlockRotation);
    f.setConstraint(&block);
    Quaternion q(Vec(0, 0, 1), kPi / 2);
    f.rotateAroundPoint(q, Vec(0, 0, 0));
    // The displacement follows from the rotation left by the constraint, here the identity, so the
    // rotation has to be filtered first. Computed from the requested rotation, it would swing the
    // frame to (0, 1, 0) without turning it.
    COMPARE_VEC(f.position(), Vec(1, 0, 0), 1e-6f);
    COMPARE_ROTATION(f.rotation(), Quaternion(), 0.0);
    QCOMPARE(block.calls, QStringList({QStringLiteral("rotation"), QStringLiteral("translation")}));

    // The const form leaves the caller's rotation alone.
    const Quaternion c(Vec(0, 0, 1), 1.0);
    f.rotateAroundPoint(c, Vec());
    QCOMPARE(c[2], std::sin(0.5));
}

void tst_Frame::projectOnLine_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<Vec>("start");
    QTest::addColumn<Vec>("origin");
    QTest::addColumn<Vec>("direction");
    QTest::addColumn<Vec>("expected");

    // The direction is not of unit length. Normalised, its dot product with (1, 2, 3) is 3; used
    // as it is, the frame would land at (0, 0, 12).
    QTest::newRow("z axis") << false << Vec(1, 2, 3) << Vec(0, 0, 0) << Vec(0, 0, 2) << Vec(0, 0, 3);
    // From the origin of the line to the start is (-4, 2, 3). Along (0, -1, 0) that is -2, which
    // gives (0, 2, 0), and adding the origin (5, 0, 0) gives (5, 2, 0).
    QTest::newRow("shifted line") << false << Vec(1, 2, 3) << Vec(5, 0, 0) << Vec(0, -1, 0) << Vec(5, 2, 0);
    QTest::newRow("on the line") << false << Vec(0, 0, 4) << Vec(0, 0, 0) << Vec(0, 0, 1) << Vec(0, 0, 4);
    QTest::newRow("rotated parent") << true << Vec(1, 2, 3) << Vec(0, 0, 0) << Vec(0, 0, 2) << Vec(0, 0, 3);
    QTest::newRow("rotated parent, x line") << true << Vec(1, 2, 3) << Vec(0, 1, 1) << Vec(3, 0, 0) << Vec(1, 1, 1);
}

void tst_Frame::projectOnLine()
{
    QFETCH(bool, withParent);
    QFETCH(Vec, start);
    QFETCH(Vec, origin);
    QFETCH(Vec, direction);
    QFETCH(Vec, expected);

    Frame parent(Vec(2, -1, 0), Quaternion(Vec(1, 1, 0), 0.8));
    Frame f;
    if (withParent)
        f.setReferenceFrame(&parent);
    // Placed before the spy exists, so the count covers projectOnLine() alone. It is 1 even for
    // the start that already lies on the line.
    f.setPosition(start);
    QSignalSpy spy(&f, &Frame::modified);
    f.projectOnLine(origin, direction);
    COMPARE_VEC(f.position(), expected, 1e-5f);
    QCOMPARE(spy.count(), 1);
}

void tst_Frame::projectOnNullDirection()
{
    Frame f(Vec(1, 2, 3), Quaternion());
    QSignalSpy spy(&f, &Frame::modified);
    WarningCatcher catcher;
    f.projectOnLine(Vec(0, 0, 0), Vec(0, 0, 0));
    // A NaN makes every ordering comparison false, so a check for a length below some limit would
    // miss it; it is refused like the null direction.
    f.projectOnLine(Vec(0, 0, 0), Vec(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    QCOMPARE(f.position(), Vec(1, 2, 3));
    QCOMPARE(spy.count(), 0);
    const QString warning = QStringLiteral("Frame::projectOnLine: null direction, frame left unchanged");
    QCOMPARE(catcher.warnings(), QStringList({warning, warning}));
}

void tst_Frame::alignSmallRotation()
{
    Frame f(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 10.0 * kPi / 180.0));
    // The null frame stands for the world. Ten degrees about z leave the x and y axes with a dot
    // product of about 0.985 with the world's, above the threshold 0.85, so the frame snaps.
    f.alignWithFrame(nullptr, false, 0.85f);
    COMPARE_ROTATION(f.orientation(), Quaternion(), 1e-6);
    QCOMPARE(f.position(), Vec(1, 2, 3));
}

void tst_Frame::alignBelowThreshold()
{
    const Quaternion q(Vec(1, 1, 1), 60.0 * kPi / 180.0);
    Frame f(Vec(), q);
    QSignalSpy spy(&f, &Frame::modified);
    // After 60 degrees about (1, 1, 1), the largest dot product between a frame axis and a world
    // axis is 2/3. That is below 0.85, so nothing is aligned and no signal is sent.
    f.alignWithFrame(nullptr, false, 0.85f);
    QCOMPARE(spy.count(), 0);
    COMPARE_ROTATION(f.rotation(), q, 0.0);
}

void tst_Frame::alignAndMove()
{
    Frame f(Vec(0, 0, 5), Quaternion(Vec(0, 1, 0), 10.0 * kPi / 180.0));
    const Vec originBefore = f.coordinatesOf(Vec(0, 0, 0));
    f.alignWithFrame(nullptr, true, 0.85f);
    COMPARE_ROTATION(f.orientation(), Quaternion(), 1e-6);
    // With move, the world origin keeps its coordinates in the frame, so the frame itself has to
    // shift: from (0, 0, 5) to about (-0.87, 0, 4.92). The last check makes sure that it moved.
    COMPARE_VEC(f.coordinatesOf(Vec(0, 0, 0)), originBefore, 1e-5f);
    QVERIFY(f.position() != Vec(0, 0, 5));
}

namespace {

// True when every axis of f is parallel or anti-parallel to an axis of other
// (the world when null).
bool axesAligned(const Frame& f, const Frame* other)
{
    for (int i = 0; i < 3; ++i) {
        const Vec axis = f.inverseTransformOf(Vec(i == 0, i == 1, i == 2));
        float best = 0.0f;
        for (int j = 0; j < 3; ++j) {
            const Vec ref = other ? other->inverseTransformOf(Vec(j == 0, j == 1, j == 2)) : Vec(j == 0, j == 1, j == 2);
            best = std::max(best, std::fabs(dot(axis, ref)));
        }
        // A dot product within 1e-5 of 1 allows an angle of about 0.26 degrees, room for float
        // rounding but far less than the misalignments used in the tests.
        if (best < 1.0f - 1e-5f)
            return false;
    }
    return true;
}

} // namespace

void tst_Frame::alignWithOtherFrame()
{
    Frame camera(Vec(0, 0, 10), Quaternion(Vec(1, 0.3f, 0), 0.6));
    // Close to a quarter turn of the camera about its own y axis.
    Frame f(Vec(2, 0, 0), camera.orientation() * Quaternion(Vec(0, 1, 0), kPi / 2 + 0.1) * Quaternion(Vec(1, 0, 0), 0.05));
    QVERIFY(!axesAligned(f, &camera));
    f.alignWithFrame(&camera, false, 0.85f);
    // The check accepts axes matched in a different order, since the frame starts close to a
    // quarter turn from the camera and need not end with the camera's own orientation.
    QVERIFY(axesAligned(f, &camera));
    QCOMPARE(f.position(), Vec(2, 0, 0));

    // With move, the camera's origin keeps its coordinates in the frame.
    Frame g(Vec(2, 0, 0), camera.orientation() * Quaternion(Vec(0, 0, 1), 0.2));
    const Vec before = g.coordinatesOf(camera.position());
    g.alignWithFrame(&camera, true);
    QVERIFY(axesAligned(g, &camera));
    COMPARE_VEC(g.coordinatesOf(camera.position()), before, 1e-4f);
}

void tst_Frame::alignChildOfRotatedParent()
{
    Frame parent(Vec(1, 1, 1), Quaternion(Vec(1, 2, 0), 0.9));
    Frame child(Vec(0, 0, 3), Quaternion());
    child.setReferenceFrame(&parent);
    // A world orientation 8 degrees off the world axes.
    child.setOrientation(Quaternion(Vec(0, 1, 1), 8.0 * kPi / 180.0));
    const Vec before = child.coordinatesOf(Vec(0, 0, 0));
    child.alignWithFrame(nullptr, true);
    // Aligned with the world and not with the parent: the local rotation ends as the inverse of
    // the parent's.
    COMPARE_ROTATION(child.orientation(), Quaternion(), 1e-5);
    COMPARE_VEC(child.coordinatesOf(Vec(0, 0, 0)), before, 1e-4f);
    QCOMPARE(child.referenceFrame(), &parent);
}

void tst_Frame::matrices()
{
    const Frame f(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), kPi / 2));
    double m[4][4];
    double flat[16];
    f.getMatrix(m);
    f.getMatrix(flat);
    // Both forms hold the matrix by columns: the first index of m is the column, and element 4 * c
    // + r of the flat array is row r of column c. The translation is column 3, elements 12 to 14.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            QCOMPARE(flat[4 * c + r], m[c][r]);
    QCOMPARE(flat[12], 1.0);
    QCOMPARE(flat[13], 2.0);
    QCOMPARE(flat[14], 3.0);
    QCOMPARE(flat[15], 1.0);
    // Column 0 is the image of x: (0, 1, 0).
    QVERIFY(std::fabs(flat[0]) < 1e-12);
    QVERIFY(std::fabs(flat[1] - 1.0) < 1e-12);
    QCOMPARE(flat[3], 0.0);

    const double* shared = f.matrix();
    for (int i = 0; i < 16; ++i)
        QCOMPARE(shared[i], flat[i]);
}

void tst_Frame::sharedMatrixStorage()
{
    const Frame a(Vec(1, 0, 0), Quaternion());
    const Frame b(Vec(0, 7, 0), Quaternion());
    const double* ma = a.matrix();
    QCOMPARE(ma[12], 1.0);
    const double* mb = b.matrix();
    // Frames share one buffer: b.matrix() has overwritten what ma pointed to, and the following
    // worldMatrix() call puts a's values back. A caller that needs two matrices at once has to
    // copy them with getMatrix().
    QCOMPARE(ma, mb);
    QCOMPARE(ma[13], 7.0);
    QCOMPARE(a.worldMatrix(), ma); // no reference frame: matrix() itself
    QCOMPARE(ma[12], 1.0);
}

void tst_Frame::worldMatrix()
{
    Tree tree;
    const double* w = tree.c.worldMatrix();
    QCOMPARE(w, tree.a.matrix()); // the same storage
    // The call on a above replaced the contents of the buffer, so the matrix of c has to be
    // computed again before w is read.
    w = tree.c.worldMatrix();
    const Vec p(0.5f, -2, 1);
    const Vec expected = tree.c.inverseCoordinatesOf(p);
    // Column-major product with a fourth coordinate of 1: w[0], w[4], w[8] and w[12] form the
    // first row.
    const Vec image(float(w[0] * p.x + w[4] * p.y + w[8] * p.z + w[12]),
                    float(w[1] * p.x + w[5] * p.y + w[9] * p.z + w[13]),
                    float(w[2] * p.x + w[6] * p.y + w[10] * p.z + w[14]));
    COMPARE_VEC(image, expected, 1e-4f);

    double copy[16];
    double copy4[4][4];
    tree.c.getWorldMatrix(copy);
    tree.c.getWorldMatrix(copy4);
    for (int i = 0; i < 16; ++i) {
        QVERIFY(std::fabs(copy[i] - w[i]) < 1e-12);
        QCOMPARE(copy4[i / 4][i % 4], copy[i]);
    }
}

void tst_Frame::setFromMatrix()
{
    const Frame source(Vec(1, -2, 3), Quaternion(Vec(1, 2, 3), 1.3));
    double m[4][4];
    source.getMatrix(m);

    Frame f;
    RecordingConstraint zero(RecordingConstraint::ZeroTranslation);
    f.setConstraint(&zero);
    QSignalSpy spy(&f, &Frame::modified);
    f.setFromMatrix(m);
    QCOMPARE(spy.count(), 1);
    // Loading a matrix counts as a plain setter: the constraint is not asked. Had it been, it
    // would have cancelled the step and left the frame at the origin.
    QVERIFY(zero.calls.isEmpty());
    COMPARE_VEC(f.translation(), source.translation(), 1e-6f);
    COMPARE_ROTATION(f.rotation(), source.rotation(), 1e-6);

    // A homogeneous coefficient of 2 divides the whole matrix by 2.
    double scaled[16];
    source.getMatrix(scaled);
    for (double& value : scaled)
        value *= 2.0;
    QCOMPARE(scaled[15], 2.0);
    Frame g;
    g.setFromMatrix(scaled);
    COMPARE_VEC(g.translation(), source.translation(), 1e-6f);
    COMPARE_ROTATION(g.rotation(), source.rotation(), 1e-6);
}

void tst_Frame::setFromMatrixRefusesNullCoefficient_data()
{
    QTest::addColumn<double>("coefficient");
    QTest::newRow("zero") << 0.0;
    // Negative and not exactly zero, so the check has to use a magnitude with a threshold. The NaN
    // row covers a value for which such a comparison is false.
    QTest::newRow("tiny negative") << -1e-9;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
}

void tst_Frame::setFromMatrixRefusesNullCoefficient()
{
    QFETCH(double, coefficient);
    Frame f(Vec(1, 2, 3), Quaternion(Vec(0, 1, 0), 0.5));
    double m[16];
    Frame(Vec(9, 9, 9), Quaternion()).getMatrix(m);
    m[15] = coefficient;
    QSignalSpy spy(&f, &Frame::modified);
    WarningCatcher catcher;
    f.setFromMatrix(m);
    QCOMPARE(catcher.warnings(), QStringList{kMatrixWarning});
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.translation(), Vec(1, 2, 3));
    COMPARE_ROTATION(f.rotation(), Quaternion(Vec(0, 1, 0), 0.5), 0.0);
}

void tst_Frame::inverses()
{
    Tree tree;
    RecordingConstraint c;
    tree.c.setConstraint(&c);
    const Vec p(1, -1, 2);

    const Frame inv = tree.c.inverse();
    // inverse() undoes the local placement and stays under the same reference frame;
    // worldInverse() undoes the whole chain and has none. Neither takes over the constraint.
    QCOMPARE(inv.referenceFrame(), &tree.b);
    QVERIFY(inv.constraint() == nullptr);
    COMPARE_VEC(inv.localInverseCoordinatesOf(tree.c.localInverseCoordinatesOf(p)), p, 1e-5f);

    const Frame worldInv = tree.c.worldInverse();
    QVERIFY(worldInv.referenceFrame() == nullptr);
    QVERIFY(worldInv.constraint() == nullptr);
    COMPARE_VEC(worldInv.inverseCoordinatesOf(tree.c.inverseCoordinatesOf(p)), p, 1e-4f);
}

void tst_Frame::copyAndAssignment()
{
    Frame parent(Vec(0, 0, 1), Quaternion());
    Frame f(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 0.4));
    RecordingConstraint c;
    f.setConstraint(&c);
    f.setReferenceFrame(&parent);
    int received = 0;
    connect(&f, &Frame::modified, [&received] { ++received; });

    Frame copy(f);
    QCOMPARE(copy.translation(), f.translation());
    COMPARE_ROTATION(copy.rotation(), f.rotation(), 0.0);
    QCOMPARE(copy.constraint(), static_cast<Constraint*>(&c));
    QCOMPARE(copy.referenceFrame(), &parent);
    copy.setTranslation(Vec(5, 5, 5)); // f's connections are not copied
    QCOMPARE(received, 0);
    QCOMPARE(f.translation(), Vec(1, 2, 3));

    Frame other;
    QSignalSpy spy(&other, &Frame::modified);
    other = f;
    QCOMPARE(spy.count(), 2); // placement, then the new reference frame
    QCOMPARE(other.position(), f.position());
    other = f;
    QCOMPARE(spy.count(), 3); // same reference frame: one signal only
}

void tst_Frame::domElement()
{
    Frame parent(Vec(0, 0, 5), Quaternion(Vec(0, 0, 1), kPi / 2));
    Frame child(Vec(1, 0, 0), Quaternion(Vec(1, 0, 0), 0.5));
    child.setReferenceFrame(&parent);
    QDomDocument document;
    const QDomElement e = child.domElement(QStringLiteral("ManipulatedFrame"), document);
    QCOMPARE(e.tagName(), QStringLiteral("ManipulatedFrame"));
    // The element is created but not inserted in the document; that is left to the caller.
    QVERIFY(e.parentNode().isNull());

    const QDomElement position = e.firstChildElement();
    QCOMPARE(position.tagName(), QStringLiteral("position"));
    const QDomElement orientation = position.nextSiblingElement();
    QCOMPARE(orientation.tagName(), QStringLiteral("orientation"));
    QVERIFY(orientation.nextSiblingElement().isNull());

    // World values, not the local members.
    COMPARE_VEC(Vec(position), Vec(0, 1, 5), 1e-5f);
    COMPARE_ROTATION(Quaternion(orientation), child.orientation(), 1e-5);
}

void tst_Frame::initFromDOMElement()
{
    QDomDocument document;
    const Frame source(Vec(1.5f, -2, 0.25f), Quaternion(Vec(1, 1, 0), 0.7));
    QDomElement e = source.domElement(QStringLiteral("frame"), document);
    // With a null node as the position, insertBefore() puts the new element first. A reader that
    // expects the position there would miss it; the unknown tag is skipped without a warning.
    e.insertBefore(document.createElement(QStringLiteral("unknown")), QDomNode());

    Frame f;
    QSignalSpy spy(&f, &Frame::modified);
    WarningCatcher catcher;
    f.initFromDOMElement(e);
    QVERIFY(catcher.warnings().isEmpty());
    QCOMPARE(spy.count(), 2);
    COMPARE_VEC(f.position(), source.position(), 1e-5f);
    COMPARE_ROTATION(f.orientation(), source.orientation(), 1e-5);

    // An absent child leaves that part alone; a malformed attribute warns.
    QDomElement onlyPosition = document.createElement(QStringLiteral("frame"));
    QDomElement position = document.createElement(QStringLiteral("position"));
    position.setAttribute(QStringLiteral("x"), QStringLiteral("4"));
    position.setAttribute(QStringLiteral("y"), QStringLiteral("oops"));
    position.setAttribute(QStringLiteral("z"), QStringLiteral("6"));
    onlyPosition.appendChild(position);
    f.initFromDOMElement(onlyPosition);
    // The malformed y is read as 0, not kept at its old -2, and the other two attributes are still
    // used.
    QCOMPARE(f.position(), Vec(4, 0, 6));
    COMPARE_ROTATION(f.orientation(), source.orientation(), 1e-5);
    QCOMPARE(catcher.warnings(),
             QStringList{QStringLiteral("Bad float syntax for attribute \"y\" in initialization of \"position\". Setting value to 0.")});
}

void tst_Frame::initFromDOMElementUnderOtherReference()
{
    QDomDocument document;
    const Frame source(Vec(3, 1, -2), Quaternion(Vec(0, 1, 0), 1.1));
    const QDomElement e = source.domElement(QStringLiteral("frame"), document);

    Frame parent(Vec(10, 0, 0), Quaternion(Vec(1, 0, 0), 0.6));
    Frame f;
    f.setReferenceFrame(&parent);
    // The element holds world values, so loading under the rotated parent gives different local
    // members but the same place in the world.
    f.initFromDOMElement(e);
    COMPARE_VEC(f.position(), source.position(), 1e-4f);
    COMPARE_ROTATION(f.orientation(), source.orientation(), 1e-5);
    QCOMPARE(f.referenceFrame(), &parent);
}

// No application object is created; the signals here are delivered by direct calls and need no
// event loop.
QTEST_APPLESS_MAIN(tst_Frame)

#include "tst_frame.moc"
