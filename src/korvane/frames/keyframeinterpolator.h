// KeyFrameInterpolator: moves a Frame along a path of timed key frames, by
// itself on a Qt timer.
#ifndef KORVANE_FRAMES_KEYFRAMEINTERPOLATOR_H
#define KORVANE_FRAMES_KEYFRAMEINTERPOLATOR_H

#include <korvane/config.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QDomDocument;
class QDomElement;

namespace korvane {

/// Moves a Frame smoothly along a path of timed key frames.
///
/// Positions follow a cubic Hermite spline through the key frames with
/// Catmull-Rom tangents, orientations a spherical quadrangle interpolation,
/// and each key frame is reached at its time (in seconds). A Qt timer plays
/// the path by itself in the event loop, once or in a loop, at any speed,
/// forwards or backwards; every step emits interpolated(). The path can be
/// drawn with OpenGL (drawPath()) and saved to and restored from an XML
/// element.
/// \code
/// korvane::KeyFrameInterpolator path(&object);   // moves `object`
/// path.addKeyFrame(korvane::Frame(korvane::Vec(0, 0, 0), korvane::Quaternion()));
/// path.addKeyFrame(korvane::Frame(korvane::Vec(1, 0, 0), korvane::Quaternion()));
/// path.setLoopInterpolation(true);
/// QObject::connect(&path, &korvane::KeyFrameInterpolator::interpolated,
///                  viewer, &Korvane::updateGL);
/// path.startInterpolation();
/// \endcode
/// The camera keeps its paths as interpolators too (Camera::keyFrameInterpolator()).
class KORVANE_EXPORT KeyFrameInterpolator : public QObject
{
    Q_OBJECT

public:
    /// `frame` is the frame moved by the interpolation; it may be null and it is
    /// never owned (nor deleted) by the interpolator.
    explicit KeyFrameInterpolator(Frame* frame = nullptr);
    ~KeyFrameInterpolator() override;

    /// The frame the interpolation moves (null when none).
    Frame* frame() const;

    /// \name Key frames
    /// @{
    int numberOfKeyFrames() const;
    /// The placement of key frame `index` (0 is the first).
    Frame keyFrame(int index) const;
    float keyFrameTime(int index) const;
    /// The times of the first and last key frames, and the difference.
    float firstTime() const;
    float lastTime() const;
    float duration() const;
    /// @}

    /// \name Interpolation parameters
    /// @{
    /// The current time along the path, in seconds.
    float interpolationTime() const;
    /// Seconds of path per second of playback (1 by default; negative plays
    /// backwards).
    float interpolationSpeed() const;
    /// The timer period in milliseconds (40 by default).
    int interpolationPeriod() const;
    bool interpolationIsStarted() const;
    bool closedPath() const;
    /// Whether the playback starts again at the other end (false by default).
    bool loopInterpolation() const;
    /// @}

    QObject* qObject();

public Q_SLOTS:
    /// Places the frame where the path is at `time` (on the first or last key
    /// frame outside the path) through its constraint, then emits interpolated().
    virtual void interpolateAtTime(float time);

public:
    /// Draws the path: mask bit 1 the curve, bit 2 camera glyphs, bit 4 axes;
    /// about `glyphCount` glyphs per key-frame interval, sized by `scale`.
    /// Needs a current OpenGL context.
    virtual void drawPath(int mask = 1, int glyphCount = 6, float scale = 1.0f);

    /// The path as an element of tag `name`, with one "KeyFrame" child per
    /// key frame.
    virtual QDomElement domElement(const QString& name, QDomDocument& document) const;
    /// Replaces the path by the one of such an element.
    virtual void initFromDOMElement(const QDomElement& element);

Q_SIGNALS:
    /// Emitted after every interpolation step that moved the frame.
    void interpolated();
    /// Emitted when timer-driven playback crosses either end of the path.
    void endReached();

public Q_SLOTS:
    /// By reference: a frozen copy of the frame's world placement. By pointer:
    /// a key frame that follows the frame (a null pointer is ignored). Without
    /// a time, 0 for the first key frame and the last time + 1 otherwise. A
    /// time below the last one is refused with a warning. Adding always resets
    /// (and so stops) the interpolation.
    void addKeyFrame(const Frame& frame);
    void addKeyFrame(const Frame& frame, float time);
    void addKeyFrame(const Frame* const frame);
    void addKeyFrame(const Frame* const frame, float time);
    /// Stops and removes every key frame.
    void deletePath();

    /// The frame is not owned; the interpolator forwards interpolated() to it.
    void setFrame(Frame* const frame);

    /// Plain stores; a running timer keeps its period until the next start.
    void setInterpolationTime(float time);
    void setInterpolationSpeed(float speed);
    void setInterpolationPeriod(int period);
    void setLoopInterpolation(bool loop = true);
    /// Stored and saved only.
    void setClosedPath(bool closed = true);

    /// Plays the path on a timer of `period` ms (the current period when
    /// negative), restarting from the matching end when the time is already
    /// past it in the direction of the speed. Does nothing on an empty path.
    void startInterpolation(int period = -1);
    /// Stops the playback where it is.
    void stopInterpolation();
    /// Stops and goes back to firstTime() (the frame is not moved).
    void resetInterpolation();
    /// Stops a playing path, starts a stopped one.
    void toggleInterpolation();

private Q_SLOTS:
    virtual void update();
    virtual void invalidateValues();

private:
    Q_DISABLE_COPY(KeyFrameInterpolator)

    /// One key frame of the path. A key frame added by pointer follows its
    /// frame (its values are re-read when the path is recomputed); one added by
    /// reference is a frozen copy. The pointer is guarded: a followed frame
    /// that is destroyed leaves the key frame with the values last read.
    class KeyFrame
    {
    public:
        KeyFrame(const Frame& frame, float time);
        KeyFrame(const Frame* frame, float time);

        Vec position() const;
        Quaternion orientation() const;
        Vec tgP() const;
        Quaternion tgQ() const;
        float time() const;
        const Frame* frame() const;

        /// Position and orientation as they are now: the followed frame's when
        /// there is one, the stored values otherwise.
        Vec currentPosition() const;
        Quaternion currentOrientation() const;

        void updateValuesFromPointer();
        void flipOrientationIfNeeded(const Quaternion& previous);
        void computeTangent(const KeyFrame* prev, const KeyFrame* next);

    private:
        Vec position_;
        Vec tgPosition_;
        Quaternion orientation_;
        Quaternion tgOrientation_;
        float time_;
        QPointer<const Frame> frame_;
    };

    void appendKeyFrame(KeyFrame* keyFrame, float time);
    void deleteKeyFrames();
    void invalidateAll();
    void updateModifiedFrameValues();
    void updateCurrentKeyFrameForTime(float time);
    void updateSplineCache();
    void rebuildPathCache();
    static void segmentCoefficients(const KeyFrame* k1, const KeyFrame* k2, Vec& a, Vec& b);
    static Vec splinePosition(const KeyFrame* k1, const Vec& a, const Vec& b, float alpha);
    static Quaternion splineOrientation(const KeyFrame* k1, const KeyFrame* k2, float alpha);

    QList<KeyFrame*> keyFrames_;
    /// Cursors (indices in keyFrames_): before, start, end and after the
    /// current segment.
    int currentFrame_[4];
    QVector<Frame> path_;

    QPointer<Frame> frame_;
    QTimer timer_;
    int period_;
    float interpolationTime_;
    float interpolationSpeed_;
    bool interpolationStarted_;
    bool closedPath_;
    bool loopInterpolation_;

    bool pathIsValid_;
    bool valuesAreValid_;
    bool currentFrameValid_;
    bool splineCacheIsValid_;
    Vec v1_, v2_;
};

inline Vec KeyFrameInterpolator::KeyFrame::position() const { return position_; }
inline Quaternion KeyFrameInterpolator::KeyFrame::orientation() const { return orientation_; }
inline Vec KeyFrameInterpolator::KeyFrame::tgP() const { return tgPosition_; }
inline Quaternion KeyFrameInterpolator::KeyFrame::tgQ() const { return tgOrientation_; }
inline float KeyFrameInterpolator::KeyFrame::time() const { return time_; }
inline const Frame* KeyFrameInterpolator::KeyFrame::frame() const { return frame_.data(); }

inline Frame* KeyFrameInterpolator::frame() const { return frame_.data(); }
inline int KeyFrameInterpolator::numberOfKeyFrames() const { return keyFrames_.count(); }
inline float KeyFrameInterpolator::duration() const { return lastTime() - firstTime(); }
inline float KeyFrameInterpolator::interpolationTime() const { return interpolationTime_; }
inline float KeyFrameInterpolator::interpolationSpeed() const { return interpolationSpeed_; }
inline int KeyFrameInterpolator::interpolationPeriod() const { return period_; }
inline bool KeyFrameInterpolator::interpolationIsStarted() const { return interpolationStarted_; }
inline bool KeyFrameInterpolator::closedPath() const { return closedPath_; }
inline bool KeyFrameInterpolator::loopInterpolation() const { return loopInterpolation_; }
inline QObject* KeyFrameInterpolator::qObject() { return this; }

inline void KeyFrameInterpolator::setInterpolationTime(float time) { interpolationTime_ = time; }
inline void KeyFrameInterpolator::setInterpolationSpeed(float speed) { interpolationSpeed_ = speed; }
inline void KeyFrameInterpolator::setInterpolationPeriod(int period) { period_ = period; }
inline void KeyFrameInterpolator::setLoopInterpolation(bool loop) { loopInterpolation_ = loop; }
inline void KeyFrameInterpolator::setClosedPath(bool closed) { closedPath_ = closed; }

} // namespace korvane

#endif
