// Snapshots of the Korvane viewer: the snapshot settings, the process-wide
// table of snapshot formats, the format dialog, file naming (numbering, the
// extension check and the overwrite question) and the raster output through
// Qt's image writers.
//
// The vectorial formats (EPS, PS, XFIG, PDF, SVG) are listed in the table
// too; saving in them goes through the vectorial renderer
// (viewer_vectorial.cpp).
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QInputDialog>
#include <QMap>
#include <QMessageBox>
#include <QSaveFile>
#include <QStringList>

#include <exception>

namespace {

// The formats a snapshot can be saved in, shared by every viewer.
struct SnapshotFormats {
    // Set once the table is filled, so the formats are collected a single time per process,
    // whichever viewer asks first.
    bool built = false;
    QString filter;                          // display names joined by ";;"
    QString first;                           // first available format
    QMap<QString, QString> formatOfName;     // display name -> format
    QMap<QString, QString> nameOfFormat;     // format -> display name
    QMap<QString, QString> extensionOf;      // format -> file extension
};

SnapshotFormats& snapshotFormats()
{
    // Empty until initializeSnapshotFormats() has run; lookups made before that give empty
    // strings.
    static SnapshotFormats formats;
    return formats;
}

// The last grabbed frame, kept between snapshots.
QImage& snapshotImage()
{
    // One image for all viewers: each grab replaces the previous one, whichever viewer made it.
    static QImage image;
    return image;
}

// The comparison is case-sensitive and expects the upper-case names of the table; "eps" would take
// the raster path.
bool isVectorialFormat(const QString& format)
{
    return format == QLatin1String("EPS") || format == QLatin1String("PS")
           || format == QLatin1String("XFIG") || format == QLatin1String("PDF")
           || format == QLatin1String("SVG");
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

QString Korvane::snapshotFileName() const
{
    return snapshotFileName_;
}

QString Korvane::snapshotFormat() const
{
    return snapshotFormat_;
}

int Korvane::snapshotCounter() const
{
    return snapshotCounter_;
}

int Korvane::snapshotQuality()
{
    return snapshotQuality_;
}

void Korvane::setSnapshotFileName(const QString& name)
{
    // Made absolute at once, so a later change of the working directory does not move the
    // snapshots.
    snapshotFileName_ = QFileInfo(name).absoluteFilePath();
}

void Korvane::setSnapshotFormat(const QString& format)
{
    snapshotFormat_ = format;
}

// A negative counter turns numbering off: automatic snapshots then use the file name as it is.
void Korvane::setSnapshotCounter(int counter)
{
    snapshotCounter_ = counter;
}

void Korvane::setSnapshotQuality(int quality)
{
    snapshotQuality_ = quality;
}

#ifndef KORVANE_DISABLE_DEPRECATED
QString Korvane::snapshotFilename() const
{
    korvane::warn(korvane::logViewer(),
                  QStringLiteral("snapshotFilename is deprecated. Use snapshotFileName() (uppercase N) instead."));
    return snapshotFileName();
}

void Korvane::setSnapshotFilename(const QString& name)
{
    korvane::warn(korvane::logViewer(),
                  QStringLiteral("setSnapshotFilename is deprecated. Use setSnapshotFileName() (uppercase N) instead."));
    setSnapshotFileName(name);
}
#endif

// ---------------------------------------------------------------------------
// Formats

void Korvane::initializeSnapshotFormats()
{
    SnapshotFormats& formats = snapshotFormats();
    if (!formats.built) {
        QStringList available;
        const QList<QByteArray> writable = QImageWriter::supportedImageFormats();
        // Qt lists its formats in lower case ("png"), while the table below uses upper case.
        for (const QByteArray& format : writable)
            available << QString::fromLatin1(format).toUpper();
        // These do not come from Qt's image writers, so they are added whatever plugins are
        // installed.
        available << QStringLiteral("EPS") << QStringLiteral("PS") << QStringLiteral("XFIG")
                  << QStringLiteral("PDF") << QStringLiteral("SVG");

        struct Entry {
            const char* format;
            const char* name;
            const char* extension;
        };
        // The order matters: it is the order of the dialogs' lists, and the first available entry
        // becomes the default format. JPEG is that default if Qt can write it, otherwise PNG.
        static const Entry table[] = {
            { "JPEG", "JPEG (*.jpg)", "jpg" },
            { "PNG", "PNG (*.png)", "png" },
            { "EPS", "Encapsulated Postscript (*.eps)", "eps" },
            { "PS", "Postscript (*.ps)", "ps" },
            { "PPM", "24bit RGB Bitmap (*.ppm)", "ppm" },
            { "BMP", "Windows Bitmap (*.bmp)", "bmp" },
            { "XFIG", "XFig (*.fig)", "fig" },
            { "PDF", "Portable Document Format (*.pdf)", "pdf" },
            { "SVG", "Scalable Vector Graphics (*.svg)", "svg" },
        };
        for (const Entry& entry : table) {
            const QString format = QString::fromLatin1(entry.format);
            if (!available.contains(format))
                continue;
            const QString name = QString::fromLatin1(entry.name);
            // An empty filter marks the first format kept, so the separator only goes between
            // names: "JPEG (*.jpg);;PNG (*.png)".
            if (formats.filter.isEmpty())
                formats.first = format;
            else
                formats.filter += QStringLiteral(";;");
            formats.filter += name;
            formats.formatOfName[name] = format;
            formats.nameOfFormat[format] = name;
            formats.extensionOf[format] = QString::fromLatin1(entry.extension);
        }
        formats.built = true;
    }
    // Outside the test on purpose of the per-viewer setting: the table is shared, but the format
    // belongs to each viewer. Calling this again resets a format chosen earlier.
    setSnapshotFormat(formats.first);
}

bool Korvane::openSnapshotFormatDialog()
{
    const SnapshotFormats& formats = snapshotFormats();
    const QStringList names = formats.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // indexOf() gives -1 for a format that is not in the table; the first entry is then
    // preselected.
    const int current = qMax(0, names.indexOf(formats.nameOfFormat.value(snapshotFormat())));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, tr("Snapshot format"),
                                                 tr("Select a snapshot format"), names, current,
                                                 false, &ok);
    if (ok)
        setSnapshotFormat(formats.formatOfName.value(chosen));
    return ok;
}

// ---------------------------------------------------------------------------
// Saving

// A name without extension gets the format's one; a name with another
// extension is offered the format's extension instead.
bool Korvane::checkSnapshotFileName(QString& fileName, const QString& format)
{
    // A cancelled file dialog also arrives here as an empty name, and false makes saveSnapshot()
    // stop.
    if (fileName.isEmpty())
        return false;

    const QString extension = snapshotFormats().extensionOf.value(format);
    const QFileInfo info(fileName);
    // A name ending in a dot has an empty suffix too: for JPEG, both "shot" and "shot." become
    // "shot.jpg".
    if (info.suffix().isEmpty()) {
        if (!fileName.endsWith(QLatin1Char('.')))
            fileName += QLatin1Char('.');
        fileName += extension;
        return true;
    }

    // An exact comparison: for JPEG, "shot.JPG" and "shot.jpeg" also raise the question. Only the
    // last suffix is replaced, so "shot.tar.png" is offered as "shot.tar.jpg". Answering No keeps
    // the name, but the content is still written in the chosen format.
    if (info.suffix() != extension) {
        const QString suggestion =
            info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
        const int answer = QMessageBox::warning(
            this, tr("Wrong extension"),
            fileName + tr(" has a wrong extension.\nSave as ") + suggestion + tr(" instead ?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return false;
        if (answer == QMessageBox::Yes)
            fileName = suggestion;
    }
    return true;
}

// Grabs the frame, settles the file name, then hands over to the vectorial or the raster writer.
// With automatic set, a known name is used without the file dialog and numbered if the counter
// allows it; overwrite skips the tests for existing files.
void Korvane::saveSnapshot(bool automatic, bool overwrite)
{
    // The frame on screen, grabbed before any dialog covers it: draw it once
    // more into the back buffer, read it there, then show it.
    raise();
    if (isValid()) {
#if QT_VERSION_MAJOR >= 6
        // The framebuffer object keeps the frame after the paint.
        updateGL();
        snapshotImage() = grabFrameBuffer(true);
#else
        // After a swap the content of the back buffer is undefined, so automatic swapping is held
        // off until the frame has been read. The explicit swap is made only if Qt would have done
        // it; otherwise swapping stays with the application.
        const bool autoSwap = autoBufferSwap();
        QGLWidget::setAutoBufferSwap(false);
        updateGL();
        snapshotImage() = grabFrameBuffer(true);
        QGLWidget::setAutoBufferSwap(autoSwap);
        if (autoSwap && doubleBuffer())
            swapBuffers();
#endif
    } else {
        // A null image rather than the frame of an earlier snapshot: writeSnapshot() then reports
        // a failure instead of saving a stale picture.
        snapshotImage() = QImage();
    }

    SnapshotFormats& formats = snapshotFormats();
    if (snapshotFileName().isEmpty() || !automatic) {
        QFileDialog dialog(this, tr("Choose a file name to save under"), snapshotFileName(),
                           formats.filter);
        dialog.setObjectName(QStringLiteral("Save Snapshot dialog"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The overwrite question is asked below, once, with the final name.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectNameFilter(formats.nameOfFormat.value(snapshotFormat()));
        QString fileName;
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            fileName = dialog.selectedFiles().constFirst();
            // The format must be set before the name is checked, because the check compares the
            // extension with it. An unknown filter leaves the current format in place.
            const QString format = formats.formatOfName.value(dialog.selectedNameFilter());
            if (!format.isEmpty())
                setSnapshotFormat(format);
        }
        if (!checkSnapshotFileName(fileName, snapshotFormat()))
            return;
        setSnapshotFileName(fileName);
    }

    QString fileName = snapshotFileName();
    if (automatic && snapshotCounter() >= 0) {
        // dir/base-0007.ext, base up to the first dot: shot.tar.png gives
        // shot-0007.tar.png.
        const QFileInfo info(snapshotFileName());
        const QString extension = info.completeSuffix();
        // Without overwrite, numbers already taken are skipped: with the counter at 3 and 0003 and
        // 0004 on disk, the name gets 0005 and the counter ends at 6. With overwrite the loop runs
        // once. The counter stays advanced even if the save fails later.
        do {
            fileName = info.path() + QLatin1Char('/') + info.baseName() + QLatin1Char('-')
                       + QString::asprintf("%04d", snapshotCounter_)
                       + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            ++snapshotCounter_;
        } while (!overwrite && QFileInfo::exists(fileName));
    }

    // Mostly reached by unnumbered names, since the loop above has just looked for a free one.
    if (!overwrite && QFileInfo::exists(fileName)) {
        const int answer = QMessageBox::warning(
            this, tr("Overwrite file ?"),
            tr("File ") + fileName + tr(" already exists.\nSave anyway ?"),
            QMessageBox::Yes | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }

    if (isVectorialFormat(snapshotFormat())) {
        // A cancelled options dialog (-1) ends the snapshot silently; a failed
        // render is reported here and goes no further.
        try {
            saveVectorialSnapshot(fileName, this, snapshotFormat());
        } catch (const std::exception& e) {
            QMessageBox::warning(this, tr("Snapshot problem"),
                                 tr("Unable to save snapshot in\n") + fileName + QLatin1Char('\n')
                                     + QString::fromLocal8Bit(e.what()));
        }
        return;
    }

    writeSnapshot(fileName);
}

// Written through QSaveFile: an existing file is replaced only by a complete
// image.
void Korvane::writeSnapshot(const QString& fileName)
{
    QSaveFile file(fileName);
    bool written = false;
    if (!snapshotImage().isNull() && file.open(QIODevice::WriteOnly)) {
        // The format is given explicitly, so the file's extension has no say in what is written.
        QImageWriter writer(&file, snapshotFormat().toLatin1());
        writer.setQuality(snapshotQuality());
        // commit() is reached only after a successful write; until then the target file is
        // untouched.
        written = writer.write(snapshotImage()) && file.commit();
        if (!written)
            file.cancelWriting();
    }
    if (!written)
        QMessageBox::warning(this, tr("Snapshot problem"),
                             tr("Unable to save snapshot in\n") + fileName);
}

// Saves under a given name by borrowing the automatic path, then puts the viewer's own name and
// counter back. The current format and quality apply, and the extension is not checked, as that
// belongs to the file dialog's branch.
void Korvane::saveSnapshot(const QString& fileName, bool overwrite)
{
    const QString previousName = snapshotFileName();
    const int previousCounter = snapshotCounter();
    setSnapshotFileName(fileName);
    // Keeps the automatic path from adding a number to the name.
    setSnapshotCounter(-1);
    saveSnapshot(true, overwrite);
    // Assigned directly, so the earlier name returns exactly as it was, without being resolved
    // again.
    snapshotFileName_ = previousName;
    setSnapshotCounter(previousCounter);
}

void Korvane::saveSnapshot(const char* fileName, bool overwrite)
{
    // The bytes are read in the local 8-bit encoding.
    saveSnapshot(QString::fromLocal8Bit(fileName), overwrite);
}
