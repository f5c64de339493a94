// State file of the Korvane viewer: the file name with its per-viewer
// numbering, saving and restoring the XML document (display flags, colours,
// stereo and camera mode, window geometry, the camera with its paths and the
// manipulated frame), the message boxes of file problems, and the older
// names of these operations.
//
// The file is written through QSaveFile: it is replaced only once the whole
// document has been written, so a failed save never leaves a truncated file.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/camera/camera.h>
#include <korvane/geometry/domutils_p.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QTextStream>
#if QT_VERSION_MAJOR < 6
#include <QTextCodec>
#endif

using namespace korvane;

namespace {

// The window size read from a state file, kept within what the screens can
// show: a file written on a larger desktop, or a damaged one, must not ask
// the window system and OpenGL for a window of tens of thousands of pixels.
QSize restoredWindowSize(int width, int height)
{
    QSize limit(16384, 16384);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        limit = limit.boundedTo(screen->availableVirtualSize());
    return QSize(qBound(1, width, qMax(1, limit.width())), qBound(1, height, qMax(1, limit.height())));
}

} // namespace

// ---------------------------------------------------------------------------
// File name

void Korvane::setStateFileName(const QString& name)
{
    stateFileName_ = name;
}

// The second viewer of the pool uses name1.ext, the third name2.ext ..., so
// that viewers of one application do not overwrite each other's state.
QString Korvane::stateFileName() const
{
    const QString name = stateFileName_;
    const int index = KorvaneIndex(this);
    if (name.isEmpty() || index <= 0)
        return name;

    const QString number = QString::number(index);
    const QFileInfo info(name);
    if (info.suffix().isEmpty())
        return name + number;
    return info.path() + QLatin1Char('/') + info.completeBaseName() + number + QLatin1Char('.')
           + info.suffix();
}

// ---------------------------------------------------------------------------
// Saving

void Korvane::saveStateToFile()
{
    const QString name = stateFileName();
    if (name.isEmpty())
        return;

    const QFileInfo info(name);
    if (info.isDir()) {
        QMessageBox::warning(this, tr("Save to file error"),
                             tr("State file name is a directory (") + name
                                 + tr(") and not a file."));
        return;
    }

    const QString directory = info.path();
    if (!QFileInfo::exists(directory) && !QDir().mkdir(directory)) {
        QMessageBox::warning(this, tr("Save to file error"),
                             tr("Unable to create directory ") + directory);
        return;
    }

    QSaveFile file(name);
    auto failed = [this, &name, &file]() {
        QMessageBox::warning(this, tr("Save to file error"),
                             tr("Unable to save to file ") + name + QStringLiteral(":\n")
                                 + file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failed();
        return;
    }

    QDomDocument document(QStringLiteral("KORVANE"));
    document.appendChild(domElement(QStringLiteral("Korvane"), document));
    QTextStream stream(&file);
    // Without an XML declaration readers assume UTF-8: write that, whatever
    // the locale (Qt 6 streams write UTF-8 by default).
#if QT_VERSION_MAJOR < 6
    stream.setCodec(QTextCodec::codecForName("UTF-8"));
#endif
    stream << DomUtils::documentText(document, 2);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit())
        failed();
}

void Korvane::saveStateToFileForAllViewers()
{
    // A copy: a viewer's save may show a message box, whose event loop could
    // let viewers be created or destroyed.
    const QList<Korvane*> viewers = KorvanePool();
    for (Korvane* viewer : viewers)
        if (KorvanePool().contains(viewer))
            viewer->saveStateToFile();
}

// While the camera is edited it uses a z-clipping coefficient of 5 so that
// its paths stay visible; the file records the coefficient of normal viewing.
QDomElement Korvane::domElement(const QString& name, QDomDocument& document) const
{
    QDomElement root = document.createElement(name);
    root.setAttribute(QStringLiteral("version"), DomUtils::versionString());

    QDomElement state = document.createElement(QStringLiteral("State"));
    state.appendChild(
        DomUtils::colorElement(foregroundColor(), QStringLiteral("foregroundColor"), document));
    state.appendChild(
        DomUtils::colorElement(backgroundColor(), QStringLiteral("backgroundColor"), document));
    DomUtils::setBoolAttribute(state, QStringLiteral("stereo"), displaysInStereo());
    state.setAttribute(QStringLiteral("cameraMode"), cameraIsInRevolveMode()
                                                         ? QStringLiteral("revolve")
                                                         : QStringLiteral("fly"));
    root.appendChild(state);

    QDomElement display = document.createElement(QStringLiteral("Display"));
    DomUtils::setBoolAttribute(display, QStringLiteral("axisIsDrawn"), axisIsDrawn());
    DomUtils::setBoolAttribute(display, QStringLiteral("gridIsDrawn"), gridIsDrawn());
    DomUtils::setBoolAttribute(display, QStringLiteral("FPSIsDisplayed"), FPSIsDisplayed());
    DomUtils::setBoolAttribute(display, QStringLiteral("cameraIsEdited"), cameraIsEdited());
    DomUtils::setBoolAttribute(display, QStringLiteral("zBufferIsDisplayed"),
                               zBufferIsDisplayed());
    root.appendChild(display);

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    DomUtils::setBoolAttribute(geometry, QStringLiteral("fullScreen"), isFullScreen());
    if (isFullScreen()) {
        DomUtils::setIntAttribute(geometry, QStringLiteral("prevPosX"), prevPos_.x());
        DomUtils::setIntAttribute(geometry, QStringLiteral("prevPosY"), prevPos_.y());
    } else {
        const QWidget* tlw = window();
        DomUtils::setIntAttribute(geometry, QStringLiteral("width"), tlw->width());
        DomUtils::setIntAttribute(geometry, QStringLiteral("height"), tlw->height());
        DomUtils::setIntAttribute(geometry, QStringLiteral("posX"), tlw->pos().x());
        DomUtils::setIntAttribute(geometry, QStringLiteral("posY"), tlw->pos().y());
    }
    root.appendChild(geometry);

    if (cameraIsEdited()) {
        const float editingCoefficient = camera()->zClippingCoefficient();
        camera()->setZClippingCoefficient(previousCameraZClippingCoefficient_);
        root.appendChild(camera()->domElement(QStringLiteral("Camera"), document));
        camera()->setZClippingCoefficient(editingCoefficient);
    } else {
        root.appendChild(camera()->domElement(QStringLiteral("Camera"), document));
    }

    if (manipulatedFrame())
        root.appendChild(manipulatedFrame()->domElement(QStringLiteral("ManipulatedFrame"),
                                                        document));
    return root;
}

// ---------------------------------------------------------------------------
// Restoring

bool Korvane::restoreStateFromFile()
{
    const QString name = stateFileName();
    if (name.isEmpty())
        return false;

    const QFileInfo info(name);
    if (!info.isFile())
        return false;

    if (!info.isReadable()) {
        QMessageBox::warning(this, tr("restoreStateFromFile problem"),
                             tr("File ") + name + tr(" is not readable."));
        return false;
    }

    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(this, tr("Open file error"),
                             tr("Unable to open file ") + name + QStringLiteral(":\n")
                                 + file.errorString());
        return false;
    }

    // A document that does not parse is empty; initFromDOMElement() then
    // warns about the missing version and changes nothing.
    QDomDocument document;
    document.setContent(&file);
    file.close();
    initFromDOMElement(document.documentElement());
    return true;
}

// Children are read until the first node that is not an element.
void Korvane::initFromDOMElement(const QDomElement& element)
{
    const QString version = element.attribute(QStringLiteral("version"));
    if (!version.startsWith(QLatin1Char('2')))
        warn(logViewer(), QStringLiteral("State file created using Korvane version ") + version
                               + QStringLiteral(" may not be correctly read."));

    for (QDomElement child = element.firstChild().toElement(); !child.isNull();
         child = child.nextSibling().toElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("State")) {
            setStereoDisplay(DomUtils::boolAttribute(child, QStringLiteral("stereo"), false));
            const QString mode =
                child.attribute(QStringLiteral("cameraMode"), QStringLiteral("revolve"));
            if (mode == QLatin1String("fly") && cameraIsInRevolveMode())
                toggleCameraMode();

            for (QDomElement color = child.firstChild().toElement(); !color.isNull();
                 color = color.nextSibling().toElement()) {
                if (color.tagName() == QLatin1String("foregroundColor"))
                    setForegroundColor(DomUtils::colorFromElement(color));
                else if (color.tagName() == QLatin1String("backgroundColor"))
                    setBackgroundColor(DomUtils::colorFromElement(color));
            }
        } else if (tag == QLatin1String("Display")) {
            setAxisIsDrawn(DomUtils::boolAttribute(child, QStringLiteral("axisIsDrawn"), false));
            setGridIsDrawn(DomUtils::boolAttribute(child, QStringLiteral("gridIsDrawn"), false));
            setFPSIsDisplayed(
                DomUtils::boolAttribute(child, QStringLiteral("FPSIsDisplayed"), false));
            setZBufferIsDisplayed(
                DomUtils::boolAttribute(child, QStringLiteral("zBufferIsDisplayed"), false));
            setCameraIsEdited(
                DomUtils::boolAttribute(child, QStringLiteral("cameraIsEdited"), false));
        } else if (tag == QLatin1String("Geometry")) {
            setFullScreen(DomUtils::boolAttribute(child, QStringLiteral("fullScreen"), false));
            if (isFullScreen()) {
                prevPos_.setX(DomUtils::intAttribute(child, QStringLiteral("prevPosX"), 0));
                prevPos_.setY(DomUtils::intAttribute(child, QStringLiteral("prevPosY"), 0));
            } else {
                const int width = DomUtils::intAttribute(child, QStringLiteral("width"), 600);
                const int height = DomUtils::intAttribute(child, QStringLiteral("height"), 400);
                const int posX = DomUtils::intAttribute(child, QStringLiteral("posX"), 0);
                const int posY = DomUtils::intAttribute(child, QStringLiteral("posY"), 0);
                window()->resize(restoredWindowSize(width, height));
                window()->move(posX, posY);
            }
        } else if (tag == QLatin1String("Camera")) {
            connectAllCameraKFIInterpolatedSignals(false);
            camera()->initFromDOMElement(child);
            connectAllCameraKFIInterpolatedSignals(true);
            // The file holds the coefficient of normal viewing: while the
            // camera is edited it is the one to give back when editing ends.
            if (cameraIsEdited()) {
                previousCameraZClippingCoefficient_ = camera()->zClippingCoefficient();
                camera()->setZClippingCoefficient(5.0f);
            }
        } else if (tag == QLatin1String("ManipulatedFrame")) {
            if (manipulatedFrame())
                manipulatedFrame()->initFromDOMElement(child);
        }
    }
}

// ---------------------------------------------------------------------------
// Older names

#ifndef KORVANE_DISABLE_DEPRECATED
void Korvane::saveToFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        setStateFileName(fileName);
    warn(logViewer(), QStringLiteral("saveToFile() is deprecated, use saveStateToFile() instead."));
    saveStateToFile();
}

bool Korvane::restoreFromFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        setStateFileName(fileName);
    warn(logViewer(), QStringLiteral("restoreFromFile() is deprecated, use restoreStateFromFile() instead."));
    return restoreStateFromFile();
}
#endif
