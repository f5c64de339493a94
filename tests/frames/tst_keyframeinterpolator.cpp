// Tests of KeyFrameInterpolator: spline values, key-frame bookkeeping and
// ownership, timer-driven playback in a running event loop, path drawing in a
// real OpenGL context (counted through feedback mode) and the XML element.
#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/geometry/quaternion.h>
#include <korvane/geometry/vec.h>

#include "geometrycompare.h"
#include "warningcatcher.h"

#include <QDomDocument>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QScopedPointer>
#include <QSignalSpy>
#include <QtTest>
#include <qopengl.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace korvane;

namespace {

// Three key frames at times 0, 1, 2 on the X axis, without rotation.
struct StraightPath
{
    // Declared before kfi, so the frame exists when its address is taken and is destroyed after
    // the interpolator that points to it.
    Frame moved;
    KeyFrameInterpolator kfi{&moved};
    StraightPath()
    {
        kfi.addKeyFrame(Frame(Vec(0, 0, 0), Quaternion()), 0.0f);
        kfi.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion()), 1.0f);
        kfi.addKeyFrame(Frame(Vec(2, 0, 0), Quaternion()), 2.0f);
    }
};

// What one drawPath call sent to OpenGL, read back from the feedback buffer
// (GL_3D: window x, y, z per vertex).
struct Feedback
{
    // Window-space end points of one segment; reset is set when the segment came with
    // GL_LINE_RESET_TOKEN, which OpenGL writes where the line stipple restarts, as at the start of
    // a strip.
    struct Line { Vec a, b; bool reset; };
    std::vector<Line> lines;
    std::vector<std::vector<Vec>> polygons;
    // Counts points, bitmaps and pixel copies together, since each is a token followed by one
    // vertex.
    int points = 0;
    // When set, the buffer was too small and nothing was parsed, so lines and polygons are empty
    // and say nothing about what was drawn. Check it before counting.
    bool overflow = false;
};

} // namespace

// Qt Test runs the private slots as tests, with initTestCase first and cleanupTestCase last; a
// slot ending in _data supplies the rows for the test of the same name. The OpenGL context made
// current at the start stays current throughout, and the drawPath calls depend on it. Each test
// builds its own frames and interpolators, so the tests share no other state.
class tst_KeyFrameInterpolator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Interpolated values
    void splinePositions_data();
    void splinePositions();
    void incrementalCursorsMatchFreshEvaluation();
    void orientationSignAligned();
    void singleKeyFrameHoldsFrame();
    void noFrameOnlyRecordsTime();
    void constraintAppliesToInterpolation();

    // Key frames and ownership
    void defaultTimes();
    void monotoneTimes();
    void nullPointerIgnored();
    void followedFrameVersusCopy();
    void followedFrameDestroyed();
    void interpolatedFrameDestroyed();
    void setFrameRelaysInterpolated();
    void invalidIndex();
    void deletePath();
    void addingKeyFrameStopsPlayback();

    // Playback
    void startOnEmptyStaysStopped();
    void firstTickAdvancesByPeriodTimesSpeed_data();
    void firstTickAdvancesByPeriodTimesSpeed();
    void playsToEndOnce();
    void playsBackwardsToStart();
    void loopWrapsAndKeepsRunning();
    void toggleAndReset();
    void destroyedWhilePlaying();

    // Drawing
    void drawPathLine();
    void drawPathCameraGlyphs_data();
    void drawPathCameraGlyphs();
    void drawPathAxes();
    void drawPathFollowsMovedFrame();
    void drawPathDegenerate();

    // XML
    void domElementAttributes();
    void domRoundTrip();
    void domKeyFramesWithoutTime();
    void domMissingAndBadAttributes();
    void domNonMonotoneTimeRefused();
    void domStopsPlayback();

private:
    // Sets up a known projection, runs one drawPath call in OpenGL feedback mode and decodes the
    // returned token stream. Nothing is rasterized, so tests can count primitives and compare
    // coordinates exactly instead of reading pixels. It changes GL state before the call and does
    // not restore it afterwards.
    Feedback feedback(KeyFrameInterpolator& kfi, int mask, int glyphCount, float scale);
    // Window coordinates of a world point under the test projection.
    static Vec window(const Vec& p) { return Vec((p.x + 5.0f) * 10.0f, (p.y + 5.0f) * 10.0f, (-p.z + 10.0f) / 20.0f); }

    std::unique_ptr<QOffscreenSurface> surface_;
    // Declared after the surface, so that even without cleanupTestCase the context is destroyed
    // before the surface it was current on.
    std::unique_ptr<QOpenGLContext> context_;
};

void tst_KeyFrameInterpolator::initTestCase()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    // The drawing tests use the matrix stack, fixed lighting and feedback mode, which a core
    // profile does not offer.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    surface_.reset(new QOffscreenSurface);
    // The format has to be set before create(), because it decides which kind of surface is
    // created.
    surface_->setFormat(format);
    surface_->create();
    context_.reset(new QOpenGLContext);
    context_->setFormat(format);
    // A failure here returns at once and makes Qt Test skip the test functions, so none of them
    // runs without a context.
    QVERIFY2(context_->create(), "no OpenGL context (is DISPLAY set?)");
    QVERIFY(context_->makeCurrent(surface_.get()));
}

void tst_KeyFrameInterpolator::cleanupTestCase()
{
    if (context_)
        context_->doneCurrent();
    // The context goes before the surface it was made current on.
    context_.reset();
    surface_.reset();
}

// ---------------------------------------------------------------------------
// Interpolated values

void tst_KeyFrameInterpolator::splinePositions_data()
{
    // The column types must match both the streamed literals and the QFETCH types. Without the f
    // suffix a literal would be a double, and Qt Test would reject the row.
    QTest::addColumn<float>("time");
    QTest::addColumn<float>("x");
    // Catmull-Rom tangents (0.5, 1, 0.5) make the curve slow near the ends.
    QTest::newRow("first segment") << 0.5f << 0.4375f;
    // Halfway through a segment a cubic Hermite curve gives the mean of the end points plus (m0 -
    // m1) / 8. First segment: 0.5 + (0.5 - 1) / 8 = 0.4375. Second segment: 1.5 + (1 - 0.5) / 8 =
    // 1.5625.
    QTest::newRow("second segment") << 1.5f << 1.5625f;
    QTest::newRow("on a key frame") << 1.0f << 1.0f;
    QTest::newRow("first key frame") << 0.0f << 0.0f;
    QTest::newRow("last key frame") << 2.0f << 2.0f;
    // Outside the key frames the position is held at the nearest end rather than extrapolated.
    QTest::newRow("before the path") << -1.0f << 0.0f;
    QTest::newRow("after the path") << 5.0f << 2.0f;
}

void tst_KeyFrameInterpolator::splinePositions()
{
    QFETCH(float, time);
    QFETCH(float, x);
    StraightPath p;
    p.kfi.interpolateAtTime(time);
    COMPARE_VEC_FUZZY(p.moved.position(), Vec(x, 0, 0));
    // The requested time is stored unclamped: for 5.0 the position stops at x = 2, but
    // interpolationTime() still returns 5.0.
    QCOMPARE(p.kfi.interpolationTime(), time);
}

void tst_KeyFrameInterpolator::incrementalCursorsMatchFreshEvaluation()
{
    // The cursors move from their last segment; walking forwards, backwards and
    // jumping must give what a fresh interpolator computes for the same time.
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    // Uneven intervals, so a wrong segment also means a wrong interval length and shows up in the
    // result.
    const float times[] = {0.0f, 0.5f, 1.0f, 3.0f, 4.0f};
    for (int i = 0; i < 5; ++i)
        kfi.addKeyFrame(Frame(Vec(float(i * i), float(i), -float(i)), Quaternion(Vec(0, 1, 0), 0.3 * i)), times[i]);

    // Covers steps within a segment (0.1, 0.4), into the next one (0.6), across one (3.5 back to
    // 0.2), onto a key frame and just below it (1.0, 0.99), past both ends (4.5, -1.0) and back
    // inside (2.0).
    const float walk[] = {0.1f, 0.4f, 0.6f, 2.9f, 3.5f, 0.2f, 3.9f, 1.0f, 0.99f, 4.5f, -1.0f, 2.0f};
    for (float t : walk) {
        kfi.interpolateAtTime(t);
        Frame fresh;
        // Built anew for each time, so it has no earlier segment to start from, while kfi carries
        // its cursors through the whole walk.
        KeyFrameInterpolator reference(&fresh);
        for (int i = 0; i < 5; ++i)
            reference.addKeyFrame(kfi.keyFrame(i), kfi.keyFrameTime(i));
        reference.interpolateAtTime(t);
        COMPARE_VEC_FUZZY(moved.position(), fresh.position());
        // The absolute value accepts q and -q alike, since both are the same rotation.
        QVERIFY2(std::fabs(Quaternion::dot(moved.orientation(), fresh.orientation())) > 1.0 - 1e-6,
                 qPrintable(QString::number(double(t))));
    }
}

void tst_KeyFrameInterpolator::orientationSignAligned()
{
    // q and -q are the same rotation: the second key frame is flipped onto the
    // first one's hemisphere, so the path is the one between q0 and q1, not a
    // detour the long way round.
    Frame moved;
    Frame reference;
    KeyFrameInterpolator kfi(&moved);
    KeyFrameInterpolator same(&reference);
    const Quaternion q0(Vec(0, 0, 1), 0.2);
    const Quaternion q1(Vec(0, 0, 1), 0.4);
    Quaternion minusQ1 = q1;
    // Negating the quaternion leaves the rotation unchanged but makes its dot product with q0
    // negative, which is the case that needs aligning.
    minusQ1.negate();
    kfi.addKeyFrame(Frame(Vec(), q0), 0.0f);
    kfi.addKeyFrame(Frame(Vec(), minusQ1), 1.0f);
    same.addKeyFrame(Frame(Vec(), q0), 0.0f);
    same.addKeyFrame(Frame(Vec(), q1), 1.0f);

    for (float t : {0.25f, 0.5f, 0.75f}) {
        kfi.interpolateAtTime(t);
        same.interpolateAtTime(t);
        const Quaternion o = moved.orientation();
        QVERIFY(std::fabs(Quaternion::dot(o, reference.orientation())) > 1.0 - 1e-9);
        // Matching the reference would not be enough if both took the same wrong route. Both key
        // frames turn about Z, by 0.2 and 0.4, so the angle between them has to stay inside that
        // range.
        QVERIFY2(o.angle() > 0.2f && o.angle() < 0.4f, qPrintable(QString::number(double(o.angle()))));
        COMPARE_VEC_FUZZY(o.axis(), Vec(0, 0, 1));
    }
}

void tst_KeyFrameInterpolator::singleKeyFrameHoldsFrame()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    const Quaternion q(Vec(1, 0, 0), 1.0);
    kfi.addKeyFrame(Frame(Vec(3, 4, 5), q), 2.0f);
    // The first key frame has already set the time, before any call to interpolateAtTime().
    QCOMPARE(kfi.interpolationTime(), 2.0f);
    // Before, on and after the lone key frame: with no interval to interpolate over, its pose is
    // returned as it is.
    for (float t : {-3.0f, 2.0f, 10.0f}) {
        kfi.interpolateAtTime(t);
        COMPARE_VEC_FUZZY(moved.position(), Vec(3, 4, 5));
        QVERIFY(std::fabs(Quaternion::dot(moved.orientation(), q)) > 1.0 - 1e-9);
    }
}

void tst_KeyFrameInterpolator::noFrameOnlyRecordsTime()
{
    KeyFrameInterpolator kfi;
    // With a key frame present, the missing signal below can be put down to the missing frame and
    // not to an empty path.
    kfi.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion()));
    QSignalSpy spy(&kfi, &KeyFrameInterpolator::interpolated);
    kfi.interpolateAtTime(0.5f);
    QCOMPARE(kfi.interpolationTime(), 0.5f);
    QCOMPARE(spy.count(), 0);
}

namespace {
// Keeps only the Z component of translations.
class OnlyZ : public Constraint
{
public:
    // The translation is an in-out argument: changing it here changes what is applied to the
    // frame.
    void constrainTranslation(Vec& t, Frame* const) override { t = Vec(0, 0, t.z); }
};
} // namespace

void tst_KeyFrameInterpolator::constraintAppliesToInterpolation()
{
    StraightPath p;
    OnlyZ constraint;
    p.moved.setConstraint(&constraint);
    QSignalSpy modified(&p.moved, &Frame::modified);
    p.kfi.interpolateAtTime(1.5f);
    // At time 1.5 the spline asks for x = 1.5625 with y and z at 0. The constraint drops X, so
    // nothing is left and the frame stays at the origin.
    COMPARE_VEC_FUZZY(p.moved.position(), Vec(0, 0, 0));
    // Position and orientation are applied as one change with a single signal, which is emitted
    // even though the constraint left the frame where it was.
    QCOMPARE(modified.count(), 1);
}

// ---------------------------------------------------------------------------
// Key frames and ownership

void tst_KeyFrameInterpolator::defaultTimes()
{
    KeyFrameInterpolator kfi;
    Frame f;
    // Without a time, the first key frame gets 0 and a later one gets the last time plus 1. The
    // calls here give 0, then 1, then the explicit 2.5, then 3.5. The pointer overload follows the
    // same rule as the reference overload.
    kfi.addKeyFrame(f);
    kfi.addKeyFrame(&f);
    kfi.addKeyFrame(f, 2.5f);
    kfi.addKeyFrame(f);
    QCOMPARE(kfi.numberOfKeyFrames(), 4);
    QCOMPARE(kfi.keyFrameTime(0), 0.0f);
    QCOMPARE(kfi.keyFrameTime(1), 1.0f);
    QCOMPARE(kfi.keyFrameTime(2), 2.5f);
    QCOMPARE(kfi.keyFrameTime(3), 3.5f);
    QCOMPARE(kfi.firstTime(), 0.0f);
    QCOMPARE(kfi.lastTime(), 3.5f);
    QCOMPARE(kfi.duration(), 3.5f);

    // The first key frame sets the interpolation time.
    KeyFrameInterpolator late;
    late.addKeyFrame(f, 7.0f);
    QCOMPARE(late.interpolationTime(), 7.0f);
    QCOMPARE(late.firstTime(), 7.0f);
    // A single key frame is both first and last, so the duration is 7 - 7 = 0.
    QCOMPARE(late.duration(), 0.0f);
}

void tst_KeyFrameInterpolator::monotoneTimes()
{
    KeyFrameInterpolator kfi;
    Frame f;
    kfi.addKeyFrame(f, 2.0f);
    {
        WarningCatcher catcher;
        // Time 1 lies before the last time, 2, so both the copying and the following overload
        // refuse it, with one warning per call.
        kfi.addKeyFrame(f, 1.0f);
        kfi.addKeyFrame(&f, 1.0f);
        QCOMPARE(catcher.warnings(),
                 QStringList() << "Error in KeyFrameInterpolator::addKeyFrame: time is not monotone"
                               << "Error in KeyFrameInterpolator::addKeyFrame: time is not monotone");
    }
    QCOMPARE(kfi.numberOfKeyFrames(), 1);
    {
        // A second catcher in its own block keeps the two expected warnings above out of this
        // check.
        WarningCatcher catcher;
        // An equal time is accepted: times may repeat but not decrease.
        kfi.addKeyFrame(f, 2.0f);
        QVERIFY(catcher.warnings().isEmpty());
    }
    QCOMPARE(kfi.numberOfKeyFrames(), 2);
}

void tst_KeyFrameInterpolator::nullPointerIgnored()
{
    KeyFrameInterpolator kfi;
    // A typed null pointer, so that the calls pick the overloads taking a pointer.
    const Frame* none = nullptr;
    WarningCatcher catcher;
    kfi.addKeyFrame(none);
    kfi.addKeyFrame(none, 3.0f);
    // A null frame is dropped silently, with or without an explicit time: no key frame and no
    // warning.
    QCOMPARE(kfi.numberOfKeyFrames(), 0);
    QVERIFY(catcher.warnings().isEmpty());
}

void tst_KeyFrameInterpolator::followedFrameVersusCopy()
{
    Frame moved;
    Frame followed(Vec(1, 0, 0), Quaternion());
    Frame copied(Vec(2, 0, 0), Quaternion());
    KeyFrameInterpolator kfi(&moved);
    kfi.addKeyFrame(Frame(), 0.0f);
    // Passing an address makes the key frame follow the frame, while passing the frame itself, as
    // on the next line, stores a copy.
    kfi.addKeyFrame(&followed, 1.0f);
    kfi.addKeyFrame(copied, 2.0f);

    kfi.interpolateAtTime(1.0f);
    COMPARE_VEC_FUZZY(moved.position(), Vec(1, 0, 0));

    // Moving the followed frame changes the next result; moving the copied one
    // does not.
    followed.setPosition(Vec(1, 5, 0));
    copied.setPosition(Vec(9, 9, 9));
    // keyFrame() already reports the new position here, before another interpolation has run.
    COMPARE_VEC_FUZZY(kfi.keyFrame(1).position(), Vec(1, 5, 0));
    COMPARE_VEC_FUZZY(kfi.keyFrame(2).position(), Vec(2, 0, 0));
    // Same time as the previous call: the result has to be computed again because the followed
    // frame moved in between.
    kfi.interpolateAtTime(1.0f);
    COMPARE_VEC_FUZZY(moved.position(), Vec(1, 5, 0));
    kfi.interpolateAtTime(2.0f);
    COMPARE_VEC_FUZZY(moved.position(), Vec(2, 0, 0));

    // A followed frame under a reference frame is read in world coordinates.
    Frame parent(Vec(0, 0, 10), Quaternion());
    followed.setReferenceFrame(&parent);
    kfi.interpolateAtTime(1.0f);
    // Local position (1, 5, 0) plus the parent's offset (0, 0, 10) gives (1, 5, 10).
    COMPARE_VEC_FUZZY(moved.position(), Vec(1, 5, 10));
    // parent is declared after followed and so is destroyed first. Detaching it here keeps
    // followed from referring to a destroyed frame during cleanup.
    followed.setReferenceFrame(nullptr);
}

void tst_KeyFrameInterpolator::followedFrameDestroyed()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    kfi.addKeyFrame(Frame(), 0.0f);
    {
        Frame followed(Vec(4, 0, 0), Quaternion());
        kfi.addKeyFrame(&followed, 1.0f);
        // This evaluation reads the followed frame while it still exists; the values must outlast
        // the block.
        kfi.interpolateAtTime(1.0f);
        COMPARE_VEC_FUZZY(moved.position(), Vec(4, 0, 0));
    }
    // The key frame keeps the values last read from its frame.
    kfi.addKeyFrame(Frame(Vec(8, 0, 0), Quaternion()), 2.0f);
    kfi.interpolateAtTime(1.0f);
    COMPARE_VEC_FUZZY(moved.position(), Vec(4, 0, 0));
    COMPARE_VEC_FUZZY(kfi.keyFrame(1).position(), Vec(4, 0, 0));
    QDomDocument doc;
    // Writing the path includes the key frame whose source is gone, so the element still has three
    // children.
    QCOMPARE(kfi.domElement("Path", doc).elementsByTagName("KeyFrame").count(), 3);
    kfi.drawPath(0, 5, 1.0f); // rebuilds the cache without touching the frame
}

void tst_KeyFrameInterpolator::interpolatedFrameDestroyed()
{
    KeyFrameInterpolator kfi;
    kfi.addKeyFrame(Frame(), 0.0f);
    kfi.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion()), 1.0f);
    {
        Frame moved;
        kfi.setFrame(&moved);
        QCOMPARE(kfi.frame(), &moved);
        // Playback is started on purpose, so that the frame is destroyed while the timer is
        // active.
        kfi.startInterpolation(5);
    }
    // The interpolator notices the destruction and clears its pointer. The cast gives QCOMPARE two
    // arguments of the same type.
    QCOMPARE(kfi.frame(), static_cast<Frame*>(nullptr));
    QTest::qWait(50); // the timer keeps running without a frame
    Frame other;
    kfi.setFrame(&other);
    kfi.interpolateAtTime(1.0f);
    // The key frames do not depend on the interpolated frame, so a new frame can take over the
    // same path.
    COMPARE_VEC_FUZZY(other.position(), Vec(1, 0, 0));
}

void tst_KeyFrameInterpolator::setFrameRelaysInterpolated()
{
    Frame first;
    Frame second;
    KeyFrameInterpolator kfi(&first);
    kfi.addKeyFrame(Frame(Vec(1, 2, 3), Quaternion()));
    QSignalSpy firstSpy(&first, &Frame::interpolated);
    QSignalSpy secondSpy(&second, &Frame::interpolated);
    QSignalSpy kfiSpy(&kfi, &KeyFrameInterpolator::interpolated);

    kfi.interpolateAtTime(0.0f);
    // The interpolator's own signal is also passed on through the frame it moves.
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(kfiSpy.count(), 1);

    kfi.setFrame(&second);
    kfi.interpolateAtTime(0.0f);
    // After the switch the old frame must be disconnected: its count stays at 1 while the new
    // frame receives the signal.
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    COMPARE_VEC_FUZZY(second.position(), Vec(1, 2, 3));

    kfi.setFrame(nullptr);
    kfi.interpolateAtTime(0.0f);
    QCOMPARE(secondSpy.count(), 1);
    // Two evaluations had a frame and were counted; the third, with no frame, emits nothing.
    QCOMPARE(kfiSpy.count(), 2);
}

void tst_KeyFrameInterpolator::invalidIndex()
{
    StraightPath p;
    WarningCatcher catcher;
    // Index 3 is one past the last of three key frames. Storing the results in separate statements
    // fixes the order in which the two warnings arrive.
    const Vec position = p.kfi.keyFrame(3).position();
    const float time = p.kfi.keyFrameTime(-1);
    // An invalid index warns and falls back to the origin or to time 0 instead of stopping the
    // program.
    COMPARE_VEC_FUZZY(position, Vec(0, 0, 0));
    QCOMPARE(time, 0.0f);
    QCOMPARE(catcher.warnings(),
             QStringList() << "KeyFrameInterpolator::keyFrame: invalid index 3"
                           << "KeyFrameInterpolator::keyFrameTime: invalid index -1");
}

void tst_KeyFrameInterpolator::deletePath()
{
    StraightPath p;
    // Started first, so that deletePath() has a running timer to stop as well as key frames to
    // remove.
    p.kfi.startInterpolation(10);
    QVERIFY(p.kfi.interpolationIsStarted());
    p.kfi.deletePath();
    QVERIFY(!p.kfi.interpolationIsStarted());
    QCOMPARE(p.kfi.numberOfKeyFrames(), 0);
    // An empty path reports 0 for both its first and its last time.
    QCOMPARE(p.kfi.firstTime(), 0.0f);
    QCOMPARE(p.kfi.lastTime(), 0.0f);
    // Playback may have moved the frame already, so the check compares with the current position.
    // Interpolating an empty path must leave it alone.
    const Vec before = p.moved.position();
    p.kfi.interpolateAtTime(1.0f);
    COMPARE_VEC_FUZZY(p.moved.position(), before);

    // The interpolator is usable again after deletePath().
    p.kfi.addKeyFrame(Frame(Vec(0, 3, 0), Quaternion()));
    p.kfi.interpolateAtTime(0.0f);
    COMPARE_VEC_FUZZY(p.moved.position(), Vec(0, 3, 0));
}

void tst_KeyFrameInterpolator::addingKeyFrameStopsPlayback()
{
    StraightPath p;
    p.kfi.startInterpolation(10);
    QVERIFY(p.kfi.interpolationIsStarted());
    p.kfi.addKeyFrame(Frame(Vec(3, 0, 0), Quaternion()));
    QVERIFY(!p.kfi.interpolationIsStarted());
    // startInterpolation(10) had already advanced the time to 0.01, so finding 0 here shows a real
    // reset to the start of the path.
    QCOMPARE(p.kfi.interpolationTime(), 0.0f);

    // Even a refused key frame resets the interpolation.
    p.kfi.setInterpolationTime(1.5f);
    // Expects exactly this warning; the test also fails if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, "Error in KeyFrameInterpolator::addKeyFrame: time is not monotone");
    p.kfi.addKeyFrame(Frame(), 0.5f);
    QCOMPARE(p.kfi.interpolationTime(), 0.0f);
    // The three original key frames plus the accepted one at time 3. The refused one, at 0.5, is
    // not counted.
    QCOMPARE(p.kfi.numberOfKeyFrames(), 4);
}

// ---------------------------------------------------------------------------
// Playback

void tst_KeyFrameInterpolator::startOnEmptyStaysStopped()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    QSignalSpy spy(&kfi, &KeyFrameInterpolator::interpolated);
    kfi.startInterpolation(25);
    QVERIFY(!kfi.interpolationIsStarted());
    // The period is stored even though playback does not start.
    QCOMPARE(kfi.interpolationPeriod(), 25);
    // Toggling goes from stopped to started, so it meets the same refusal on an empty path.
    kfi.toggleInterpolation();
    QVERIFY(!kfi.interpolationIsStarted());
    // Longer than two periods of 25 ms, so a timer left running would have ticked.
    QTest::qWait(60);
    QCOMPARE(spy.count(), 0);
}

void tst_KeyFrameInterpolator::firstTickAdvancesByPeriodTimesSpeed_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("startTime");
    QTest::addColumn<float>("shownTime");
    QTest::addColumn<float>("timeAfter");
    // A negative period keeps the current one, by default 40 ms; at speed 1 that advances the time
    // by 0.04.
    QTest::newRow("defaults") << -1 << 1.0f << 0.0f << 0.0f << 0.04f;
    // 100 ms at speed 2 is 0.2, so 0.5 becomes 0.7.
    QTest::newRow("period 100, speed 2") << 100 << 2.0f << 0.5f << 0.5f << 0.7f;
    // Playing forwards from the last time has nowhere to go, so it restarts at 0, shows that and
    // moves on to 0.04.
    QTest::newRow("at the end restarts from the start") << 40 << 1.0f << 2.0f << 0.0f << 0.04f;
    // The mirror case: at the first time with a negative speed it jumps to 2.0, shows that and
    // steps back to 1.96.
    QTest::newRow("backwards at the start restarts from the end") << 40 << -1.0f << 0.0f << 2.0f << 1.96f;
    QTest::newRow("backwards in the middle") << 40 << -0.5f << 1.0f << 1.0f << 0.98f;
}

void tst_KeyFrameInterpolator::firstTickAdvancesByPeriodTimesSpeed()
{
    QFETCH(int, period);
    QFETCH(float, speed);
    QFETCH(float, startTime);
    QFETCH(float, shownTime);
    QFETCH(float, timeAfter);
    StraightPath p;
    p.kfi.setInterpolationSpeed(speed);
    p.kfi.setInterpolationTime(startTime);
    QSignalSpy spy(&p.kfi, &KeyFrameInterpolator::interpolated);

    // startInterpolation() shows the current time at once, then advances it.
    p.kfi.startInterpolation(period);
    QVERIFY(p.kfi.interpolationIsStarted());
    QCOMPARE(p.kfi.interpolationPeriod(), period < 0 ? 40 : period);
    // No event loop has run since the start, so the timer cannot have fired. The single signal
    // comes from startInterpolation() itself.
    QCOMPARE(spy.count(), 1);
    QVERIFY(std::fabs(p.kfi.interpolationTime() - timeAfter) < 1e-6f);
    p.kfi.stopInterpolation();

    Frame reference;
    KeyFrameInterpolator r(&reference);
    for (int i = 0; i < 3; ++i)
        r.addKeyFrame(p.kfi.keyFrame(i), p.kfi.keyFrameTime(i));
    r.interpolateAtTime(shownTime);
    // The frame shows the time before the advance, while interpolationTime() is already one step
    // ahead. Comparing at shownTime pins down that order.
    COMPARE_VEC_FUZZY(p.moved.position(), reference.position());
}

void tst_KeyFrameInterpolator::playsToEndOnce()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    kfi.addKeyFrame(Frame(Vec(0, 0, 0), Quaternion()), 0.0f);
    kfi.addKeyFrame(Frame(Vec(1, 1, 0), Quaternion(Vec(0, 1, 0), 1.0)), 0.1f);
    kfi.addKeyFrame(Frame(Vec(2, 0, 3), Quaternion(Vec(0, 0, 1), 0.5)), 0.2f);
    QSignalSpy ends(&kfi, &KeyFrameInterpolator::endReached);
    QSignalSpy steps(&kfi, &KeyFrameInterpolator::interpolated);
    QSignalSpy frameSteps(&moved, &Frame::interpolated);

    kfi.startInterpolation(10);
    // Runs the event loop so that the timer can tick, until playback stops by itself or five
    // seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(!kfi.interpolationIsStarted(), 5000);
    QCOMPARE(ends.count(), 1);
    // 0.00, 0.01, ..., 0.20 at least, plus the final placement on the end.
    QVERIFY2(steps.count() >= 21, qPrintable(QString::number(steps.count())));
    QCOMPARE(frameSteps.count(), steps.count());
    // The frame lands on the last key frame itself, whatever rounding the repeated additions of
    // 0.01 have gathered.
    COMPARE_VEC_FUZZY(moved.position(), Vec(2, 0, 3));
    QVERIFY(std::fabs(Quaternion::dot(moved.orientation(), Quaternion(Vec(0, 0, 1), 0.5))) > 1.0 - 1e-9);

    // Five more periods, to show that the stopped timer does not report the end again.
    QTest::qWait(50);
    QCOMPARE(ends.count(), 1);
}

void tst_KeyFrameInterpolator::playsBackwardsToStart()
{
    StraightPath p;
    p.kfi.setInterpolationSpeed(-40.0f); // 1.6 per 40 ms tick
    QSignalSpy ends(&p.kfi, &KeyFrameInterpolator::endReached);
    // Starting at 0 with a negative speed jumps to 2.0 first. The steps then give 0.4 and -1.2,
    // and the second one passes the start and ends playback.
    p.kfi.startInterpolation();
    QTRY_VERIFY_WITH_TIMEOUT(!p.kfi.interpolationIsStarted(), 5000);
    QCOMPARE(ends.count(), 1);
    COMPARE_VEC_FUZZY(p.moved.position(), Vec(0, 0, 0));
    // The time is set to the start of the path and does not keep the overshoot of -1.2.
    QCOMPARE(p.kfi.interpolationTime(), 0.0f);
}

void tst_KeyFrameInterpolator::loopWrapsAndKeepsRunning()
{
    StraightPath p;
    p.kfi.setLoopInterpolation();
    QVERIFY(p.kfi.loopInterpolation());
    QSignalSpy ends(&p.kfi, &KeyFrameInterpolator::endReached);

    // 1.98 + 0.04 passes the end of the 0..2 path and continues at 0.02.
    p.kfi.setInterpolationTime(1.98f);
    p.kfi.startInterpolation(40);
    // A wrap also emits endReached, and it does so within startInterpolation(), before the event
    // loop runs.
    QCOMPARE(ends.count(), 1);
    QVERIFY(std::fabs(p.kfi.interpolationTime() - 0.02f) < 1e-5f);
    QVERIFY(p.kfi.interpolationIsStarted());

    // Speed 25: 1.0 per tick, a wrap every other tick.
    p.kfi.setInterpolationSpeed(25.0f);
    // One wrap was counted above, so this waits for two more. The new speed takes effect without
    // restarting playback.
    QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 3, 5000);
    QVERIFY(p.kfi.interpolationIsStarted());
    QVERIFY(p.kfi.interpolationTime() >= 0.0f && p.kfi.interpolationTime() <= 2.0f);
    p.kfi.stopInterpolation();
    QVERIFY(!p.kfi.interpolationIsStarted());
    const int count = ends.count();
    // More than two periods of 40 ms: a count that stays the same shows the timer has really
    // stopped.
    QTest::qWait(100);
    QCOMPARE(ends.count(), count);
}

void tst_KeyFrameInterpolator::toggleAndReset()
{
    StraightPath p;
    p.kfi.setInterpolationTime(1.0f);
    p.kfi.toggleInterpolation();
    QVERIFY(p.kfi.interpolationIsStarted());
    p.kfi.toggleInterpolation();
    QVERIFY(!p.kfi.interpolationIsStarted());
    // Toggling off pauses. The time stays where playback left it, unlike resetInterpolation(),
    // which returns to the start.
    const float time = p.kfi.interpolationTime();
    QTest::qWait(100);
    QCOMPARE(p.kfi.interpolationTime(), time);

    p.kfi.startInterpolation();
    p.kfi.resetInterpolation();
    QVERIFY(!p.kfi.interpolationIsStarted());
    QCOMPARE(p.kfi.interpolationTime(), 0.0f);
}

void tst_KeyFrameInterpolator::destroyedWhilePlaying()
{
    Frame moved;
    {
        KeyFrameInterpolator kfi(&moved);
        // The first key frame follows the same frame the interpolator moves, so that frame is tied
        // to it in two ways, and both must be undone on destruction.
        kfi.addKeyFrame(&moved);
        kfi.addKeyFrame(Frame(Vec(1, 0, 0), Quaternion()));
        kfi.setLoopInterpolation(true);
        kfi.startInterpolation(5);
        QTest::qWait(30);
    }
    // The frame survives its interpolator and no longer hears from it.
    QSignalSpy spy(&moved, &Frame::interpolated);
    // Six periods of 5 ms: a timer that outlived the interpolator would show up here.
    QTest::qWait(30);
    QCOMPARE(spy.count(), 0);
    moved.setPosition(Vec(0, 0, 1)); // its modified() reaches nobody dead
}

// ---------------------------------------------------------------------------
// Drawing

Feedback tst_KeyFrameInterpolator::feedback(KeyFrameInterpolator& kfi, int mask, int glyphCount, float scale)
{
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Maps X and Y from -5..5 to 0..100 pixels and Z from 10..-10 to depth 0..1; the origin lands
    // on (50, 50, 0.5). window() repeats this mapping, so change both together. Feedback is
    // recorded after clipping, so geometry outside this box would be cut and upset the counts.
    glOrtho(-5, 5, -5, 5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Culled polygons do not reach the feedback buffer, so culling is off to record both faces.
    glDisable(GL_CULL_FACE);
    // Lighting on and width 1 are the opposite of what drawPath leaves behind, so drawPathLine can
    // tell that drawPath changed them.
    glEnable(GL_LIGHTING);
    glLineWidth(1.0f);

    std::vector<GLfloat> buffer(1 << 20);
    // OpenGL needs the buffer before feedback mode is entered and writes to it until the mode is
    // left.
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    kfi.drawPath(mask, glyphCount, scale);
    // Leaving feedback mode returns how many floats were written, or a negative number if they did
    // not fit.
    const GLint size = glRenderMode(GL_RENDER);

    Feedback fb;
    if (size < 0) {
        fb.overflow = true;
        return fb;
    }
    // Reads one GL_3D vertex and moves the caller's index past its three floats.
    auto vertex = [&](GLint& i) {
        Vec v(buffer[i], buffer[i + 1], buffer[i + 2]);
        i += 3;
        return v;
    };
    GLint i = 0;
    while (i < size) {
        // Tokens are stored as floats among the coordinates, so each has to be converted back
        // before the switch.
        const GLint token = GLint(buffer[i++]);
        switch (token) {
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: {
            Feedback::Line line;
            line.reset = token == GL_LINE_RESET_TOKEN;
            // Two statements, so that a is read before b.
            line.a = vertex(i);
            line.b = vertex(i);
            fb.lines.push_back(line);
            break;
        }
        case GL_POLYGON_TOKEN: {
            // A polygon token is followed by its vertex count, then that many vertices; clipping
            // can change the count.
            const GLint n = GLint(buffer[i++]);
            std::vector<Vec> polygon;
            for (GLint k = 0; k < n; ++k)
                polygon.push_back(vertex(i));
            fb.polygons.push_back(polygon);
            break;
        }
        case GL_POINT_TOKEN:
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            vertex(i);
            ++fb.points;
            break;
        case GL_PASS_THROUGH_TOKEN:
            // A pass-through token carries one value, which is skipped to keep the index aligned.
            ++i;
            break;
        default:
            // After an unknown token the length of its data is unknown too, so the rest of the
            // buffer could not be read correctly.
            qFatal("unexpected feedback token");
        }
    }
    return fb;
}

void tst_KeyFrameInterpolator::drawPathLine()
{
    StraightPath p;
    const Feedback fb = feedback(p.kfi, 1, 5, 1.0f);
    QVERIFY(!fb.overflow);
    // 30 samples per interval plus the last key frame: 61 vertices, 60 lines.
    QCOMPARE(int(fb.lines.size()), 60);
    QVERIFY(fb.polygons.empty());
    // The segments form one unbroken strip: each starts where the previous one ended.
    for (size_t k = 1; k < fb.lines.size(); ++k)
        COMPARE_VEC_FUZZY(fb.lines[k].a, fb.lines[k - 1].b);
    COMPARE_VEC_FUZZY(fb.lines.front().a, window(Vec(0, 0, 0)));
    // Segment 15 starts at sample 15 of 30, time 0.5, and segment 45 at time 1.5, so the spline
    // values from splinePositions_data apply here too.
    COMPARE_VEC_FUZZY(fb.lines[15].a, window(Vec(0.4375f, 0, 0)));
    COMPARE_VEC_FUZZY(fb.lines[45].a, window(Vec(1.5625f, 0, 0)));
    COMPARE_VEC_FUZZY(fb.lines.back().b, window(Vec(2, 0, 0)));

    // State left by drawPath: no lighting, lines 2 wide.
    QVERIFY(!glIsEnabled(GL_LIGHTING));
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    QCOMPARE(width, 2.0f);

    // The cache is reused: drawing again gives the same vertices.
    const Feedback again = feedback(p.kfi, 1, 5, 1.0f);
    QCOMPARE(int(again.lines.size()), 60);
    COMPARE_VEC_FUZZY(again.lines[15].a, fb.lines[15].a);
}

void tst_KeyFrameInterpolator::drawPathCameraGlyphs_data()
{
    QTest::addColumn<int>("glyphCount");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("glyphs");
    // 30 samples divided by 5 gives a step of 6. Over the 61 cached frames, 0 to 60, that makes 11
    // glyphs.
    QTest::newRow("5 per interval: every sixth frame") << 5 << 6 << 11;
    QTest::newRow("1 per interval") << 1 << 30 << 3;
    // 100 is limited to 30, which gives a step of 1 and a glyph on each of the 61 cached frames.
    QTest::newRow("clamped to 30: every frame") << 100 << 1 << 61;
    // With no glyphs the loop in the test does not run, so the step of 0 is not used.
    QTest::newRow("none") << 0 << 0 << 0;
}

void tst_KeyFrameInterpolator::drawPathCameraGlyphs()
{
    QFETCH(int, glyphCount);
    QFETCH(int, step);
    QFETCH(int, glyphs);
    StraightPath p;
    const Feedback fb = feedback(p.kfi, 2, glyphCount, 10.0f);
    QVERIFY(!fb.overflow);
    // A camera glyph is two strips of 4 lines each (the apex third in each);
    // no path line is drawn with mask 2.
    QCOMPARE(int(fb.lines.size()), 8 * glyphs);
    QVERIFY(!fb.polygons.empty() || glyphs == 0);
    for (int g = 0; g < glyphs; ++g) {
        // Glyph g sits on cached frame g * step, i.e. at time g * step / 30.
        Frame expected;
        KeyFrameInterpolator r(&expected);
        for (int i = 0; i < 3; ++i)
            r.addKeyFrame(p.kfi.keyFrame(i), p.kfi.keyFrameTime(i));
        r.interpolateAtTime(g * step / 30.0f);
        // Each glyph takes 8 lines. The third line of its first strip starts at the strip's third
        // vertex, the apex, which lies on the frame's position.
        const Vec apex = fb.lines[size_t(8 * g + 2)].a;
        QVERIFY2(fuzzyEqual(apex, window(expected.position()), 1e-3f),
                 qPrintable(QString::number(g) + ": " + plainText(apex, 9)));
    }
}

void tst_KeyFrameInterpolator::drawPathAxes()
{
    StraightPath p;
    // Mask 5 combines 1, the path line, with 4, the axes. Five glyphs per interval again give 11
    // in total.
    const Feedback fb = feedback(p.kfi, 5, 5, 10.0f);
    QVERIFY(!fb.overflow);
    // The path line, then 11 axis glyphs of 8 letter segments each and arrows.
    QCOMPARE(int(fb.lines.size()), 60 + 11 * 8);
    QVERIFY(!fb.polygons.empty());
}

void tst_KeyFrameInterpolator::drawPathFollowsMovedFrame()
{
    Frame moved;
    Frame followed(Vec(1, 0, 0), Quaternion());
    KeyFrameInterpolator kfi(&moved);
    kfi.addKeyFrame(Frame(), 0.0f);
    kfi.addKeyFrame(&followed, 1.0f);
    kfi.addKeyFrame(Frame(Vec(2, 0, 0), Quaternion()), 2.0f);

    Feedback fb = feedback(kfi, 1, 5, 1.0f);
    QCOMPARE(int(fb.lines.size()), 60);
    // Segment 30 starts at time 1, exactly on the followed key frame.
    COMPARE_VEC_FUZZY(fb.lines[30].a, window(Vec(1, 0, 0)));

    followed.setPosition(Vec(1, 2, 0));
    fb = feedback(kfi, 1, 5, 1.0f);
    QCOMPARE(int(fb.lines.size()), 60);
    // Moving the followed frame must invalidate the cached path, or the old vertices would be
    // drawn again.
    COMPARE_VEC_FUZZY(fb.lines[30].a, window(Vec(1, 2, 0)));
}

void tst_KeyFrameInterpolator::drawPathDegenerate()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    // Mask 7 asks for the line, cameras and axes at once, so an empty path is tried with the three
    // together.
    Feedback fb = feedback(kfi, 7, 5, 1.0f);
    QVERIFY(fb.lines.empty() && fb.polygons.empty());

    // One key frame: the cache holds that frame, no line, one glyph.
    kfi.addKeyFrame(Frame(Vec(1, 1, 0), Quaternion()));
    fb = feedback(kfi, 1, 5, 1.0f);
    QVERIFY(fb.lines.empty());
    fb = feedback(kfi, 2, 5, 10.0f);
    // With a single key frame there is no interval to divide, so the count of 5 still yields one
    // glyph of 8 lines.
    QCOMPARE(int(fb.lines.size()), 8);
    COMPARE_VEC_FUZZY(fb.lines[2].a, window(Vec(1, 1, 0)));

    // Mask 0 draws nothing; a deleted path draws nothing.
    fb = feedback(kfi, 0, 5, 1.0f);
    QVERIFY(fb.lines.empty() && fb.polygons.empty());
    kfi.deletePath();
    fb = feedback(kfi, 7, 5, 1.0f);
    QVERIFY(fb.lines.empty() && fb.polygons.empty());
}

// ---------------------------------------------------------------------------
// XML

void tst_KeyFrameInterpolator::domElementAttributes()
{
    Frame moved;
    KeyFrameInterpolator kfi(&moved);
    // Values such as 0.5, 1.75 and 0.25 are exact in binary, so their text can be compared
    // character by character.
    kfi.addKeyFrame(Frame(Vec(1, 2, 3), Quaternion()), 0.5f);
    kfi.addKeyFrame(Frame(Vec(-1, 0.25f, 0), Quaternion(0, 0, 1, 0)), 1.75f);
    kfi.setInterpolationTime(1.25f);
    kfi.setInterpolationSpeed(-2.5f);
    kfi.setInterpolationPeriod(15);
    kfi.setClosedPath();
    QVERIFY(kfi.closedPath());

    QDomDocument doc;
    const QDomElement e = kfi.domElement("Path", doc);
    QCOMPARE(e.tagName(), QString("Path"));
    // The element is returned unattached: the caller has to insert it into the document.
    QVERIFY(e.parentNode().isNull());
    QCOMPARE(e.attribute("nbKF"), QString("2"));
    QCOMPARE(e.attribute("time"), QString("1.25"));
    QCOMPARE(e.attribute("speed"), QString("-2.5"));
    QCOMPARE(e.attribute("period"), QString("15"));
    QCOMPARE(e.attribute("closedPath"), QString("true"));
    QCOMPARE(e.attribute("loop"), QString("false"));

    const QDomNodeList children = e.childNodes();
    QCOMPARE(children.count(), 2);
    const QDomElement k1 = children.at(1).toElement();
    QCOMPARE(k1.tagName(), QString("KeyFrame"));
    QCOMPARE(k1.attribute("index"), QString("1"));
    QCOMPARE(k1.attribute("time"), QString("1.75"));
    const QDomElement position = k1.firstChildElement("position");
    QCOMPARE(position.attribute("x"), QString("-1"));
    QCOMPARE(position.attribute("y"), QString("0.25"));
    // Matches the third component passed to the quaternion above.
    QCOMPARE(k1.firstChildElement("orientation").attribute("q2"), QString("1"));
    QCOMPARE(children.at(0).toElement().attribute("index"), QString("0"));
}

void tst_KeyFrameInterpolator::domRoundTrip()
{
    Frame moved;
    Frame followed(Vec(0, 1, 0), Quaternion(Vec(1, 1, 0), 0.7));
    KeyFrameInterpolator kfi(&moved);
    kfi.addKeyFrame(Frame(Vec(1, 2, 3), Quaternion(Vec(0, 0, 1), 0.3)), 0.0f);
    kfi.addKeyFrame(&followed, 0.5f);
    kfi.addKeyFrame(Frame(Vec(3, 2, 1), Quaternion(Vec(0, 1, 0), 2.0)), 2.0f);
    kfi.setLoopInterpolation();
    kfi.setInterpolationSpeed(0.5f);
    kfi.setInterpolationPeriod(20);
    kfi.setInterpolationTime(0.75f);
    followed.setPosition(Vec(0, 4, 0)); // written as it is now

    QDomDocument doc;
    const QDomElement e = kfi.domElement("Path", doc);

    Frame other;
    KeyFrameInterpolator restored(&other);
    // This key frame has to disappear: restoring replaces the path, so the count below is 3 and
    // not 4.
    restored.addKeyFrame(Frame(Vec(9, 9, 9), Quaternion()));
    WarningCatcher catcher;
    restored.initFromDOMElement(e);
    QVERIFY2(catcher.warnings().isEmpty(), qPrintable(catcher.warnings().join("\n")));
    QCOMPARE(restored.numberOfKeyFrames(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(restored.keyFrameTime(i), kfi.keyFrameTime(i));
        COMPARE_VEC_FUZZY(restored.keyFrame(i).position(), kfi.keyFrame(i).position());
        // A wider tolerance than in the other tests, because the components went through text and
        // back.
        QVERIFY(std::fabs(Quaternion::dot(restored.keyFrame(i).orientation(), kfi.keyFrame(i).orientation())) > 1.0 - 1e-5);
    }
    COMPARE_VEC_FUZZY(restored.keyFrame(1).position(), Vec(0, 4, 0));
    QCOMPARE(restored.interpolationTime(), 0.75f);
    QCOMPARE(restored.interpolationSpeed(), 0.5f);
    QCOMPARE(restored.interpolationPeriod(), 20);
    QVERIFY(restored.loopInterpolation());
    QVERIFY(!restored.closedPath());
    // The interpolated frame is not taken from the element; the one set beforehand stays in place.
    QCOMPARE(restored.frame(), &other);

    // Restored key frames are copies.
    followed.setPosition(Vec(5, 5, 5));
    restored.interpolateAtTime(0.5f);
    COMPARE_VEC_FUZZY(other.position(), Vec(0, 4, 0));
}

void tst_KeyFrameInterpolator::domKeyFramesWithoutTime()
{
    QDomDocument doc;
    QDomElement e = doc.createElement("Path");
    // The path's own attributes are supplied so that the warnings compared below come from the key
    // frames alone.
    for (const char* attr : {"time", "speed", "period"})
        e.setAttribute(attr, "1");
    e.setAttribute("closedPath", "false");
    e.setAttribute("loop", "false");
    Frame a(Vec(1, 0, 0), Quaternion());
    Frame b(Vec(2, 0, 0), Quaternion());
    e.appendChild(a.domElement("KeyFrame", doc));
    // The comment and the unknown element between the key frames are skipped without a warning.
    e.appendChild(doc.createComment("ignored"));
    e.appendChild(doc.createElement("Other"));
    e.appendChild(b.domElement("KeyFrame", doc));

    KeyFrameInterpolator kfi;
    WarningCatcher catcher;
    kfi.initFromDOMElement(e);
    const QString missing = "\"time\" attribute missing in initialization of \"KeyFrame\". Setting value to 0.";
    QCOMPARE(catcher.warnings(), QStringList() << missing << missing);
    QCOMPARE(kfi.numberOfKeyFrames(), 2);
    QCOMPARE(kfi.keyFrameTime(0), 0.0f);
    // Both missing times become 0, and the second is still accepted because equal times are
    // allowed.
    QCOMPARE(kfi.keyFrameTime(1), 0.0f);
    COMPARE_VEC_FUZZY(kfi.keyFrame(1).position(), Vec(2, 0, 0));
}

void tst_KeyFrameInterpolator::domMissingAndBadAttributes()
{
    QDomDocument doc;
    QDomElement e = doc.createElement("Path");
    e.setAttribute("period", "fast");
    e.setAttribute("loop", "Yes");
    // The value is matched regardless of case: TRUE sets the flag and adds no warning below.
    e.setAttribute("closedPath", "TRUE");

    KeyFrameInterpolator kfi;
    // Values other than the defaults, to show that missing or unreadable attributes put the
    // defaults back instead of keeping the earlier settings.
    kfi.setInterpolationSpeed(3.0f);
    kfi.setInterpolationPeriod(10);
    kfi.setLoopInterpolation(true);
    WarningCatcher catcher;
    kfi.initFromDOMElement(e);
    // The order of the list is the order in which the attributes are read. The bad boolean
    // produces two messages, the bad integer one.
    QCOMPARE(catcher.warnings(),
             QStringList()
                 << "\"time\" attribute missing in initialization of \"Path\". Setting value to 0."
                 << "\"speed\" attribute missing in initialization of \"Path\". Setting value to 1."
                 << "Bad integer syntax for attribute \"period\" in initialization of \"Path\". Setting value to 40."
                 << "Bad boolean syntax for attribute \"loop\" in initialization of \"Path\" (should be \"true\" or \"false\")."
                 << "Setting value to false.");
    QCOMPARE(kfi.numberOfKeyFrames(), 0);
    QCOMPARE(kfi.interpolationTime(), 0.0f);
    QCOMPARE(kfi.interpolationSpeed(), 1.0f);
    QCOMPARE(kfi.interpolationPeriod(), 40);
    QVERIFY(kfi.closedPath());
    QVERIFY(!kfi.loopInterpolation());
}

void tst_KeyFrameInterpolator::domNonMonotoneTimeRefused()
{
    QDomDocument doc;
    QDomElement e = doc.createElement("Path");
    e.setAttribute("time", "0");
    e.setAttribute("speed", "1");
    e.setAttribute("period", "40");
    e.setAttribute("closedPath", "false");
    e.setAttribute("loop", "false");
    // 1 and 3 are accepted, 2 is refused because it lies before 3, and the final 3 is accepted as
    // equal. Three key frames remain, with a single warning.
    const float times[] = {1.0f, 3.0f, 2.0f, 3.0f};
    for (float t : times) {
        QDomElement k = Frame(Vec(t, 0, 0), Quaternion()).domElement("KeyFrame", doc);
        k.setAttribute("time", QString::number(double(t)));
        e.appendChild(k);
    }
    KeyFrameInterpolator kfi;
    WarningCatcher catcher;
    kfi.initFromDOMElement(e);
    QCOMPARE(catcher.warnings(), QStringList() << "Error in KeyFrameInterpolator::addKeyFrame: time is not monotone");
    QCOMPARE(kfi.numberOfKeyFrames(), 3);
    QCOMPARE(kfi.keyFrameTime(2), 3.0f);
}

void tst_KeyFrameInterpolator::domStopsPlayback()
{
    StraightPath p;
    QDomDocument doc;
    const QDomElement e = p.kfi.domElement("Path", doc);
    p.kfi.startInterpolation(10);
    QVERIFY(p.kfi.interpolationIsStarted());
    p.kfi.initFromDOMElement(e);
    QVERIFY(!p.kfi.interpolationIsStarted());
    // Three and not six: the old key frames were removed before the restored ones were added.
    QCOMPARE(p.kfi.numberOfKeyFrames(), 3);
    // The cached path is rebuilt from the restored key frames.
    const Feedback fb = feedback(p.kfi, 1, 5, 1.0f);
    QCOMPARE(int(fb.lines.size()), 60);
}

// Provides the application object that the timers and the offscreen surface need. The moc output
// is included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_KeyFrameInterpolator)
#include "tst_keyframeinterpolator.moc"
