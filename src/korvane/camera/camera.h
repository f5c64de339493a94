// Camera: where a viewer looks from and how it projects the scene, with the
// conversions between world, camera and window coordinates and the camera
// paths.
#ifndef KORVANE_CAMERA_CAMERA_H
#define KORVANE_CAMERA_CAMERA_H

#include <korvane/config.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <qopengl.h>

namespace korvane {

class Frame;
class KeyFrameInterpolator;
class ManipulatedCameraFrame;

/// The camera of a viewer: where it is, where it looks, and how it projects
/// the scene.
///
/// The camera turns the position and orientation of its frame (a
/// ManipulatedCameraFrame, moved by the mouse) into the viewer's OpenGL
/// projection and model-view matrices, perspective or orthographic. Its near
/// and far planes follow from a sphere around the scene (setSceneRadius(),
/// setSceneCenter()). It converts points between world, camera and window
/// coordinates, places itself with respect to the scene (showEntireScene(),
/// fitSphere(), lookAt() ...), plays animated moves, and keeps the numbered
/// camera paths that the viewer's F1 ... F12 keys build and play.
/// \code
/// camera()->setUpVector(korvane::Vec(0, 0, 1));
/// camera()->setPosition(korvane::Vec(2, -3, 2));
/// camera()->lookAt(sceneCenter());
/// const korvane::Vec pixel = camera()->projectedCoordinatesOf(point); // x, y in pixels
/// \endcode
/// The camera owns its frame, the interpolator of its animated moves and every
/// interpolator of its path table (those it creates and those installed with
/// setKeyFrameInterpolator()). A copy or an assignment gives the target its
/// own copies of the paths, driving the target's frame, so that two cameras
/// never share an interpolator.
class KORVANE_EXPORT Camera : public QObject
{
    Q_OBJECT

public:
    /// Stored as an int: any other value is kept and gives the documented
    /// fallbacks (unchanged matrices, "Unknown" in the XML element).
    enum Type : int { PERSPECTIVE = 0, ORTHOGRAPHIC = 1 };
    Q_ENUM(Type)

    /// A perspective camera of field of view pi/4, for a scene of radius 1
    /// centred on the origin.
    Camera();
    /// The copy has its own frame and its own copies of the paths.
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    ~Camera() override;

    /// \name Clipping planes and orthographic size
    /// Computed from the scene sphere; derived cameras may override them.
    /// @{
    virtual float zNear() const;
    virtual float zFar() const;
    virtual void getOrthoWidthHeight(GLdouble& halfWidth, GLdouble& halfHeight) const;
    /// @}

    /// \name Placement
    /// In world coordinates, through the camera's frame.
    /// @{
    Vec position() const;
    Quaternion orientation() const;
    Vec viewDirection() const;
    Vec upVector() const;
    /// @}

    /// \name Projection parameters
    /// @{
    Type type() const;
    float fieldOfView() const;
    float horizontalFieldOfView() const;
    float aspectRatio() const;
    int screenWidth() const;
    int screenHeight() const;
    float zNearCoefficient() const;
    float zClippingCoefficient() const;
    float sceneRadius() const;
    Vec sceneCenter() const;
    Vec revolveAroundPoint() const;
    float distanceToSceneCenter() const;
    float flySpeed() const;
    /// @}

    /// \name Stereo parameters
    /// @{
    float IODistance() const;
    float focusDistance() const;
    float physicalDistanceToScreen() const;
    float physicalScreenWidth() const;
    /// @}

    /// The frame that carries the camera (owned by the camera).
    ManipulatedCameraFrame* frame() const;
    QObject* qObject();

    /// \name Matrices
    /// The compute operations refresh the caches that the
    /// coordinate conversions read.
    /// @{
    void computeProjectionMatrix() const;
    void computeModelViewMatrix() const;
    void getProjectionMatrix(GLdouble m[16]) const;
    void getModelViewMatrix(GLdouble m[16]) const;
    void getProjectionMatrix(GLfloat m[16]) const;
    void getModelViewMatrix(GLfloat m[16]) const;
    /// @}

    /// \name Coordinate conversions
    /// Window coordinates are widget pixels (origin at
    /// the top left, y downwards) and a depth in [0, 1]; they use the matrices
    /// as last computed.
    /// @{
    Vec cameraCoordinatesOf(const Vec& world) const;
    Vec worldCoordinatesOf(const Vec& camera) const;
    Vec projectedCoordinatesOf(const Vec& point, const Frame* frame = nullptr) const;
    Vec unprojectedCoordinatesOf(const Vec& window, const Frame* frame = nullptr) const;
    void getCameraCoordinatesOf(const float src[3], float res[3]) const;
    void getWorldCoordinatesOf(const float src[3], float res[3]) const;
    void getProjectedCoordinatesOf(const float src[3], float res[3], const Frame* frame = nullptr) const;
    void getUnprojectedCoordinatesOf(const float src[3], float res[3], const Frame* frame = nullptr) const;
    void getViewport(GLint viewport[4]) const;
    float pixelGLRatio(const Vec& position) const;
    /// @}

    /// Picking and lines through pixels. pointUnderPixel() reads the depth
    /// buffer of the current context under the pixel; found is false on the
    /// background (and outside the window), where the point is on the far plane.
    Vec pointUnderPixel(const QPoint& pixel, bool& found) const;
    void convertClickToLine(const QPoint& pixel, Vec& origin, Vec& direction) const;

    /// Sets position, orientation and field of view from a 3 x 4 calibration
    /// matrix given row by row (image y down, principal point at the centre).
    void setFromProjectionMatrix(const float matrix[12]);

    /// Camera paths: the interpolator of path i, or null.
    KeyFrameInterpolator* keyFrameInterpolator(int i) const;
    /// Every interpolator that moves the camera's frame, for a viewer to
    /// repaint on their interpolated() signals: the paths in increasing index
    /// order (one entry per index), then the one of the animated moves.
    QList<const KeyFrameInterpolator*> interpolators() const;

    /// The camera glyph (a wire pyramid with an up arrow) at the origin of the
    /// current model-view matrix.
    static void drawCamera(float scale, float aspectRatio, float fieldOfView);

public Q_SLOTS:
    /// Appends the current position and orientation to path i, creating the
    /// path when needed; this stops its playback.
    virtual void addKeyFrameToPath(int i);
    /// Starts path i, or stops it when it is playing; nothing without path i.
    virtual void playPath(int i);
    /// Stops and deletes path i.
    virtual void deletePath(int i);
    /// Stops path i when it is playing; otherwise puts the camera back on its
    /// first key frame.
    virtual void resetPath(int i);
    /// Draws every path (while the viewer's camera is edited).
    virtual void drawAllPaths();

public:
    /// \name OpenGL matrix loading
    /// (need the viewer's current context).
    /// @{
    virtual void loadProjectionMatrix(bool reset = true) const;
    virtual void loadModelViewMatrix(bool reset = true) const;
    virtual void loadProjectionMatrixStereo(bool rightEye = true) const;
    virtual void loadModelViewMatrixStereo(bool rightEye = true) const;
    /// @}

    /// Draws the camera glyph in the scene, sized to the near plane when the
    /// argument is true and to the scene radius otherwise.
    virtual void draw(bool nearPlaneSize = true) const;

    /// The camera's XML element: parameters, stereo values, frame and paths.
    virtual QDomElement domElement(const QString& name, QDomDocument& document) const;

public Q_SLOTS:
    /// Restores what domElement() wrote; the paths are replaced.
    virtual void initFromDOMElement(const QDomElement& element);

    /// \name Placement
    /// @{
    void setPosition(const Vec& position);
    void setOrientation(const Quaternion& orientation);
    /// The orientation from two angles in radians: theta about the world Y
    /// axis, then phi about the horizontal axis theta has turned.
    void setOrientation(float theta, float phi);
    /// Turns the camera (the smallest turn) so that `up` points up on screen.
    /// With noMove false the camera also moves so that the revolve-around
    /// point stays where it is on screen.
    void setUpVector(const Vec& up, bool noMove = true);
    void setViewDirection(const Vec& direction);
    /// Turns the camera, without moving it, to look at `target`.
    void lookAt(const Vec& target);
    /// fitSphere() of the scene sphere.
    void showEntireScene();
    /// Keeps the orientation and places the camera on the line through
    /// `center` along the view direction, just far enough to see the whole
    /// sphere.
    void fitSphere(const Vec& center, float radius);
    void fitBoundingBox(const Vec& min, const Vec& max);
    /// Shows the given window rectangle (pixels) in the whole window.
    void fitScreenRegion(const QRect& rectangle);
    /// Moves the camera in the screen plane so that the scene center is in the
    /// middle of the window.
    void centerScene();
    /// Animated move towards the point of the scene under the pixel.
    void interpolateToZoomOnPixel(const QPoint& pixel);
    /// Animated showEntireScene().
    void interpolateToFitScene();
    /// @}

    /// \name Projection
    /// @{
    void setType(Type type);
    /// The vertical field of view, in radians (pi/4 by default).
    void setFieldOfView(float fov);
    void setHorizontalFieldOfView(float hfov);
    void setFOVToFitScene();
    void setAspectRatio(float aspect);
    void setScreenWidthAndHeight(int width, int height);
    void setZNearCoefficient(float coef);
    void setZClippingCoefficient(float coef);
    /// @}

    /// \name The scene sphere and the revolve-around point
    /// The sphere that holds the scene sets the near and far planes. The
    /// ...FromPixel setters use the point of the scene drawn under the pixel
    /// and return false, changing nothing, on the background.
    /// @{
    void setSceneRadius(float radius);
    void setSceneCenter(const Vec& center);
    bool setSceneCenterFromPixel(const QPoint& pixel);
    void setSceneBoundingBox(const Vec& min, const Vec& max);
    void setRevolveAroundPoint(const Vec& point);
    bool setRevolveAroundPointFromPixel(const QPoint& pixel);
    /// @}

    /// The camera uses and will delete the given frame (null is ignored); the
    /// frame it held before is left to the caller.
    void setFrame(ManipulatedCameraFrame* const frame);
    /// Installs k as path i (the table then owns it); null removes entry i.
    /// The interpolator an entry held before is handed back, not deleted.
    void setKeyFrameInterpolator(int i, KeyFrameInterpolator* const k);

    void setFlySpeed(float speed);
    void setIODistance(float distance);
    void setPhysicalDistanceToScreen(float distance);
    void setPhysicalScreenWidth(float width);
    void setFocusDistance(float distance);

private:
    /// Path table ownership: each interpolator is deleted once, whatever the
    /// number of indices it is installed under.
    void deleteAllPaths();
    void releasePath(int i);
    /// Replaces the table with copies of other's paths driving this frame.
    void copyPathsFrom(const Camera& other);

    ManipulatedCameraFrame* frame_ = nullptr;

    int screenWidth_ = 600;
    int screenHeight_ = 400;
    float fieldOfView_ = 0.78539816f;
    Vec sceneCenter_;
    float sceneRadius_ = 1.0f;
    float zNearCoef_ = 0.005f;
    float zClippingCoef_ = 1.7320508f;
    float orthoCoef_ = 0.41421356f;
    Type type_ = PERSPECTIVE;
    /// Caches refreshed by the compute, load and get operations.
    mutable GLdouble modelViewMatrix_[16];
    mutable GLdouble projectionMatrix_[16];

    float IODistance_ = 0.062f;
    float focusDistance_ = 2.4142136f;
    float physicalDistanceToScreen_ = 0.5f;
    float physicalScreenWidth_ = 0.4f;

    QMap<int, KeyFrameInterpolator*> kfi_;
    /// Drives the frame for the animated moves.
    KeyFrameInterpolator* interpolationKfi_ = nullptr;
};

// ---------------------------------------------------------------------------
// Inline implementation

inline Camera::Type Camera::type() const { return type_; }
inline float Camera::fieldOfView() const { return fieldOfView_; }
inline int Camera::screenWidth() const { return screenWidth_; }
inline int Camera::screenHeight() const { return screenHeight_; }
inline float Camera::zNearCoefficient() const { return zNearCoef_; }
inline float Camera::zClippingCoefficient() const { return zClippingCoef_; }
inline float Camera::sceneRadius() const { return sceneRadius_; }
inline Vec Camera::sceneCenter() const { return sceneCenter_; }
inline float Camera::IODistance() const { return IODistance_; }
inline float Camera::focusDistance() const { return focusDistance_; }
inline float Camera::physicalDistanceToScreen() const { return physicalDistanceToScreen_; }
inline float Camera::physicalScreenWidth() const { return physicalScreenWidth_; }
inline ManipulatedCameraFrame* Camera::frame() const { return frame_; }
inline QObject* Camera::qObject() { return this; }
inline void Camera::setZNearCoefficient(float coef) { zNearCoef_ = coef; }
inline void Camera::setZClippingCoefficient(float coef) { zClippingCoef_ = coef; }
inline void Camera::setIODistance(float distance) { IODistance_ = distance; }
inline void Camera::setPhysicalDistanceToScreen(float distance) { physicalDistanceToScreen_ = distance; }
inline void Camera::setPhysicalScreenWidth(float width) { physicalScreenWidth_ = width; }
inline void Camera::setFocusDistance(float distance) { focusDistance_ = distance; }

} // namespace korvane

#endif
