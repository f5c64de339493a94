// Frame: placement setters (plain and constrained), displacements, the
// conversions along the reference-frame chain, matrices and the XML element.
#include <korvane/base/logging_p.h>
#include <korvane/frames/frame.h>
#include <korvane/geometry/domutils_p.h>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Storage shared by Frame::matrix() and Frame::worldMatrix().
double sharedMatrix[16];

Vec fromArray(const float src[3])
{
    return Vec(src[0], src[1], src[2]);
}

void toArray(const Vec& v, float res[3])
{
    res[0] = v.x;
    res[1] = v.y;
    res[2] = v.z;
}

// An index outside 0 to 2 would give the null vector, so callers loop from 0 to 2 or reduce the
// index modulo 3.
Vec unitAxis(int i)
{
    return Vec(i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f);
}

// Writes the translation into elements 12 to 14, the fourth column in column-major order. The
// other thirteen elements are left to getMatrix(), which runs first so that nothing it writes can
// overwrite the translation.
void writeMatrix(const Quaternion& rotation, const Vec& translation, double m[16])
{
    rotation.getMatrix(m);
    m[12] = translation.x;
    m[13] = translation.y;
    m[14] = translation.z;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and copy

Frame::Frame()
    : constraint_(nullptr)
{
}

Frame::Frame(const Vec& translation, const Quaternion& rotation)
    : t_(translation), q_(rotation), constraint_(nullptr)
{
}

// QObject cannot be copied, so its base is default-constructed and the state comes from the
// assignment operator. The new frame is in no other frame's chain yet, so the loop check made
// there cannot refuse the reference frame.
Frame::Frame(const Frame& frame)
    : QObject(), constraint_(nullptr)
{
    *this = frame;
}

Frame& Frame::operator=(const Frame& frame)
{
    // Translation and rotation are copied as local values, and they describe the same world
    // placement once the reference frame is shared too. That goes through setReferenceFrame(), so
    // when the source's chain passes through this frame, the old reference frame is kept and a
    // warning is logged.
    setTranslationAndRotation(frame.translation(), frame.rotation());
    constraint_ = frame.constraint_;
    setReferenceFrame(frame.referenceFrame());
    return *this;
}

Frame::~Frame() = default;

// ---------------------------------------------------------------------------
// Local placement

void Frame::setTranslation(const Vec& translation)
{
    t_ = translation;
    Q_EMIT modified();
}

void Frame::setTranslation(float x, float y, float z)
{
    setTranslation(Vec(x, y, z));
}

// Stores the quaternion without normalizing it and without consulting the constraint; the
// constrained setters and rotate() do both.
void Frame::setRotation(const Quaternion& rotation)
{
    q_ = rotation;
    Q_EMIT modified();
}

void Frame::setRotation(double q0, double q1, double q2, double q3)
{
    setRotation(Quaternion(q0, q1, q2, q3));
}

void Frame::setTranslationAndRotation(const Vec& translation, const Quaternion& rotation)
{
    t_ = translation;
    q_ = rotation;
    Q_EMIT modified();
}

void Frame::getTranslation(float& x, float& y, float& z) const
{
    x = t_.x;
    y = t_.y;
    z = t_.z;
}

void Frame::getRotation(double& q0, double& q1, double& q2, double& q3) const
{
    q0 = q_[0];
    q1 = q_[1];
    q2 = q_[2];
    q3 = q_[3];
}

void Frame::setTranslationWithConstraint(Vec& translation)
{
    // The constraint filters displacements, not placements, so the request is turned into a
    // difference first. From (1,0,0), a request for (4,2,0) gives (3,2,0); a constraint that keeps
    // x reduces it to (3,0,0), and the caller reads back (4,0,0).
    Vec delta = translation - t_;
    if (constraint_)
        constraint_->constrainTranslation(delta, this);
    setTranslation(t_ + delta);
    translation = t_;
}

void Frame::setRotationWithConstraint(Quaternion& rotation)
{
    // This is the rotation that takes the current one to the requested one when multiplied on the
    // right, since q_ * delta equals rotation. Right multiplication means a turn in the frame's
    // own coordinates, the same form that rotate() hands to the constraint.
    Quaternion delta = q_.inverse() * rotation;
    if (constraint_)
        constraint_->constrainRotation(delta, this);
    delta.normalize();
    setRotation(q_ * delta);
    q_.normalize();
    rotation = q_;
}

void Frame::setTranslationAndRotationWithConstraint(Vec& translation, Quaternion& rotation)
{
    // Both differences are taken and filtered before either member changes, so the constraint sees
    // the old placement in both calls. Writing the members directly, rather than through the two
    // setters, gives listeners one signal with translation and rotation both up to date.
    Vec deltaT = translation - t_;
    Quaternion deltaQ = q_.inverse() * rotation;
    if (constraint_) {
        constraint_->constrainTranslation(deltaT, this);
        constraint_->constrainRotation(deltaQ, this);
    }
    deltaQ.normalize();
    t_ += deltaT;
    q_ *= deltaQ;
    q_.normalize();
    translation = t_;
    rotation = q_;
    Q_EMIT modified();
}

// ---------------------------------------------------------------------------
// World placement

Vec Frame::position() const
{
    // The local origin maps to t_ whatever q_ is, so a frame's own rotation does not affect its
    // position; the rotations of its ancestors do.
    return inverseCoordinatesOf(Vec(0.0f, 0.0f, 0.0f));
}

Quaternion Frame::orientation() const
{
    Quaternion result = q_;
    // Each ancestor's rotation is multiplied on the left, so the product runs from the root down
    // to this frame. Reversing the operands would give a different orientation, because quaternion
    // products do not commute.
    for (const Frame* frame = referenceFrame(); frame; frame = frame->referenceFrame())
        result = frame->rotation() * result;
    return result;
}

void Frame::setPosition(const Vec& position)
{
    const Frame* ref = referenceFrame();
    setTranslation(ref ? ref->coordinatesOf(position) : position);
}

void Frame::setPosition(float x, float y, float z)
{
    setPosition(Vec(x, y, z));
}

void Frame::setOrientation(const Quaternion& orientation)
{
    const Frame* ref = referenceFrame();
    // Removes the reference frame's world rotation from the requested one. With a reference turned
    // 30 degrees about z and a request for 90 degrees about z, the stored local rotation is 60
    // degrees.
    setRotation(ref ? ref->orientation().inverse() * orientation : orientation);
}

void Frame::setOrientation(double q0, double q1, double q2, double q3)
{
    setOrientation(Quaternion(q0, q1, q2, q3));
}

void Frame::setPositionAndOrientation(const Vec& position, const Quaternion& orientation)
{
    // Assigns the members directly so that one modified() covers both changes; calling
    // setPosition() and setOrientation() would emit twice and show listeners a half-updated frame.
    if (const Frame* ref = referenceFrame()) {
        t_ = ref->coordinatesOf(position);
        q_ = ref->orientation().inverse() * orientation;
    } else {
        t_ = position;
        q_ = orientation;
    }
    Q_EMIT modified();
}

void Frame::getPosition(float& x, float& y, float& z) const
{
    const Vec p = position();
    x = p.x;
    y = p.y;
    z = p.z;
}

void Frame::getOrientation(double& q0, double& q1, double& q2, double& q3) const
{
    const Quaternion o = orientation();
    q0 = o[0];
    q1 = o[1];
    q2 = o[2];
    q3 = o[3];
}

void Frame::setPositionWithConstraint(Vec& position)
{
    // Constraints act on displacements in the reference frame, so the world position is converted
    // before the difference with t_ is taken.
    if (const Frame* ref = referenceFrame())
        position = ref->coordinatesOf(position);
    setTranslationWithConstraint(position);
}

void Frame::setOrientationWithConstraint(Quaternion& orientation)
{
    if (const Frame* ref = referenceFrame())
        orientation = ref->orientation().inverse() * orientation;
    setRotationWithConstraint(orientation);
}

void Frame::setPositionAndOrientationWithConstraint(Vec& position, Quaternion& orientation)
{
    if (const Frame* ref = referenceFrame()) {
        position = ref->coordinatesOf(position);
        orientation = ref->orientation().inverse() * orientation;
    }
    setTranslationAndRotationWithConstraint(position, orientation);
}

// ---------------------------------------------------------------------------
// Reference frame

void Frame::setReferenceFrame(Frame* const refFrame)
{
    // The check comes before any change, so a refused call leaves the frame as it was and emits
    // nothing. On success the local translation and rotation are kept, which means the world
    // placement generally moves with the new reference.
    if (settingAsReferenceFrameWillCreateALoop(refFrame)) {
        warn(logFrames(), QStringLiteral("Frame::setReferenceFrame would create a loop in Frame hierarchy"));
        return;
    }
    const bool changed = referenceFrame() != refFrame;
    referenceFrame_ = refFrame;
    if (changed)
        Q_EMIT modified();
}

bool Frame::settingAsReferenceFrameWillCreateALoop(const Frame* const frame) const
{
    // Starts at the candidate itself, so a frame is also refused as its own reference. Null, the
    // world, ends the walk at once and is accepted. The walk ends because existing chains have no
    // loop, and the conversions and orientation() rely on the same property to terminate.
    for (const Frame* f = frame; f; f = f->referenceFrame())
        if (f == this)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Constrained displacements

void Frame::translate(Vec& t)
{
    // The constraint edits t in place, so the caller's variable ends up holding the displacement
    // that was really applied.
    if (constraint_)
        constraint_->constrainTranslation(t, this);
    t_ += t;
    Q_EMIT modified();
}

void Frame::translate(const Vec& t)
{
    // The copy is a non-const variable, which selects the overload that filters and writes back.
    // Passing t itself would call this same function again without end.
    Vec applied = t;
    translate(applied);
}

void Frame::translate(const float& x, const float& y, const float& z)
{
    Vec applied(x, y, z);
    translate(applied);
}

void Frame::translate(float& x, float& y, float& z)
{
    Vec applied(x, y, z);
    translate(applied);
    x = applied.x;
    y = applied.y;
    z = applied.z;
}

void Frame::rotate(Quaternion& q)
{
    if (constraint_)
        constraint_->constrainRotation(q, this);
    // Right multiplication applies q in the frame's own axes. Normalizing after each product keeps
    // rounding errors from building up over many small rotations.
    q_ *= q;
    q_.normalize();
    Q_EMIT modified();
}

void Frame::rotate(const Quaternion& q)
{
    Quaternion applied = q;
    rotate(applied);
}

void Frame::rotate(const double& q0, const double& q1, const double& q2, const double& q3)
{
    Quaternion applied(q0, q1, q2, q3);
    rotate(applied);
}

void Frame::rotate(double& q0, double& q1, double& q2, double& q3)
{
    Quaternion applied(q0, q1, q2, q3);
    rotate(applied);
    q0 = applied[0];
    q1 = applied[1];
    q2 = applied[2];
    q3 = applied[3];
}

void Frame::rotateAroundPoint(Quaternion& rotation, const Vec& point)
{
    // The rotation is filtered and applied before the displacement is worked out, so the origin
    // follows the angle actually allowed, not the one requested. The translation filter then runs
    // with the frame already turned, and if it reduces the displacement, the motion is no longer
    // an exact turn about the point.
    if (constraint_)
        constraint_->constrainRotation(rotation, this);
    q_ *= rotation;
    q_.normalize();

    // The world rotation matching the local one turns the frame's origin about
    // point; the displacement is then expressed in the reference frame, the
    // space of the translation member.
    const Quaternion worldRotation(inverseTransformOf(rotation.axis()), rotation.angle());
    // position() still gives the old origin because only q_ has changed. The world axis is also
    // unaffected by that change, since a rotation leaves its own axis in place. For example, a
    // quarter turn about z around the world origin takes a frame without reference from (1,0,0) to
    // (0,1,0), a delta of (-1,1,0).
    const Vec newPosition = point + worldRotation.rotate(position() - point);
    const Frame* ref = referenceFrame();
    Vec delta = (ref ? ref->coordinatesOf(newPosition) : newPosition) - t_;
    if (constraint_)
        constraint_->constrainTranslation(delta, this);
    t_ += delta;
    Q_EMIT modified();
}

void Frame::rotateAroundPoint(const Quaternion& rotation, const Vec& point)
{
    Quaternion applied = rotation;
    rotateAroundPoint(applied, point);
}

void Frame::projectOnLine(const Vec& origin, const Vec& direction)
{
    // Written as a negated comparison so that a NaN direction is refused along with a null one.
    if (!(direction.squaredNorm() > 0.0f)) {
        warn(logFrames(), QStringLiteral("Frame::projectOnLine: null direction, frame left unchanged"));
        return;
    }
    const Vec shift = origin - position();
    Vec along = shift;
    // Removing the part of the shift along the line leaves the perpendicular part, which is the
    // shortest way to it. For a frame at (3,4,0) and the x axis through the origin, shift is
    // (-3,-4,0), along is (-3,0,0) and move is (0,-4,0), so the frame lands on (3,0,0).
    along.projectOnAxis(direction);
    // World displacement onto the line, expressed in the reference frame.
    const Vec move = shift - along;
    const Frame* ref = referenceFrame();
    // A displacement has no origin, so it is converted with transformOf() and not coordinatesOf().
    // It still passes through the constraint, which may stop the frame short of the line.
    translate(ref ? ref->transformOf(move) : move);
}

void Frame::alignWithFrame(const Frame* const frame, bool move, float threshold)
{
    // World directions of the axes of frame (A) and of this frame (B).
    Vec A[3];
    Vec B[3];
    for (int d = 0; d < 3; ++d) {
        A[d] = frame ? frame->inverseTransformOf(unitAxis(d)) : unitAxis(d);
        B[d] = inverseTransformOf(unitAxis(d));
    }

    int bestA = 0;
    int bestB = 0;
    float maxProjection = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The absolute value lets opposite axes match too, so an axis may end up pointing
            // against its partner. On equal projections the later pair wins: two frames that are
            // already aligned select their third axes.
            const float projection = std::fabs(dot(A[i], B[j]));
            if (projection >= maxProjection) {
                bestA = i;
                bestB = j;
                maxProjection = projection;
            }
        }

    // Saved before any turn because the move step needs the placement the frame had on entry.
    const Vec oldPosition = position();
    const Quaternion oldOrientation = orientation();

    // Applies the world rotation q to the frame: conjugated by the orientation
    // it becomes a local rotation, right-multiplied onto the rotation member.
    auto rotateInWorld = [this](const Quaternion& q) {
        // The orientation is read again on each call, since the second turn must be conjugated by
        // the result of the first. Going through rotate() applies the constraint to both turns.
        const Quaternion o = orientation();
        rotate(o.inverse() * q * o);
    };

    const float coefficient = dot(A[bestA], B[bestB]);
    if (std::fabs(coefficient) >= threshold) {
        const Vec axis = cross(A[bestA], B[bestB]);
        // The norm of the cross product of two unit axes is the sine of their angle; it is capped
        // at 1 because rounding could push it higher and make asin return NaN. The cross product
        // turns A towards B, so the angle is negated to bring B back onto A. With a negative
        // coefficient the positive angle is kept: axes 160 degrees apart turn 20 more and become
        // opposite.
        float angle = std::asin(std::min(1.0f, axis.norm()));
        if (coefficient >= 0.0f)
            angle = -angle;
        rotateInWorld(Quaternion(axis, angle));

        // Align a second axis, about the first one.
        const Vec D = inverseTransformOf(unitAxis((bestB + 1) % 3));
        int bestM = 0;
        float maxD = 0.0f;
        for (int m = 0; m < 3; ++m) {
            const float projection = std::fabs(dot(D, A[m]));
            if (projection > maxD) {
                bestM = m;
                maxD = projection;
            }
        }
        // When no axis is close enough, the first alignment is kept and the frame stays free about
        // that axis.
        if (maxD >= threshold) {
            const Vec axis2 = cross(A[bestM], D);
            float angle2 = std::asin(std::min(1.0f, axis2.norm()));
            if (dot(D, A[bestM]) >= 0.0f)
                angle2 = -angle2;
            rotateInWorld(Quaternion(axis2, angle2));
        }
    }

    if (move) {
        // C keeps the coordinates it had in this frame before the turn.
        const Vec center = frame ? frame->position() : Vec(0.0f, 0.0f, 0.0f);
        const Vec local = oldOrientation.inverseRotate(center - oldPosition);
        // Solves for the origin that puts center back at its old local coordinates under the new
        // orientation. If nothing was turned, this gives the old position and a null displacement,
        // up to rounding.
        const Vec newPosition = center - orientation().rotate(local);
        const Frame* ref = referenceFrame();
        translate((ref ? ref->coordinatesOf(newPosition) : newPosition) - t_);
    }
}

// ---------------------------------------------------------------------------
// Points

Vec Frame::coordinatesOf(const Vec& src) const
{
    const Frame* ref = referenceFrame();
    // Recursion reaches the root first, so the conversions are applied from the world down to this
    // frame. inverseCoordinatesOf() applies the opposite ones in the reverse order.
    return localCoordinatesOf(ref ? ref->coordinatesOf(src) : src);
}

Vec Frame::inverseCoordinatesOf(const Vec& src) const
{
    Vec result = src;
    for (const Frame* frame = this; frame; frame = frame->referenceFrame())
        result = frame->localInverseCoordinatesOf(result);
    return result;
}

Vec Frame::coordinatesOfFrom(const Vec& src, const Frame* const from) const
{
    if (this == from)
        return src;
    // Climbs until it meets from or runs out of ancestors. When from is an ancestor, the
    // conversion never goes through the world. Otherwise the root converts src from that frame to
    // the world first, and a null from means src is already in world coordinates.
    if (const Frame* ref = referenceFrame())
        return localCoordinatesOf(ref->coordinatesOfFrom(src, from));
    return localCoordinatesOf(from ? from->inverseCoordinatesOf(src) : src);
}

Vec Frame::coordinatesOfIn(const Vec& src, const Frame* const in) const
{
    const Frame* frame = this;
    Vec result = src;
    while (frame && frame != in) {
        result = frame->localInverseCoordinatesOf(result);
        frame = frame->referenceFrame();
    }
    // A null in ends the loop with both pointers null, so it is not dereferenced here and the
    // result stays in world coordinates.
    if (frame != in)
        result = in->coordinatesOf(result); // reached the world, in is elsewhere
    return result;
}

void Frame::getCoordinatesOf(const float src[3], float res[3]) const
{
    // The input is copied into a Vec and converted before anything is written, so src and res may
    // be the same array, here and in the other array forms.
    toArray(coordinatesOf(fromArray(src)), res);
}

void Frame::getInverseCoordinatesOf(const float src[3], float res[3]) const
{
    toArray(inverseCoordinatesOf(fromArray(src)), res);
}

void Frame::getLocalCoordinatesOf(const float src[3], float res[3]) const
{
    toArray(localCoordinatesOf(fromArray(src)), res);
}

void Frame::getLocalInverseCoordinatesOf(const float src[3], float res[3]) const
{
    toArray(localInverseCoordinatesOf(fromArray(src)), res);
}

void Frame::getCoordinatesOfIn(const float src[3], float res[3], const Frame* const in) const
{
    toArray(coordinatesOfIn(fromArray(src), in), res);
}

void Frame::getCoordinatesOfFrom(const float src[3], float res[3], const Frame* const from) const
{
    toArray(coordinatesOfFrom(fromArray(src), from), res);
}

// ---------------------------------------------------------------------------
// Vectors

Vec Frame::transformOf(const Vec& src) const
{
    const Frame* ref = referenceFrame();
    // Follows the same path as coordinatesOf() but leaves out every translation, as suits
    // directions and displacements.
    return localTransformOf(ref ? ref->transformOf(src) : src);
}

Vec Frame::inverseTransformOf(const Vec& src) const
{
    Vec result = src;
    for (const Frame* frame = this; frame; frame = frame->referenceFrame())
        result = frame->localInverseTransformOf(result);
    return result;
}

Vec Frame::transformOfFrom(const Vec& src, const Frame* const from) const
{
    if (this == from)
        return src;
    if (const Frame* ref = referenceFrame())
        return localTransformOf(ref->transformOfFrom(src, from));
    return localTransformOf(from ? from->inverseTransformOf(src) : src);
}

Vec Frame::transformOfIn(const Vec& src, const Frame* const in) const
{
    const Frame* frame = this;
    Vec result = src;
    while (frame && frame != in) {
        result = frame->localInverseTransformOf(result);
        frame = frame->referenceFrame();
    }
    if (frame != in)
        result = in->transformOf(result);
    return result;
}

void Frame::getTransformOf(const float src[3], float res[3]) const
{
    toArray(transformOf(fromArray(src)), res);
}

void Frame::getInverseTransformOf(const float src[3], float res[3]) const
{
    toArray(inverseTransformOf(fromArray(src)), res);
}

void Frame::getLocalTransformOf(const float src[3], float res[3]) const
{
    toArray(localTransformOf(fromArray(src)), res);
}

void Frame::getLocalInverseTransformOf(const float src[3], float res[3]) const
{
    toArray(localInverseTransformOf(fromArray(src)), res);
}

void Frame::getTransformOfIn(const float src[3], float res[3], const Frame* const in) const
{
    toArray(transformOfIn(fromArray(src), in), res);
}

void Frame::getTransformOfFrom(const float src[3], float res[3], const Frame* const from) const
{
    toArray(transformOfFrom(fromArray(src), from), res);
}

// ---------------------------------------------------------------------------
// Matrices

void Frame::getMatrix(double m[4][4]) const
{
    q_.getMatrix(m);
    m[3][0] = t_.x;
    m[3][1] = t_.y;
    m[3][2] = t_.z;
}

void Frame::getMatrix(double m[16]) const
{
    writeMatrix(q_, t_, m);
}

const double* Frame::matrix() const
{
    getMatrix(sharedMatrix);
    return sharedMatrix;
}

void Frame::getWorldMatrix(double m[4][4]) const
{
    orientation().getMatrix(m);
    const Vec p = position();
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
}

void Frame::getWorldMatrix(double m[16]) const
{
    writeMatrix(orientation(), position(), m);
}

const double* Frame::worldMatrix() const
{
    // Without a reference frame the local matrix is already the world matrix, so the walk up the
    // chain is skipped.
    if (!referenceFrame())
        return matrix();
    getWorldMatrix(sharedMatrix);
    return sharedMatrix;
}

void Frame::setFromMatrix(const double m[4][4])
{
    // Written so that a NaN coefficient is refused as well.
    if (!(std::fabs(m[3][3]) >= 1e-8)) {
        warn(logFrames(), QStringLiteral("Frame::setFromMatrix: Null homogeneous coefficient"));
        return;
    }
    float rot[3][3];
    for (int i = 0; i < 3; ++i) {
        // Dividing by the homogeneous coefficient brings it back to 1: with a coefficient of 2, a
        // stored 6 becomes a translation of 3. The indices are swapped for the rotation because m
        // is indexed by column first and rot by row first.
        t_[i] = float(m[3][i] / m[3][3]);
        for (int j = 0; j < 3; ++j)
            rot[i][j] = float(m[j][i] / m[3][3]);
    }
    q_.setFromRotationMatrix(rot);
    Q_EMIT modified();
}

void Frame::setFromMatrix(const double m[16])
{
    double mat[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            mat[i][j] = m[4 * i + j];
    setFromMatrix(mat);
}

// ---------------------------------------------------------------------------
// Inverses

Frame Frame::inverse() const
{
    // Solving p = q * x + t for x gives the inverse rotation and minus the translation turned back
    // by it. For a translation of (1,0,0) and a quarter turn about z, the inverse translation is
    // (0,1,0).
    Frame result(-q_.inverseRotate(t_), q_.inverse());
    result.setReferenceFrame(referenceFrame());
    return result;
}

Frame Frame::worldInverse() const
{
    const Quaternion o = orientation();
    return Frame(-o.inverseRotate(position()), o.inverse());
}

// ---------------------------------------------------------------------------
// XML

QDomElement Frame::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement element = document.createElement(name);
    // The world placement is written, while the reference frame and the constraint are not part of
    // the element.
    element.appendChild(position().domElement(QStringLiteral("position"), document));
    element.appendChild(orientation().domElement(QStringLiteral("orientation"), document));
    return element;
}

void Frame::initFromDOMElement(const QDomElement& element)
{
    // Positions and orientations are converted against the current reference frame, so that frame
    // must be set and placed before restoring. The two children may come in either order, other
    // tags are skipped, and a missing child leaves that part of the placement unchanged. Each
    // child applied emits its own modified().
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("position"))
            setPosition(Vec(child));
        else if (child.tagName() == QLatin1String("orientation"))
            setOrientation(Quaternion(child));
    }
}

} // namespace korvane
