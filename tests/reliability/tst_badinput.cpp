// Bad input given to Camera, Frame, KeyFrameInterpolator and the viewer: null
// pointers where the interface allows them, zero and negative sizes, NaN and
// infinite coordinates. Each row applies one bad value, compares the warnings
// with those the library documents for it (none for most: such values are
// accepted as they are), and then uses the object the way an application
// would (matrices, conversions, placement, drawing, saving and reading its
// element back), which must neither crash nor warn.
#include "modalanswerer.h"
#include "reliabilitytest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/constraint.h>
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>
#include <korvane/viewer/viewer.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace korvane;
using namespace reliability;

using CameraAction = std::function<void(Camera&)>;
using FrameAction = std::function<void(Frame&)>;
using InterpolatorAction = std::function<void(KeyFrameInterpolator&, Frame&)>;
using ViewerAction = std::function<void(Korvane&)>;
// Qt Test keeps table values in QVariant, so each std::function type has to be a declared metatype
// before addColumn() and QFETCH can carry it. The macro specialises a Qt template and so has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(CameraAction)
Q_DECLARE_METATYPE(FrameAction)
Q_DECLARE_METATYPE(InterpolatorAction)
Q_DECLARE_METATYPE(ViewerAction)

namespace {

// These stand at namespace scope so that the row lambdas can use them without capturing anything.
// NaN compares false with every number, so a range test written as "value <= 0" does not catch it,
// while -kInf is caught.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// These texts are compared whole, both as the expected warnings of a row and in unexpected(). A
// change of wording in the library has to be made here too, or the rows fail.
const QString radiusWarning = QStringLiteral("Scene radius must be positive - Ignoring value");
const QString loopWarning =
    QStringLiteral("Frame::setReferenceFrame would create a loop in Frame hierarchy");
const QString matrixWarning = QStringLiteral("Frame::setFromMatrix: Null homogeneous coefficient");
const QString monotoneWarning =
    QStringLiteral("Error in KeyFrameInterpolator::addKeyFrame: time is not monotone");
const QString nullDirectionWarning =
    QStringLiteral("Frame::projectOnLine: null direction, frame left unchanged");

// Warnings one per line, so that a failed comparison shows them.
QString lines(const QStringList& messages)
{
    // An empty list gives an empty string, which is why "no warnings" can be checked against
    // QString(). Number and order count: a warning printed twice differs from the same one printed
    // once.
    return messages.join(QLatin1Char('\n'));
}

// What remains of the warnings printed while a damaged object is used once
// the library's own refusals are taken out (a camera whose view direction is
// NaN cannot be centred on the scene, and says so). X errors that the window
// system reports about a window of no size are not the library's either.
QStringList unexpected(const QStringList& messages)
{
    // The three refusals are matched in full and the X errors by their prefix. The loop,
    // monotone-time and aspect-ratio warnings are not let through, so one of them during later use
    // fails the row.
    QStringList rest;
    for (const QString& message : messages)
        if (message != radiusWarning && message != nullDirectionWarning
            && message != matrixWarning && !message.startsWith("QXcbConnection: XCB error"))
            rest << message;
    return rest;
}

// Writes an object's element and reads it back into the object.
template <class T>
void reread(T& object)
{
    // The element goes through bytes and a second document, so the numbers are really written as
    // text and parsed again. A failed QVERIFY returns from this helper only: the failure is
    // recorded, but the calling test runs on.
    QDomDocument document(QStringLiteral("KORVANE"));
    document.appendChild(object.domElement(QStringLiteral("Element"), document));
    QDomDocument parsed;
    QVERIFY(parsed.setContent(document.toByteArray()));
    object.initFromDOMElement(parsed.documentElement());
}

// A viewer shown once for the whole test: its context serves the GL calls of
// the camera, frame and interpolator rows too.
class Scene : public Korvane
{
public:
    // Extra drawing for one row, run at the end of draw() and therefore also during a selection.
    // It stays set until it is cleared, so viewer() empties it before the next row.
    ViewerAction inDraw;

protected:
    void draw() override
    {
        // The triangle around the origin gives painting, selection and snapshots some real
        // content, whatever the row adds through inDraw.
        glBegin(GL_TRIANGLES);
        glVertex3f(-0.5f, -0.5f, 0.0f);
        glVertex3f(0.5f, -0.5f, 0.0f);
        glVertex3f(0.0f, 0.5f, 0.0f);
        glEnd();
        if (inDraw)
            inDraw(*this);
    }
    void drawWithNames() override
    {
        // The name is pushed before the drawing and popped after it, so the name stack returns to
        // its former depth. Whatever inDraw draws is recorded under the same name 1.
        glPushName(1);
        draw();
        glPopName();
    }
};

} // namespace

// Qt Test calls each _data() function before the test of the same name and then runs that test
// once per row. Cameras, frames and interpolators are made anew for each row, but the viewer is
// shared, so a test that alters its settings has to put them back.
class tst_BadInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void camera_data();
    void camera();
    void frame_data();
    void frame();
    void interpolator_data();
    void interpolator();
    void viewer_data();
    void viewer();
    void nullPointers();

private:
    // Held by pointer so that the window is made in initTestCase(), where a failure is reported
    // and keeps the tests from running, and destroyed in cleanupTestCase().
    std::unique_ptr<Scene> viewer_;
    // Receives the snapshots of viewer() and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir dir_;
};

void tst_BadInput::initTestCase()
{
    QVERIFY(dir_.isValid());
    viewer_.reset(new Scene());
    viewer_->setStateFileName(QString());
    // Fails when the window is not exposed or has no valid context, since the GL calls of later
    // tests need both. 120 x 90 is also the size that viewer() restores after each row.
    QVERIFY(showViewer(*viewer_, 120, 90));
}

void tst_BadInput::cleanupTestCase()
{
    viewer_.reset();
}

// ---------------------------------------------------------------------------
// Camera

void tst_BadInput::camera_data()
{
    // The column names have to match the variable names given to QFETCH. The second column is the
    // exact list of warnings the action itself prints; those of later use are judged by
    // unexpected() instead.
    QTest::addColumn<CameraAction>("action");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;

    // The scene radius: values <= 0 are refused with a warning.
    QTest::newRow("scene radius 0") << CameraAction([](Camera& c) { c.setSceneRadius(0.0f); })
                                    << QStringList{radiusWarning};
    QTest::newRow("scene radius -1") << CameraAction([](Camera& c) { c.setSceneRadius(-1.0f); })
                                     << QStringList{radiusWarning};
    QTest::newRow("scene radius -inf") << CameraAction([](Camera& c) { c.setSceneRadius(-kInf); })
                                       << QStringList{radiusWarning};
    // Both corners are the same point, so the box has no extent. The row expects the refusal of a
    // zero radius to show through this call as well.
    QTest::newRow("scene box of one point")
        << CameraAction([](Camera& c) { c.setSceneBoundingBox(Vec(1, 2, 3), Vec(1, 2, 3)); })
        << QStringList{radiusWarning};
    // NaN is not <= 0, so this row expects no refusal, and the camera goes on to the later calls
    // with that radius.
    QTest::newRow("scene radius NaN") << CameraAction([](Camera& c) { c.setSceneRadius(kNaN); })
                                      << none;
    QTest::newRow("scene radius inf") << CameraAction([](Camera& c) { c.setSceneRadius(kInf); })
                                      << none;
    // Positive, so accepted, but so small that its square, 1e-60, is below the smallest float and
    // becomes 0 in single precision.
    QTest::newRow("scene radius 1e-30")
        << CameraAction([](Camera& c) { c.setSceneRadius(1e-30f); }) << none;

    // Everything else is accepted without a message.
    QTest::newRow("field of view 0") << CameraAction([](Camera& c) { c.setFieldOfView(0.0f); })
                                     << none;
    QTest::newRow("field of view -1") << CameraAction([](Camera& c) { c.setFieldOfView(-1.0f); })
                                      << none;
    // Half of this angle is a right angle, where the tangent has no finite value. As float(M_PI)
    // lies slightly above pi, the float tangent of its half is about -2.3e7: huge and of the wrong
    // sign rather than infinite.
    QTest::newRow("field of view pi")
        << CameraAction([](Camera& c) { c.setFieldOfView(float(M_PI)); }) << none;
    QTest::newRow("field of view NaN") << CameraAction([](Camera& c) { c.setFieldOfView(kNaN); })
                                       << none;
    QTest::newRow("horizontal field of view inf")
        << CameraAction([](Camera& c) { c.setHorizontalFieldOfView(kInf); }) << none;
    // Taken as floats, 0 / 0 is NaN and 600 / 0 is infinite, while -600 / -400 is an ordinary 1.5.
    // The three rows thus cover three different kinds of width to height ratio.
    QTest::newRow("screen 0 x 0")
        << CameraAction([](Camera& c) { c.setScreenWidthAndHeight(0, 0); }) << none;
    QTest::newRow("screen 600 x 0")
        << CameraAction([](Camera& c) { c.setScreenWidthAndHeight(600, 0); }) << none;
    QTest::newRow("screen -600 x -400")
        << CameraAction([](Camera& c) { c.setScreenWidthAndHeight(-600, -400); }) << none;
    // Zero is expected to pass silently, while a negative, NaN or infinite ratio is refused. This
    // text is not among those unexpected() removes, so it may appear only while the action runs.
    const QStringList aspectWarning{"Camera::setAspectRatio: invalid aspect ratio - Ignoring value"};
    QTest::newRow("aspect ratio 0") << CameraAction([](Camera& c) { c.setAspectRatio(0.0f); })
                                    << none;
    QTest::newRow("aspect ratio -2") << CameraAction([](Camera& c) { c.setAspectRatio(-2.0f); })
                                     << aspectWarning;
    QTest::newRow("aspect ratio NaN") << CameraAction([](Camera& c) { c.setAspectRatio(kNaN); })
                                      << aspectWarning;
    QTest::newRow("aspect ratio inf") << CameraAction([](Camera& c) { c.setAspectRatio(kInf); })
                                      << aspectWarning;
    QTest::newRow("zNear coefficient 0")
        << CameraAction([](Camera& c) { c.setZNearCoefficient(0.0f); }) << none;
    QTest::newRow("zNear coefficient NaN")
        << CameraAction([](Camera& c) { c.setZNearCoefficient(kNaN); }) << none;
    QTest::newRow("zClipping coefficient -1")
        << CameraAction([](Camera& c) { c.setZClippingCoefficient(-1.0f); }) << none;
    QTest::newRow("zClipping coefficient inf")
        << CameraAction([](Camera& c) { c.setZClippingCoefficient(kInf); }) << none;
    QTest::newRow("physical screen width 0")
        << CameraAction([](Camera& c) { c.setPhysicalScreenWidth(0.0f); }) << none;
    QTest::newRow("focus distance 0")
        << CameraAction([](Camera& c) { c.setFocusDistance(0.0f); }) << none;
    QTest::newRow("IO distance NaN") << CameraAction([](Camera& c) { c.setIODistance(kNaN); })
                                     << none;
    QTest::newRow("fly speed NaN") << CameraAction([](Camera& c) { c.setFlySpeed(kNaN); }) << none;

    // Points and directions.
    QTest::newRow("position NaN")
        << CameraAction([](Camera& c) { c.setPosition(Vec(kNaN, 0, 0)); }) << none;
    QTest::newRow("position inf")
        << CameraAction([](Camera& c) { c.setPosition(Vec(kInf, -kInf, kInf)); }) << none;
    QTest::newRow("scene center NaN")
        << CameraAction([](Camera& c) { c.setSceneCenter(Vec(kNaN, kNaN, kNaN)); }) << none;
    QTest::newRow("revolve point at the camera")
        << CameraAction([](Camera& c) { c.setRevolveAroundPoint(c.position()); }) << none;
    // The vector from the camera to its target is (0, 0, 0), which cannot be normalised into a
    // view direction.
    QTest::newRow("look at the camera position")
        << CameraAction([](Camera& c) { c.lookAt(c.position()); }) << none;
    QTest::newRow("view direction null")
        << CameraAction([](Camera& c) { c.setViewDirection(Vec(0, 0, 0)); }) << none;
    QTest::newRow("view direction NaN")
        << CameraAction([](Camera& c) { c.setViewDirection(Vec(kNaN, 1, 0)); }) << none;
    QTest::newRow("up vector null")
        << CameraAction([](Camera& c) { c.setUpVector(Vec(0, 0, 0), false); }) << none;
    QTest::newRow("orientation angles NaN")
        << CameraAction([](Camera& c) { c.setOrientation(kNaN, kNaN); }) << none;
    QTest::newRow("fit sphere of radius -1")
        << CameraAction([](Camera& c) { c.fitSphere(Vec(0, 0, 0), -1.0f); }) << none;
    QTest::newRow("fit sphere at infinity")
        << CameraAction([](Camera& c) { c.fitSphere(Vec(kInf, 0, 0), 1.0f); }) << none;
    QTest::newRow("fit box NaN")
        << CameraAction([](Camera& c) { c.fitBoundingBox(Vec(kNaN, 0, 0), Vec(1, 1, 1)); }) << none;
    QTest::newRow("fit empty screen region")
        << CameraAction([](Camera& c) { c.fitScreenRegion(QRect()); }) << none;
    QTest::newRow("projection matrix of zeros") << CameraAction([](Camera& c) {
        const float zeros[12] = {0};
        c.setFromProjectionMatrix(zeros);
    }) << none;
    // The order matters: the type is changed first, then the revolve point is put on the camera so
    // that their distance is 0, and only then is the sphere fitted with both in force.
    QTest::newRow("orthographic with a zero coefficient") << CameraAction([](Camera& c) {
        c.setType(Camera::ORTHOGRAPHIC);
        c.setRevolveAroundPoint(c.position());
        c.fitSphere(Vec(0, 0, 0), 1.0f);
    }) << none;
}

// A camera with a bad value is still usable: everything an application or
// the viewer calls on it runs without a crash and without a warning.
void tst_BadInput::camera()
{
    QFETCH(CameraAction, action);
    QFETCH(QStringList, warnings);

    Camera camera;
    camera.setPosition(Vec(0.0f, 0.0f, 3.0f));
    // Gives path 1 a sound key frame before the damage. The later addKeyFrameToPath(1) adds the
    // damaged camera to the same path, so the interpolation and drawing of the path meet both
    // kinds.
    camera.addKeyFrameToPath(1);
    const float radius = camera.sceneRadius();
    {
        // The inner block ends this catcher before the next one starts, so the warnings of the
        // action are compared exactly and do not count against the calls made afterwards.
        WarningCatcher catcher;
        action(camera);
        QCOMPARE(lines(catcher.warnings()), lines(warnings));
    }
    // A refused radius has to leave the former value in place, not merely print a message.
    if (warnings.contains(radiusWarning))
        QCOMPARE(camera.sceneRadius(), radius);

    // Lives to the end of the test, so its final check covers the queries, the placement calls,
    // the reread and the drawing together.
    WarningCatcher catcher;
    GLdouble m[16];
    camera.getProjectionMatrix(m);
    camera.getModelViewMatrix(m);
    GLdouble w = 0.0, h = 0.0;
    camera.getOrthoWidthHeight(w, h);
    (void)camera.zNear();
    (void)camera.zFar();
    (void)camera.horizontalFieldOfView();
    (void)camera.distanceToSceneCenter();
    (void)camera.projectedCoordinatesOf(Vec(0.2f, 0.1f, 0.0f));
    (void)camera.unprojectedCoordinatesOf(Vec(10.0f, 10.0f, 0.5f));
    (void)camera.pixelGLRatio(Vec(0.0f, 0.0f, 0.0f));
    Vec origin, direction;
    camera.convertClickToLine(QPoint(5, 5), origin, direction);
    // The calls that place the camera come after the queries, so the queries above see the bad
    // value before a new placement can replace it.
    camera.showEntireScene();
    camera.centerScene();
    camera.setFOVToFitScene();
    camera.fitScreenRegion(QRect(10, 10, 40, 30));
    camera.addKeyFrameToPath(1);
    camera.resetPath(1);
    camera.keyFrameInterpolator(1)->interpolateAtTime(0.5f);
    reread(camera);

    // The camera has no context of its own, so the viewer's has to be current before the matrices
    // are loaded and anything is drawn.
    viewer_->makeCurrent();
    camera.loadProjectionMatrix(true);
    camera.loadModelViewMatrix(true);
    // Stereo matrices are requested in perspective only, so a camera that is ORTHOGRAPHIC at this
    // point skips them.
    if (camera.type() == Camera::PERSPECTIVE) {
        camera.loadProjectionMatrixStereo(true);
        camera.loadModelViewMatrixStereo(false);
    }
    camera.draw(true);
    camera.draw(false);
    camera.drawAllPaths();
    QCOMPARE(lines(unexpected(catcher.warnings())), QString());
}

// ---------------------------------------------------------------------------
// Frame

void tst_BadInput::frame_data()
{
    QTest::addColumn<FrameAction>("action");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;

    QTest::newRow("translation NaN")
        << FrameAction([](Frame& f) { f.setTranslation(kNaN, kNaN, kNaN); }) << none;
    QTest::newRow("translate by inf")
        << FrameAction([](Frame& f) { f.translate(Vec(kInf, 0, -kInf)); }) << none;
    QTest::newRow("position inf") << FrameAction([](Frame& f) { f.setPosition(Vec(kInf, kInf, kInf)); })
                                  << none;
    QTest::newRow("zero rotation")
        << FrameAction([](Frame& f) { f.setRotation(Quaternion(0, 0, 0, 0)); }) << none;
    QTest::newRow("rotate by a zero quaternion")
        << FrameAction([](Frame& f) { f.rotate(Quaternion(0, 0, 0, 0)); }) << none;
    QTest::newRow("rotate by NaN")
        << FrameAction([](Frame& f) { f.rotate(Quaternion(kNaN, 0, 0, 1)); }) << none;
    QTest::newRow("orientation with constraint NaN") << FrameAction([](Frame& f) {
        Quaternion q(kNaN, kNaN, kNaN, kNaN);
        f.setOrientationWithConstraint(q);
    }) << none;
    QTest::newRow("rotate around a NaN point")
        << FrameAction([](Frame& f) { f.rotateAroundPoint(Quaternion(Vec(0, 0, 1), 0.5), Vec(kNaN, 0, 0)); })
        << none;
    // Projecting on a line divides by the squared length of its direction, which is 0 here. The
    // row expects the call to be refused with a warning.
    QTest::newRow("project on a null direction")
        << FrameAction([](Frame& f) { f.projectOnLine(Vec(1, 0, 0), Vec(0, 0, 0)); })
        << QStringList{nullDirectionWarning};
    QTest::newRow("align with the world, NaN threshold")
        << FrameAction([](Frame& f) { f.alignWithFrame(nullptr, true, kNaN); }) << none;
    QTest::newRow("matrix with a null coefficient") << FrameAction([](Frame& f) {
        // The last entry, m[15], is the homogeneous coefficient, and the translation 5, 5, 5
        // stands before it. Dividing by that coefficient would give 5 / 0, so the matrix is
        // refused.
        double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 0};
        f.setFromMatrix(m);
    }) << QStringList{matrixWarning};
    // The coefficient m[15] is NaN like the rest, and the row expects the same warning as for a
    // zero one.
    QTest::newRow("matrix of NaN") << FrameAction([](Frame& f) {
        double m[16];
        for (double& v : m)
            v = std::numeric_limits<double>::quiet_NaN();
        f.setFromMatrix(m);
    }) << QStringList{matrixWarning};
    QTest::newRow("matrix of inf") << FrameAction([](Frame& f) {
        // Here m[15] is 1, a valid coefficient, so the infinite diagonal is expected to pass
        // without a message.
        double m[16] = {kInf, 0, 0, 0, 0, kInf, 0, 0, 0, 0, kInf, 0, 0, 0, 0, 1};
        f.setFromMatrix(m);
    }) << none;
    // The shortest possible loop. Besides the warning, frame() checks that the former reference
    // frame is still set.
    QTest::newRow("itself as reference frame")
        << FrameAction([](Frame& f) { f.setReferenceFrame(&f); }) << QStringList{loopWarning};
}

void tst_BadInput::frame()
{
    QFETCH(FrameAction, action);
    QFETCH(QStringList, warnings);

    // The parent is both moved and turned, so world conversions of the tested frame have to pass
    // through two different transformations.
    Frame parent(Vec(1.0f, 2.0f, 3.0f), Quaternion(Vec(0, 1, 0), 0.3));
    Frame frame(Vec(0.5f, 0.0f, 0.0f), Quaternion());
    frame.setReferenceFrame(&parent);
    {
        WarningCatcher catcher;
        action(frame);
        QCOMPARE(lines(catcher.warnings()), lines(warnings));
    }
    // Holds for all rows: no action may detach the frame from its parent, least of all the refused
    // setReferenceFrame().
    QCOMPARE(frame.referenceFrame(), &parent);

    WarningCatcher catcher;
    Frame other(Vec(1.0f, 1.0f, 1.0f), Quaternion(Vec(1, 0, 0), 1.0));
    (void)frame.position();
    (void)frame.orientation();
    (void)frame.matrix();
    (void)frame.worldMatrix();
    (void)frame.inverse();
    (void)frame.worldInverse();
    (void)frame.coordinatesOf(Vec(1, 2, 3));
    (void)frame.inverseTransformOf(Vec(0, 0, 1));
    (void)frame.coordinatesOfFrom(Vec(1, 2, 3), &other);
    (void)frame.coordinatesOfIn(Vec(1, 2, 3), &other);
    // These two move the frame and therefore follow the queries, which have to see the bad value
    // as the action left it. The direction given here is valid, unlike the one in the row on null
    // directions.
    frame.alignWithFrame(&other, true);
    frame.projectOnLine(Vec(0, 0, 0), Vec(1, 0, 0));
    reread(frame);
    QCOMPARE(lines(unexpected(catcher.warnings())), QString());
}

// ---------------------------------------------------------------------------
// KeyFrameInterpolator

void tst_BadInput::interpolator_data()
{
    QTest::addColumn<InterpolatorAction>("action");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;

    QTest::newRow("null key frame")
        << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
               // The casts give the null argument the type of a pointer to a Frame, so the call
               // with a pointer is the one tested, both with and without an explicit time.
               k.addKeyFrame(static_cast<const Frame*>(nullptr));
               k.addKeyFrame(static_cast<const Frame*>(nullptr), 7.0f);
           })
        << none;
    // interpolator() has already added key frames at times 0 and 1, so -5 lies before the last
    // one.
    QTest::newRow("time going back") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.addKeyFrame(Frame(), -5.0f);
    }) << QStringList{monotoneWarning};
    // NaN is neither before nor after time 1, so a comparison with the last time does not show it
    // as going back. Infinity is later than 1 and keeps the order.
    QTest::newRow("NaN time") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.addKeyFrame(Frame(Vec(9, 9, 9), Quaternion()), kNaN);
    }) << none;
    QTest::newRow("infinite time") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.addKeyFrame(Frame(Vec(9, 9, 9), Quaternion()), kInf);
    }) << none;
    QTest::newRow("key frame at NaN") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.addKeyFrame(Frame(Vec(kNaN, 0, 0), Quaternion(kNaN, 0, 0, 1)));
    }) << none;
    QTest::newRow("interpolate at NaN") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.interpolateAtTime(kNaN);
    }) << none;
    QTest::newRow("interpolate at -inf") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.interpolateAtTime(-kInf);
    }) << none;
    QTest::newRow("speed NaN") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.setInterpolationSpeed(kNaN);
    }) << none;
    QTest::newRow("speed 0") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.setInterpolationSpeed(0.0f);
    }) << none;
    QTest::newRow("speed -inf") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.setInterpolationSpeed(-kInf);
    }) << none;
    QTest::newRow("period 0") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.setInterpolationPeriod(0);
    }) << none;
    QTest::newRow("no frame to drive") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        k.setFrame(nullptr);
    }) << none;
    // The key frame is given by pointer and its Frame is deleted while the interpolator is still
    // in use. Playing, reading the key frames and drawing the path afterwards must not touch the
    // deleted object.
    QTest::newRow("followed frame destroyed") << InterpolatorAction([](KeyFrameInterpolator& k, Frame&) {
        auto* followed = new Frame(Vec(4, 0, 0), Quaternion());
        k.addKeyFrame(followed);
        delete followed;
    }) << none;
}

// After the bad value the interpolator still plays (a few timer ticks),
// interpolates, draws its path and saves.
void tst_BadInput::interpolator()
{
    QFETCH(InterpolatorAction, action);
    QFETCH(QStringList, warnings);

    Frame driven;
    KeyFrameInterpolator interpolator(&driven);
    interpolator.addKeyFrame(Frame(Vec(0, 0, 0), Quaternion()), 0.0f);
    interpolator.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion(Vec(0, 0, 1), 1.0)), 1.0f);
    // Set before the action so that the row with period 0 can replace it. With 5 ms, the wait of
    // 30 ms below leaves room for about six ticks.
    interpolator.setInterpolationPeriod(5);
    {
        WarningCatcher catcher;
        action(interpolator, driven);
        QCOMPARE(lines(catcher.warnings()), lines(warnings));
    }

    WarningCatcher catcher;
    // The ticks need a running event loop, which qWait() provides. Playing is stopped before the
    // direct interpolateAtTime() calls so that no tick comes between them.
    interpolator.startInterpolation();
    QTest::qWait(30);
    interpolator.stopInterpolation();
    interpolator.interpolateAtTime(0.5f);
    interpolator.interpolateAtTime(interpolator.lastTime());
    (void)interpolator.duration();
    for (int i = 0; i < interpolator.numberOfKeyFrames(); ++i)
        (void)interpolator.keyFrame(i);
    viewer_->makeCurrent();
    // The first call has ordinary arguments and tests the damaged path alone. The other two add a
    // zero or negative count and a NaN or negative scale.
    interpolator.drawPath(7, 6, 1.0f);
    interpolator.drawPath(7, 0, kNaN);
    interpolator.drawPath(7, -3, -1.0f);
    reread(interpolator);
    QCOMPARE(lines(unexpected(catcher.warnings())), QString());
}

// ---------------------------------------------------------------------------
// The viewer

void tst_BadInput::viewer_data()
{
    // These actions change the one shared viewer. A new row that alters another setting also needs
    // a line in viewer() that restores it, or the following rows inherit the value.
    QTest::addColumn<ViewerAction>("action");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;

    QTest::newRow("window 0 x 0") << ViewerAction([](Korvane& v) { v.resize(0, 0); }) << none;
    QTest::newRow("window 1 x 1") << ViewerAction([](Korvane& v) { v.resize(1, 1); }) << none;
    QTest::newRow("window -5 x -5") << ViewerAction([](Korvane& v) { v.resize(-5, -5); }) << none;
    QTest::newRow("select buffer 0")
        << ViewerAction([](Korvane& v) { v.setSelectBufferSize(0); }) << none;
    QTest::newRow("select buffer -1")
        << ViewerAction([](Korvane& v) { v.setSelectBufferSize(-1); }) << none;
    QTest::newRow("select buffer 1")
        << ViewerAction([](Korvane& v) { v.setSelectBufferSize(1); }) << none;
    QTest::newRow("select region 0 x 0") << ViewerAction([](Korvane& v) {
        v.setSelectRegionWidth(0);
        v.setSelectRegionHeight(0);
    }) << none;
    QTest::newRow("select region -3 x -3") << ViewerAction([](Korvane& v) {
        v.setSelectRegionWidth(-3);
        v.setSelectRegionHeight(-3);
    }) << none;
    QTest::newRow("animation period 0") << ViewerAction([](Korvane& v) {
        v.setAnimationPeriod(0);
        v.startAnimation();
    }) << none;
    QTest::newRow("scene radius 0 through the viewer")
        << ViewerAction([](Korvane& v) { v.setSceneRadius(0.0f); }) << QStringList{radiusWarning};
    QTest::newRow("scene radius NaN through the viewer")
        << ViewerAction([](Korvane& v) { v.setSceneRadius(kNaN); }) << none;
    QTest::newRow("glyphs of zero, negative and NaN sizes")
        << ViewerAction([](Korvane& v) {
               // The glyphs issue GL calls, so they are stored for the next paint instead of being
               // drawn at once. The cast is valid because viewer() passes its Scene to each
               // action.
               static_cast<Scene&>(v).inDraw = [](Korvane&) {
                   Korvane::drawGrid(0.0f, 0);
                   Korvane::drawGrid(1.0f, -4);
                   Korvane::drawGrid(kNaN, 3);
                   Korvane::drawAxis(0.0f);
                   Korvane::drawAxis(kNaN);
                   Korvane::drawArrow(1.0f, -1.0f, 0);
                   Korvane::drawArrow(Vec(0, 0, 0), Vec(kInf, 0, 0), 0.1f, -2);
                   Camera::drawCamera(0.0f, 0.0f, 0.0f);
                   Camera::drawCamera(kNaN, kInf, -1.0f);
               };
           })
        << none;
    QTest::newRow("text far outside the window") << ViewerAction([](Korvane& v) {
        static_cast<Scene&>(v).inDraw = [](Korvane& w) {
            w.drawText(-100000, 100000, QStringLiteral("far"));
            w.drawText(0, 0, QString());
        };
    }) << none;
    // Nothing is saved by the action itself; the values are put to use when viewer() saves its
    // snapshot.
    QTest::newRow("snapshot quality -1 and counter -7") << ViewerAction([](Korvane& v) {
        v.setSnapshotQuality(-1);
        v.setSnapshotCounter(-7);
    }) << none;
    QTest::newRow("snapshot quality 1000") << ViewerAction([](Korvane& v) {
        v.setSnapshotQuality(1000);
    }) << none;
}

// After the bad value the viewer still paints, selects and saves a snapshot;
// then its settings are put back.
void tst_BadInput::viewer()
{
    QFETCH(ViewerAction, action);
    QFETCH(QStringList, warnings);
    Scene& v = *viewer_;
    {
        WarningCatcher catcher;
        action(v);
        QCOMPARE(lines(catcher.warnings()), lines(warnings));
    }

    // Made before the snapshot so that its titles tell whether a message box came up during the
    // calls below.
    ModalAnswerer answerer;
    WarningCatcher catcher;
    // The event loop runs between the paints, so that a pending resize or an animation started by
    // the row can take effect.
    for (int i = 0; i < 3; ++i) {
        v.updateGL();
        QTest::qWait(5);
    }
    // One selection in the middle of the window, at (60, 45) for 120 x 90, and one far outside it.
    v.select(QPoint(v.width() / 2, v.height() / 2));
    v.select(QPoint(-10, 100000));
    v.setSnapshotFormat(QStringLiteral("PNG"));
    v.saveSnapshot(dir_.filePath(QStringLiteral("shot.png")), true);
    // A row may have left the radius NaN, so a valid one is set before the scene is framed and
    // painted again. The catcher is still active, so this recovery has to be quiet too.
    v.camera()->setSceneRadius(1.0f);
    v.showEntireScene();
    v.updateGL();
    // The results are copied before the settings are restored, so messages from the restoring do
    // not count. The checks wait until after it because a failed QCOMPARE returns at once and
    // would leave the bad value to the next row.
    const QStringList boxes = answerer.titles;
    const QStringList printed = catcher.warnings();

    v.inDraw = nullptr;
    v.stopAnimation();
    v.setAnimationPeriod(40);
    v.setSelectBufferSize(4000);
    v.setSelectRegionWidth(3);
    v.setSelectRegionHeight(3);
    v.setSnapshotQuality(95);
    v.setSnapshotCounter(0);
    v.camera()->setSceneCenter(Vec(0, 0, 0));
    v.resize(120, 90);
    QTest::qWait(20);

    QCOMPARE(lines(unexpected(printed)), QString());
    // A window too small to grab has nothing to save: the snapshot box says so.
    if (v.width() > 0 && v.height() > 0 && boxes.isEmpty())
        QVERIFY(QFileInfo::exists(dir_.filePath(QStringLiteral("shot.png"))));
}

// Null pointers the interface accepts: each is ignored or means the world.
void tst_BadInput::nullPointers()
{
    Scene& v = *viewer_;
    WarningCatcher catcher;

    // The pointers are kept so that the checks can show that the very same camera and frame remain
    // in place after a null one is passed.
    Camera* const camera = v.camera();
    v.setCamera(nullptr);
    QCOMPARE(v.camera(), camera);
    ManipulatedCameraFrame* const cameraFrame = camera->frame();
    camera->setFrame(nullptr);
    QCOMPARE(camera->frame(), cameraFrame);

    v.setManipulatedFrame(nullptr);
    // QCOMPARE needs both sides to have the same type, so the null pointer is cast.
    QCOMPARE(v.manipulatedFrame(), static_cast<ManipulatedFrame*>(nullptr));
    v.setMouseGrabber(nullptr);
    QVERIFY(v.mouseGrabberIsEnabled(nullptr));
    v.setMouseGrabberIsEnabled(nullptr, false);
    v.setMouseGrabberIsEnabled(nullptr, true);
    (void)camera->projectedCoordinatesOf(Vec(0, 0, 0), nullptr);
    (void)camera->unprojectedCoordinatesOf(Vec(10, 10, 0.5f), nullptr);
    // Path 5 has no interpolator after this, so playing, resetting and deleting it have to do
    // nothing, without a warning.
    camera->setKeyFrameInterpolator(5, nullptr);
    QCOMPARE(camera->keyFrameInterpolator(5), static_cast<KeyFrameInterpolator*>(nullptr));
    camera->playPath(5);
    camera->resetPath(5);
    camera->deletePath(5);

    Frame frame(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 0.4));
    frame.setReferenceFrame(nullptr);
    frame.setConstraint(nullptr);
    frame.translate(Vec(1, 0, 0));
    // A null frame stands for the world here, so each call has to agree exactly with the plain
    // conversion from or to world coordinates. With no parent and no constraint, the frame is at
    // (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
    QCOMPARE(frame.coordinatesOfFrom(Vec(1, 1, 1), nullptr), frame.coordinatesOf(Vec(1, 1, 1)));
    QCOMPARE(frame.coordinatesOfIn(Vec(1, 1, 1), nullptr), frame.inverseCoordinatesOf(Vec(1, 1, 1)));
    QVERIFY(!frame.settingAsReferenceFrameWillCreateALoop(nullptr));
    frame.alignWithFrame(nullptr, true);

    KeyFrameInterpolator interpolator(nullptr);
    interpolator.addKeyFrame(Frame(), 0.0f);
    interpolator.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion()), 1.0f);
    interpolator.interpolateAtTime(0.5f);
    // The spy is connected before playing starts, so the signal cannot be missed. The short period
    // and raised speed keep the run brief, and wait() runs the event loop for at most 2000 ms.
    QSignalSpy ended(&interpolator, &KeyFrameInterpolator::endReached);
    interpolator.setInterpolationPeriod(5);
    interpolator.setInterpolationSpeed(20.0f);
    interpolator.startInterpolation();
    QVERIFY(ended.wait(2000));
    // stopInterpolation() is not called here, so playing has to have ended by itself at the last
    // key frame, even without a frame to drive.
    QVERIFY(!interpolator.interpolationIsStarted());

    QCOMPARE(lines(unexpected(catcher.warnings())), QString());
}

// Creates the application object that the viewer window and the waits on the event loop need.
QTEST_MAIN(tst_BadInput)

#include "tst_badinput.moc"
