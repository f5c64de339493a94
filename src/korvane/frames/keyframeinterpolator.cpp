// KeyFrameInterpolator: Catmull-Rom / squad interpolation of a frame along
// timed key frames, its timer-driven playback, path drawing and XML state.
//
// Interpolation is incremental: four cursors remember the current segment,
// the tangents and the spline coefficients are cached and only recomputed
// after an invalidation or a change of segment, and the drawn path is sampled
// once and reused until it is invalidated.
#include <korvane/base/logging_p.h>
#include <korvane/frames/keyframeinterpolator.h>

#include <korvane/geometry/domutils_p.h>
#include <korvane/glyphs/glyphs_p.h>

#include <QDomDocument>
#include <QDomElement>
#include <qopengl.h>

namespace korvane {

namespace {
// Samples per key-frame interval in the drawn path.
const int samplesPerSegment = 30;
}

// ---------------------------------------------------------------------------
// KeyFrame

KeyFrameInterpolator::KeyFrame::KeyFrame(const Frame& frame, float time)
    : position_(frame.position()), orientation_(frame.orientation()), time_(time)
{
}

// The placement is also read once here, so the stored values are usable even if the followed frame
// is destroyed before the first refresh.
KeyFrameInterpolator::KeyFrame::KeyFrame(const Frame* frame, float time)
    : position_(frame->position()), orientation_(frame->orientation()), time_(time), frame_(frame)
{
}

Vec KeyFrameInterpolator::KeyFrame::currentPosition() const
{
    // A destroyed frame clears the guarded pointer, so this falls back on the stored value instead
    // of reading freed memory.
    return frame_ ? frame_->position() : position_;
}

Quaternion KeyFrameInterpolator::KeyFrame::currentOrientation() const
{
    return frame_ ? frame_->orientation() : orientation_;
}

// This stores the frame's orientation as it is, which may undo an earlier sign flip.
// updateModifiedFrameValues() therefore calls flipOrientationIfNeeded() right after it, before any
// tangent is computed.
void KeyFrameInterpolator::KeyFrame::updateValuesFromPointer()
{
    if (frame_) {
        position_ = frame_->position();
        orientation_ = frame_->orientation();
    }
}

void KeyFrameInterpolator::KeyFrame::flipOrientationIfNeeded(const Quaternion& previous)
{
    // Same rotation, on the hemisphere of the previous key frame, so that the
    // interpolation takes the short way.
    if (Quaternion::dot(previous, orientation_) < 0.0)
        orientation_.negate();
}

// The position tangent is half the chord between the two neighbours, per unit of segment
// parameter, so key times play no part in it. At an end of the path the caller passes the key
// frame itself as the absent neighbour. With positions 0, 1 and 3 on one axis the tangents are
// 0.5, 1.5 and 1. The neighbours' stored values must already be refreshed and sign-aligned.
void KeyFrameInterpolator::KeyFrame::computeTangent(const KeyFrame* prev, const KeyFrame* next)
{
    tgPosition_ = 0.5f * (next->position() - prev->position());
    tgOrientation_ = Quaternion::squadTangent(prev->orientation(), orientation_, next->orientation());
}

// ---------------------------------------------------------------------------
// Construction

KeyFrameInterpolator::KeyFrameInterpolator(Frame* frame)
    : QObject(),
      period_(40),
      interpolationTime_(0.0f),
      interpolationSpeed_(1.0f),
      interpolationStarted_(false),
      closedPath_(false),
      loopInterpolation_(false),
      pathIsValid_(false),
      valuesAreValid_(true),
      currentFrameValid_(false),
      splineCacheIsValid_(false)
{
    for (int& c : currentFrame_)
        c = 0;
    setFrame(frame);
    connect(&timer_, &QTimer::timeout, this, &KeyFrameInterpolator::update);
}

KeyFrameInterpolator::~KeyFrameInterpolator()
{
    deletePath();
}

void KeyFrameInterpolator::setFrame(Frame* const frame)
{
    // The former frame is disconnected first, otherwise it would go on emitting interpolated() for
    // the motion of another frame.
    if (frame_)
        disconnect(this, &KeyFrameInterpolator::interpolated, frame_.data(), &Frame::interpolated);
    frame_ = frame;
    if (frame_)
        connect(this, &KeyFrameInterpolator::interpolated, frame_.data(), &Frame::interpolated);
}

// ---------------------------------------------------------------------------
// Key frames

void KeyFrameInterpolator::addKeyFrame(const Frame& frame)
{
    addKeyFrame(frame, keyFrames_.isEmpty() ? 0.0f : lastTime() + 1.0f);
}

void KeyFrameInterpolator::addKeyFrame(const Frame& frame, float time)
{
    // Only a strictly earlier time is refused: after a key frame at 2, another at 2 is accepted
    // and one at 1.9 is not. The list thus stays sorted by time, which lastTime() and the cursor
    // search depend on.
    if (!keyFrames_.isEmpty() && keyFrames_.last()->time() > time) {
        warn(logFrames(), QStringLiteral("Error in KeyFrameInterpolator::addKeyFrame: time is not monotone"));
    } else {
        if (keyFrames_.isEmpty())
            interpolationTime_ = time;
        keyFrames_.append(new KeyFrame(frame, time));
    }
    invalidateAll();
    resetInterpolation();
}

void KeyFrameInterpolator::addKeyFrame(const Frame* const frame)
{
    if (!frame)
        return;
    addKeyFrame(frame, keyFrames_.isEmpty() ? 0.0f : lastTime() + 1.0f);
}

void KeyFrameInterpolator::addKeyFrame(const Frame* const frame, float time)
{
    if (!frame)
        return;
    if (!keyFrames_.isEmpty() && keyFrames_.last()->time() > time) {
        warn(logFrames(), QStringLiteral("Error in KeyFrameInterpolator::addKeyFrame: time is not monotone"));
    } else {
        if (keyFrames_.isEmpty())
            interpolationTime_ = time;
        keyFrames_.append(new KeyFrame(frame, time));
        // A later move of the frame marks the stored values as stale. The unique connection keeps
        // a frame that serves several key frames from triggering the slot several times per
        // change.
        connect(frame, &Frame::modified, this, &KeyFrameInterpolator::invalidateValues,
                Qt::UniqueConnection);
    }
    invalidateAll();
    resetInterpolation();
}

// Frees the key frames, which the list owns through raw pointers, but leaves the cursors and
// validity flags alone. invalidateAll() must run before the next interpolation, or old cursors
// could index past a shorter list.
void KeyFrameInterpolator::deleteKeyFrames()
{
    qDeleteAll(keyFrames_);
    keyFrames_.clear();
}

void KeyFrameInterpolator::deletePath()
{
    stopInterpolation();
    deleteKeyFrames();
    path_.clear();
    invalidateAll();
}

// splineCacheIsValid_ needs no reset here: with currentFrameValid_ cleared,
// updateCurrentKeyFrameForTime() searches from the start and clears it itself.
void KeyFrameInterpolator::invalidateAll()
{
    pathIsValid_ = false;
    valuesAreValid_ = false;
    currentFrameValid_ = false;
}

// Runs when a followed frame moves. Key times do not change then, so the cursors stay valid, but
// v1_ and v2_ were derived from the old positions and must be dropped. The recomputation waits for
// the next interpolation or drawing, so many moves in between cost one refresh.
void KeyFrameInterpolator::invalidateValues()
{
    valuesAreValid_ = false;
    pathIsValid_ = false;
    splineCacheIsValid_ = false;
}

Frame KeyFrameInterpolator::keyFrame(int index) const
{
    if (index < 0 || index >= keyFrames_.count()) {
        warn(logFrames(), QStringLiteral("KeyFrameInterpolator::keyFrame: invalid index %1").arg(index));
        return Frame();
    }
    // Reads through the followed frame, because the stored values may be stale and this const
    // method cannot refresh them.
    const KeyFrame* kf = keyFrames_.at(index);
    return Frame(kf->currentPosition(), kf->currentOrientation());
}

float KeyFrameInterpolator::keyFrameTime(int index) const
{
    if (index < 0 || index >= keyFrames_.count()) {
        warn(logFrames(), QStringLiteral("KeyFrameInterpolator::keyFrameTime: invalid index %1").arg(index));
        return 0.0f;
    }
    return keyFrames_.at(index)->time();
}

float KeyFrameInterpolator::firstTime() const
{
    return keyFrames_.isEmpty() ? 0.0f : keyFrames_.first()->time();
}

float KeyFrameInterpolator::lastTime() const
{
    return keyFrames_.isEmpty() ? 0.0f : keyFrames_.last()->time();
}

// ---------------------------------------------------------------------------
// Playback

void KeyFrameInterpolator::startInterpolation(int period)
{
    if (period >= 0)
        setInterpolationPeriod(period);

    if (keyFrames_.isEmpty())
        return;

    // A playback that ended at 3 on a path from 0 to 3 starts over at 0; backwards, one that ended
    // at 0 starts over at 3. A time inside the path is kept, so a stopped playback resumes where
    // it was.
    if (interpolationSpeed() > 0.0f && interpolationTime() >= lastTime())
        setInterpolationTime(firstTime());
    if (interpolationSpeed() < 0.0f && interpolationTime() <= firstTime())
        setInterpolationTime(lastTime());
    timer_.setSingleShot(false);
    timer_.start(interpolationPeriod());
    // Set before update(), which may already reach the end and call stopInterpolation(); set
    // afterwards, the flag would report a playback whose timer is stopped. The direct call to
    // update() makes the first step without waiting for a period.
    interpolationStarted_ = true;
    update();
}

void KeyFrameInterpolator::stopInterpolation()
{
    timer_.stop();
    interpolationStarted_ = false;
}

void KeyFrameInterpolator::resetInterpolation()
{
    stopInterpolation();
    setInterpolationTime(firstTime());
}

void KeyFrameInterpolator::toggleInterpolation()
{
    if (interpolationIsStarted())
        stopInterpolation();
    else
        startInterpolation();
}

void KeyFrameInterpolator::update()
{
    interpolateAtTime(interpolationTime());

    // The time advances by the nominal period, not by a measured delay, so late ticks slow the
    // playback down. A period of 40 ms adds 0.04 s at speed 1 and subtracts 0.08 s at speed -2.
    interpolationTime_ += interpolationPeriod() * interpolationSpeed() * 0.001f;

    if (interpolationTime() > lastTime()) {
        if (loopInterpolation()) {
            // The overshoot is carried into the next round: on a path from 0 to 3, a time of 3.03
            // becomes 0.03.
            setInterpolationTime(firstTime() + interpolationTime() - lastTime());
        } else {
            // Make sure the frame ends exactly on the last key frame.
            interpolateAtTime(lastTime());
            // interpolateAtTime() has also set the stored time back to lastTime(), from which the
            // next forward startInterpolation() rewinds.
            stopInterpolation();
        }
        // A looping playback emits this at each wrap, not just at a final stop.
        Q_EMIT endReached();
    } else if (interpolationTime() < firstTime()) {
        if (loopInterpolation()) {
            // Backwards on a path from 0 to 3, -0.03 becomes 2.97.
            setInterpolationTime(interpolationTime() + lastTime() - firstTime());
        } else {
            interpolateAtTime(firstTime());
            stopInterpolation();
        }
        Q_EMIT endReached();
    }
}

// ---------------------------------------------------------------------------
// Interpolation

void KeyFrameInterpolator::updateModifiedFrameValues()
{
    if (keyFrames_.isEmpty()) {
        valuesAreValid_ = true;
        return;
    }

    // The first key frame is compared with its own former value, which keeps its sign steady from
    // one refresh to the next. Each later one is compared with its already aligned predecessor, so
    // this pass must run in list order.
    Quaternion previous = keyFrames_.first()->orientation();
    for (KeyFrame* kf : qAsConst(keyFrames_)) {
        kf->updateValuesFromPointer();
        kf->flipOrientationIfNeeded(previous);
        previous = kf->orientation();
    }

    // Tangents need a second pass: they read the next key frame, which the first pass would not
    // yet have refreshed.
    const int last = keyFrames_.count() - 1;
    for (int i = 0; i <= last; ++i) {
        const KeyFrame* prev = keyFrames_.at(i > 0 ? i - 1 : i);
        const KeyFrame* next = keyFrames_.at(i < last ? i + 1 : i);
        keyFrames_[i]->computeTangent(prev, next);
    }
    valuesAreValid_ = true;
}

// The search starts from the cursors of the previous call, so successive playback steps within one
// segment return early. c1 walks back to a key frame not later than `time`, c2 walks forward to
// one not earlier, and any move clears currentFrameValid_. With key times 0, 1 and 3, a fresh
// search for time 2 ends with the cursors 0, 1, 2, 2.
void KeyFrameInterpolator::updateCurrentKeyFrameForTime(float time)
{
    // Assumes the list is not empty. The segment runs from currentFrame_[1]
    // to currentFrame_[2].
    const int last = keyFrames_.count() - 1;
    int& c1 = currentFrame_[1];
    int& c2 = currentFrame_[2];

    if (!currentFrameValid_)
        c1 = 0;

    while (keyFrames_.at(c1)->time() > time) {
        currentFrameValid_ = false;
        if (c1 == 0)
            break;
        --c1;
    }

    // c1 may have gone back over several segments, leaving the old c2 too far ahead, so the
    // forward search restarts from c1.
    if (!currentFrameValid_)
        c2 = c1;

    while (keyFrames_.at(c2)->time() < time) {
        currentFrameValid_ = false;
        if (c2 == last)
            break;
        ++c2;
    }

    if (currentFrameValid_)
        return;

    // A segment to the left of c2 exists only for a time strictly before it. Before the first key
    // frame, past the last one, or when a new search lands exactly on a key time, both cursors
    // coincide and interpolateAtTime() gets a zero interval.
    c1 = c2;
    if (c1 > 0 && time < keyFrames_.at(c2)->time())
        --c1;
    currentFrame_[0] = c1 > 0 ? c1 - 1 : c1;
    currentFrame_[3] = c2 < last ? c2 + 1 : c2;
    currentFrameValid_ = true;
    splineCacheIsValid_ = false;
}

// a and b are the quadratic and cubic coefficients that bring the curve to k2 at alpha 1 with the
// slope k2->tgP(). For positions 0 and 1 with tangents 0.5 and 1.5, a is 0.5 and b is 0, so
// splinePosition() gives 0.375 at alpha 0.5 and 1 at alpha 1.
void KeyFrameInterpolator::segmentCoefficients(const KeyFrame* k1, const KeyFrame* k2, Vec& a, Vec& b)
{
    const Vec delta = k2->position() - k1->position();
    a = 3.0f * delta - 2.0f * k1->tgP() - k2->tgP();
    b = -2.0f * delta + k1->tgP() + k2->tgP();
}

Vec KeyFrameInterpolator::splinePosition(const KeyFrame* k1, const Vec& a, const Vec& b, float alpha)
{
    // Horner form of P1 + alpha T1 + alpha^2 A + alpha^3 B.
    return k1->position() + alpha * (k1->tgP() + alpha * (a + alpha * b));
}

Quaternion KeyFrameInterpolator::splineOrientation(const KeyFrame* k1, const KeyFrame* k2, float alpha)
{
    return Quaternion::squad(k1->orientation(), k1->tgQ(), k2->tgQ(), k2->orientation(), alpha);
}

void KeyFrameInterpolator::updateSplineCache()
{
    segmentCoefficients(keyFrames_.at(currentFrame_[1]), keyFrames_.at(currentFrame_[2]), v1_, v2_);
    splineCacheIsValid_ = true;
}

void KeyFrameInterpolator::interpolateAtTime(float time)
{
    // Stored before the early return, so a playback without a frame still runs to its end, though
    // interpolated() is not emitted.
    setInterpolationTime(time);

    if (keyFrames_.isEmpty() || !frame())
        return;

    // The three caches are refreshed in order of dependence: tangents first, then the segment,
    // whose change clears splineCacheIsValid_, and last the coefficients, which need both.
    if (!valuesAreValid_)
        updateModifiedFrameValues();

    updateCurrentKeyFrameForTime(time);

    if (!splineCacheIsValid_)
        updateSplineCache();

    const KeyFrame* k1 = keyFrames_.at(currentFrame_[1]);
    const KeyFrame* k2 = keyFrames_.at(currentFrame_[2]);
    const float dt = k2->time() - k1->time();
    // Coinciding cursors or equal key times give a zero interval; alpha 0 then places the frame on
    // k1 and avoids the division. Otherwise, time 2.5 between key times 1 and 3 gives 0.75.
    const float alpha = (dt == 0.0f) ? 0.0f : (time - k1->time()) / dt;

    Vec position = splinePosition(k1, v1_, v2_, alpha);
    Quaternion orientation = splineOrientation(k1, k2, alpha);
    frame()->setPositionAndOrientationWithConstraint(position, orientation);

    Q_EMIT interpolated();
}

// ---------------------------------------------------------------------------
// Drawing

void KeyFrameInterpolator::rebuildPathCache()
{
    path_.clear();
    // pathIsValid_ stays false here, which tells drawPath() that there is nothing to draw.
    if (keyFrames_.isEmpty())
        return;

    path_.reserve(samplesPerSegment * keyFrames_.count());

    if (!valuesAreValid_)
        updateModifiedFrameValues();

    if (keyFrames_.count() == 1) {
        const KeyFrame* kf = keyFrames_.first();
        path_.append(Frame(kf->position(), kf->orientation()));
    } else {
        const float step = 1.0f / samplesPerSegment;
        for (int k = 0; k + 1 < keyFrames_.count(); ++k) {
            const KeyFrame* k1 = keyFrames_.at(k);
            const KeyFrame* k2 = keyFrames_.at(k + 1);
            Vec a, b;
            // The coefficients are local because v1_ and v2_ belong to the segment being played
            // and must survive a redraw.
            segmentCoefficients(k1, k2, a, b);
            // Alpha 1 is left out because it is alpha 0 of the next interval; the last key frame
            // is appended after the loops. Three key frames give 2 * 30 + 1 = 61 samples.
            for (int i = 0; i < samplesPerSegment; ++i) {
                const float alpha = i * step;
                path_.append(Frame(splinePosition(k1, a, b, alpha), splineOrientation(k1, k2, alpha)));
            }
        }
        const KeyFrame* kf = keyFrames_.last();
        path_.append(Frame(kf->position(), kf->orientation()));
    }
    pathIsValid_ = true;
}

void KeyFrameInterpolator::drawPath(int mask, int glyphCount, float scale)
{
    if (!pathIsValid_) {
        rebuildPathCache();
        if (!pathIsValid_)
            return;
    }

    if (mask == 0)
        return;

    glDisable(GL_LIGHTING);
    glLineWidth(2.0f);

    if (mask & 1) {
        glBegin(GL_LINE_STRIP);
        for (const Frame& f : qAsConst(path_))
            glVertex3fv(f.position());
        glEnd();
    }

    if ((mask & 6) && glyphCount > 0) {
        // A sample carries at most one glyph position, so the spacing must not fall below one
        // sample.
        if (glyphCount > samplesPerSegment)
            glyphCount = samplesPerSegment;
        // A fractional goal keeps uneven spacing from drifting. With 4 glyphs the step is 7.5, and
        // they fall on samples 0, 8, 15, 23 and 30, counted along the whole path.
        const float goalStep = float(samplesPerSegment) / glyphCount;
        int count = 0;
        float goal = 0.0f;
        for (const Frame& f : qAsConst(path_)) {
            if (count >= goal) {
                goal += goalStep;
                glPushMatrix();
                glMultMatrixd(f.matrix());
                if (mask & 2)
                    glyphs::drawCamera(scale, 1.33f, 0.7853982f);
                if (mask & 4)
                    glyphs::drawAxis(scale * 0.1f);
                glPopMatrix();
            }
            ++count;
        }
    }
}

// ---------------------------------------------------------------------------
// XML state

QDomElement KeyFrameInterpolator::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement element = document.createElement(name);
    int index = 0;
    for (const KeyFrame* kf : keyFrames_) {
        // Saves the present placement, even if the stored one is stale. The link to a followed
        // frame is not written, so initFromDOMElement() restores frozen copies.
        const Frame fr(kf->currentPosition(), kf->currentOrientation());
        QDomElement kfNode = fr.domElement(QStringLiteral("KeyFrame"), document);
        DomUtils::setIntAttribute(kfNode, QStringLiteral("index"), index);
        DomUtils::setFloatAttribute(kfNode, QStringLiteral("time"), kf->time());
        element.appendChild(kfNode);
        ++index;
    }
    DomUtils::setIntAttribute(element, QStringLiteral("nbKF"), keyFrames_.count());
    DomUtils::setFloatAttribute(element, QStringLiteral("time"), interpolationTime());
    DomUtils::setFloatAttribute(element, QStringLiteral("speed"), interpolationSpeed());
    DomUtils::setIntAttribute(element, QStringLiteral("period"), interpolationPeriod());
    DomUtils::setBoolAttribute(element, QStringLiteral("closedPath"), closedPath());
    DomUtils::setBoolAttribute(element, QStringLiteral("loop"), loopInterpolation());
    return element;
}

void KeyFrameInterpolator::initFromDOMElement(const QDomElement& element)
{
    deleteKeyFrames();

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("KeyFrame"))
            continue;
        Frame fr;
        fr.initFromDOMElement(child);
        const float time = DomUtils::floatAttribute(child, QStringLiteral("time"), 0.0f);
        // Document order decides here; the "index" attribute is not read. A child whose time is
        // below that of the key frame before it is refused, and so left out of the path.
        addKeyFrame(fr, time);
    }

    // Must come after the loop, since each addKeyFrame() call resets the time to firstTime().
    setInterpolationTime(DomUtils::floatAttribute(element, QStringLiteral("time"), 0.0f));
    setInterpolationSpeed(DomUtils::floatAttribute(element, QStringLiteral("speed"), 1.0f));
    setInterpolationPeriod(DomUtils::intAttribute(element, QStringLiteral("period"), 40));
    setClosedPath(DomUtils::boolAttribute(element, QStringLiteral("closedPath"), false));
    setLoopInterpolation(DomUtils::boolAttribute(element, QStringLiteral("loop"), false));

    path_.clear();
    // Also covers an element without any "KeyFrame" child, where no addKeyFrame() call has cleared
    // the flags since the old key frames were deleted.
    invalidateAll();
    stopInterpolation();
}

} // namespace korvane
