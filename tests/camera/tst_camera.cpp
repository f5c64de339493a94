// Tests of Camera: projection parameters, clipping planes, matrices (mono and
// stereo), coordinate conversions, placement and scene fitting, picking
// through the depth buffer, the animated moves, the set-up from a calibration
// matrix, copying, the path table with its ownership, drawing and the XML
// element. OpenGL parts run in an offscreen context of the camera's size.
#include <korvane/camera/camera.h>
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include "gltestcontext.h"
#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QPointer>
#include <QtTest>

#include <cmath>

using namespace korvane;

namespace {

const float kTanHalfFov = 0.41421356f; // tan(pi / 8)
// Equals 1 + sqrt(2). At this distance the default field of view shows a half height of exactly 1,
// so 400 pixel rows cover 2 units: 200 pixels per unit. Many expected values below rest on that
// scale.
const float kFocus = 2.4142136f;       // 1 / tan(pi / 8)

// The bound is inclusive, and a NaN on either side makes the comparison false, so it fails the
// test instead of slipping through.
bool fuzzy(double a, double b, double eps) { return std::fabs(a - b) <= eps; }

} // namespace

// The message carries the source text of the expression and nine significant digits, enough to
// tell two floats apart. Both arguments appear more than once in the expansion, so they must have
// no side effects. On failure QVERIFY2 returns from the enclosing function, so the macro fits only
// functions returning void.
#define COMPARE_F(actual, expected, eps)                                                           \
    QVERIFY2(fuzzy((actual), (expected), (eps)),                                                   \
             qPrintable(QStringLiteral("%1 is %2, expected %3").arg(#actual).arg(double(actual), 0, 'g', 9).arg(double(expected), 0, 'g', 9)))

// A camera at `distance` from the scene centre (the origin) along +Z, looking
// at it (the default orientation looks along -Z).
static void placeOnAxis(Camera& camera, float distance)
{
    // Only the position changes; a test that has turned the camera keeps that orientation, and
    // then the camera no longer looks at the origin.
    camera.setPosition(Vec(0.0f, 0.0f, distance));
}

class tst_Camera : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Projection parameters
    void defaults();
    void clippingPlanes_data();
    void clippingPlanes();
    void orthoWidthHeight_data();
    void orthoWidthHeight();
    void setTypeAndOrthoCoefficient();
    void aspectAndFieldOfView();
    void sceneRadius();
    void sceneRadiusRejected_data();
    void sceneRadiusRejected();
    void revolveAroundPointKeepsOrthoSize();

    // Matrices and conversions
    void projectionMatrix_data();
    void projectionMatrix();
    void modelViewMatrixIsWorldToCamera();
    void floatMatrixGetters();
    void projectAndUnproject();
    void projectPointInCameraPlane();
    void pixelGLRatio_data();
    void pixelGLRatio();
    void placementAccessors();

    // Placement and fitting
    void setOrientationAngles_data();
    void setOrientationAngles();
    void lookAtAndViewDirection();
    void setUpVector();
    void fitSphere_data();
    void fitSphere();
    void fitBoundingBoxAndSceneBox();
    void showEntireSceneAndCenterScene();
    void setFOVToFitScene_data();
    void setFOVToFitScene();
    void fitScreenRegion_data();
    void fitScreenRegion();
    void convertClickToLine_data();
    void convertClickToLine();
    void setFromProjectionMatrix_data();
    void setFromProjectionMatrix();

    // OpenGL
    void loadMatrices();
    void stereo();
    void pointUnderPixel();
    void fromPixelSetters();
    void interpolateToZoomOnPixel();
    void drawCamera();
    void drawAllPaths();

    // Animated moves
    void interpolateToFitScene();
    void interpolateToFitSceneOrthographic();

    // Frame, copy and ownership
    void setFrame();
    void copyConstruction();
    void assignmentDetachesFrame();
    void assignmentCopiesPaths();
    void selfAssignment();

    // Paths
    void addKeyFrameToPath();
    void playPath();
    void resetPath();
    void deletePath();
    void setKeyFrameInterpolator();
    void destructorReleasesPaths();
    void interpolatorsListPathsThenAnimation();

    // XML element
    void domElementLayout();
    void roundTripOrthographic();
    void initType_data();
    void initType();
    void initEmptyElement();
    void initMissingAttributes();
    void initRevolveAroundPointAndFocus();
    void initDuplicatePathIndex();

private:
    // Has to be called, and its result checked, before any OpenGL call in a test; without a
    // current context those calls have no defined effect.
    bool ensureGL();
    // Draws a quad at z = 0 covering x in [x0, x1], y in [y0, y1], seen by camera.
    void drawQuad(const Camera& camera, float x0, float y0, float x1, float y1);

    // Made on first use and kept for the life of the test object, so OpenGL state such as the
    // matrices, viewport and depth buffer carries over from one test to the next. A test must set
    // what it relies on.
    std::unique_ptr<GLTestContext> gl_;
};

// The framebuffer is 600 x 400 to match a default Camera's screen size, so a QPoint given to the
// camera names the same pixel in the framebuffer. A context that could not be created is kept as
// well: later calls report false again without a new attempt.
bool tst_Camera::ensureGL()
{
    if (!gl_)
        gl_.reset(new GLTestContext(600, 400));
    return gl_->isValid();
}

// Leaves in the depth buffer what the picking methods read back. The camera must stay where it was
// while that buffer is in use, since a depth value only makes sense with the matrices it was drawn
// with.
void tst_Camera::drawQuad(const Camera& camera, float x0, float y0, float x1, float y1)
{
    // Set on each call, because Feedback::capture() leaves a square viewport of its own behind.
    glViewport(0, 0, camera.screenWidth(), camera.screenHeight());
    // Pixels the quad does not cover keep depth 1, which is the far plane; the background checks
    // depend on it.
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.loadProjectionMatrix(true);
    camera.loadModelViewMatrix(true);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0.0f);
    glVertex3f(x1, y0, 0.0f);
    glVertex3f(x1, y1, 0.0f);
    glVertex3f(x0, y1, 0.0f);
    glEnd();
    // Returns only when the drawing is complete, so the depth buffer is settled before a test
    // reads it.
    glFinish();
}

// ---------------------------------------------------------------------------
// Projection parameters

void tst_Camera::defaults()
{
    // The expected numbers hang together. 600 / 400 gives the aspect ratio 1.5, the horizontal
    // angle is 2 atan(1.5 tan(pi/8)) = 1.1119, the clipping coefficient is sqrt(3), and the focus
    // distance is radius / tan(fov / 2) = 2.4142 for radius 1.
    Camera camera;
    QVERIFY(camera.frame());
    QCOMPARE(camera.type(), Camera::PERSPECTIVE);
    COMPARE_F(camera.fieldOfView(), 0.7853982, 1e-7);
    QCOMPARE(camera.screenWidth(), 600);
    QCOMPARE(camera.screenHeight(), 400);
    QCOMPARE(camera.aspectRatio(), 1.5f);
    COMPARE_F(camera.horizontalFieldOfView(), 1.1119, 1e-4);
    QCOMPARE(camera.sceneRadius(), 1.0f);
    QCOMPARE(camera.sceneCenter(), Vec());
    QCOMPARE(camera.revolveAroundPoint(), Vec());
    QCOMPARE(camera.zNearCoefficient(), 0.005f);
    COMPARE_F(camera.zClippingCoefficient(), 1.7320508, 1e-7);
    COMPARE_F(camera.focusDistance(), kFocus, 1e-6);
    QCOMPARE(camera.IODistance(), 0.062f);
    QCOMPARE(camera.physicalDistanceToScreen(), 0.5f);
    QCOMPARE(camera.physicalScreenWidth(), 0.4f);
    QCOMPARE(camera.flySpeed(), 0.01f);
    QCOMPARE(camera.position(), Vec());
    QVERIFY(!camera.keyFrameInterpolator(0));
    COMPARE_VEC(camera.viewDirection(), Vec(0, 0, -1), 1e-7f);
    COMPARE_VEC(camera.upVector(), Vec(0, 1, 0), 1e-7f);

    // The orthographic coefficient starts at tan(fov / 2).
    placeOnAxis(camera, 2.0f);
    // The orthographic size is proportional to the distance from the revolve-around point, so the
    // camera had to leave the origin first. At distance 2 the half height is 2 * 0.41421 = 0.8284.
    GLdouble w, h;
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(h, 2.0 * kTanHalfFov, 1e-6);
}

void tst_Camera::clippingPlanes_data()
{
    QTest::addColumn<Camera::Type>("type");
    QTest::addColumn<Vec>("position");
    QTest::addColumn<float>("zNear");
    QTest::addColumn<float>("zFar");

    // The planes lie at distance -/+ coefficient * radius: 2.4142136 - 1.7320508 = 0.6821628 and
    // 2.4142136 + 1.7320508 = 4.1462644.
    QTest::newRow("perspective, focus distance")
        << Camera::PERSPECTIVE << Vec(0, 0, kFocus) << 0.6821628f << 4.1462644f;
    // The distance is measured along the view axis, not in space.
    QTest::newRow("perspective, sideways")
        << Camera::PERSPECTIVE << Vec(5, -3, kFocus) << 0.6821628f << 4.1462644f;
    // Here 1 - 1.7320508 is negative, which a perspective projection cannot use. The near plane
    // stops at zNearCoefficient * zClippingCoefficient * radius = 0.005 * 1.7320508 = 0.0086603,
    // while the far plane keeps the plain sum.
    QTest::newRow("perspective, inside the sphere")
        << Camera::PERSPECTIVE << Vec(0, 0, 1) << 0.0086603f << 2.7320508f;
    // An orthographic projection can start in the camera plane, so the same negative value is
    // clamped to 0 instead of the small positive limit.
    QTest::newRow("orthographic, inside the sphere")
        << Camera::ORTHOGRAPHIC << Vec(0, 0, 1) << 0.0f << 2.7320508f;
    QTest::newRow("orthographic, focus distance")
        << Camera::ORTHOGRAPHIC << Vec(0, 0, kFocus) << 0.6821628f << 4.1462644f;
}

void tst_Camera::clippingPlanes()
{
    QFETCH(Camera::Type, type);
    QFETCH(Vec, position);
    QFETCH(float, zNear);
    QFETCH(float, zFar);

    Camera camera;
    camera.setType(type);
    camera.setPosition(position);
    COMPARE_F(camera.zNear(), zNear, 1e-6);
    COMPARE_F(camera.zFar(), zFar, 1e-6);
}

void tst_Camera::orthoWidthHeight_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("widthFactor");
    QTest::addColumn<double>("heightFactor");

    // The shorter side of the window gets factor 1 and the longer one the ratio of the sides, so
    // what fits the shorter side is visible in both layouts.
    QTest::newRow("landscape") << 600 << 400 << 1.5 << 1.0;
    QTest::newRow("portrait") << 400 << 600 << 1.0 << 1.5;
    QTest::newRow("square") << 300 << 300 << 1.0 << 1.0;
}

void tst_Camera::orthoWidthHeight()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, widthFactor);
    QFETCH(double, heightFactor);

    Camera camera;
    camera.setScreenWidthAndHeight(width, height);
    placeOnAxis(camera, 3.0f);
    camera.setType(Camera::ORTHOGRAPHIC);
    // The half extent along the shorter side: 0.41421 * 3 = 1.2426. In the landscape row the half
    // width is then 1.5 * 1.2426 = 1.8640.
    const double d = kTanHalfFov * 3.0;
    GLdouble w, h;
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(w, widthFactor * d, 1e-5);
    COMPARE_F(h, heightFactor * d, 1e-5);

    // Moving towards the revolve-around point zooms the orthographic view.
    placeOnAxis(camera, 1.5f);
    camera.getOrthoWidthHeight(w, h);
    // Nothing but the distance changed, from 3 to 1.5, so the half height has to be halved too.
    COMPARE_F(h, heightFactor * d / 2.0, 1e-5);
}

void tst_Camera::setTypeAndOrthoCoefficient()
{
    Camera camera;
    placeOnAxis(camera, 2.0f);
    GLdouble w, h;

    // The switch takes the coefficient from the field of view at that moment, tan(pi/8). The new
    // angle set on the next line must not reach it.
    camera.setType(Camera::ORTHOGRAPHIC);
    camera.setFieldOfView(1.0f);
    // Already orthographic: the coefficient is not reset to tan(0.5).
    camera.setType(Camera::ORTHOGRAPHIC);
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(h, 2.0 * kTanHalfFov, 1e-6);

    // Going back to perspective keeps it; coming back resets it.
    camera.setType(Camera::PERSPECTIVE);
    // The size can be asked for in perspective mode as well, which is how the test sees that the
    // coefficient survived the change of type.
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(h, 2.0 * kTanHalfFov, 1e-6);
    camera.setType(Camera::ORTHOGRAPHIC);
    camera.getOrthoWidthHeight(w, h);
    // Now the coefficient is tan(0.5) = 0.5463, so the half height at distance 2 goes from 0.8284
    // to 1.0926.
    COMPARE_F(h, 2.0 * std::tan(0.5), 1e-6);
    QCOMPARE(camera.type(), Camera::ORTHOGRAPHIC);
}

void tst_Camera::aspectAndFieldOfView()
{
    Camera camera;
    camera.setAspectRatio(1.333f);
    // The ratio is turned into whole pixels on a height of 100, so 1.333 becomes 133 x 100 and
    // digits beyond the second decimal are lost.
    QCOMPARE(camera.screenWidth(), 133);
    QCOMPARE(camera.screenHeight(), 100);

    camera.setScreenWidthAndHeight(800, 400);
    camera.setHorizontalFieldOfView(1.2f);
    // Only the vertical angle is stored, so the horizontal one is converted through the tangents.
    // With aspect ratio 2 that gives 2 atan(tan(0.6) / 2) = 0.659, not 0.6.
    COMPARE_F(camera.fieldOfView(), 2.0 * std::atan(std::tan(0.6) / 2.0), 1e-6);
    COMPARE_F(camera.horizontalFieldOfView(), 1.2, 1e-6);

    // The focus distance follows the field of view.
    camera.setFieldOfView(static_cast<float>(M_PI / 3));
    // 1 / tan(pi/6) = sqrt(3), for scene radius 1.
    COMPARE_F(camera.focusDistance(), 1.7320508, 1e-5);
}

void tst_Camera::sceneRadius()
{
    Camera camera;
    camera.setSceneRadius(2.0f);
    QCOMPARE(camera.sceneRadius(), 2.0f);
    // The focus distance and the fly speed both scale with the radius: 2 * 2.4142 = 4.8284, and
    // one hundredth of 2.
    COMPARE_F(camera.focusDistance(), 2.0 * kFocus, 1e-5);
    QCOMPARE(camera.flySpeed(), 0.02f);

    camera.setSceneCenter(Vec(1, 2, 3));
    QCOMPARE(camera.sceneCenter(), Vec(1, 2, 3));
    // Moving the scene centre takes the revolve-around point along. Code that wants a different
    // point has to set it after the centre.
    QCOMPARE(camera.revolveAroundPoint(), Vec(1, 2, 3));
}

void tst_Camera::sceneRadiusRejected_data()
{
    QTest::addColumn<float>("radius");
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("negative") << -1.0f;
}

void tst_Camera::sceneRadiusRejected()
{
    QFETCH(float, radius);
    Camera camera;
    // A valid radius other than the default 1 comes first, so a rejected call that fell back to
    // the default would show.
    camera.setSceneRadius(2.0f);
    const float focus = camera.focusDistance();

    // Installed only now, so the list holds just what the rejected call says.
    WarningCatcher catcher;
    camera.setSceneRadius(radius);
    QCOMPARE(catcher.warnings(), QStringList{"Scene radius must be positive - Ignoring value"});
    QCOMPARE(camera.sceneRadius(), 2.0f);
    QCOMPARE(camera.focusDistance(), focus);
    QCOMPARE(camera.flySpeed(), 0.02f);
}

void tst_Camera::revolveAroundPointKeepsOrthoSize()
{
    Camera camera;
    // Distance 2 at the coefficient 0.41421 gives a half height of 0.8284. With the point moved to
    // distance 4 the coefficient has to become 0.2071 for the product to stay the same.
    placeOnAxis(camera, 2.0f);
    camera.setType(Camera::ORTHOGRAPHIC);
    GLdouble w0, h0, w, h;
    camera.getOrthoWidthHeight(w0, h0);

    // Twice as far: the coefficient halves, the view keeps its size.
    camera.setRevolveAroundPoint(Vec(0, 0, -2));
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(w, w0, 1e-6);
    COMPARE_F(h, h0, 1e-6);

    // A point in the camera plane leaves the coefficient as it is.
    camera.setRevolveAroundPoint(Vec(0, 0, 0));
    camera.getOrthoWidthHeight(w0, h0);
    // This point has depth 0 seen from the camera at z = 2. Rescaling by the ratio of the
    // distances would divide by zero on the way in and multiply by zero on the way back. Equal
    // sizes afterwards show that both steps leave the coefficient alone.
    camera.setRevolveAroundPoint(Vec(1, 1, 2));
    camera.setRevolveAroundPoint(Vec(0, 0, 0));
    camera.getOrthoWidthHeight(w, h);
    COMPARE_F(h, h0, 1e-6);
}

// ---------------------------------------------------------------------------
// Matrices and conversions

void tst_Camera::projectionMatrix_data()
{
    QTest::addColumn<Camera::Type>("type");
    QTest::newRow("perspective") << Camera::PERSPECTIVE;
    QTest::newRow("orthographic") << Camera::ORTHOGRAPHIC;
}

void tst_Camera::projectionMatrix()
{
    QFETCH(Camera::Type, type);
    Camera camera;
    placeOnAxis(camera, kFocus);
    camera.setType(type);
    // The near and far planes at this distance and radius 1, as in the clipping plane rows; their
    // sum is 4.8284 and their difference 3.4641.
    const double n = 0.6821628, f = 4.1462644;

    GLdouble m[16];
    camera.getProjectionMatrix(m);
    // OpenGL matrices are column-major: m[4 * column + row]. These ten entries are zero for both
    // types because the view volume is centred on the axis; the other six differ by type and are
    // checked below.
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        QCOMPARE(m[i], 0.0);
    if (type == Camera::PERSPECTIVE) {
        // The x scale is the y scale divided by the aspect ratio: 2.4142 / 1.5 = 1.6095.
        COMPARE_F(m[0], kFocus / 1.5, 1e-5);
        COMPARE_F(m[5], kFocus, 1e-5);
        COMPARE_F(m[10], (n + f) / (n - f), 1e-5);
        // Puts -z into the fourth coordinate, so the later division shrinks things with depth. In
        // the orthographic matrix this entry is 0 and m[15] is 1, which leaves the division
        // without effect.
        QCOMPARE(m[11], -1.0);
        // n * f is 2.8284 here, so the value is 5.6569 / -3.4641 = -1.6330.
        COMPARE_F(m[14], 2.0 * n * f / (n - f), 1e-5);
        QCOMPARE(m[15], 0.0);
    } else {
        // Half height tan(pi/8) * focus = 1 at the scene centre.
        COMPARE_F(m[0], 1.0 / 1.5, 1e-5);
        COMPARE_F(m[5], 1.0, 1e-5);
        // The depth range is mapped linearly: -2 / 3.4641 = -0.5774.
        COMPARE_F(m[10], -2.0 / (f - n), 1e-5);
        QCOMPARE(m[11], 0.0);
        COMPARE_F(m[14], -(f + n) / (f - n), 1e-5);
        QCOMPARE(m[15], 1.0);
    }
}

void tst_Camera::modelViewMatrixIsWorldToCamera()
{
    Camera camera;
    camera.setPosition(Vec(1.0f, -2.0f, 3.0f));
    // A skew axis and an offset position leave no symmetry, so a transposed or inverted rotation
    // would give other coordinates.
    camera.setOrientation(Quaternion(Vec(1.0f, 2.0f, -0.5f), 0.7));

    GLdouble m[16];
    camera.getModelViewMatrix(m);
    for (const Vec& p : {Vec(0, 0, 0), Vec(1, 2, 3), Vec(-4, 0.5f, 2)}) {
        // Written out as matrix times point, with the translation in m[12] to m[14]. The result is
        // compared with the camera's own conversion and then taken back to the world, so the
        // matrix and both conversions have to agree.
        const Vec c(float(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]),
                    float(m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]),
                    float(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]));
        COMPARE_VEC(c, camera.cameraCoordinatesOf(p), 1e-5f);
        COMPARE_VEC(camera.worldCoordinatesOf(c), p, 1e-5f);
    }
    // The bottom row stays (0, 0, 0, 1), so the transform is affine and keeps the fourth
    // coordinate at 1.
    QCOMPARE(m[3], 0.0);
    QCOMPARE(m[7], 0.0);
    QCOMPARE(m[11], 0.0);
    QCOMPARE(m[15], 1.0);
}

void tst_Camera::floatMatrixGetters()
{
    Camera camera;
    placeOnAxis(camera, 3.0f);
    GLdouble md[16];
    GLfloat mf[16];

    WarningCatcher catcher;
    // Asked for twice on purpose: the list checked at the end holds the message twice, so the
    // warning comes with each call and not just with the first.
    camera.getProjectionMatrix(mf);
    camera.getProjectionMatrix(mf);
    camera.getProjectionMatrix(md);
    // The float array is filled with the rounded double values in spite of the warning.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(mf[i], GLfloat(md[i]));
    camera.getModelViewMatrix(mf);
    camera.getModelViewMatrix(md);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(mf[i], GLfloat(md[i]));

    const QString projection = "Warning : Camera::getProjectionMatrix requires a GLdouble matrix array";
    const QString modelView = "Warning : Camera::getModelViewMatrix requires a GLdouble matrix array";
    // Comparing the whole list also shows that the two GLdouble calls said nothing.
    QCOMPARE(catcher.warnings(), (QStringList{projection, projection, modelView}));
}

void tst_Camera::projectAndUnproject()
{
    Camera camera;
    placeOnAxis(camera, kFocus);
    // The camera has just been moved, so both matrices are computed for the new place before
    // anything is projected.
    camera.computeProjectionMatrix();
    camera.computeModelViewMatrix();

    // The scene centre comes to the middle of the window.
    const Vec centre = camera.projectedCoordinatesOf(camera.sceneCenter());
    COMPARE_F(centre.x, 300.0, 1e-3);
    COMPARE_F(centre.y, 200.0, 1e-3);
    QVERIFY(centre.z > 0.0f && centre.z < 1.0f);
    COMPARE_VEC(camera.unprojectedCoordinatesOf(centre), Vec(), 1e-4f);

    // y grows downwards: a point above the centre has a smaller y.
    const Vec above = camera.projectedCoordinatesOf(Vec(0.0f, 0.5f, 0.0f));
    COMPARE_F(above.x, 300.0, 1e-3);
    // Half a unit up is 100 pixels at 200 pixels per unit, counted upwards from the middle row:
    // 200 - 100 = 100.
    COMPARE_F(above.y, 100.0, 1e-3);

    // The top left corner on the near plane.
    const float n = camera.zNear();
    const Vec corner = camera.unprojectedCoordinatesOf(Vec(0.0f, 0.0f, 0.0f));
    COMPARE_VEC(camera.cameraCoordinatesOf(corner), Vec(-n * kTanHalfFov * 1.5f, n * kTanHalfFov, -n), 1e-4f);

    // Points given in another frame's coordinates.
    Frame frame(Vec(1.0f, 0.0f, 0.0f), Quaternion(Vec(0, 0, 1), M_PI / 2));
    const Vec local = frame.coordinatesOf(Vec(0.0f, 0.5f, 0.0f));
    COMPARE_VEC(camera.projectedCoordinatesOf(local, &frame), above, 1e-3f);
    COMPARE_VEC(camera.unprojectedCoordinatesOf(above, &frame), local, 1e-4f);

    // The array forms give the same values.
    const float src[3] = {0.0f, 0.5f, 0.0f};
    float res[3];
    camera.getProjectedCoordinatesOf(src, res);
    COMPARE_VEC(Vec(res[0], res[1], res[2]), above, 1e-4f);
    // Source and result are the same array here and in the call to getWorldCoordinatesOf() below,
    // so those functions must read all three values before they write one.
    camera.getUnprojectedCoordinatesOf(res, res);
    COMPARE_VEC(Vec(res[0], res[1], res[2]), Vec(src[0], src[1], src[2]), 1e-4f);
    camera.getCameraCoordinatesOf(src, res);
    COMPARE_VEC(Vec(res[0], res[1], res[2]), Vec(0.0f, 0.5f, -kFocus), 1e-5f);
    camera.getWorldCoordinatesOf(res, res);
    COMPARE_VEC(Vec(res[0], res[1], res[2]), Vec(src[0], src[1], src[2]), 1e-5f);

    GLint viewport[4];
    camera.getViewport(viewport);
    QCOMPARE(viewport[0], 0);
    // The origin is the window height and the extent is negative: a normalised y of 1 maps to 400
    // - 400 = 0 and -1 maps to 400. That is what makes window y grow downwards as in Qt.
    QCOMPARE(viewport[1], 400);
    QCOMPARE(viewport[2], 600);
    QCOMPARE(viewport[3], -400);
}

void tst_Camera::projectPointInCameraPlane()
{
    // No projection exists for a point in the camera plane: the null vector.
    Camera camera;
    placeOnAxis(camera, kFocus);
    camera.computeProjectionMatrix();
    camera.computeModelViewMatrix();
    // With camera depth 0 the fourth clip coordinate is 0, so the division has no result. The
    // comparison is exact: a huge or NaN vector would fail it.
    QCOMPARE(camera.projectedCoordinatesOf(Vec(1.0f, 0.0f, kFocus)), Vec());
}

void tst_Camera::pixelGLRatio_data()
{
    // Stored as int because the last row passes 7, a value that is no enumerator; the test casts
    // it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<float>("ratio");
    // Both give a view of height 2 at the scene centre, over 400 pixels.
    QTest::newRow("perspective") << int(Camera::PERSPECTIVE) << 0.005f;
    QTest::newRow("orthographic") << int(Camera::ORTHOGRAPHIC) << 0.005f;
    // A type the camera does not know gives the neutral ratio 1.
    QTest::newRow("other type") << 7 << 1.0f;
}

void tst_Camera::pixelGLRatio()
{
    QFETCH(int, type);
    QFETCH(float, ratio);
    Camera camera;
    placeOnAxis(camera, kFocus);
    camera.setType(static_cast<Camera::Type>(type));
    COMPARE_F(camera.pixelGLRatio(Vec()), ratio, 1e-6);
}

void tst_Camera::placementAccessors()
{
    Camera camera;
    // A quarter turn about Y takes the default view direction -Z to -X and leaves up alone.
    const Quaternion q(Vec(0, 1, 0), M_PI / 2);
    camera.setPosition(Vec(1, 2, 3));
    camera.setOrientation(q);
    COMPARE_VEC(camera.position(), Vec(1, 2, 3), 1e-6f);
    COMPARE_VEC(camera.viewDirection(), Vec(-1, 0, 0), 1e-6f);
    COMPARE_VEC(camera.upVector(), Vec(0, 1, 0), 1e-6f);

    // setOrientation() updates the fly up vector.
    camera.setOrientation(Quaternion(Vec(0, 0, 1), M_PI / 2));
    // A quarter turn about Z takes up from +Y to -X. Fly mode turns about this stored vector, so
    // it has to follow the orientation or the two would disagree.
    COMPARE_VEC(camera.frame()->flyUpVector(), Vec(-1, 0, 0), 1e-6f);
    COMPARE_VEC(camera.upVector(), Vec(-1, 0, 0), 1e-6f);

    // distanceToSceneCenter is the depth along the view axis.
    Camera axial;
    axial.setPosition(Vec(3, 4, 5));
    // The straight distance would be sqrt(50) = 7.07.
    COMPARE_F(axial.distanceToSceneCenter(), 5.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Placement and fitting

void tst_Camera::setOrientationAngles_data()
{
    QTest::addColumn<float>("theta");
    QTest::addColumn<float>("phi");
    QTest::addColumn<Vec>("viewDirection");
    QTest::addColumn<Vec>("upVector");

    // theta turns about the vertical axis and a positive phi tilts the view downwards. With both
    // at zero the camera has its default orientation.
    QTest::newRow("identity") << 0.0f << 0.0f << Vec(0, 0, -1) << Vec(0, 1, 0);
    QTest::newRow("turn about Y") << float(M_PI / 2) << 0.0f << Vec(-1, 0, 0) << Vec(0, 1, 0);
    const float s = std::sqrt(0.5f);
    QTest::newRow("look down") << 0.0f << float(M_PI / 4) << Vec(0, -s, -s) << Vec(0, s, -s);
    // The turn takes place about the world's Y axis and the tilt about the camera's own X axis:
    // looking along -X first, then 45 degrees down, gives (-s, -s, 0). A tilt about the world's X
    // axis would leave the direction -X as it was.
    QTest::newRow("turn then look down") << float(M_PI / 2) << float(M_PI / 4) << Vec(-s, -s, 0)
                                         << Vec(-s, s, 0);
}

void tst_Camera::setOrientationAngles()
{
    QFETCH(float, theta);
    QFETCH(float, phi);
    QFETCH(Vec, viewDirection);
    QFETCH(Vec, upVector);

    Camera camera;
    camera.setOrientation(theta, phi);
    COMPARE_VEC(camera.viewDirection(), viewDirection, 1e-6f);
    COMPARE_VEC(camera.upVector(), upVector, 1e-6f);
    COMPARE_VEC(camera.frame()->flyUpVector(), upVector, 1e-6f);
    // No roll: the camera's X axis stays horizontal.
    COMPARE_F(camera.frame()->inverseTransformOf(Vec(1, 0, 0)).y, 0.0, 1e-6);
}

void tst_Camera::lookAtAndViewDirection()
{
    Camera camera;
    camera.setPosition(Vec(1, 1, 1));
    camera.lookAt(Vec(4, 5, 1));
    // The target lies (3, 4, 0) away, a vector of length 5, hence (0.6, 0.8, 0).
    COMPARE_VEC(camera.viewDirection(), Vec(0.6f, 0.8f, 0.0f), 1e-6f);
    COMPARE_VEC(camera.position(), Vec(1, 1, 1), 1e-6f);
    // The camera's X axis stays horizontal: it is view x previous up.
    COMPARE_VEC(camera.frame()->inverseTransformOf(Vec(1, 0, 0)), Vec(0, 0, 1), 1e-6f);

    // A null direction is ignored.
    const Quaternion before = camera.orientation();
    // At length 1e-6 the vector counts as null although it is not exactly zero. The camera looks
    // elsewhere at this point, so a direction that was taken up would change the quaternion.
    camera.setViewDirection(Vec(0, 0, 1e-6f));
    QCOMPARE(camera.orientation()[0], before[0]);
    QCOMPARE(camera.orientation()[3], before[3]);

    // Along the current up vector: the X axis is kept.
    Camera upward;
    // View x up is null here and cannot supply an X axis, so the camera has to fall back on the
    // one it has. Up then follows as X x view = (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    upward.setViewDirection(upward.upVector());
    COMPARE_VEC(upward.viewDirection(), Vec(0, 1, 0), 1e-6f);
    COMPARE_VEC(upward.frame()->inverseTransformOf(Vec(1, 0, 0)), Vec(1, 0, 0), 1e-6f);
    COMPARE_VEC(upward.upVector(), Vec(0, 0, 1), 1e-6f);
}

void tst_Camera::setUpVector()
{
    // Without moving: same position, new up vector, same view direction.
    Camera still;
    still.setPosition(Vec(0, 0, 5));
    // The point lies off the view axis, so rolling the camera about it would move the camera. Only
    // then does an unchanged position prove anything.
    still.setRevolveAroundPoint(Vec(1, 0, 0));
    still.setUpVector(Vec(1, 0, 0));
    COMPARE_VEC(still.position(), Vec(0, 0, 5), 1e-6f);
    COMPARE_VEC(still.upVector(), Vec(1, 0, 0), 1e-6f);
    COMPARE_VEC(still.viewDirection(), Vec(0, 0, -1), 1e-6f);
    COMPARE_VEC(still.frame()->flyUpVector(), Vec(1, 0, 0), 1e-6f);

    // Moving: the revolve-around point keeps its camera coordinates.
    Camera moving;
    moving.setPosition(Vec(0, 0, 5));
    moving.setRevolveAroundPoint(Vec(1, 0, 0));
    const Vec before = moving.cameraCoordinatesOf(moving.revolveAroundPoint());
    // The point starts at (1, 0, -5) in camera coordinates. To keep it there after the quarter
    // roll, the camera has to go to (1, 1, 5).
    moving.setUpVector(Vec(1, 0, 0), false);
    COMPARE_VEC(moving.upVector(), Vec(1, 0, 0), 1e-6f);
    COMPARE_VEC(moving.cameraCoordinatesOf(moving.revolveAroundPoint()), before, 1e-5f);
    QVERIFY(!closeTo(moving.position(), Vec(0, 0, 5), 1e-3f));
}

void tst_Camera::fitSphere_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<float>("distance");

    // 1 / sin(pi/8) against 1 / sin(0.5559): the vertical one wins.
    QTest::newRow("landscape") << 600 << 400 << 2.6131259f;
    // Portrait: the horizontal field of view is the narrower.
    const float hfov = 2.0f * std::atan(kTanHalfFov * 400.0f / 600.0f);
    // tan(hfov / 2) = 0.41421 * 400 / 600 = 0.27614, so the distance is 1 / 0.26618 = 3.757. The
    // vertical angle alone would allow 2.613 and cut the sphere off at the sides.
    QTest::newRow("portrait") << 400 << 600 << 1.0f / std::sin(hfov / 2.0f);
}

void tst_Camera::fitSphere()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(float, distance);

    Camera camera;
    camera.setScreenWidthAndHeight(width, height);
    // With a tilted camera the fit has to back away along the view direction; moving along the
    // world's Z axis would miss the expected place.
    camera.setOrientation(Quaternion(Vec(1, 0, 0), 0.3));
    const Quaternion orientation = camera.orientation();
    const Vec c(1, 2, 3);
    camera.fitSphere(c, 1.0f);
    COMPARE_VEC(camera.position(), c - distance * camera.viewDirection(), 1e-5f);
    // Fitting moves the camera but must not turn it.
    QCOMPARE(camera.orientation()[0], orientation[0]);

    // Orthographic: the shorter half extent becomes the radius.
    Camera ortho;
    ortho.setScreenWidthAndHeight(width, height);
    ortho.setPosition(Vec(0, 0, 5));
    ortho.setType(Camera::ORTHOGRAPHIC);
    ortho.fitSphere(Vec(0, 0, 0), 2.0f);
    GLdouble w, h;
    ortho.getOrthoWidthHeight(w, h);
    COMPARE_F(qMin(w, h), 2.0, 1e-5);
    // The size follows the distance, so an orthographic fit is made by moving too: 2 / tan(pi/8) =
    // 4.828 gives a half extent of 2 on the shorter side.
    COMPARE_VEC(ortho.position(), Vec(0, 0, 2.0f / kTanHalfFov), 1e-5f);
}

void tst_Camera::fitBoundingBoxAndSceneBox()
{
    Camera camera;
    camera.fitBoundingBox(Vec(0, 0, 0), Vec(2, 1, 1));
    // A sphere of radius 1 (half the largest side) at the box centre.
    COMPARE_VEC(camera.position(), Vec(1.0f, 0.5f, 0.5f + 2.6131259f), 1e-5f);

    camera.setSceneBoundingBox(Vec(0, 0, 0), Vec(2, 1, 1));
    COMPARE_VEC(camera.sceneCenter(), Vec(1.0f, 0.5f, 0.5f), 1e-6f);
    // The scene radius is half the box diagonal, 0.5 * sqrt(4 + 1 + 1) = 1.2247. This differs from
    // fitBoundingBox() above, which fits a sphere of radius 1 in the same box.
    COMPARE_F(camera.sceneRadius(), 0.5 * std::sqrt(6.0), 1e-6);
    COMPARE_VEC(camera.revolveAroundPoint(), Vec(1.0f, 0.5f, 0.5f), 1e-6f);
}

void tst_Camera::showEntireSceneAndCenterScene()
{
    Camera camera;
    camera.setSceneRadius(2.0f);
    camera.setSceneCenter(Vec(1, 0, 0));
    camera.showEntireScene();
    // Twice the radius needs twice the distance, measured from the scene centre and not from the
    // origin: 2 * 2.6131 = 5.2263.
    COMPARE_VEC(camera.position(), Vec(1.0f, 0.0f, 2.0f * 2.6131259f), 1e-5f);

    // Sideways only, onto the line through the scene centre.
    camera.setPosition(Vec(3, 4, 10));
    camera.centerScene();
    // x and y become those of the scene centre (1, 0, 0), while the distance along the view axis
    // stays 10.
    COMPARE_VEC(camera.position(), Vec(1, 0, 10), 1e-5f);
    COMPARE_VEC(camera.viewDirection(), Vec(0, 0, -1), 1e-6f);
}

void tst_Camera::setFOVToFitScene_data()
{
    // Given in scene radii; the test multiplies it by its radius of 3, so the angle has to depend
    // on the ratio alone.
    QTest::addColumn<float>("distance");
    QTest::addColumn<float>("fov");
    // 2 asin(1 / 2) = pi / 3.
    QTest::newRow("twice the radius") << 2.0f << float(M_PI / 3);
    // The angle stops at pi / 2. That is also what the formula gives at sqrt(2) radii, 2 asin(1 /
    // sqrt(2)), so there is no jump at the limit.
    QTest::newRow("closer than sqrt(2) radii") << 1.2f << 1.5707964f;
}

void tst_Camera::setFOVToFitScene()
{
    QFETCH(float, distance);
    QFETCH(float, fov);
    Camera camera;
    camera.setSceneRadius(3.0f);
    placeOnAxis(camera, 3.0f * distance);
    camera.setFOVToFitScene();
    COMPARE_F(camera.fieldOfView(), fov, 1e-6);
}

void tst_Camera::fitScreenRegion_data()
{
    QTest::addColumn<Camera::Type>("type");
    QTest::addColumn<QRect>("rectangle");
    QTest::addColumn<float>("distance");

    // Region of half the window's width and height, centred.
    const QRect centred(QPoint(150, 100), QPoint(450, 300));
    // Corners given from bottom right to top left make a rectangle of negative width and height,
    // as when a user drags backwards. It has to give the same distance.
    const QRect reversed(QPoint(450, 300), QPoint(150, 100));
    // max(0.5 D t / sin(fov/2), 0.75 D t / sin(hfov/2)) = 0.5 D sqrt(1 + 2.25 t^2)
    const float perspective = 0.5f * kFocus * std::sqrt(1.0f + 2.25f * kTanHalfFov * kTanHalfFov);
    // In numbers the vertical need is 1.3066 and the horizontal one 1.4211. The larger wins,
    // because the window is wider than it is high while the region takes half of both sides.
    QTest::newRow("perspective") << Camera::PERSPECTIVE << centred << perspective;
    QTest::newRow("perspective, corners reversed") << Camera::PERSPECTIVE << reversed << perspective;
    // Orthographic: half the distance to the revolve-around point.
    QTest::newRow("orthographic") << Camera::ORTHOGRAPHIC << centred << 0.5f * kFocus;
}

void tst_Camera::fitScreenRegion()
{
    QFETCH(Camera::Type, type);
    QFETCH(QRect, rectangle);
    QFETCH(float, distance);

    Camera camera;
    placeOnAxis(camera, kFocus);
    camera.setType(type);
    GLdouble w0, h0;
    // Half extents before the move; at this distance h0 is 1.
    camera.getOrthoWidthHeight(w0, h0);

    camera.fitScreenRegion(rectangle);
    COMPARE_VEC(camera.position(), Vec(0.0f, 0.0f, distance), 1e-5f);
    COMPARE_VEC(camera.viewDirection(), Vec(0, 0, -1), 1e-6f);
    if (type == Camera::ORTHOGRAPHIC) {
        // The orthographic view zooms by two.
        GLdouble w, h;
        camera.getOrthoWidthHeight(w, h);
        COMPARE_F(h, h0 / 2.0, 1e-5);
    }
}

void tst_Camera::convertClickToLine_data()
{
    QTest::addColumn<Camera::Type>("type");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<Vec>("origin");
    QTest::addColumn<Vec>("direction");

    const Vec position(1, 2, 3);
    QTest::newRow("perspective, centre") << Camera::PERSPECTIVE << QPoint(300, 200) << position << Vec(0, 0, -1);
    // The top left corner lies 1.5 * tan(pi/8) to the left and tan(pi/8) up for each unit of
    // depth. All perspective rays start at the camera position.
    QTest::newRow("perspective, top left")
        << Camera::PERSPECTIVE << QPoint(0, 0) << position << Vec(-1.5f * kTanHalfFov, kTanHalfFov, -1.0f).unit();
    // At 2 from the revolve-around point: half extents 1.5 * 2t and 2t.
    QTest::newRow("orthographic, centre") << Camera::ORTHOGRAPHIC << QPoint(300, 200) << position << Vec(0, 0, -1);
    // Orthographic rays are parallel, so here the pixel changes the origin and not the direction:
    // 1.2426 to the left and 0.8284 up from the camera.
    QTest::newRow("orthographic, top left")
        << Camera::ORTHOGRAPHIC << QPoint(0, 0) << position + Vec(-3.0f * kTanHalfFov, 2.0f * kTanHalfFov, 0.0f)
        << Vec(0, 0, -1);
}

void tst_Camera::convertClickToLine()
{
    QFETCH(Camera::Type, type);
    QFETCH(QPoint, pixel);
    QFETCH(Vec, origin);
    QFETCH(Vec, direction);

    Camera camera;
    camera.setPosition(Vec(1, 2, 3));
    camera.setRevolveAroundPoint(Vec(1, 2, 1));
    // Comes after the revolve-around point on purpose. Moving the point rescales the orthographic
    // coefficient to keep the view's size, and the switch of type sets it back to tan(pi/8), which
    // the expected half height 2 * 0.41421 assumes.
    camera.setType(type);
    Vec o, d;
    camera.convertClickToLine(pixel, o, d);
    COMPARE_VEC(o, origin, 1e-5f);
    COMPARE_VEC(d, direction, 1e-5f);
}

void tst_Camera::setFromProjectionMatrix_data()
{
    QTest::addColumn<Quaternion>("orientation");
    QTest::newRow("identity") << Quaternion();
    QTest::newRow("rotated") << Quaternion(Vec(0.3f, 1.0f, -0.2f), 0.8);
}

void tst_Camera::setFromProjectionMatrix()
{
    QFETCH(Quaternion, orientation);

    // A calibration matrix K [R | -R C] for a camera at C with this OpenGL
    // orientation: image x right, image y down, looking along the view direction.
    const Vec centre(1, 2, 3);
    const float focal = 500.0f, cx = 300.0f, cy = 200.0f;
    // rx, ry and rz are the image axes in world coordinates. An OpenGL camera has Y up and looks
    // along -Z, so the second and third axes change sign.
    const Vec rx = orientation.rotate(Vec(1, 0, 0));
    const Vec ry = -orientation.rotate(Vec(0, 1, 0));
    const Vec rz = -orientation.rotate(Vec(0, 0, 1));
    // Rows of K R, with the focal length in pixels and the principal point (300, 200) in the
    // middle of a 600 x 400 image.
    const Vec row1 = focal * rx + cx * rz, row2 = focal * ry + cy * rz, row3 = rz;
    // Twelve values in row order, three rows of four. The last value of a row is minus its dot
    // product with the centre, so the centre itself maps to zero. For the identity row 1 is (500,
    // 0, -300) and its last value is -(500 - 900) = 400.
    const float m[12] = {row1.x, row1.y, row1.z, -dot(row1, centre),
                         row2.x, row2.y, row2.z, -dot(row2, centre),
                         row3.x, row3.y, row3.z, -dot(row3, centre)};

    Camera camera;
    camera.setFromProjectionMatrix(m);
    COMPARE_VEC(camera.position(), centre, 1e-4f);
    COMPARE_VEC(camera.viewDirection(), rz, 1e-5f);
    COMPARE_VEC(camera.upVector(), -ry, 1e-5f);
    // The half angle has the tangent 200 / 500 = 0.4, so the field of view is 0.7610, and the
    // focus distance checked next is 1 / 0.4 = 2.5.
    COMPARE_F(camera.fieldOfView(), 2.0 * std::atan(cy / focal), 1e-5);
    COMPARE_F(camera.focusDistance(), focal / cy, 1e-4);
    COMPARE_VEC(camera.frame()->flyUpVector(), -ry, 1e-5f);
}

// ---------------------------------------------------------------------------
// OpenGL

void tst_Camera::loadMatrices()
{
    QVERIFY(ensureGL());
    Camera camera;
    camera.setPosition(Vec(0.5f, 1.0f, 4.0f));
    camera.setOrientation(Quaternion(Vec(0, 1, 0), 0.2));

    GLdouble expected[16], actual[16];
    camera.loadProjectionMatrix(true);
    camera.getProjectionMatrix(expected);
    glGetDoublev(GL_PROJECTION_MATRIX, actual);
    for (int i = 0; i < 16; ++i)
        COMPARE_F(actual[i], expected[i], 1e-6);

    // Without reset the projection is multiplied onto the current matrix.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The scale is already on the matrix, so the product is scale * projection: row x is doubled
    // and row y tripled. A load in place of a multiplication would lose both factors.
    glScaled(2.0, 3.0, 1.0);
    camera.loadProjectionMatrix(false);
    glGetDoublev(GL_PROJECTION_MATRIX, actual);
    COMPARE_F(actual[0], 2.0 * expected[0], 1e-6);
    COMPARE_F(actual[5], 3.0 * expected[5], 1e-6);

    camera.loadModelViewMatrix(true);
    camera.getModelViewMatrix(expected);
    glGetDoublev(GL_MODELVIEW_MATRIX, actual);
    for (int i = 0; i < 16; ++i)
        COMPARE_F(actual[i], expected[i], 1e-6);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(0.0, 0.0, -1.0);
    camera.loadModelViewMatrix(false);
    glGetDoublev(GL_MODELVIEW_MATRIX, actual);
    // The translation stands to the left of the model-view matrix, so it acts in eye coordinates
    // and simply adds -1 to the z offset, whatever the camera's rotation.
    COMPARE_F(actual[14], expected[14] - 1.0, 1e-6);
    // OpenGL keeps an error flag until it is read, so this covers all the calls above at once, and
    // those of earlier tests whose errors nobody fetched.
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Camera::stereo()
{
    QVERIFY(ensureGL());
    Camera camera;
    placeOnAxis(camera, kFocus);
    const float n = camera.zNear();
    const float halfHfov = camera.horizontalFieldOfView() / 2.0f;
    // 0.062 / 0.4 = 0.155: the eye separation as a fraction of the screen width.
    const float s = camera.IODistance() / camera.physicalScreenWidth();
    const float fd = camera.focusDistance();
    const float xmax = n * std::tan(halfHfov);
    // The sideways shift of the near plane window. fd cancels out, so shift / xmax is s = 0.155,
    // the size expected in m[8].
    const float shift = n * s * fd * std::tan(halfHfov) / fd;

    GLdouble cached[16];
    // Read before the stereo calls, so the depth entries can be compared with the mono matrix.
    camera.getProjectionMatrix(cached);

    GLdouble right[16], left[16];
    camera.loadProjectionMatrixStereo(true);
    glGetDoublev(GL_PROJECTION_MATRIX, right);
    camera.loadProjectionMatrixStereo(false);
    glGetDoublev(GL_PROJECTION_MATRIX, left);
    // glFrustum(shift - xmax, shift + xmax, ...) puts shift / xmax in m[8].
    COMPARE_F(right[8], -shift / xmax, 1e-5);
    COMPARE_F(left[8], shift / xmax, 1e-5);
    COMPARE_F(left[0], 1.0 / std::tan(halfHfov), 1e-5);
    // The vertical scale is 1.6095 * 1.5 = 2.4142, the same as in mono; stereo only skews the
    // volume sideways.
    COMPARE_F(left[5], 1.0 / std::tan(halfHfov) * 1.5, 1e-5);
    COMPARE_F(left[10], cached[10], 1e-5);

    // The model-view matrix moves the eye by s * fd * tan(hfov / 2).
    const double eyeShift = s * fd * std::tan(halfHfov);
    GLdouble mono[16], mv[16];
    camera.getModelViewMatrix(mono);
    camera.loadModelViewMatrixStereo(true);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    // The right eye stands further along +X, so the world moves towards -X in its coordinates. The
    // left eye is the mirror case.
    COMPARE_F(mv[12], mono[12] - eyeShift, 1e-6);
    camera.loadModelViewMatrixStereo(false);
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    COMPARE_F(mv[12], mono[12] + eyeShift, 1e-6);

    // Orthographic: a warning and the identity.
    camera.setType(Camera::ORTHOGRAPHIC);
    {
        WarningCatcher catcher;
        glMatrixMode(GL_PROJECTION);
        // Leaves something other than the identity on the stack, so the check below proves that
        // the call resets the matrix and does not merely skip its work.
        glScaled(2.0, 2.0, 2.0);
        camera.loadProjectionMatrixStereo(true);
        QCOMPARE(catcher.warnings(),
                 QStringList{"Camera::setProjectionMatrixStereo: Stereo not available with Ortho mode"});
    }
    glGetDoublev(GL_PROJECTION_MATRIX, right);
    // In a 4 x 4 array the diagonal has the indices 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        QCOMPARE(right[i], (i % 5 == 0) ? 1.0 : 0.0);
    QCOMPARE(glGetError(), GLenum(GL_NO_ERROR));
}

void tst_Camera::pointUnderPixel()
{
    QVERIFY(ensureGL());
    Camera camera;
    placeOnAxis(camera, kFocus);
    // The upper half of the view (y > 0 at z = 0), and more.
    drawQuad(camera, -3.0f, 0.0f, 3.0f, 3.0f);

    bool found = false;
    // Row 100 is 100 pixels above the middle, so the ray meets the plane z = 0 at y = 0.5.
    const Vec hit = camera.pointUnderPixel(QPoint(300, 100), found);
    QVERIFY(found);
    COMPARE_VEC(hit, Vec(0.0f, 0.5f, 0.0f), 2e-3f);

    // The rows just above and below the quad's lower edge, which crosses the
    // middle of the window: the pixel read is the one under the cursor.
    camera.pointUnderPixel(QPoint(300, 199), found);
    QVERIFY(found);
    camera.pointUnderPixel(QPoint(300, 200), found);
    QVERIFY(!found);
    // The top row of the window is read too.
    camera.pointUnderPixel(QPoint(10, 0), found);
    QVERIFY(found);

    // Background: not found, a point on the far plane.
    const Vec far = camera.pointUnderPixel(QPoint(300, 300), found);
    QVERIFY(!found);
    // Depth 1, left by the clear, unprojects to the far plane, which is at 4.1463 from the camera.
    COMPARE_F(camera.cameraCoordinatesOf(far).z, -camera.zFar(), 1e-3);

    // Outside the window: nothing to read.
    for (const QPoint& outside : {QPoint(-1, 10), QPoint(600, 10), QPoint(10, -1), QPoint(10, 400)}) {
        camera.pointUnderPixel(outside, found);
        QVERIFY(!found);
    }
}

void tst_Camera::fromPixelSetters()
{
    QVERIFY(ensureGL());
    Camera camera;
    placeOnAxis(camera, kFocus);
    drawQuad(camera, -3.0f, 0.0f, 3.0f, 3.0f);

    // Row 300 is below the quad's lower edge, so it shows background. Both setters report false
    // and must leave the two points alone.
    QVERIFY(!camera.setSceneCenterFromPixel(QPoint(300, 300)));
    QVERIFY(!camera.setRevolveAroundPointFromPixel(QPoint(300, 300)));
    QCOMPARE(camera.sceneCenter(), Vec());
    QCOMPARE(camera.revolveAroundPoint(), Vec());

    QVERIFY(camera.setRevolveAroundPointFromPixel(QPoint(450, 100)));
    // Pixel (450, 100) is 150 to the right and 100 up from the middle, at 200 pixels per unit:
    // (0.75, 0.5).
    COMPARE_VEC(camera.revolveAroundPoint(), Vec(0.75f, 0.5f, 0.0f), 2e-3f);
    QCOMPARE(camera.sceneCenter(), Vec());

    QVERIFY(camera.setSceneCenterFromPixel(QPoint(300, 100)));
    COMPARE_VEC(camera.sceneCenter(), Vec(0.0f, 0.5f, 0.0f), 2e-3f);
    // Setting the scene centre overrides the revolve-around point picked just before, while
    // picking that point did not touch the centre.
    COMPARE_VEC(camera.revolveAroundPoint(), Vec(0.0f, 0.5f, 0.0f), 2e-3f);
}

void tst_Camera::interpolateToZoomOnPixel()
{
    QVERIFY(ensureGL());
    Camera camera;
    placeOnAxis(camera, kFocus);
    drawQuad(camera, -3.0f, 0.0f, 3.0f, 3.0f);

    // A background pixel leaves a playing camera path alone.
    camera.addKeyFrameToPath(1);
    camera.setPosition(Vec(0.0f, 0.0f, 3.0f));
    // A second key frame at another place gives the path a stretch of time to play, so it can
    // still be running at the checks.
    camera.addKeyFrameToPath(1);
    camera.playPath(1);
    QVERIFY(camera.keyFrameInterpolator(1)->interpolationIsStarted());
    camera.interpolateToZoomOnPixel(QPoint(300, 300));
    QVERIFY(camera.keyFrameInterpolator(1)->interpolationIsStarted());
    // The path is still playing and would go on moving the same frame, so it has to go before the
    // zoom is tried.
    camera.deletePath(1);

    // Back to the place the quad was drawn from; the depth buffer still belongs to that view.
    placeOnAxis(camera, kFocus);
    const Vec start = camera.position();
    camera.interpolateToZoomOnPixel(QPoint(300, 100));
    const Vec target(0.0f, 0.5f, 0.0f);
    // The move covers nine tenths of the way to the point: from (0, 0, 2.4142) towards (0, 0.5, 0)
    // it ends at (0, 0.45, 0.2414).
    const Vec end = 0.9f * target + 0.1f * start;
    // Checks again and again while the event loop runs, so the animation's timer can fire; it
    // gives up after five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(camera.position(), end, 5e-3f), 5000);
    // Turned towards the point during the last part of the move.
    COMPARE_VEC(camera.viewDirection(), (target - end).unit(), 5e-3f);
}

void tst_Camera::drawCamera()
{
    QVERIFY(ensureGL());
    Camera camera;
    placeOnAxis(camera, kFocus);

    // Sized to the near plane: the rectangle is the frustum's near face.
    const float n = camera.zNear();
    // The captured box reaches to 4 in each direction, which contains the glyph at z = 2.4142.
    // Feedback mode clips at the box, so too small an extent would change the segments.
    Feedback fb = Feedback::capture([&] { camera.draw(true); }, 4.0f);
    QCOMPARE(fb.segments.size(), 8);
    // The starting value for the minimum lies outside the captured box, so the first point
    // replaces it.
    float maxX = 0.0f, maxY = 0.0f, minZ = 10.0f;
    for (const auto& s : fb.segments)
        for (const auto& p : s) {
            maxX = std::max(maxX, std::fabs(p[0]));
            maxY = std::max(maxY, std::fabs(p[1]));
            minZ = std::min(minZ, p[2]);
        }
    // The near rectangle has the half height 0.6822 * 0.4142 = 0.2826 and a half width 1.5 times
    // that. It lies at z = 2.4142 - 0.6822 = 1.7321, in front of the camera.
    COMPARE_F(maxY, n * kTanHalfFov, 1e-4);
    COMPARE_F(maxX, 1.5 * n * kTanHalfFov, 1e-4);
    COMPARE_F(minZ, kFocus - n, 1e-4);

    // Sized to the scene radius.
    camera.setSceneRadius(2.0f);
    fb = Feedback::capture([&] { camera.draw(false); }, 4.0f);
    maxY = 0.0f;
    for (const auto& s : fb.segments)
        for (const auto& p : s)
            maxY = std::max(maxY, std::fabs(p[1]));
    // For scene radius 2 the glyph reaches 0.14 up, that is 0.07 of the radius, and the near plane
    // plays no part.
    COMPARE_F(maxY, 0.14, 1e-4);

    GLdouble mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    QCOMPARE(mv[14], 0.0);
}

void tst_Camera::drawAllPaths()
{
    QVERIFY(ensureGL());
    Camera camera;
    camera.setPosition(Vec(-1, 0, 0));
    camera.addKeyFrameToPath(2);
    camera.setPosition(Vec(1, 0, 0));
    camera.addKeyFrameToPath(2);
    camera.setPosition(Vec(0, 1, 0));
    camera.addKeyFrameToPath(5);

    // The key frames are at most 1 from the origin, so a box of extent 3 leaves room for the
    // glyphs around them.
    const Feedback fb = Feedback::capture([&] { camera.drawAllPaths(); }, 3.0f);
    // The path line runs through both key frames of path 2; camera glyphs
    // (with their filled up arrows) are drawn along it.
    bool throughFirst = false, throughSecond = false;
    for (const auto& s : fb.segments)
        for (const auto& p : s) {
            // Collected over all end points: the line is cut into many segments, and it is enough
            // that one of them ends at the key frame.
            throughFirst |= closeTo(Vec(p[0], p[1], p[2]), Vec(-1, 0, 0), 1e-4f);
            throughSecond |= closeTo(Vec(p[0], p[1], p[2]), Vec(1, 0, 0), 1e-4f);
        }
    QVERIFY(throughFirst);
    QVERIFY(throughSecond);
    QVERIFY(!fb.polygons.isEmpty());
}

// ---------------------------------------------------------------------------
// Animated moves

void tst_Camera::interpolateToFitScene()
{
    Camera camera;
    camera.setPosition(Vec(0, 0, 10));
    camera.interpolateToFitScene();
    // The move is animated: the camera has not jumped.
    QVERIFY(camera.position().z > 5.0f);
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(camera.position(), Vec(0.0f, 0.0f, 2.6131259f), 1e-4f), 5000);

    // A new move stops the previous one first and drives the camera's current frame.
    ManipulatedCameraFrame* const frame = new ManipulatedCameraFrame();
    frame->setPosition(Vec(0, 0, 20));
    ManipulatedCameraFrame* const original = camera.frame();
    camera.setFrame(frame);
    camera.interpolateToFitScene();
    // The new frame starts at z = 20 and must arrive at the same place, which shows that the
    // animation follows a change of frame.
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(frame->position(), Vec(0.0f, 0.0f, 2.6131259f), 1e-4f), 5000);
    // The old frame stays where the first move left it. The camera gave it up without deleting it,
    // so the test has to delete it.
    COMPARE_VEC(original->position(), Vec(0.0f, 0.0f, 2.6131259f), 1e-4f);
    delete original;
}

void tst_Camera::interpolateToFitSceneOrthographic()
{
    // The animated fit ends where showEntireScene() puts the camera, also
    // when the revolve-around point is off the origin.
    Camera animated;
    animated.setType(Camera::ORTHOGRAPHIC);
    animated.setPosition(Vec(0, 0, 10));
    // Also moves the revolve-around point, from distance 10 to 15, which rescales the coefficient
    // to 0.41421 * 10 / 15 = 0.2761. The fit is then not the simple default case.
    animated.setSceneCenter(Vec(0, 0, -5));
    // Copied before either camera moves, so both fits start from the same state.
    Camera direct(animated);

    direct.showEntireScene();
    animated.interpolateToFitScene();
    QTRY_VERIFY_WITH_TIMEOUT(closeTo(animated.position(), direct.position(), 1e-4f), 5000);
}

// ---------------------------------------------------------------------------
// Frame, copy and ownership

void tst_Camera::setFrame()
{
    // On the heap so the test can choose when it dies and look at the frames afterwards.
    Camera* camera = new Camera;
    ManipulatedCameraFrame* const original = camera->frame();
    camera->setFrame(nullptr);
    // A null frame is ignored; the camera is never left without one.
    QCOMPARE(camera->frame(), original);

    // A QPointer turns null when its object is deleted, so the test can see who deleted what
    // without touching freed memory.
    QPointer<ManipulatedCameraFrame> frame = new ManipulatedCameraFrame();
    frame->setPosition(Vec(1, 2, 3));
    camera->setFrame(frame);
    QCOMPARE(camera->frame(), frame.data());
    COMPARE_VEC(camera->position(), Vec(1, 2, 3), 1e-6f);

    // The camera deletes the frame it holds, not the one it was given up.
    QPointer<ManipulatedCameraFrame> guardOriginal = original;
    delete camera;
    QVERIFY(frame.isNull());
    QVERIFY(!guardOriginal.isNull());
    // Given up by setFrame(), so it now belongs to the caller.
    delete original;
}

void tst_Camera::copyConstruction()
{
    Camera source;
    source.setScreenWidthAndHeight(800, 500);
    source.setFieldOfView(1.0f);
    source.setSceneRadius(3.0f);
    source.setSceneCenter(Vec(1, 1, 1));
    source.setZNearCoefficient(0.01f);
    source.setZClippingCoefficient(2.0f);
    source.setPosition(Vec(1, 1, 9));
    source.setOrientation(Quaternion(Vec(0, 0, 1), 0.25));
    source.setType(Camera::ORTHOGRAPHIC);
    // From distance 8 to 12: the coefficient is scaled by 8 / 12 to keep the view's size, from
    // tan(0.5) = 0.5463 to 0.3642.
    source.setRevolveAroundPoint(Vec(1, 1, -3));
    source.setIODistance(0.07f);
    // Set after the field of view and the scene radius, both of which recompute the focus distance
    // and would overwrite this one.
    source.setFocusDistance(7.0f);
    source.setPhysicalScreenWidth(0.5f);
    source.setPhysicalDistanceToScreen(0.8f);

    const Camera copy(source);
    // A copy owns a frame of its own; with a shared one, both destructors would delete the same
    // object.
    QVERIFY(copy.frame() != source.frame());
    QCOMPARE(copy.screenWidth(), 800);
    QCOMPARE(copy.screenHeight(), 500);
    QCOMPARE(copy.fieldOfView(), 1.0f);
    QCOMPARE(copy.sceneRadius(), 3.0f);
    QCOMPARE(copy.sceneCenter(), Vec(1, 1, 1));
    QCOMPARE(copy.zNearCoefficient(), 0.01f);
    QCOMPARE(copy.zClippingCoefficient(), 2.0f);
    QCOMPARE(copy.type(), Camera::ORTHOGRAPHIC);
    QCOMPARE(copy.IODistance(), 0.07f);
    QCOMPARE(copy.focusDistance(), 7.0f);
    QCOMPARE(copy.physicalScreenWidth(), 0.5f);
    QCOMPARE(copy.physicalDistanceToScreen(), 0.8f);
    // Follows the copied radius: 0.01 * 3.
    COMPARE_F(copy.flySpeed(), 0.03, 1e-7);
    COMPARE_VEC(copy.position(), source.position(), 1e-6f);
    COMPARE_VEC(copy.upVector(), source.upVector(), 1e-6f);
    // The revolve-around point follows the scene centre, and the copied
    // orthographic coefficient applies at that depth.
    QCOMPARE(copy.revolveAroundPoint(), Vec(1, 1, 1));
    GLdouble w, h, ws, hs;
    copy.getOrthoWidthHeight(w, h);
    source.getOrthoWidthHeight(ws, hs);
    // The copy uses the coefficient 0.3642 at distance 8 instead of 12, so its half height is
    // 2.914 where the source has 4.370.
    COMPARE_F(h, hs * 8.0 / 12.0, 1e-5);
}

void tst_Camera::assignmentDetachesFrame()
{
    // Declared before the camera and so destroyed after it; the frame may refer to it for the
    // camera's whole life.
    Frame parent(Vec(5, 0, 0), Quaternion());
    Camera target;
    target.frame()->setReferenceFrame(&parent);

    Camera source;
    source.setPosition(Vec(1, 2, 3));
    target = source;
    // The copied placement is meant in the world. Under the old parent it would be read relative
    // to (5, 0, 0).
    QVERIFY(!target.frame()->referenceFrame());
    COMPARE_VEC(target.position(), Vec(1, 2, 3), 1e-6f);
}

void tst_Camera::assignmentCopiesPaths()
{
    // On the heap because the test deletes it midway, to show that the target does not depend on
    // it.
    Camera* source = new Camera;
    source->setPosition(Vec(1, 0, 0));
    source->addKeyFrameToPath(1);
    source->setPosition(Vec(2, 0, 0));
    source->addKeyFrameToPath(1);
    source->addKeyFrameToPath(4);
    source->keyFrameInterpolator(1)->setLoopInterpolation(true);
    source->keyFrameInterpolator(1)->setInterpolationSpeed(2.0f);

    Camera target;
    target.addKeyFrameToPath(2);
    // Watches the path the target owns before the assignment.
    QPointer<KeyFrameInterpolator> oldPath = target.keyFrameInterpolator(2);
    target = *source;

    // The target's own paths are released and replaced by copies.
    QVERIFY(oldPath.isNull());
    QVERIFY(!target.keyFrameInterpolator(2));
    for (int i : {1, 4}) {
        KeyFrameInterpolator* const copy = target.keyFrameInterpolator(i);
        KeyFrameInterpolator* const original = source->keyFrameInterpolator(i);
        QVERIFY(copy);
        QVERIFY(copy != original);
        // A copied path has to drive the target's frame. One still tied to the source's frame
        // would move the wrong camera, and would be left without a frame once the source is gone.
        QCOMPARE(copy->frame(), static_cast<Frame*>(target.frame()));
        QCOMPARE(copy->numberOfKeyFrames(), original->numberOfKeyFrames());
        for (int k = 0; k < copy->numberOfKeyFrames(); ++k) {
            QCOMPARE(copy->keyFrameTime(k), original->keyFrameTime(k));
            COMPARE_VEC(copy->keyFrame(k).position(), original->keyFrame(k).position(), 1e-6f);
        }
    }
    QVERIFY(target.keyFrameInterpolator(1)->loopInterpolation());
    QCOMPARE(target.keyFrameInterpolator(1)->interpolationSpeed(), 2.0f);

    // Deleting a path of one camera, or the camera itself, leaves the other's.
    source->deletePath(4);
    QVERIFY(target.keyFrameInterpolator(4));
    delete source;
    target.setPosition(Vec(9, 9, 9));
    target.resetPath(1);
    // Playing and resetting work after the source is deleted, and the camera goes to the first key
    // frame of path 1.
    COMPARE_VEC(target.position(), Vec(1, 0, 0), 1e-5f);
    target.playPath(4);
    // Path 4 has a single key frame, so playing it ends by itself with the camera at (2, 0, 0).
    QTRY_VERIFY(!target.keyFrameInterpolator(4)->interpolationIsStarted());
    COMPARE_VEC(target.position(), Vec(2, 0, 0), 1e-5f);
}

void tst_Camera::selfAssignment()
{
    Camera camera;
    camera.addKeyFrameToPath(3);
    KeyFrameInterpolator* const path = camera.keyFrameInterpolator(3);
    camera.setPosition(Vec(1, 2, 3));
    // Going through a reference hides the self-assignment from compilers that warn about it.
    Camera& alias = camera;
    camera = alias;
    // The very same object must still be in the table. An assignment that releases the target's
    // paths before it copies would destroy the paths it is about to read.
    QCOMPARE(camera.keyFrameInterpolator(3), path);
    QCOMPARE(path->numberOfKeyFrames(), 1);
    COMPARE_VEC(camera.position(), Vec(1, 2, 3), 1e-6f);
}

// ---------------------------------------------------------------------------
// Paths

void tst_Camera::addKeyFrameToPath()
{
    Camera camera;
    for (int i = 0; i < 3; ++i) {
        // A new place for each key frame, so their order can be checked.
        camera.setPosition(Vec(float(i), 1.0f, 0.0f));
        camera.addKeyFrameToPath(3);
    }
    KeyFrameInterpolator* const path = camera.keyFrameInterpolator(3);
    QVERIFY(path);
    // The first key frame creates the interpolator and ties it to the camera's frame; the later
    // calls add to it.
    QCOMPARE(path->frame(), static_cast<Frame*>(camera.frame()));
    QCOMPARE(path->numberOfKeyFrames(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each added key frame comes one second after the last, starting at 0.
        QCOMPARE(path->keyFrameTime(i), float(i));
        // Copies: moving the camera afterwards does not change them.
        COMPARE_VEC(path->keyFrame(i).position(), Vec(float(i), 1.0f, 0.0f), 1e-6f);
    }
    // Asking for an unused index returns null and must not create a path.
    QVERIFY(!camera.keyFrameInterpolator(2));
}

void tst_Camera::playPath()
{
    Camera camera;
    camera.addKeyFrameToPath(3);
    camera.setPosition(Vec(0, 0, 4));
    camera.addKeyFrameToPath(3);
    KeyFrameInterpolator* const path = camera.keyFrameInterpolator(3);

    camera.playPath(3);
    QVERIFY(path->interpolationIsStarted());
    // The same call starts a stopped path and stops a running one.
    camera.playPath(3);
    QVERIFY(!path->interpolationIsStarted());

    // With an unknown index, playing, resetting and deleting do nothing; in particular they leave
    // no empty entry behind.
    camera.playPath(7);
    QVERIFY(!camera.keyFrameInterpolator(7));
    camera.resetPath(7);
    camera.deletePath(7);
    QVERIFY(!camera.keyFrameInterpolator(7));
}

void tst_Camera::resetPath()
{
    Camera camera;
    camera.setPosition(Vec(1, 0, 0));
    camera.addKeyFrameToPath(3);
    camera.setPosition(Vec(2, 0, 0));
    camera.addKeyFrameToPath(3);
    camera.setPosition(Vec(3, 0, 0));
    KeyFrameInterpolator* const path = camera.keyFrameInterpolator(3);
    // No event loop runs below: only the first, immediate step happens.
    path->setInterpolationPeriod(200);
    // Halfway between the key frames at time 0 and time 1, so the first step puts the camera at
    // 1.5, midway between x = 1 and x = 2.
    path->setInterpolationTime(0.5f);

    camera.playPath(3);
    QVERIFY(path->interpolationIsStarted());
    const Vec playing = camera.position();
    COMPARE_VEC(playing, Vec(1.5f, 0.0f, 0.0f), 1e-5f);
    // While playing, a reset only stops.
    camera.resetPath(3);
    QVERIFY(!path->interpolationIsStarted());
    COMPARE_VEC(camera.position(), playing, 1e-6f);
    // Stopped: the camera goes to the first key frame.
    camera.setPosition(Vec(5, 5, 5));
    // A second reset finds the path stopped and now rewinds. A full rewind of a playing path thus
    // takes two calls.
    camera.resetPath(3);
    COMPARE_VEC(camera.position(), Vec(1, 0, 0), 1e-6f);
    QVERIFY(!path->interpolationIsStarted());
}

void tst_Camera::deletePath()
{
    Camera camera;
    camera.addKeyFrameToPath(3);
    // Deleted while in use, right after the start, so the deletion also has to cope with a path
    // that was just played.
    camera.playPath(3);
    QPointer<KeyFrameInterpolator> path = camera.keyFrameInterpolator(3);
    camera.deletePath(3);
    QVERIFY(!camera.keyFrameInterpolator(3));
    // The interpolator is destroyed before deletePath() returns, with no wait for the event loop.
    QVERIFY(path.isNull());
}

void tst_Camera::setKeyFrameInterpolator()
{
    Camera camera;
    QPointer<KeyFrameInterpolator> first = new KeyFrameInterpolator(camera.frame());
    QPointer<KeyFrameInterpolator> second = new KeyFrameInterpolator(camera.frame());

    camera.setKeyFrameInterpolator(5, first);
    QCOMPARE(camera.keyFrameInterpolator(5), first.data());
    // Replacing and removing hand the interpolator back without deleting it.
    camera.setKeyFrameInterpolator(5, second);
    // Overwriting an entry passes ownership of the old interpolator to the caller. Here the test
    // keeps both pointers, deletes second itself and uses first again below.
    QCOMPARE(camera.keyFrameInterpolator(5), second.data());
    QVERIFY(!first.isNull());
    camera.setKeyFrameInterpolator(5, nullptr);
    QVERIFY(!camera.keyFrameInterpolator(5));
    QVERIFY(!second.isNull());
    delete second;

    // An installed interpolator belongs to the table: deletePath() deletes it,
    // also when it was installed under two indices.
    camera.setKeyFrameInterpolator(1, first);
    camera.setKeyFrameInterpolator(2, first);
    camera.deletePath(1);
    QVERIFY(first.isNull());
    // Deleting through index 1 has to clear index 2 as well, or the table would keep a pointer to
    // a deleted object.
    QVERIFY(!camera.keyFrameInterpolator(2));

    // Under two indices when the camera goes: released once.
    Camera* other = new Camera;
    KeyFrameInterpolator* const shared = new KeyFrameInterpolator(other->frame());
    other->setKeyFrameInterpolator(1, shared);
    other->setKeyFrameInterpolator(8, shared);
    QPointer<KeyFrameInterpolator> guard = shared;
    // The destructor meets the same pointer twice in the table and must delete it once; a second
    // delete would be undefined behaviour.
    delete other;
    QVERIFY(guard.isNull());
}

void tst_Camera::interpolatorsListPathsThenAnimation()
{
    Camera camera;
    // Index 9 is added before 2, so insertion order and index order differ.
    camera.addKeyFrameToPath(9);
    camera.addKeyFrameToPath(2);
    const QList<const KeyFrameInterpolator*> all = camera.interpolators();
    QCOMPARE(all.size(), 3);
    // Paths in increasing index order, whatever the order they were made in.
    QCOMPARE(all.at(0), camera.keyFrameInterpolator(2));
    QCOMPARE(all.at(1), camera.keyFrameInterpolator(9));
    // Then the one that plays the animated moves of the camera's frame.
    const KeyFrameInterpolator* const animation = all.at(2);
    QVERIFY(!animation->interpolationIsStarted());
    camera.interpolateToFitScene();
    // Identifies the third entry by what it does: it is idle until a fit is asked for and then
    // runs.
    QVERIFY(animation->interpolationIsStarted());
    QCOMPARE(animation->frame(), static_cast<Frame*>(camera.frame()));

    camera.deletePath(9);
    // Removing a path takes it out of the list, while the animation interpolator stays last.
    QCOMPARE(camera.interpolators(),
             (QList<const KeyFrameInterpolator*>{camera.keyFrameInterpolator(2), animation}));
}

void tst_Camera::destructorReleasesPaths()
{
    Camera* camera = new Camera;
    camera->addKeyFrameToPath(1);
    camera->addKeyFrameToPath(1);
    camera->addKeyFrameToPath(12);
    camera->playPath(1);
    // Taken before the delete, as the camera cannot be asked for its paths afterwards.
    QPointer<KeyFrameInterpolator> a = camera->keyFrameInterpolator(1);
    QPointer<KeyFrameInterpolator> b = camera->keyFrameInterpolator(12);
    QPointer<ManipulatedCameraFrame> frame = camera->frame();
    delete camera;
    QVERIFY(a.isNull());
    QVERIFY(b.isNull());
    QVERIFY(frame.isNull());
    // A running path's timer is gone with it: the event loop keeps going.
    QTest::qWait(100);
}

// ---------------------------------------------------------------------------
// XML element

void tst_Camera::domElementLayout()
{
    Camera camera;
    camera.setFieldOfView(1.0f);
    camera.setZNearCoefficient(0.01f);
    camera.setIODistance(0.07f);
    camera.setSceneRadius(5.0f);
    camera.addKeyFrameToPath(5);
    camera.addKeyFrameToPath(2);

    QDomDocument document;
    const QDomElement e = camera.domElement("Camera", document);
    QCOMPARE(e.tagName(), QString("Camera"));
    // The element is created by the document but not inserted; the caller has to append it where
    // it belongs.
    QVERIFY(e.parentNode().isNull());
    QStringList tags;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        tags << c.tagName();
    // The order matters on reading: "Parameters" sets the field of view and with it the focus
    // distance, which "Stereo" then replaces by the saved value.
    QCOMPARE(tags, (QStringList{"Parameters", "Stereo", "ManipulatedCameraFrame", "KeyFrameInterpolator",
                                "KeyFrameInterpolator"}));

    const QDomElement parameters = e.firstChildElement("Parameters");
    QCOMPARE(parameters.attribute("fieldOfView"), QString("1"));
    QCOMPARE(parameters.attribute("zNearCoefficient"), QString("0.01"));
    QCOMPARE(parameters.attribute("zClippingCoefficient"), QString("1.73205"));
    // Still tan(pi/8), although the field of view is now 1: changing the angle does not touch the
    // coefficient, so it has to be saved by itself.
    QCOMPARE(parameters.attribute("orthoCoef"), QString("0.414214"));
    QCOMPARE(parameters.attribute("Type"), QString("PERSPECTIVE"));
    // An exact count, so a new attribute has to be added here as well.
    QCOMPARE(parameters.attributes().count(), 5);

    const QDomElement stereo = e.firstChildElement("Stereo");
    QCOMPARE(stereo.attribute("IODist"), QString("0.07"));
    QCOMPARE(stereo.attribute("distToScreen"), QString("0.5"));
    // Worked out from radius 5 and field of view 1: 5 / 0.5463 = 9.15244. Numbers are written with
    // six significant digits.
    QCOMPARE(stereo.attribute("focusDistance"), QString::number(5.0 / std::tan(0.5), 'g', 6));
    QCOMPARE(stereo.attribute("physScreenWidth"), QString("0.4"));

    // Paths in increasing index order.
    const QDomElement firstPath = e.firstChildElement("KeyFrameInterpolator");
    QCOMPARE(firstPath.attribute("index"), QString("2"));
    QCOMPARE(firstPath.nextSiblingElement("KeyFrameInterpolator").attribute("index"), QString("5"));
    QCOMPARE(firstPath.firstChildElement("KeyFrame").isNull(), false);

    // Orthographic and unknown types.
    camera.setType(Camera::ORTHOGRAPHIC);
    QCOMPARE(camera.domElement("C", document).firstChildElement("Parameters").attribute("Type"),
             QString("ORTHOGRAPHIC"));
    // A value outside the enumeration is written as "Unknown" instead of as one of the real types.
    camera.setType(static_cast<Camera::Type>(4));
    QCOMPARE(camera.domElement("C", document).firstChildElement("Parameters").attribute("Type"),
             QString("Unknown"));
}

void tst_Camera::roundTripOrthographic()
{
    Camera source;
    source.setPosition(Vec(0, 0, 6));
    source.setType(Camera::ORTHOGRAPHIC);
    source.setRevolveAroundPoint(Vec(0, 0, -6)); // halves the coefficient
    source.setFieldOfView(0.9f);
    source.setZNearCoefficient(0.02f);
    source.setZClippingCoefficient(2.5f);
    source.setIODistance(0.05f);
    source.setPhysicalDistanceToScreen(0.7f);
    // Set after the field of view, which would otherwise overwrite it, so the value saved is not
    // one that the angle could reproduce.
    source.setFocusDistance(3.5f);
    source.setPhysicalScreenWidth(0.3f);
    source.addKeyFrameToPath(4);
    source.setPosition(Vec(1, 0, 6));
    source.addKeyFrameToPath(4);
    source.addKeyFrameToPath(9);

    QDomDocument document;
    const QDomElement e = source.domElement("Camera", document);

    Camera restored;
    // Reading has to drop this path, since the element holds no index 1.
    restored.addKeyFrameToPath(1);
    QPointer<KeyFrameInterpolator> old = restored.keyFrameInterpolator(1);
    WarningCatcher catcher;
    restored.initFromDOMElement(e);
    // What domElement() writes must be complete and readable: a missing or malformed attribute
    // would give a warning.
    QVERIFY(catcher.warnings().isEmpty());

    QCOMPARE(restored.type(), Camera::ORTHOGRAPHIC);
    QCOMPARE(restored.fieldOfView(), 0.9f);
    QCOMPARE(restored.zNearCoefficient(), 0.02f);
    QCOMPARE(restored.zClippingCoefficient(), 2.5f);
    QCOMPARE(restored.IODistance(), 0.05f);
    QCOMPARE(restored.physicalDistanceToScreen(), 0.7f);
    QCOMPARE(restored.focusDistance(), 3.5f);
    QCOMPARE(restored.physicalScreenWidth(), 0.3f);
    COMPARE_VEC(restored.position(), source.position(), 1e-5f);

    // Same orthographic coefficient: the same size with the same
    // revolve-around point (which the element does not hold).
    restored.frame()->setRevolveAroundPoint(source.revolveAroundPoint());
    GLdouble w, h, ws, hs;
    source.getOrthoWidthHeight(ws, hs);
    restored.getOrthoWidthHeight(w, h);
    // The saved coefficient is 0.2071 and the depth to the point 12, so both half heights are
    // 2.485.
    COMPARE_F(h, hs, 1e-5);
    COMPARE_F(w, ws, 1e-5);

    QVERIFY(old.isNull());
    QVERIFY(!restored.keyFrameInterpolator(1));
    QCOMPARE(restored.keyFrameInterpolator(4)->numberOfKeyFrames(), 2);
    QCOMPARE(restored.keyFrameInterpolator(9)->numberOfKeyFrames(), 1);
    QCOMPARE(restored.keyFrameInterpolator(4)->frame(), static_cast<Frame*>(restored.frame()));
    COMPARE_VEC(restored.keyFrameInterpolator(4)->keyFrame(1).position(), Vec(1, 0, 6), 1e-5f);
}

void tst_Camera::initType_data()
{
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<bool>("present");
    QTest::addColumn<Camera::Type>("type");

    // Only the exact upper case word selects the orthographic type. The other rows, including a
    // missing attribute, end in perspective, and without a warning.
    QTest::newRow("orthographic") << "ORTHOGRAPHIC" << true << Camera::ORTHOGRAPHIC;
    QTest::newRow("perspective") << "PERSPECTIVE" << true << Camera::PERSPECTIVE;
    QTest::newRow("unknown") << "Unknown" << true << Camera::PERSPECTIVE;
    QTest::newRow("lower case") << "orthographic" << true << Camera::PERSPECTIVE;
    QTest::newRow("missing") << QString() << false << Camera::PERSPECTIVE;
}

void tst_Camera::initType()
{
    QFETCH(QString, typeText);
    QFETCH(bool, present);
    QFETCH(Camera::Type, type);

    QDomDocument document;
    QDomElement e = document.createElement("Camera");
    QDomElement parameters = document.createElement("Parameters");
    parameters.setAttribute("fieldOfView", "0.785398");
    parameters.setAttribute("zNearCoefficient", "0.005");
    parameters.setAttribute("zClippingCoefficient", "1.73205");
    parameters.setAttribute("orthoCoef", "0.2");
    if (present)
        parameters.setAttribute("Type", typeText);
    e.appendChild(parameters);

    Camera camera;
    // Starts as orthographic, so the rows that fall back to perspective show a real change and not
    // the default.
    camera.setType(Camera::ORTHOGRAPHIC);
    camera.setPosition(Vec(0, 0, 5));
    WarningCatcher catcher;
    camera.initFromDOMElement(e);
    QVERIFY(catcher.warnings().isEmpty());
    QCOMPARE(camera.type(), type);

    // The coefficient read is kept, whatever the type.
    GLdouble w, h;
    camera.getOrthoWidthHeight(w, h);
    // 0.2 * 5 = 1. A switch of type after reading the coefficient would have reset it and given
    // 0.41421 * 5 = 2.071.
    COMPARE_F(h, 0.2 * 5.0, 1e-5);
}

void tst_Camera::initEmptyElement()
{
    Camera camera;
    camera.setPosition(Vec(1, 2, 3));
    camera.setFieldOfView(0.5f);
    camera.setType(Camera::ORTHOGRAPHIC);
    camera.setIODistance(0.1f);
    camera.addKeyFrameToPath(1);
    camera.addKeyFrameToPath(6);

    QDomDocument document;
    WarningCatcher catcher;
    // Without children there is nothing to read, so the settings stay as they are. The paths still
    // go, because reading replaces the whole table.
    camera.initFromDOMElement(document.createElement("Camera"));
    QVERIFY(catcher.warnings().isEmpty());
    QVERIFY(!camera.keyFrameInterpolator(1));
    QVERIFY(!camera.keyFrameInterpolator(6));
    QCOMPARE(camera.fieldOfView(), 0.5f);
    QCOMPARE(camera.type(), Camera::ORTHOGRAPHIC);
    QCOMPARE(camera.IODistance(), 0.1f);
    COMPARE_VEC(camera.position(), Vec(1, 2, 3), 1e-6f);
}

void tst_Camera::initMissingAttributes()
{
    QDomDocument document;
    QDomElement e = document.createElement("Camera");
    // An element that is present but has no attributes is not the same as an absent one: each
    // value goes back to its default with a warning, where an absent element leaves the values
    // alone.
    e.appendChild(document.createElement("Parameters"));
    e.appendChild(document.createElement("Stereo"));
    e.appendChild(document.createElement("Unrelated"));

    Camera camera;
    camera.setSceneRadius(2.0f);
    camera.setFieldOfView(1.0f);
    camera.setZNearCoefficient(0.5f);
    camera.setIODistance(0.3f);
    WarningCatcher catcher;
    camera.initFromDOMElement(e);

    // %1 is the attribute, %2 the element and %3 the default in six significant digits.
    const QString missing = "\"%1\" attribute missing in initialization of \"%2\". Setting value to %3.";
    // Compared as a whole, so the order of reading counts too. "Unrelated" is skipped silently,
    // and so is the missing "Type".
    QCOMPARE(catcher.warnings(), (QStringList{
                                     missing.arg("fieldOfView", "Parameters", "0.785398"),
                                     missing.arg("zNearCoefficient", "Parameters", "0.005"),
                                     missing.arg("zClippingCoefficient", "Parameters", "1.73205"),
                                     missing.arg("orthoCoef", "Parameters", "0.414214"),
                                     missing.arg("IODist", "Stereo", "0.062"),
                                     missing.arg("distToScreen", "Stereo", "0.5"),
                                     missing.arg("focusDistance", "Stereo", "4.82843"),
                                     missing.arg("physScreenWidth", "Stereo", "0.4"),
                                 }));
    // The tolerance is tighter than the gap to the 0.785398 of the message: the default is used in
    // full float precision and only its text is rounded.
    COMPARE_F(camera.fieldOfView(), 0.7853982, 1e-7);
    QCOMPARE(camera.zNearCoefficient(), 0.005f);
    QCOMPARE(camera.IODistance(), 0.062f);
    // The focus distance set by the field of view stays.
    COMPARE_F(camera.focusDistance(), 2.0 * kFocus, 1e-5);
    QCOMPARE(camera.type(), Camera::PERSPECTIVE);
}

void tst_Camera::initRevolveAroundPointAndFocus()
{
    QDomDocument document;
    QDomElement e = document.createElement("Camera");
    QDomElement parameters = document.createElement("Parameters");
    parameters.setAttribute("fieldOfView", "1");
    parameters.setAttribute("zNearCoefficient", "0.005");
    parameters.setAttribute("zClippingCoefficient", "1.73205");
    parameters.setAttribute("orthoCoef", "0.5");
    e.appendChild(parameters);
    QDomElement stereo = document.createElement("Stereo");
    stereo.setAttribute("IODist", "0.062");
    stereo.setAttribute("distToScreen", "0.5");
    stereo.setAttribute("focusDistance", "9");
    stereo.setAttribute("physScreenWidth", "0.4");
    e.appendChild(stereo);
    e.appendChild(Vec(1, 2, 3).domElement("RevolveAroundPoint", document));

    Camera camera;
    camera.initFromDOMElement(e);
    // "Stereo" after "Parameters": the saved focus distance wins.
    QCOMPARE(camera.focusDistance(), 9.0f);
    QCOMPARE(camera.fieldOfView(), 1.0f);
    QCOMPARE(camera.revolveAroundPoint(), Vec(1, 2, 3));
}

void tst_Camera::initDuplicatePathIndex()
{
    Camera source;
    // One key frame in path 1 and two in path 2, so the count tells which of them survives.
    source.addKeyFrameToPath(1);
    source.addKeyFrameToPath(2);
    source.addKeyFrameToPath(2);
    QDomDocument document;
    QDomElement e = source.domElement("Camera", document);
    // Both paths under index 3: the later one is the path.
    for (QDomElement c = e.firstChildElement("KeyFrameInterpolator"); !c.isNull();
         c = c.nextSiblingElement("KeyFrameInterpolator"))
        c.setAttribute("index", 3);

    Camera camera;
    camera.initFromDOMElement(e);
    QVERIFY(!camera.keyFrameInterpolator(1));
    QVERIFY(!camera.keyFrameInterpolator(2));
    QVERIFY(camera.keyFrameInterpolator(3));
    // Two key frames, not three: the later path replaces the earlier one and is not merged with
    // it.
    QCOMPARE(camera.keyFrameInterpolator(3)->numberOfKeyFrames(), 2);

    // An index that does not parse: warning and path 0.
    QDomElement bad = document.createElement("Camera");
    // Written from the interpolator itself; the index is not part of what it knows, so the
    // attribute is set here.
    QDomElement path = source.keyFrameInterpolator(1)->domElement("KeyFrameInterpolator", document);
    path.setAttribute("index", "one");
    bad.appendChild(path);
    WarningCatcher catcher;
    // The same camera reads again, so path 3 from the first element has to disappear along with
    // the bad index being handled.
    camera.initFromDOMElement(bad);
    QCOMPARE(catcher.warnings(),
             QStringList{"Bad integer syntax for attribute \"index\" in initialization of \"KeyFrameInterpolator\". "
                         "Setting value to 0."});
    QVERIFY(camera.keyFrameInterpolator(0));
    QVERIFY(!camera.keyFrameInterpolator(3));
}

// Supplies the application object that the offscreen surface and the animation timers need. The
// moc file is included after it because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(tst_Camera)
#include "tst_camera.moc"
