// Vectorial snapshots of the Korvane viewer: the options dialog shared by
// every viewer, the progress dialog of a render, and the render of the
// viewer's scene into an EPS, PS, XFig, PDF or SVG file by the vectorial
// renderer.
//
// The renderer writes into a temporary file next to the target, which is
// renamed to the target's name only once it is complete: a failed render
// never leaves a partial file behind, nor damages an existing one.
#include <korvane/base/logging_p.h>
#include <korvane/viewer/viewer.h>

#include <korvane/vectorial/ombrex.h>
#include <korvane/vectorial/ombrexinterface_p.h>
#include <korvane/vectorial/vectorialoptions.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

// The public names are the renderer's own values.
static_assert(int(korvane::Vectorial::RemoveHidden) == ombrex::RemoveHidden, "RemoveHidden");
static_assert(int(korvane::Vectorial::CullBackFaces) == ombrex::CullBackFaces, "CullBackFaces");
static_assert(int(korvane::Vectorial::BlackAndWhite) == ombrex::BlackAndWhite, "BlackAndWhite");
static_assert(int(korvane::Vectorial::ColorBackground) == ombrex::ColorBackground,
              "ColorBackground");
static_assert(int(korvane::Vectorial::TightenBBox) == ombrex::TightenBBox, "TightenBBox");
static_assert(int(korvane::Vectorial::NoSorting) == ombrex::NoSorting, "NoSorting");
static_assert(int(korvane::Vectorial::BSPSort) == ombrex::BSPSort, "BSPSort");
static_assert(int(korvane::Vectorial::TopologicalSort) == ombrex::TopologicalSort,
              "TopologicalSort");
static_assert(int(korvane::Vectorial::AdvancedTopologicalSort)
                  == ombrex::AdvancedTopologicalSort,
              "AdvancedTopologicalSort");

namespace {

// The options dialog, created on first use and kept so that it remembers the
// user's last choices. It is a child of the viewer that first needed it; if
// that viewer goes away, the next vectorial snapshot creates a new one.
QPointer<ombrex::OmbrexInterface>& optionsDialog()
{
    static QPointer<ombrex::OmbrexInterface> dialog;
    return dialog;
}

// The render in progress; the renderer is not reentrant, so there is at most
// one.
struct RenderState {
    bool running = false;
    QPointer<Korvane> viewer;
    QPointer<QProgressDialog> progress;
    // The renderer knows the temporary name; what it reports is shown with
    // the name the user chose.
    std::string temporaryName;
    std::string fileName;
};

RenderState& renderState()
{
    static RenderState state;
    return state;
}

std::string withUserFileName(std::string text)
{
    const RenderState& state = renderState();
    if (state.temporaryName.empty())
        return text;
    for (std::size_t at = text.find(state.temporaryName); at != std::string::npos;
         at = text.find(state.temporaryName, at + state.fileName.size()))
        text.replace(at, state.temporaryName.size(), state.fileName);
    return text;
}

// Labels longer than 33 characters keep their first 17 and last 12, so that
// a long file name does not widen the progress dialog.
QString shortenedLabel(const QString& label)
{
    if (label.size() <= 33)
        return label;
    return label.left(17) + QStringLiteral("...") + label.right(12);
}

void showProgress(float fraction, const std::string& label)
{
    RenderState& state = renderState();
    if (!state.progress)
        return;
    state.progress->setValue(int(fraction * 100.0f));
    state.progress->setLabelText(
        shortenedLabel(QString::fromLocal8Bit(withUserFileName(label).c_str())));
    state.progress->repaint();
    QApplication::processEvents();
    // Another viewer may have painted meanwhile; the renderer goes on reading
    // the state of this viewer's context.
    if (state.viewer)
        state.viewer->makeCurrent();
}

// The renderer's format value of a format name (any case); -1 if unknown.
int formatValue(const QString& format)
{
    const QString name = format.toUpper();
    if (name == QLatin1String("EPS"))
        return ombrex::EPS;
    if (name == QLatin1String("PS"))
        return ombrex::PS;
    if (name == QLatin1String("XFIG"))
        return ombrex::XFIG;
    if (name == QLatin1String("PDF"))
        return ombrex::PDF;
    if (name == QLatin1String("SVG"))
        return ombrex::SVG;
    return -1;
}

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toLocal8Bit().constData());
}

// Creates an empty file of a new name in the directory of target (the
// system guarantees no other file had it) and returns its path. The name
// starts with a dot and at most 200 characters of the target's, so that it
// stays within the length a file name may have.
QString createTemporaryFile(const QString& target, const QString& fileName)
{
    const QFileInfo info(target);
    QString reason;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            info.absolutePath() + QStringLiteral("/.") + info.fileName().left(200)
            + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 16);
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        reason = file.errorString();
        const QFileInfo taken(candidate);
        if (!taken.exists() && !taken.isSymLink())
            break;
    }
    fail(QStringLiteral("Unable to write %1: %2").arg(fileName, reason));
}

// Removes the temporary file unless it was renamed, and ends the render's
// process-wide state, however the render ends.
class RenderScope
{
public:
    // The cursor of `viewer`, when given, is reset to the arrow at the end.
    RenderScope(const QString& temporary, QWidget* viewer)
        : temporary_(temporary), viewer_(viewer)
    {
    }
    ~RenderScope()
    {
        RenderState& state = renderState();
        delete state.progress.data();
        state = RenderState();
        if (!committed_)
            QFile::remove(temporary_);
        if (viewer_)
            viewer_->setCursor(Qt::ArrowCursor);
    }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;
    void commit() { committed_ = true; }

private:
    QString temporary_;
    QWidget* viewer_;
    bool committed_ = false;
};

// Replaces target by the complete temporary file, in one step where the
// system allows it; an existing target keeps its permissions.
void moveIntoPlace(const QString& temporary, const QString& target, const QString& fileName)
{
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
#ifdef Q_OS_WIN
    QFile::remove(target);
    if (!QFile::rename(temporary, target))
        fail(QStringLiteral("Unable to write %1.").arg(fileName));
#else
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData())
        != 0)
        fail(QStringLiteral("Unable to write %1: %2")
                 .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

} // namespace

int Korvane::saveVectorialSnapshot(const QString& fileName, Korvane* viewer,
                                   const QString& format)
{
    if (renderState().running)
        fail(QStringLiteral("A vectorial render is already running."));

    QPointer<ombrex::OmbrexInterface>& dialog = optionsDialog();
    if (!dialog)
        dialog = new ombrex::OmbrexInterface(viewer);

    dialog->setFormat(formatValue(format));

    if (dialog->exec() == QDialog::Rejected)
        return -1;

    int options = 0;
    if (!dialog->includeHidden->isChecked())
        options |= korvane::Vectorial::RemoveHidden;
    if (dialog->cullBackFaces->isChecked())
        options |= korvane::Vectorial::CullBackFaces;
    if (dialog->blackAndWhite->isChecked())
        options |= korvane::Vectorial::BlackAndWhite;
    if (dialog->colorBackground->isChecked())
        options |= korvane::Vectorial::ColorBackground;
    if (dialog->tightenBBox->isChecked())
        options |= korvane::Vectorial::TightenBBox;

    int sortMethod = ombrex::OmbrexParams().sortMethod;
    const int index = dialog->sortMethod->currentIndex();
    if (index >= korvane::Vectorial::NoSorting
        && index <= korvane::Vectorial::AdvancedTopologicalSort)
        sortMethod = index;
    else
        korvane::warn(korvane::logVectorial(),
                      QStringLiteral("OmbrexInterface::saveVectorialSnapshot: Unknown SortMethod"));

    viewer->renderVectorial(fileName, formatValue(format), options, sortMethod, true);
    return 0;
}

bool Korvane::exportVectorialSnapshot(const QString& fileName, const QString& format,
                                      int options, int sortMethod, QString* errorMessage)
{
    QString error;
    const int formatId = formatValue(format);
    if (formatId < 0) {
        error = QStringLiteral("Unknown vectorial format \"%1\": use EPS, PS, XFIG, PDF or SVG.")
                    .arg(format);
    } else if (sortMethod < korvane::Vectorial::NoSorting
               || sortMethod > korvane::Vectorial::AdvancedTopologicalSort) {
        error = QStringLiteral("Unknown sort method %1: use 0 (no sorting) to 3 (advanced "
                               "topological).")
                    .arg(sortMethod);
    } else {
        try {
            renderVectorial(fileName, formatId, options, sortMethod, false);
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    if (errorMessage)
        *errorMessage = error;
    return error.isEmpty();
}

void Korvane::renderVectorial(const QString& fileName, int format, int options, int sortMethod,
                              bool showProgressDialog)
{
    RenderState& state = renderState();
    if (state.running)
        fail(QStringLiteral("A vectorial render is already running."));
    if (fileName.isEmpty())
        fail(QStringLiteral("No file name given for the vectorial snapshot."));
    if (!isValid())
        fail(QStringLiteral("Unable to write %1: the viewer has no OpenGL context.").arg(fileName));
    if (!hasFixedFunctionPipeline())
        fail(QStringLiteral("Unable to write %1: vectorial snapshots need the fixed-function "
                            "pipeline of desktop OpenGL, which this viewer's context lacks.")
                 .arg(fileName));

    // A link is followed: the file it points to is replaced, not the link.
    const QFileInfo info(fileName);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    if (QFileInfo(target).isDir())
        fail(QStringLiteral("Unable to write %1: it is a directory.").arg(fileName));

    const QString temporary = createTemporaryFile(target, fileName);
    RenderScope scope(temporary, showProgressDialog ? this : nullptr);

    ombrex::OmbrexParams params;
    params.setFilename(QFile::encodeName(temporary).constData());
    params.setFormat(format);
    params.setSortMethod(sortMethod);
    for (const int option : { ombrex::RemoveHidden, ombrex::CullBackFaces, ombrex::BlackAndWhite,
                              ombrex::ColorBackground, ombrex::TightenBBox })
        params.setOption(option, (options & option) != 0);

    state.running = true;
    state.viewer = this;
    state.temporaryName = QFile::encodeName(temporary).toStdString();
    state.fileName = QFile::encodeName(fileName).toStdString();

    makeCurrent();
    if (showProgressDialog) {
        params.setProgressFunction(showProgress);
        QProgressDialog* progress = new QProgressDialog(this);
        progress->setWindowTitle(tr("Vectorial rendering progress"));
        progress->setMinimumSize(300, 40);
        progress->setCancelButton(nullptr);
        // A stage that reports its end (a fraction of 1) would otherwise
        // reset and hide the dialog for the stages that follow.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->show();
        state.progress = progress;
        makeCurrent();
    }

    try {
        ombrex::OmbrexRun(drawVectorialCallback, this, params);
    } catch (const std::exception& e) {
        throw std::runtime_error(withUserFileName(e.what()));
    }

    moveIntoPlace(temporary, target, fileName);
    scope.commit();
}

void Korvane::drawVectorialCallback(void* param)
{
    static_cast<Korvane*>(param)->drawVectorial();
}
