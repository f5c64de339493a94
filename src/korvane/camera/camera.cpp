// Camera: construction and copy, projection parameters, clipping planes, the
// projection and model-view matrices (mono and stereo) and the conversions
// between world, camera and window coordinates.
#include "camera.h"

#include <korvane/base/logging_p.h>
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <GL/glu.h>
#include <QtGlobal>

#include <cmath>

namespace korvane {

Camera::Camera()
{
    // The interpolator of the animated moves exists before the frame, so that
    // setFrame() makes it drive the frame.
    interpolationKfi_ = new KeyFrameInterpolator(nullptr);
    // Must precede the setters below: setSceneRadius() and setSceneCenter() both go through
    // frame_, which is still null here.
    setFrame(new ManipulatedCameraFrame());

    // Relies on the field of view given by its member initializer, pi/4: the focus distance
    // becomes 1 / tan(pi/8), about 2.41, and the fly speed 0.01.
    setSceneRadius(1.0f);
    orthoCoef_ = std::tan(fieldOfView() / 2.0f);
    setSceneCenter(Vec(0.0f, 0.0f, 0.0f));

    type_ = PERSPECTIVE;
    zNearCoef_ = 0.005f;
    // The half diagonal of a cube is sqrt(3) times its half side, so a cube of half side
    // sceneRadius() stays between the clipping planes whatever its orientation.
    zClippingCoef_ = std::sqrt(3.0f);
    setScreenWidthAndHeight(600, 400);

    IODistance_ = 0.062f;
    physicalDistanceToScreen_ = 0.5f;
    physicalScreenWidth_ = 0.4f;

    // Column-major storage puts the diagonal at 0, 5, 10 and 15. The projection must start at zero
    // because computeProjectionMatrix() writes six entries and leaves the other ten as they are.
    for (int i = 0; i < 16; ++i) {
        modelViewMatrix_[i] = (i % 5 == 0) ? 1.0 : 0.0;
        projectionMatrix_[i] = 0.0;
    }
    // The model-view cache stays the identity until computeModelViewMatrix() runs. The virtual
    // zNear() and zFar() called from here are Camera's own, even when a derived camera is being
    // built.
    computeProjectionMatrix();
}

Camera::Camera(const Camera& other)
    : QObject()
{
    // The assignment below works on an existing frame and interpolator, so the copy needs its own
    // pair first.
    interpolationKfi_ = new KeyFrameInterpolator(nullptr);
    setFrame(new ManipulatedCameraFrame());
    for (int i = 0; i < 16; ++i) {
        modelViewMatrix_[i] = (i % 5 == 0) ? 1.0 : 0.0;
        projectionMatrix_[i] = 0.0;
    }
    operator=(other);
}

Camera& Camera::operator=(const Camera& other)
{
    // Without this test a self-assignment would lose the paths, since copyPathsFrom() empties the
    // target's table before it reads the source's.
    if (this == &other)
        return *this;

    // The setters run before the direct copies below because they have side effects: field of view
    // and radius recompute focusDistance_, while scene center and type may change orthoCoef_.
    // Copied first, those two values would be overwritten.
    setScreenWidthAndHeight(other.screenWidth(), other.screenHeight());
    setFieldOfView(other.fieldOfView());
    setSceneRadius(other.sceneRadius());
    setSceneCenter(other.sceneCenter());
    setZNearCoefficient(other.zNearCoefficient());
    setZClippingCoefficient(other.zClippingCoefficient());
    setType(other.type());

    IODistance_ = other.IODistance_;
    focusDistance_ = other.focusDistance_;
    physicalScreenWidth_ = other.physicalScreenWidth_;
    physicalDistanceToScreen_ = other.physicalDistanceToScreen_;
    orthoCoef_ = other.orthoCoef_;

    // The frame object stays; it takes the other camera's placement.
    frame_->setReferenceFrame(nullptr);
    // The other camera's placement is read in world coordinates. These are also the frame's local
    // ones only once it has no reference frame, hence the reset just before.
    frame_->setPositionAndOrientation(other.position(), other.orientation());

    interpolationKfi_->resetInterpolation();

    copyPathsFrom(other);

    // Comes after the placement, because the near and far planes depend on the distance from the
    // camera to the scene center.
    computeProjectionMatrix();
    computeModelViewMatrix();
    return *this;
}

Camera::~Camera()
{
    // The interpolators were given a pointer to frame_, so they are stopped and deleted before it.
    deleteAllPaths();
    delete interpolationKfi_;
    delete frame_;
}

void Camera::setFrame(ManipulatedCameraFrame* const frame)
{
    // Refusing null keeps frame_ valid for the accessors, which dereference it without a test.
    if (!frame)
        return;
    frame_ = frame;
    interpolationKfi_->setFrame(frame_);
}

// ---------------------------------------------------------------------------
// Placement accessors

Vec Camera::position() const { return frame_->position(); }

Quaternion Camera::orientation() const { return frame_->orientation(); }

// In its own axes the camera looks down -z with +y up. A direction is only rotated into the world,
// so the camera's position plays no part here or in upVector().
Vec Camera::viewDirection() const { return frame_->inverseTransformOf(Vec(0.0f, 0.0f, -1.0f)); }

Vec Camera::upVector() const { return frame_->inverseTransformOf(Vec(0.0f, 1.0f, 0.0f)); }

void Camera::setPosition(const Vec& position) { frame_->setPosition(position); }

void Camera::setOrientation(const Quaternion& orientation)
{
    frame_->setOrientation(orientation);
    frame_->updateFlyUpVector();
}

// ---------------------------------------------------------------------------
// Projection parameters

void Camera::setType(Type type)
{
    // The orthographic view then has, at the revolve-around point's distance,
    // the height of the perspective view.
    if (type == ORTHOGRAPHIC && type_ == PERSPECTIVE)
        orthoCoef_ = std::tan(fieldOfView() / 2.0f);
    // Setting ORTHOGRAPHIC again keeps the current coefficient, including any rescaling by
    // setRevolveAroundPoint(). At pi/4 the switch gives 0.414, so a revolve-around point at depth
    // 5 has a half height of about 2.07.
    type_ = type;
}

// Also replaces the focus distance, so a custom setFocusDistance() has to come after this call.
// The same holds for setSceneRadius().
void Camera::setFieldOfView(float fov)
{
    fieldOfView_ = fov;
    setFocusDistance(sceneRadius() / std::tan(fov / 2.0f));
}

float Camera::horizontalFieldOfView() const
{
    // The tangents scale with the aspect ratio, not the angles: pi/4 at 600 x 400 gives 2 *
    // atan(0.414 * 1.5), about 1.11 radians, where scaling the angle would give 1.18.
    return 2.0f * std::atan(std::tan(fieldOfView() / 2.0f) * aspectRatio());
}

void Camera::setHorizontalFieldOfView(float hfov)
{
    // Only the vertical angle is stored, so a later change of window shape alters the horizontal
    // one.
    setFieldOfView(2.0f * std::atan(std::tan(hfov / 2.0f) / aspectRatio()));
}

float Camera::aspectRatio() const
{
    // The casts keep the fraction: 600 / 400 in integers would be 1 instead of 1.5. The height
    // must not be zero.
    return static_cast<float>(screenWidth_) / static_cast<float>(screenHeight_);
}

void Camera::setAspectRatio(float aspect)
{
    // NaN, infinite or absurd ratios have no screen width to stand for.
    const float width = 100.0f * aspect;
    // Written as a negated range because NaN fails every comparison and is thus rejected too. The
    // upper bound keeps the width within an int for the cast below.
    if (!(width >= 0.0f && width < 2.0e9f)) {
        warn(logCamera(), QStringLiteral("Camera::setAspectRatio: invalid aspect ratio - Ignoring value"));
        return;
    }
    // This replaces the pixel size as well, and the ratio is cut to hundredths: 1.777 becomes 177
    // x 100.
    setScreenWidthAndHeight(static_cast<int>(width), 100);
}

// The cached matrices are not refreshed here; they keep the old aspect ratio until the projection
// is next computed.
void Camera::setScreenWidthAndHeight(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

void Camera::setSceneRadius(float radius)
{
    // A rejected radius leaves the focus distance and the fly speed unchanged too.
    if (radius <= 0.0f) {
        warn(logCamera(), QStringLiteral("Scene radius must be positive - Ignoring value"));
        return;
    }
    sceneRadius_ = radius;
    setFocusDistance(sceneRadius() / std::tan(fieldOfView() / 2.0f));
    frame_->setFlySpeed(0.01f * sceneRadius());
}

void Camera::setSceneCenter(const Vec& center)
{
    // The revolve-around point follows the center, so a different one must be set after this call.
    sceneCenter_ = center;
    setRevolveAroundPoint(sceneCenter());
}

Vec Camera::revolveAroundPoint() const { return frame_->revolveAroundPoint(); }

void Camera::setRevolveAroundPoint(const Vec& point)
{
    // Rescale the orthographic coefficient so that the orthographic view keeps
    // its size when the reference depth changes.
    const float prevDist = std::fabs(cameraCoordinatesOf(revolveAroundPoint()).z);
    frame_->setRevolveAroundPoint(point);
    const float newDist = std::fabs(cameraCoordinatesOf(revolveAroundPoint()).z);
    // The orthographic size is coefficient times depth: going from depth 5 to 10 halves the
    // coefficient and the product stays the same. When either point lies almost in the camera
    // plane the ratio would be useless or divide by zero, so the coefficient is kept.
    if (prevDist > 1e-5f && newDist > 1e-5f)
        orthoCoef_ *= prevDist / newDist;
}

float Camera::distanceToSceneCenter() const
{
    // This is the depth along the view axis, not the straight distance: a center at (3, 0, -4) in
    // camera coordinates gives 4, not 5. A center behind the camera also counts as positive.
    return std::fabs(cameraCoordinatesOf(sceneCenter()).z);
}

float Camera::flySpeed() const { return frame_->flySpeed(); }

void Camera::setFlySpeed(float speed) { frame_->setFlySpeed(speed); }

// ---------------------------------------------------------------------------
// Clipping planes

float Camera::zNear() const
{
    float z = distanceToSceneCenter() - zClippingCoefficient() * sceneRadius();

    // Prevents a negative or null zNear value.
    const float zMin = zNearCoefficient() * zClippingCoefficient() * sceneRadius();
    // With radius 1 and the default coefficients, a center at depth 5 gives 3.27 and is kept. At
    // depth 1 the result is -0.73, below the minimum of 0.0087. Perspective then takes that
    // minimum, as its depth mapping collapses at zero, while an orthographic view can start at 0.
    if (z < zMin) {
        switch (type()) {
        case PERSPECTIVE:
            z = zMin;
            break;
        case ORTHOGRAPHIC:
            z = 0.0f;
            break;
        }
    }
    return z;
}

float Camera::zFar() const
{
    return distanceToSceneCenter() + zClippingCoefficient() * sceneRadius();
}

void Camera::getOrthoWidthHeight(GLdouble& halfWidth, GLdouble& halfHeight) const
{
    // An orthographic image does not shrink with distance by itself; tying its size to the depth
    // of the revolve-around point makes moving the camera zoom. With dist 2, an aspect of 1.5
    // gives half sizes 3 x 2 and an aspect of 0.5 gives 2 x 4.
    const float dist = orthoCoef_ * std::fabs(cameraCoordinatesOf(revolveAroundPoint()).z);
    const float aspect = aspectRatio();
    // The shorter side always spans 2 * dist.
    halfWidth = dist * ((aspect < 1.0f) ? 1.0f : aspect);
    halfHeight = dist * ((aspect < 1.0f) ? 1.0f / aspect : 1.0f);
}

// ---------------------------------------------------------------------------
// Matrices

void Camera::computeProjectionMatrix() const
{
    const float zNearValue = zNear();
    const float zFarValue = zFar();

    // Both cases write the same six entries, so nothing of the previous type survives a switch. A
    // type outside the enum leaves the matrix as it was.
    switch (type()) {
    case PERSPECTIVE: {
        const float f = 1.0f / std::tan(fieldOfView() / 2.0f);
        projectionMatrix_[0] = f / aspectRatio();
        projectionMatrix_[5] = f;
        // Entries 10 and 14 map the near plane to depth -1 and the far plane to 1 after the
        // division by w, which entry 11 sets to -z. For planes at 1 and 3 they are -2 and -3: z =
        // -1 gives (2 - 3) / 1 = -1, and z = -3 gives (6 - 3) / 3 = 1.
        projectionMatrix_[10] = (zNearValue + zFarValue) / (zNearValue - zFarValue);
        projectionMatrix_[11] = -1.0;
        projectionMatrix_[14] = 2.0 * zNearValue * zFarValue / (zNearValue - zFarValue);
        projectionMatrix_[15] = 0.0;
        break;
    }
    case ORTHOGRAPHIC: {
        GLdouble w, h;
        getOrthoWidthHeight(w, h);
        projectionMatrix_[0] = 1.0 / w;
        projectionMatrix_[5] = 1.0 / h;
        // The same depth range without a division, as w stays 1: for planes at 1 and 3 the entries
        // are -1 and -2, so z = -1 gives -1 and z = -3 gives 1.
        projectionMatrix_[10] = -2.0 / (zFarValue - zNearValue);
        projectionMatrix_[11] = 0.0;
        projectionMatrix_[14] = -(zFarValue + zNearValue) / (zFarValue - zNearValue);
        projectionMatrix_[15] = 1.0;
        break;
    }
    }
}

void Camera::computeModelViewMatrix() const
{
    // World to camera: the inverse of the frame's rotation (which also sets
    // the last row to (0, 0, 0, 1)), then the frame's position taken back to
    // the origin.
    const Quaternion q = frame_->orientation();
    q.getInverseMatrix(modelViewMatrix_);

    // The position is first turned into camera axes because the translation applies after the
    // rotation. An unrotated camera at (0, 0, 5) gets (0, 0, -5), which puts the world origin 5
    // units in front of it.
    const Vec t = q.inverseRotate(frame_->position());
    modelViewMatrix_[12] = -t.x;
    modelViewMatrix_[13] = -t.y;
    modelViewMatrix_[14] = -t.z;
}

void Camera::loadProjectionMatrix(bool reset) const
{
    glMatrixMode(GL_PROJECTION);
    // Without the reset the projection multiplies what is already on the stack, such as a picking
    // matrix.
    if (reset)
        glLoadIdentity();
    computeProjectionMatrix();
    glMultMatrixd(projectionMatrix_);
}

void Camera::loadModelViewMatrix(bool reset) const
{
    glMatrixMode(GL_MODELVIEW);
    computeModelViewMatrix();
    if (reset)
        glLoadMatrixd(modelViewMatrix_);
    else
        glMultMatrixd(modelViewMatrix_);
}

void Camera::loadProjectionMatrixStereo(bool rightEye) const
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();

    switch (type()) {
    case PERSPECTIVE: {
        const float zNearValue = zNear();
        const float zFarValue = zFar();
        const float halfFov = horizontalFieldOfView() / 2.0f;
        // Half width of the plane where both eyes' windows coincide.
        const float screenHalfWidth = focusDistance() * std::tan(halfFov);
        // Half the eye separation in scene units, at the focus plane. With the default lens,
        // window and stereo values the half width is 1.5, so the shift is 1.5 * 0.062 / 0.4, about
        // 0.23. The next line scales it down to the near plane, where glFrustum() takes its
        // bounds.
        float shift = screenHalfWidth * IODistance() / physicalScreenWidth();
        shift *= zNearValue / focusDistance();
        // The left eye's window moves right and the right eye's moves left, against the eye
        // offsets of loadModelViewMatrixStereo(), so both meet at the focus distance. Use the same
        // rightEye value in both calls.
        if (rightEye)
            shift = -shift;

        const float xmax = zNearValue * std::tan(halfFov);
        const float ymax = xmax / aspectRatio();
        glFrustum(shift - xmax, shift + xmax, -ymax, ymax, zNearValue, zFarValue);
        break;
    }
    case ORTHOGRAPHIC:
        warn(logCamera(), QStringLiteral("Camera::setProjectionMatrixStereo: Stereo not available with Ortho mode"));
        break;
    }
}

void Camera::loadModelViewMatrixStereo(bool rightEye) const
{
    glMatrixMode(GL_MODELVIEW);

    const float halfWidth = focusDistance() * std::tan(horizontalFieldOfView() / 2.0f);
    const float shift = halfWidth * IODistance() / physicalScreenWidth();

    // Recomputed each time so that the shifts of successive eyes do not add up. The cache then
    // keeps this eye's offset, which the coordinate conversions see until the next
    // computeModelViewMatrix().
    computeModelViewMatrix();
    if (rightEye)
        modelViewMatrix_[12] -= shift;
    else
        modelViewMatrix_[12] += shift;
    glLoadMatrixd(modelViewMatrix_);
}

void Camera::getProjectionMatrix(GLdouble m[16]) const
{
    computeProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        m[i] = projectionMatrix_[i];
}

void Camera::getModelViewMatrix(GLdouble m[16]) const
{
    computeModelViewMatrix();
    for (int i = 0; i < 16; ++i)
        m[i] = modelViewMatrix_[i];
}

void Camera::getProjectionMatrix(GLfloat m[16]) const
{
    warn(logCamera(), QStringLiteral("Warning : Camera::getProjectionMatrix requires a GLdouble matrix array"));
    GLdouble mat[16];
    // The type of mat selects the GLdouble overload, so this is no recursion, and the result is
    // still delivered after the warning.
    getProjectionMatrix(mat);
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<GLfloat>(mat[i]);
}

void Camera::getModelViewMatrix(GLfloat m[16]) const
{
    warn(logCamera(), QStringLiteral("Warning : Camera::getModelViewMatrix requires a GLdouble matrix array"));
    GLdouble mat[16];
    getModelViewMatrix(mat);
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<GLfloat>(mat[i]);
}

// ---------------------------------------------------------------------------
// Coordinate conversions

Vec Camera::cameraCoordinatesOf(const Vec& world) const { return frame_->coordinatesOf(world); }

Vec Camera::worldCoordinatesOf(const Vec& camera) const { return frame_->inverseCoordinatesOf(camera); }

void Camera::getViewport(GLint viewport[4]) const
{
    // y grows downwards from the top of the widget, as Qt's mouse positions.
    viewport[0] = 0;
    // The negative height flips y: in a window 400 high, the top (1 in normalized coordinates)
    // maps to 400 - 400 = 0 and the bottom to 400. This suits the GLU functions but not
    // glViewport(), which rejects negative sizes.
    viewport[1] = screenHeight();
    viewport[2] = screenWidth();
    viewport[3] = -screenHeight();
}

Vec Camera::projectedCoordinatesOf(const Vec& point, const Frame* frame) const
{
    GLint viewport[4];
    getViewport(viewport);
    const Vec world = frame ? frame->inverseCoordinatesOf(point) : point;

    // A point in the camera plane has no projection: the null vector then.
    GLdouble x = 0.0, y = 0.0, z = 0.0;
    if (gluProject(world.x, world.y, world.z, modelViewMatrix_, projectionMatrix_, viewport,
                   &x, &y, &z) != GL_TRUE)
        return Vec();
    return Vec(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

Vec Camera::unprojectedCoordinatesOf(const Vec& window, const Frame* frame) const
{
    GLint viewport[4];
    getViewport(viewport);

    // Singular matrices have no inverse: the null vector then.
    GLdouble x = 0.0, y = 0.0, z = 0.0;
    if (gluUnProject(window.x, window.y, window.z, modelViewMatrix_, projectionMatrix_, viewport,
                     &x, &y, &z) != GL_TRUE)
        return Vec();
    const Vec world(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return frame ? frame->coordinatesOf(world) : world;
}

void Camera::getCameraCoordinatesOf(const float src[3], float res[3]) const
{
    // src is read completely before res is written, so both may be the same array. This holds for
    // the three variants below too.
    const Vec r = cameraCoordinatesOf(Vec(src[0], src[1], src[2]));
    for (int i = 0; i < 3; ++i)
        res[i] = r[i];
}

void Camera::getWorldCoordinatesOf(const float src[3], float res[3]) const
{
    const Vec r = worldCoordinatesOf(Vec(src[0], src[1], src[2]));
    for (int i = 0; i < 3; ++i)
        res[i] = r[i];
}

void Camera::getProjectedCoordinatesOf(const float src[3], float res[3], const Frame* frame) const
{
    const Vec r = projectedCoordinatesOf(Vec(src[0], src[1], src[2]), frame);
    for (int i = 0; i < 3; ++i)
        res[i] = r[i];
}

void Camera::getUnprojectedCoordinatesOf(const float src[3], float res[3], const Frame* frame) const
{
    const Vec r = unprojectedCoordinatesOf(Vec(src[0], src[1], src[2]), frame);
    for (int i = 0; i < 3; ++i)
        res[i] = r[i];
}

float Camera::pixelGLRatio(const Vec& position) const
{
    switch (type()) {
    case PERSPECTIVE:
        // Scene units covered by one pixel at that depth: at depth 5 with pi/4 and 400 pixels, 2 *
        // 5 * 0.414 / 400 is about 0.01.
        return 2.0f * std::fabs(cameraCoordinatesOf(position).z) * std::tan(fieldOfView() / 2.0f)
               / screenHeight();
    case ORTHOGRAPHIC: {
        GLdouble w, h;
        getOrthoWidthHeight(w, h);
        // Without perspective the ratio is the same at every depth, so position is not used.
        return 2.0f * static_cast<float>(h) / screenHeight();
    }
    }
    return 1.0f;
}

} // namespace korvane
