// korvane-figure: draws mesh files in a viewer window, or writes them as a
// vector or raster figure in one command, also on a machine without a
// display.
//
// The order of the work keeps failures cheap and clean: options, the output
// name and the inputs are all checked before any X server or window exists,
// and nothing is written unless the figure is complete.
#include "figureexport.h"
#include "figureoptions.h"
#include "figureviewer.h"
#include "meshloader.h"
#include "privatedisplay.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Exit statuses: 1 for a file that cannot be read or written, 2 for a bad
// command line.
constexpr int fileError = 1;
constexpr int usageError = 2;

bool progressShown()
{
    static const bool terminal = isatty(STDERR_FILENO);
    return terminal;
}

void progress(const QString& text)
{
    if (progressShown())
        std::fprintf(stderr, "korvane-figure: %s\n", text.toLocal8Bit().constData());
}

int fail(const QString& text, int status)
{
    std::fprintf(stderr, "korvane-figure: %s\n", text.simplified().toLocal8Bit().constData());
    return status;
}

QString shown(const QString& fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// True when fileName holds a viewer state: an XML document whose root is the
// element the viewer writes. The viewer itself reads anything and warns.
bool isStateFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    return document.setContent(&file)
           && document.documentElement().tagName() == QLatin1String("Korvane");
}

// SIGINT and SIGTERM close the window as its close button does, so that the
// state file keeps the view when the program is interrupted (Control + C in
// the terminal, the end of a session). The handler only writes a byte on a
// socket that the event loop watches.
int signalSocket[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    (void)!write(signalSocket[0], &byte, 1);
}

void closeOnSignals(QWidget& window)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSocket[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte;
        (void)!read(signalSocket[1], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Lets the window manager, if any, and Qt map and size the window, and the
// viewer create its OpenGL context; false after 10 s without.
bool waitUntilReady(QApplication& application, FigureViewer& viewer, const QSize& size)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        application.processEvents(QEventLoop::AllEvents, 50);
        if (viewer.isValid() && viewer.isVisible() && viewer.size() == size)
            return true;
        if (viewer.size() != size)
            viewer.resize(size);
        usleep(5000);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    FigureOptions options;
    QString message;
    switch (parseFigureOptions(arguments, options, message)) {
    case ParseResult::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case ParseResult::Error:
        return fail(message, usageError);
    case ParseResult::Run:
        break;
    }

    const bool toFile = !options.output.isEmpty();
    OutputFormat format;
    if (toFile) {
        if (!outputFormat(options.output, format, message))
            return fail(shown(options.output) + QStringLiteral(": ") + message, usageError);
        if (!checkWritable(options.output, message))
            return fail(shown(options.output) + QStringLiteral(": ") + message, fileError);
    }
    if (!options.stateFile.isEmpty()) {
        const QFileInfo state(options.stateFile);
        // A window may start a new state file; a figure needs an existing one.
        if (state.isDir() || (state.exists() && !state.isReadable()))
            return fail(QStringLiteral("--state %1: cannot read the file")
                            .arg(shown(options.stateFile)),
                        fileError);
        if (toFile && !state.exists())
            return fail(QStringLiteral("--state %1: no such file").arg(shown(options.stateFile)),
                        fileError);
        if (state.exists() && !isStateFile(options.stateFile))
            return fail(QStringLiteral("--state %1: not a viewer state file")
                            .arg(shown(options.stateFile)),
                        fileError);
    }

    QVector<FigureMesh> meshes;
    long long triangles = 0;
    for (const QString& input : qAsConst(options.inputs)) {
        progress(QStringLiteral("reading %1").arg(shown(input)));
        FigureMesh mesh;
        if (!loadMesh(input, options.color, options.smooth, mesh, message))
            return fail(shown(input) + QStringLiteral(": ") + message, fileError);
        triangles += mesh.triangleCount();
        meshes << mesh;
    }
    progress(QStringLiteral("%1 triangles").arg(triangles));

    // A figure is drawn on a private server whenever one can be started: no
    // window shows on the user's screen, and the pixels do not depend on the
    // user's graphics driver. A window needs the user's display.
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    std::unique_ptr<PrivateDisplay> privateDisplay;
    if (toFile && (PrivateDisplay::available() || !haveDisplay)) {
        privateDisplay = std::make_unique<PrivateDisplay>();
        const QString display = privateDisplay->start(options.size + QSize(64, 64), message);
        if (display.isEmpty())
            return fail(QStringLiteral("cannot draw without a display: ") + message, fileError);
        qputenv("DISPLAY", display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (!toFile && !haveDisplay) {
        return fail(QStringLiteral("no display to open a window on (DISPLAY is not set): give "
                                   "-o OUTPUT to write a figure"),
                    usageError);
    }

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("korvane-figure"));

    FigureStyle style;
    style.edges = options.edges;
    style.blackAndWhite = options.blackAndWhite;
    style.cullBackFaces = options.cullBackFaces;
    FigureViewer viewer(meshes, style);
    meshes.clear();
    // No state file unless asked for: the viewer would otherwise write one
    // into the working directory when it closes.
    viewer.setStateFileName(QString());
    viewer.setWindowTitle(toFile ? QStringLiteral("korvane-figure")
                                 : QStringLiteral("korvane-figure: ") + options.inputs.join(' '));
    viewer.resize(options.size);
    viewer.show();
    if (!waitUntilReady(application, viewer, options.size) && toFile)
        return fail(QStringLiteral("no OpenGL context of %1x%2 pixels on the display")
                        .arg(options.size.width())
                        .arg(options.size.height()),
                    fileError);

    viewer.setBackgroundColor(options.background);
    viewer.fitScene();
    viewer.setView(options.azimuth, options.elevation);
    if (!options.stateFile.isEmpty()) {
        viewer.setStateFileName(options.stateFile);
        if (QFileInfo::exists(options.stateFile) && !viewer.restoreStateFromFile())
            return fail(QStringLiteral("--state %1: cannot read the file")
                            .arg(shown(options.stateFile)),
                        fileError);
        // The file's window geometry gives way to --size for a figure.
        if (toFile) {
            viewer.setStateFileName(QString());
            if (!waitUntilReady(application, viewer, options.size))
                return fail(QStringLiteral("cannot size the view to %1x%2 pixels")
                                .arg(options.size.width())
                                .arg(options.size.height()),
                            fileError);
        }
        // The scene of this run, whatever scene the file was saved with:
        // its sphere (the camera's clipping planes), and the background
        // when one is given.
        viewer.fitScene();
        if (options.backgroundSet)
            viewer.setBackgroundColor(options.background);
        if (options.viewSet)
            viewer.setView(options.azimuth, options.elevation);
    }

    if (!toFile) {
        viewer.setStateFileName(options.stateFile);
        closeOnSignals(viewer);
        return application.exec();
    }

    progress(QStringLiteral("writing %1").arg(shown(options.output)));
    QElapsedTimer timer;
    timer.start();
    if (!exportFigure(viewer, format, options, message))
        return fail(shown(options.output) + QStringLiteral(": ") + message, fileError);
    progress(QStringLiteral("wrote %1 in %2 s")
                 .arg(shown(options.output))
                 .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}
