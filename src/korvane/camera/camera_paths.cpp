// Camera paths (the table of key-frame interpolators by index that the path
// keys play), the drawing of the camera in the scene and the camera's element
// in the XML state document.
//
// The camera owns every interpolator of its table: deletePath(), the next
// initFromDOMElement(), an assignment and the destructor release them, each
// exactly once. An assignment gives the target copies of the source's paths
// that drive the target's own frame.
#include "camera.h"

#include <korvane/frames/frame.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/glyphs/glyphs_p.h>

#include <QSet>

#include <cmath>

namespace korvane {

KeyFrameInterpolator* Camera::keyFrameInterpolator(int i) const { return kfi_.value(i, nullptr); }

QList<const KeyFrameInterpolator*> Camera::interpolators() const
{
    QList<const KeyFrameInterpolator*> all;
    for (const KeyFrameInterpolator* kfi : kfi_)
        all.append(kfi);
    all.append(interpolationKfi_);
    return all;
}

void Camera::setKeyFrameInterpolator(int i, KeyFrameInterpolator* const k)
{
    // The interpolator an entry held before is not deleted: the caller who
    // replaces or removes it takes it back.
    if (k)
        kfi_.insert(i, k);
    else
        kfi_.remove(i);
}

void Camera::addKeyFrameToPath(int i)
{
    if (!kfi_.contains(i))
        setKeyFrameInterpolator(i, new KeyFrameInterpolator(frame_));
    kfi_.value(i)->addKeyFrame(*frame_);
}

void Camera::playPath(int i)
{
    KeyFrameInterpolator* const k = keyFrameInterpolator(i);
    if (!k)
        return;
    if (k->interpolationIsStarted())
        k->stopInterpolation();
    else
        k->startInterpolation(-1);
}

void Camera::resetPath(int i)
{
    KeyFrameInterpolator* const k = keyFrameInterpolator(i);
    if (!k)
        return;
    if (k->interpolationIsStarted()) {
        k->stopInterpolation();
    } else {
        // Jump to the path's first key frame.
        k->resetInterpolation();
        k->interpolateAtTime(k->interpolationTime());
    }
}

void Camera::deletePath(int i)
{
    if (kfi_.contains(i))
        releasePath(i);
}

void Camera::releasePath(int i)
{
    KeyFrameInterpolator* const k = kfi_.value(i, nullptr);
    // An interpolator installed under several indices leaves them all.
    for (auto it = kfi_.begin(); it != kfi_.end();) {
        if (it.value() == k)
            it = kfi_.erase(it);
        else
            ++it;
    }
    if (k) {
        k->stopInterpolation();
        delete k;
    }
}

void Camera::deleteAllPaths()
{
    const QList<KeyFrameInterpolator*> values = kfi_.values();
    const QSet<KeyFrameInterpolator*> unique(values.begin(), values.end());
    kfi_.clear();
    for (KeyFrameInterpolator* k : unique) {
        k->stopInterpolation();
        delete k;
    }
}

void Camera::copyPathsFrom(const Camera& other)
{
    deleteAllPaths();
    for (auto it = other.kfi_.constBegin(); it != other.kfi_.constEnd(); ++it) {
        const KeyFrameInterpolator* const src = it.value();
        KeyFrameInterpolator* const copy = new KeyFrameInterpolator(frame_);
        for (int j = 0; j < src->numberOfKeyFrames(); ++j)
            copy->addKeyFrame(src->keyFrame(j), src->keyFrameTime(j));
        copy->setInterpolationPeriod(src->interpolationPeriod());
        copy->setInterpolationSpeed(src->interpolationSpeed());
        copy->setLoopInterpolation(src->loopInterpolation());
        copy->setClosedPath(src->closedPath());
        copy->setInterpolationTime(src->interpolationTime());
        kfi_.insert(it.key(), copy);
    }
}

void Camera::drawAllPaths()
{
    for (KeyFrameInterpolator* const k : qAsConst(kfi_))
        k->drawPath(3, 5, sceneRadius());
}

void Camera::drawCamera(float scale, float aspectRatio, float fieldOfView)
{
    glyphs::drawCamera(scale, aspectRatio, fieldOfView);
}

void Camera::draw(bool nearPlaneSize) const
{
    glPushMatrix();
    glMultMatrixd(frame_->worldMatrix());
    // Sized to the near plane, the glyph's rectangle is the frustum's near face.
    const float scale = nearPlaneSize ? zNear() * std::tan(fieldOfView() / 2.0f) / 0.07f : sceneRadius();
    drawCamera(scale, aspectRatio(), fieldOfView());
    glPopMatrix();
}

QDomElement Camera::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement de = document.createElement(name);

    QDomElement paramNode = document.createElement("Parameters");
    DomUtils::setFloatAttribute(paramNode, "fieldOfView", fieldOfView());
    DomUtils::setFloatAttribute(paramNode, "zNearCoefficient", zNearCoefficient());
    DomUtils::setFloatAttribute(paramNode, "zClippingCoefficient", zClippingCoefficient());
    DomUtils::setFloatAttribute(paramNode, "orthoCoef", orthoCoef_);
    QString typeText;
    switch (type()) {
    case PERSPECTIVE:
        typeText = QStringLiteral("PERSPECTIVE");
        break;
    case ORTHOGRAPHIC:
        typeText = QStringLiteral("ORTHOGRAPHIC");
        break;
    default:
        typeText = QStringLiteral("Unknown");
        break;
    }
    paramNode.setAttribute("Type", typeText);
    de.appendChild(paramNode);

    QDomElement stereoNode = document.createElement("Stereo");
    DomUtils::setFloatAttribute(stereoNode, "IODist", IODistance());
    DomUtils::setFloatAttribute(stereoNode, "distToScreen", physicalDistanceToScreen());
    DomUtils::setFloatAttribute(stereoNode, "focusDistance", focusDistance());
    DomUtils::setFloatAttribute(stereoNode, "physScreenWidth", physicalScreenWidth());
    de.appendChild(stereoNode);

    de.appendChild(frame_->domElement("ManipulatedCameraFrame", document));

    for (auto it = kfi_.constBegin(); it != kfi_.constEnd(); ++it) {
        QDomElement kfNode = it.value()->domElement("KeyFrameInterpolator", document);
        DomUtils::setIntAttribute(kfNode, "index", it.key());
        de.appendChild(kfNode);
    }

    return de;
}

void Camera::initFromDOMElement(const QDomElement& element)
{
    deleteAllPaths();

    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Parameters")) {
            setFieldOfView(DomUtils::floatAttribute(child, "fieldOfView", 0.7853982f));
            setZNearCoefficient(DomUtils::floatAttribute(child, "zNearCoefficient", 0.005f));
            setZClippingCoefficient(DomUtils::floatAttribute(child, "zClippingCoefficient", std::sqrt(3.0f)));
            orthoCoef_ = DomUtils::floatAttribute(child, "orthoCoef", std::tan(fieldOfView() / 2.0f));
            // Stored directly: setType() would replace the coefficient just read.
            const QString typeText = child.attribute("Type", "PERSPECTIVE");
            type_ = (typeText == QLatin1String("ORTHOGRAPHIC")) ? ORTHOGRAPHIC : PERSPECTIVE;
        } else if (tag == QLatin1String("RevolveAroundPoint")) {
            setRevolveAroundPoint(Vec(child));
        } else if (tag == QLatin1String("ManipulatedCameraFrame")) {
            frame_->initFromDOMElement(child);
        } else if (tag == QLatin1String("Stereo")) {
            setIODistance(DomUtils::floatAttribute(child, "IODist", 0.062f));
            setPhysicalDistanceToScreen(DomUtils::floatAttribute(child, "distToScreen", 0.5f));
            setFocusDistance(DomUtils::floatAttribute(child, "focusDistance", focusDistance()));
            setPhysicalScreenWidth(DomUtils::floatAttribute(child, "physScreenWidth", 0.4f));
        } else if (tag == QLatin1String("KeyFrameInterpolator")) {
            const int index = DomUtils::intAttribute(child, "index", 0);
            // A later path with the same index replaces the earlier one, which
            // is released rather than left out of the table.
            deletePath(index);
            KeyFrameInterpolator* const k = new KeyFrameInterpolator(frame_);
            setKeyFrameInterpolator(index, k);
            k->initFromDOMElement(child);
        }
    }
}

} // namespace korvane
