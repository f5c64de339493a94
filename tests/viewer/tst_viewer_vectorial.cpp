// Tests of the viewer's vectorial snapshots: the options dialog (kept between
// snapshots, two boxes greyed for XFig only, cancelling), the output of the
// five formats and its likeness to the screen, the progress dialog and its
// shortened labels, the dialog-free export and its errors, and failed renders
// and writes (a message, no file, an existing file kept).
#include "modalanswerer.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include "../vectorial/ghostscript.h"
#include "../vectorial/rasterisers.h"
#include "../vectorial/stdoutcatcher.h"
#include "imagecompare.h"

#include <korvane/vectorial/ombrexinterface_p.h>
#include <korvane/vectorial/vectorialoptions.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QOpenGLContext>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

#include <csignal>
#include <sys/resource.h>

using ombrex::OmbrexInterface;
using viewertest::TestViewer;
namespace Vectorial = korvane::Vectorial;

namespace {

// Three flat squares at different depths, drawn nearest first: only an
// output sorted back to front shows the nearer ones in front.
void drawSquares()
{
    // With lighting on, the colours given below would go through the light computation instead of
    // reaching the output as flat values.
    glDisable(GL_LIGHTING);
    // Each square has a side of 0.9, and all three overlap where x runs from -0.25 to 0.15 and y
    // from -0.25 to 0.05. In that region the drawing order decides which colour is seen, so a
    // wrong sort shows up there.
    const struct {
        float x, y, z, r, g, b;
    } squares[] = { { -0.3f, -0.2f, 0.5f, 1, 0, 0 },
                    { 0.2f, 0.2f, 0.0f, 0, 0.6f, 0 },
                    { 0.0f, -0.4f, -0.5f, 0, 0, 1 } };
    for (const auto& s : squares) {
        glColor3f(s.r, s.g, s.b);
        glBegin(GL_QUADS);
        glVertex3f(s.x - 0.45f, s.y - 0.45f, s.z);
        glVertex3f(s.x + 0.45f, s.y - 0.45f, s.z);
        glVertex3f(s.x + 0.45f, s.y + 0.45f, s.z);
        glVertex3f(s.x - 0.45f, s.y + 0.45f, s.z);
        glEnd();
    }
    // Lighting is switched back on without looking at its earlier state, so a caller that had it
    // off gets it on.
    glEnable(GL_LIGHTING);
}

// A scene whose drawing fails while the renderer captures it.
void drawFailing()
{
    drawSquares();
    // Starts as GL_RENDER so that a query that writes nothing counts as ordinary painting and does
    // not throw.
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // Painting on the screen runs in GL_RENDER mode and gets past this test, so the window can
    // still show the scene. Only a capture through the feedback buffer throws, and it does so
    // after the squares have been issued.
    if (mode == GL_FEEDBACK)
        throw std::runtime_error("The scene cannot be drawn.");
}

// A file that cannot be opened gives the same empty result as an empty file, so the tests compare
// with content that is not empty or check the file list as well.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A short write counts as a failure, and the file is closed on
// return, so its content can be read back at once.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The dialog choices equivalent to a set of options and a sort method.
void choose(OmbrexInterface* dialog, int options, int sortMethod)
{
    // The box and the flag have opposite senses: options of 0 tick "include hidden", and
    // RemoveHidden unticks it. Every box is written, ticked or not, because the dialog keeps its
    // state from the previous snapshot.
    dialog->includeHidden->setChecked(!(options & Vectorial::RemoveHidden));
    dialog->cullBackFaces->setChecked(options & Vectorial::CullBackFaces);
    dialog->blackAndWhite->setChecked(options & Vectorial::BlackAndWhite);
    dialog->colorBackground->setChecked(options & Vectorial::ColorBackground);
    dialog->tightenBBox->setChecked(options & Vectorial::TightenBBox);
    // The sort method doubles as the index in the combo box, so the order of the entries must
    // follow the values of the enumeration: 0 for no sorting up to 3 for advanced topological.
    dialog->sortMethod->setCurrentIndex(sortMethod);
}

// Which boxes of the options dialog were enabled when it was shown.
struct Enabled {
    // All start as false, so a dialog that was never shown fails the checks that expect an enabled
    // box.
    bool includeHidden = false, cullBackFaces = false, blackAndWhite = false,
         colorBackground = false, tightenBBox = false, sortMethod = false;
};

} // namespace

// The tests share one temporary directory, but init() empties it of files and builds a new viewer
// before each test function and each data row. No test may count on a file or a dialog choice left
// by another one.
class tst_ViewerVectorial : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the private slots by itself: this one runs once before the rest, init() and
    // cleanup() run around every test row, and a slot ending in _data supplies the rows of the
    // test it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void epsLooksLikeTheScreen();
    void formats_data();
    void formats();
    void cancelWritesNothing();
    void optionsDialogGreysForXFig();
    void optionsDialogForPdfAndSvg_data();
    void optionsDialogForPdfAndSvg();
    void progressDialog();
    void progressLabelIsShortened();
    void otherViewerPaintingDuringRender();
    void noSecondRenderDuringOne();

    void exportMatchesDialog_data();
    void exportMatchesDialog();
    void exportErrors_data();
    void exportErrors();
    void contextWithoutFixedFunctions();
    void exportReplacesExistingFile();
    void unknownSortIndexFallsBackToBSP();

    void failedRender_data();
    void failedRender();
    void failedExportKeepsExistingFile();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();

private:
    // Only builds the name and creates nothing, so it also serves for paths that must not exist,
    // such as "missing/out.eps".
    QString path(const QString& name) const { return dir_.filePath(name); }
    // The file names of the test directory.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    // Queues the answer to the options dialog: records the enabled boxes,
    // then makes the given choices and saves.
    void answerOptions(ModalAnswerer& answerer, int options, int sortMethod,
                       Enabled* enabled = nullptr);

    // Removed with its contents when the test object goes. It is declared before viewer_, so it
    // outlives the viewer.
    QTemporaryDir dir_;
    // Owned here from init() to cleanup(). A test may release it earlier, since a second reset
    // does nothing.
    std::unique_ptr<TestViewer> viewer_;
};

void tst_ViewerVectorial::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, which could not work without the directory.
    QVERIFY(dir_.isValid());
}

void tst_ViewerVectorial::init()
{
    // Removes files only. A subdirectory made by one row, such as "folder" in exportErrors(),
    // stays for the following ones, and files() does not list it.
    for (const QString& name : files())
        QFile::remove(path(name));
    viewer_.reset(new TestViewer);
    viewer_->setStateFileName(QString());
    // Set before the viewer is shown, so that its first paint already draws the squares.
    viewer_->scene = drawSquares;
    // Other tests rely on this size: the screen comparison expects an image of 400 by 300, and
    // otherViewerPaintingDuringRender() looks for a bounding box of "0 0 400 300".
    QVERIFY(viewertest::showViewer(*viewer_, 400, 300));
    viewer_->makeCurrent();
    // White matches blank paper, so a snapshot taken without ColorBackground can still be compared
    // with the window.
    viewer_->setBackgroundColor(Qt::white);
    viewer_->showEntireScene();
    // Tests that set no format of their own get EPS from here.
    viewer_->setSnapshotFormat("EPS");
}

void tst_ViewerVectorial::cleanup()
{
    // Runs after a failed test too. The options dialog is found among the viewer's children, so it
    // goes with the viewer and the next test starts with a new one.
    viewer_.reset();
}

void tst_ViewerVectorial::answerOptions(ModalAnswerer& answerer, int options, int sortMethod,
                                        Enabled* enabled)
{
    // Must be queued before saveSnapshot(), which does not return while its dialog is open. The
    // options are captured by copy, but "enabled" is a plain pointer and has to live until the
    // dialog has been answered.
    answerer.then([=](QWidget* w) {
        auto* dialog = qobject_cast<OmbrexInterface*>(w);
        // Some other window came up first. Closing it lets the snapshot go on instead of hanging
        // the test, and the caller's check of the titles then reports it.
        if (!dialog) {
            w->close();
            return;
        }
        // Read before choose() touches the dialog, so the values are those the user would have met
        // when it opened.
        if (enabled) {
            enabled->includeHidden = dialog->includeHidden->isEnabled();
            enabled->cullBackFaces = dialog->cullBackFaces->isEnabled();
            enabled->blackAndWhite = dialog->blackAndWhite->isEnabled();
            enabled->colorBackground = dialog->colorBackground->isEnabled();
            enabled->tightenBBox = dialog->tightenBBox->isEnabled();
            enabled->sortMethod = dialog->sortMethod->isEnabled();
        }
        choose(dialog, options, sortMethod);
        dialog->SaveButton->click();
    });
}

// ---------------------------------------------------------------------------
// Snapshots through the options dialog

// The EPS file, rasterised at the window's size, shows what the window shows.
void tst_ViewerVectorial::epsLooksLikeTheScreen()
{
    TestViewer& v = *viewer_;
    // Capturing is on for this one immediate paint only, so that later repaints do not replace the
    // frame that is compared below.
    v.capture = true;
    v.updateGL();
    v.capture = false;
    const QImage screen = v.frame.convertToFormat(QImage::Format_RGB32);
    // The comparison goes pixel by pixel, so the captured frame must have the very size at which
    // the EPS file is rasterised.
    QCOMPARE(screen.size(), QSize(400, 300));

    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::AdvancedTopologicalSort);
    v.saveSnapshot(path("scene.eps"));
    // A single title also means that no "Snapshot problem" box followed the options dialog.
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options");

    // Any text printed by Ghostscript counts as a failure, even when its exit code is 0.
    const GhostscriptResult check = checkPostScript(path("scene.eps"));
    QVERIFY2(check.ran && check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));
    QString output;
    const QImage eps = rasterisePostScript(path("scene.eps"), 400, 300, true, &output);
    QVERIFY2(!eps.isNull(), qPrintable(output));
    const imagecompare::Comparison c = imagecompare::compareImages(screen, eps);
    // Guards against two blank images that would agree perfectly: more than 20000 of the 120000
    // pixels, a sixth of the window, must be covered.
    QVERIFY2(c.covered > 20000, qPrintable(QString::number(c.covered)));
    // A small share of differing pixels is accepted, because OpenGL and Ghostscript need not agree
    // on every pixel along an edge.
    QVERIFY2(c.fraction() <= 0.002, qPrintable(QString::number(c.fraction())));
}

void tst_ViewerVectorial::formats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    // Where no end is given, endsWith() is true for any content, so the row tests the start alone.
    QTest::newRow("EPS") << "EPS" << "shot.eps" << QByteArray("%!PS-Adobe-2.0 EPSF-2.0\n")
                         << QByteArray();
    QTest::newRow("PS") << "PS" << "shot.ps" << QByteArray("%!PS") << QByteArray("showpage\n");
    QTest::newRow("XFIG") << "XFIG" << "shot.fig" << QByteArray("#FIG 3.2\n") << QByteArray();
    QTest::newRow("PDF") << "PDF" << "shot.pdf" << QByteArray("%PDF-1.4\n") << QByteArray("\n%%EOF\n");
    QTest::newRow("SVG") << "SVG" << "shot.svg" << QByteArray("<?xml version=\"1.0\"")
                         << QByteArray("</svg>\n");
}

// Each format is written under the given name, and nothing else is left in
// the directory; qpdf and xmllint find PDF and SVG files sound.
void tst_ViewerVectorial::formats()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    TestViewer& v = *viewer_;
    v.setSnapshotFormat(format);
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort);
    v.saveSnapshot(path(name));
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options");
    QCOMPARE(answerer.unanswered, 0);
    // Hidden files are listed too, so a temporary file whose name begins with a dot would also
    // make this fail.
    QCOMPARE(files(), QStringList() << name);
    const QByteArray content = contentOf(path(name));
    // On failure only 60 bytes from the relevant end of the file are printed, not the whole
    // snapshot.
    QVERIFY2(content.startsWith(start), content.left(60).constData());
    QVERIFY2(content.endsWith(end), content.right(60).constData());
    QVERIFY(!v.findChild<QProgressDialog*>());
    QCOMPARE(v.cursor().shape(), Qt::ArrowCursor);
    // These checks need external tools and come last: on a machine without them the row is skipped
    // only after the checks above have passed.
    if (format == "PDF" || format == "SVG") {
        const char* checker = format == "PDF" ? "qpdf" : "xmllint";
        if (!rasterisers::installed(checker))
            QSKIP(qPrintable(QString(checker) + " is not installed"));
        const rasterisers::ToolRun check =
            format == "PDF" ? rasterisers::checkPdf(path(name)) : rasterisers::checkXml(path(name));
        QVERIFY2(check.ran && check.exitCode == 0, qPrintable(check.output));
    }
}

void tst_ViewerVectorial::cancelWritesNothing()
{
    TestViewer& v = *viewer_;
    ModalAnswerer answerer;
    answerer.then([](QWidget* w) {
        auto* dialog = qobject_cast<OmbrexInterface*>(w);
        QVERIFY(dialog);
        dialog->CancelButton->click();
    });
    v.saveSnapshot(path("cancelled.eps"));
    // Gives a late dialog or a delayed write 50 ms to show itself before the checks.
    QTest::qWait(50);
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options");
    QCOMPARE(answerer.unanswered, 0);
    QVERIFY(files().isEmpty());
}

// XFig greys the bounding-box and background boxes; the next EPS snapshot
// enables them again, and the dialog kept the choices of the previous one
// (the dialog is the same object each time).
void tst_ViewerVectorial::optionsDialogGreysForXFig()
{
    TestViewer& v = *viewer_;
    Enabled xfig, eps;
    // A QPointer turns null when its object is deleted. A new dialog that happened to reuse the
    // old address could therefore not pass for the first one.
    QPointer<OmbrexInterface> first, second;
    bool blackAndWhiteKept = false;
    // No sort method has the value -1, so finding 0 below proves that the second dialog was really
    // read.
    int sortKept = -1;
    {
        ModalAnswerer answerer;
        // Neither choice is among those the export rows call the dialog defaults (hidden parts
        // removed, advanced topological sort). A dialog reset to its defaults would therefore be
        // noticed in the next step.
        answerOptions(answerer, Vectorial::BlackAndWhite, Vectorial::NoSorting, &xfig);
        v.setSnapshotFormat("XFIG");
        v.saveSnapshot(path("a.fig"));
        QCOMPARE(answerer.unanswered, 0);
        // The dialog is already closed here but still exists as a child of the viewer.
        first = v.findChild<OmbrexInterface*>();
    }
    {
        ModalAnswerer answerer;
        // Reads the choices before anything changes them, then cancels, so this step leaves no
        // b.eps behind.
        answerer.then([&](QWidget* w) {
            second = qobject_cast<OmbrexInterface*>(w);
            blackAndWhiteKept = second->blackAndWhite->isChecked();
            sortKept = second->sortMethod->currentIndex();
            second->CancelButton->click();
        });
        v.setSnapshotFormat("EPS");
        v.saveSnapshot(path("b.eps"));
        QCOMPARE(answerer.unanswered, 0);
    }
    {
        ModalAnswerer answerer;
        answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort, &eps);
        v.saveSnapshot(path("c.eps"));
        QCOMPARE(answerer.unanswered, 0);
    }

    QVERIFY(first);
    QCOMPARE(second.data(), first.data());
    QVERIFY(blackAndWhiteKept);
    // Index 0 is NoSorting, the choice made for the XFig snapshot.
    QCOMPARE(sortKept, 0);

    QVERIFY(!xfig.tightenBBox);
    QVERIFY(!xfig.colorBackground);
    QVERIFY(xfig.includeHidden && xfig.cullBackFaces && xfig.blackAndWhite && xfig.sortMethod);
    QVERIFY(eps.tightenBBox);
    QVERIFY(eps.colorBackground);
    QVERIFY(eps.includeHidden && eps.cullBackFaces && eps.blackAndWhite && eps.sortMethod);
    // The directory listing is sorted by name, so expected lists are written in that order. The
    // cancelled b.eps must be absent.
    QCOMPARE(files(), QStringList() << "a.fig" << "c.eps");
}

void tst_ViewerVectorial::optionsDialogForPdfAndSvg_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("PDF") << "PDF" << "shot.pdf";
    QTest::newRow("SVG") << "SVG" << "shot.svg";
}

// Every option applies to PDF and SVG: after an XFig snapshot greyed two
// boxes, they are all enabled again.
void tst_ViewerVectorial::optionsDialogForPdfAndSvg()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    TestViewer& v = *viewer_;
    Enabled xfig, enabled;
    {
        ModalAnswerer answerer;
        answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort, &xfig);
        v.setSnapshotFormat("XFIG");
        v.saveSnapshot(path("a.fig"));
        QCOMPARE(answerer.unanswered, 0);
    }
    {
        ModalAnswerer answerer;
        answerOptions(answerer, Vectorial::RemoveHidden | Vectorial::TightenBBox, Vectorial::BSPSort,
                      &enabled);
        v.setSnapshotFormat(format);
        v.saveSnapshot(path(name));
        QCOMPARE(answerer.unanswered, 0);
    }
    // Confirms the starting point: had XFig not greyed the two boxes, finding them enabled
    // afterwards would prove nothing.
    QVERIFY(!xfig.tightenBBox && !xfig.colorBackground);
    QVERIFY(enabled.includeHidden && enabled.cullBackFaces && enabled.blackAndWhite
            && enabled.colorBackground && enabled.tightenBBox && enabled.sortMethod);
    QCOMPARE(files(), QStringList() << "a.fig" << name);
}

// A non-modal child of the viewer, shown during the whole render only (a
// stage reporting its end does not close it before the next stages).
void tst_ViewerVectorial::progressDialog()
{
    TestViewer& v = *viewer_;
    QString title;
    QSize minimum;
    // These start with the opposite of what is expected, so the checks fail if the poll never sees
    // the dialog.
    bool modal = true, cancelButton = true;
    int maximum = 0, shown = 0, hidden = 0;
    QStringList labelsWhileHidden;
    QTimer poll;
    // A timer with interval 0 fires whenever events are processed. It can therefore look at the
    // dialog only at the moments when the render lets events through.
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&]() {
        if (QProgressDialog* p = v.findChild<QProgressDialog*>()) {
            title = p->windowTitle();
            minimum = p->minimumSize();
            if (p->isVisible()) {
                ++shown;
            } else {
                // Counts the polls that found the dialog existing but not visible. The label
                // recorded with each one tells at which stage that happened.
                ++hidden;
                labelsWhileHidden << p->labelText();
            }
            modal = p->isModal();
            maximum = p->maximum();
            // The button of a QProgressDialog is a QPushButton child, so finding none means that
            // the dialog offers no way to cancel.
            const QList<QPushButton*> buttons = p->findChildren<QPushButton*>();
            cancelButton = !buttons.isEmpty();
        }
    });
    poll.start();
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::AdvancedTopologicalSort);
    // Set to something other than the arrow, so that the arrow found at the end must have been put
    // there by the snapshot.
    v.setCursor(Qt::WaitCursor);
    v.saveSnapshot(path("progress.eps"));
    poll.stop();

    QCOMPARE(title, QString("Vectorial rendering progress"));
    QCOMPARE(minimum, QSize(300, 40));
    // A dialog that merely flashed up would be seen once or twice. More than ten sightings mean
    // that events are let through repeatedly during the render.
    QVERIFY(shown > 10);
    QVERIFY2(hidden == 0, qPrintable(labelsWhileHidden.join('|')));
    QVERIFY(!modal);
    QCOMPARE(maximum, 100);
    QVERIFY(!cancelButton);
    QVERIFY(!v.findChild<QProgressDialog*>());
    QCOMPARE(v.cursor().shape(), Qt::ArrowCursor);
    QVERIFY(QFileInfo::exists(path("progress.eps")));
}

// Labels over 33 characters show their first 17, "..." and their last 12:
// the export label ends with the chosen file name (not a temporary one).
void tst_ViewerVectorial::progressLabelIsShortened()
{
    TestViewer& v = *viewer_;
    // The last 12 characters of this name are "snapshot.eps", which is what the shortened label
    // must end with.
    const QString name = path("a-rather-long-name-for-a-vectorial-snapshot.eps");
    QStringList labels;
    QList<int> values;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&]() {
        if (QProgressDialog* p = v.findChild<QProgressDialog*>()) {
            // Records a label only when it differs from the previous one, so the list shows the
            // sequence of stages rather than one entry for each poll.
            if (labels.isEmpty() || labels.last() != p->labelText())
                labels << p->labelText();
            values << p->value();
        }
    });
    poll.start();
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::AdvancedTopologicalSort);
    v.saveSnapshot(name);
    poll.stop();

    // "Exporting to file" has exactly 17 characters. With three dots and 12 more the label comes
    // to 32, within the limit of 33 checked below.
    const QString exporting = "Exporting to file..." + name.right(12);
    // Checks the expectation itself, so that a change to the file name above cannot alter it
    // unnoticed.
    QCOMPARE(exporting, QString("Exporting to file...snapshot.eps"));
    QVERIFY2(labels.contains("Rendering"), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains("Parsing feedback buffer."), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains("Advanced topological sort"), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains("Visibility optimization"), qPrintable(labels.join('|')));
    QVERIFY2(labels.contains(exporting), qPrintable(labels.join('|')));
    for (const QString& label : labels)
        QVERIFY2(label.size() <= 33, qPrintable(label));
    for (int value : values)
        QVERIFY(value >= 0 && value <= 100);
}

// A second viewer painting while the progress dialog lets events through
// does not change the context the render reads its viewport from.
void tst_ViewerVectorial::otherViewerPaintingDuringRender()
{
    TestViewer other;
    other.setStateFileName(QString());
    // The size differs from the first viewer's, so a viewport read from the wrong context would
    // give a bounding box of 200 by 100.
    QVERIFY(viewertest::showViewer(other, 200, 100));
    TestViewer& v = *viewer_;
    // Showing the other viewer may have left its context current, so the first one is made current
    // again before the render.
    v.makeCurrent();
    int paints = 0;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&]() {
        if (v.findChild<QProgressDialog*>()) {
            // Paints at once rather than on a later event, so the other context becomes current in
            // the middle of the first viewer's render.
            other.updateGL();
            ++paints;
        }
    });
    poll.start();
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::AdvancedTopologicalSort);
    v.saveSnapshot(path("first.eps"));
    poll.stop();
    // Without at least one paint during the render the test would pass without having tested
    // anything.
    QVERIFY(paints > 0);
    const QByteArray content = contentOf(path("first.eps"));
    QVERIFY2(content.contains("\n%%BoundingBox: 0 0 400 300\n"), content.left(300).constData());
}

// The renderer runs one render at a time: a render asked for from an event
// handled during a render fails cleanly.
void tst_ViewerVectorial::noSecondRenderDuringOne()
{
    TestViewer& v = *viewer_;
    // The result starts as true, so only a call that really returned false satisfies the check
    // below.
    bool tried = false, result = true;
    QString message;
    QTimer poll;
    poll.setInterval(0);
    connect(&poll, &QTimer::timeout, [&]() {
        if (!tried && v.findChild<QProgressDialog*>()) {
            // Set before the call, so that a timer event handled inside the export cannot start
            // another attempt.
            tried = true;
            result = v.exportVectorialSnapshot(path("second.eps"), "EPS", 0, 0, &message);
        }
    });
    poll.start();
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort);
    v.saveSnapshot(path("first.eps"));
    poll.stop();
    QVERIFY(tried);
    QVERIFY(!result);
    QCOMPARE(message, QString("A vectorial render is already running."));
    // The refused render created no file, and the one it interrupted still finished its own.
    QCOMPARE(files(), QStringList() << "first.eps");
    // Once the first is done, the next one runs.
    QVERIFY(v.exportVectorialSnapshot(path("second.eps"), "EPS", 0, 0, &message));
}

// ---------------------------------------------------------------------------
// Export without dialog

void tst_ViewerVectorial::exportMatchesDialog_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("exportFormat");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("sortMethod");
    QTest::newRow("EPS, dialog defaults")
        << "EPS" << "EPS" << int(Vectorial::RemoveHidden) << int(Vectorial::AdvancedTopologicalSort);
    // From here on, several rows give the export a format name in another case ("eps", "Ps",
    // "xfig"), which must be accepted like the capitals. The casts to int are needed because Qt
    // Test checks each value against the declared type of its column.
    QTest::newRow("EPS, tight box, background, topological")
        << "EPS" << "eps" << int(Vectorial::TightenBBox | Vectorial::ColorBackground)
        << int(Vectorial::TopologicalSort);
    QTest::newRow("PS, culling, black and white, BSP")
        << "PS" << "Ps"
        << int(Vectorial::CullBackFaces | Vectorial::BlackAndWhite | Vectorial::RemoveHidden)
        << int(Vectorial::BSPSort);
    QTest::newRow("XFIG, hidden parts kept, unsorted")
        << "XFIG" << "xfig" << 0 << int(Vectorial::NoSorting);
    QTest::newRow("PDF, dialog defaults")
        << "PDF" << "PDF" << int(Vectorial::RemoveHidden) << int(Vectorial::AdvancedTopologicalSort);
    QTest::newRow("PDF, tight box, background, black and white, BSP")
        << "PDF" << "pdf"
        << int(Vectorial::TightenBBox | Vectorial::ColorBackground | Vectorial::BlackAndWhite)
        << int(Vectorial::BSPSort);
    QTest::newRow("SVG, dialog defaults")
        << "SVG" << "SVG" << int(Vectorial::RemoveHidden) << int(Vectorial::AdvancedTopologicalSort);
    QTest::newRow("SVG, tight box, background, culling, topological")
        << "SVG" << "Svg"
        << int(Vectorial::TightenBBox | Vectorial::ColorBackground | Vectorial::CullBackFaces)
        << int(Vectorial::TopologicalSort);
}

// The dialog and the export write the same bytes for the same choices.
void tst_ViewerVectorial::exportMatchesDialog()
{
    QFETCH(QString, format);
    QFETCH(QString, exportFormat);
    QFETCH(int, options);
    QFETCH(int, sortMethod);
    TestViewer& v = *viewer_;
    // Applies to the dialog path only; the export takes its format as an argument.
    v.setSnapshotFormat(format);
    ModalAnswerer answerer;
    answerOptions(answerer, options, sortMethod);
    v.saveSnapshot(path("dialog.out"));
    // Filled beforehand, so that the check below shows that a successful export clears the
    // message.
    QString message = "not cleared";
    QVERIFY(v.exportVectorialSnapshot(path("export.out"), exportFormat, options, sortMethod,
                                      &message));
    QVERIFY(message.isEmpty());
    // Still a single title after both calls: the export showed no dialog of its own.
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options");

    const QByteArray dialog = contentOf(path("dialog.out"));
    const QByteArray exported = contentOf(path("export.out"));
    // Two empty or cut-off files would also be equal, so a minimum size is required first.
    QVERIFY(dialog.size() > 400);
    // The two files have different names, so this also fails if the output mentions the name it
    // was written under.
    QVERIFY(dialog == exported);
    QCOMPARE(files(), QStringList() << "dialog.out" << "export.out");
}

void tst_ViewerVectorial::exportErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<QString>("message");
    QTest::newRow("raster format") << "out.png" << "PNG" << 1
                                   << "Unknown vectorial format \"PNG\": use EPS, PS, XFIG, PDF or SVG.";
    QTest::newRow("empty format") << "out.eps" << "" << 1
                                  << "Unknown vectorial format \"\": use EPS, PS, XFIG, PDF or SVG.";
    // 4 and -1 lie just outside the two ends of the accepted range, 0 to 3.
    QTest::newRow("sort method 4")
        << "out.eps" << "EPS" << 4 << "Unknown sort method 4: use 0 (no sorting) to 3 (advanced topological).";
    QTest::newRow("sort method -1")
        << "out.eps" << "EPS" << -1 << "Unknown sort method -1: use 0 (no sorting) to 3 (advanced topological).";
    // The "@" stands for the test directory, whose path is known only at run time; the test puts
    // it in.
    QTest::newRow("missing directory")
        << "missing/out.eps" << "EPS" << 1 << "Unable to write @/missing/out.eps: No such file or directory";
    QTest::newRow("directory under a file")
        << "plain/out.eps" << "EPS" << 1 << "Unable to write @/plain/out.eps: Not a directory";
    QTest::newRow("a directory") << "folder" << "EPS" << 1
                                 << "Unable to write @/folder: it is a directory.";
    QTest::newRow("no name") << "" << "EPS" << 1 << "No file name given for the vectorial snapshot.";
}

// Errors come back through the result and the message, with nothing shown
// and nothing written.
void tst_ViewerVectorial::exportErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(int, sortMethod);
    QFETCH(QString, message);
    QVERIFY(writeFile(path("plain"), "plain"));
    // mkpath() also succeeds when the directory exists, which is the case from the second row on,
    // because init() removes files only.
    QVERIFY(QDir(dir_.path()).mkpath("folder"));
    // path() with an empty name would give the test directory itself, which is a different error
    // from having no name.
    const QString fileName = name.isEmpty() ? QString() : path(name);
    message.replace('@', dir_.path());

    TestViewer& v = *viewer_;
    ModalAnswerer answerer;
    WarningCatcher warnings;
    QString error;
    QVERIFY(!v.exportVectorialSnapshot(fileName, format, Vectorial::RemoveHidden, sortMethod,
                                       &error));
    QCOMPARE(error, message);
    // The same call without a message pointer must fail in the same way, since the caller may
    // leave that argument out.
    QVERIFY(!v.exportVectorialSnapshot(fileName, format, 0, sortMethod));
    // Leaves time for a box opened from a queued event to appear before the titles are checked.
    QTest::qWait(30);
    QVERIFY(answerer.titles.isEmpty());
    QVERIFY(warnings.warnings().isEmpty());
    QCOMPARE(files(), QStringList() << "plain");
    QCOMPARE(contentOf(path("plain")), QByteArray("plain"));
    QVERIFY(QDir(path("folder")).isEmpty());
}

// An existing file is replaced, keeps its permissions, and a link is followed.
void tst_ViewerVectorial::exportReplacesExistingFile()
{
    TestViewer& v = *viewer_;
    QVERIFY(writeFile(path("old.eps"), "old content"));
    // Read and write for the owner, read for the group and nothing for others. Files created by
    // default commonly get other permissions, so losing these would show.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path("old.eps"), permissions));
    QVERIFY(QFile::link(path("old.eps"), path("link.eps")));
    QString error;
    QVERIFY2(v.exportVectorialSnapshot(path("link.eps"), "EPS", 0, 1, &error), qPrintable(error));
    // The export must write through the link. Renaming a new file over it would leave a regular
    // file here and the old content in old.eps.
    QVERIFY(QFileInfo(path("link.eps")).isSymLink());
    const QByteArray content = contentOf(path("old.eps"));
    QVERIFY(content.startsWith("%!PS-Adobe-2.0 EPSF-2.0"));
    // Qt reports the current user's rights in a separate digit, 0x0700, which was not set above.
    // The mask drops it: 0x6640 as read back and 0x6040 as requested both become 0x6040.
    QCOMPARE(QFile::permissions(path("old.eps")) & 0x7077, permissions & 0x7077);
    QCOMPARE(files(), QStringList() << "link.eps" << "old.eps");
}

// An index outside the four sort methods warns and sorts with BSP.
void tst_ViewerVectorial::unknownSortIndexFallsBackToBSP()
{
    TestViewer& v = *viewer_;
    ModalAnswerer answerer;
    answerer.then([](QWidget* w) {
        auto* dialog = qobject_cast<OmbrexInterface*>(w);
        // NoSorting is chosen before the index is cleared, so a fallback to the previous choice
        // would give the bytes of none.eps and fail at the end.
        choose(dialog, Vectorial::RemoveHidden, Vectorial::NoSorting);
        // An index of -1 leaves the combo box with no current entry.
        dialog->sortMethod->setCurrentIndex(-1);
        dialog->SaveButton->click();
    });
    QStringList warnings;
    {
        WarningCatcher catcher;
        v.saveSnapshot(path("dialog.eps"));
        // The window system's own complaints are not under test.
        for (const QString& w : catcher.warnings())
            if (!w.startsWith("QXcbConnection:"))
                warnings << w;
    }
    QCOMPARE(warnings, QStringList() << "OmbrexInterface::saveVectorialSnapshot: Unknown SortMethod");
    QVERIFY(v.exportVectorialSnapshot(path("bsp.eps"), "EPS", Vectorial::RemoveHidden,
                                      Vectorial::BSPSort));
    QVERIFY(v.exportVectorialSnapshot(path("none.eps"), "EPS", Vectorial::RemoveHidden,
                                      Vectorial::NoSorting));
    QVERIFY(contentOf(path("dialog.eps")) == contentOf(path("bsp.eps")));
    // Shows that the sort method changes the bytes for this scene; otherwise the equality above
    // would say nothing about BSP.
    QVERIFY(contentOf(path("dialog.eps")) != contentOf(path("none.eps")));
}

// ---------------------------------------------------------------------------
// Failed renders

void tst_ViewerVectorial::failedRender_data()
{
    QTest::addColumn<bool>("badScene");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("renderer fails") << true << "fail.eps"
                                    << "The scene cannot be drawn.";
    // Here "@" stands for the full path of the snapshot, not for the directory as in
    // exportErrors_data().
    QTest::newRow("missing directory") << false << "missing/fail.eps"
                                       << "Unable to write @: No such file or directory";
}

// The "Snapshot problem" box names the file and the reason; no file is left.
void tst_ViewerVectorial::failedRender()
{
    QFETCH(bool, badScene);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    TestViewer& v = *viewer_;
    // The viewer has already been shown with the sound scene; the replacement fails only when it
    // is captured.
    if (badScene)
        v.scene = drawFailing;
    reason.replace('@', path(name));

    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort);
    // Answers are used in the order in which they are queued: first the options dialog, then the
    // message box.
    answerer.click(QMessageBox::Ok);
    QString output;
    {
        // The renderer reports an aborted render on standard output, which is collected here so
        // that the line can be checked.
        StdoutCatcher catcher;
        v.saveSnapshot(path(name));
        output = catcher.text();
    }
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options" << "Snapshot problem");
    // Index 1 is the second window. value() gives an empty string if there was none, so the
    // comparison fails instead of the access crashing.
    QCOMPARE(answerer.texts.value(1), "Unable to save snapshot in\n" + path(name) + '\n' + reason);
    QCOMPARE(answerer.unanswered, 0);
    // Only the row with the failing scene checks for this line. The whole line must match, so the
    // output is split first.
    if (badScene)
        QVERIFY2(output.split('\n').contains("Render aborted: " + reason), qPrintable(output));
    QVERIFY(files().isEmpty());
    // The clean-up has to happen on the failure path too: no progress dialog left and the arrow
    // cursor back.
    QVERIFY(!v.findChild<QProgressDialog*>());
    QCOMPARE(v.cursor().shape(), Qt::ArrowCursor);

    // The viewer renders again once the scene is sound.
    v.scene = drawSquares;
    QString error;
    // Also shows that the failed render released the renderer, which would otherwise refuse this
    // one as already running.
    QVERIFY2(v.exportVectorialSnapshot(path("after.eps"), "EPS", 0, 1, &error), qPrintable(error));
}

// A failed render leaves an existing file of the same name as it was, and
// reports the renderer's message.
void tst_ViewerVectorial::failedExportKeepsExistingFile()
{
    TestViewer& v = *viewer_;
    v.scene = drawFailing;
    QVERIFY(writeFile(path("kept.eps"), "kept"));
    QString error;
    QVERIFY(!v.exportVectorialSnapshot(path("kept.eps"), "EPS", 0, 1, &error));
    // The renderer's own message comes back as it is, without the file name in front.
    QCOMPARE(error, QString("The scene cannot be drawn."));
    QCOMPARE(contentOf(path("kept.eps")), QByteArray("kept"));
    QCOMPARE(files(), QStringList() << "kept.eps");

    // Through the dialog, with the overwrite question answered.
    ModalAnswerer answerer;
    answerOptions(answerer, Vectorial::RemoveHidden, Vectorial::BSPSort);
    answerer.click(QMessageBox::Ok);
    v.saveSnapshot(path("kept.eps"), true);
    // Two windows only: with the second argument true, no question about overwriting came up
    // between them.
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options" << "Snapshot problem");
    QCOMPARE(contentOf(path("kept.eps")), QByteArray("kept"));
    QCOMPARE(files(), QStringList() << "kept.eps");
}

// A core-profile context has neither the feedback nor the selection render
// mode: the export fails with its reason and writes nothing, the selection
// finds nothing with a warning, and neither crashes.
void tst_ViewerVectorial::contextWithoutFixedFunctions()
{
    // The viewer made by init() is not used here. It is released first, so that only the
    // core-profile one is open.
    viewer_.reset();
    TestViewer v;
    v.setStateFileName(QString());
    v.scene = drawSquares;
#if QT_VERSION_MAJOR >= 6
    // Qt 6 describes the context with QSurfaceFormat and Qt 5 with QGLFormat. In both cases the
    // format has to be set before the viewer is shown with it.
    QSurfaceFormat core = v.format();
    core.setVersion(3, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    v.setFormat(core);
#else
    QGLFormat core = v.format();
    core.setVersion(3, 3);
    core.setProfile(QGLFormat::CoreProfile);
    v.setFormat(core);
#endif
    QVERIFY(viewertest::showViewer(v, 400, 300));
#if QT_VERSION_MAJOR >= 6
    const QOpenGLContext* const context = v.context();
#else
    // In Qt 5 the viewer returns a QGLContext; its handle is the QOpenGLContext underneath, so the
    // check below serves both versions.
    const QOpenGLContext* const context = v.context()->contextHandle();
#endif
    // The requested profile is only a wish, and the driver may supply another. The test then has
    // nothing to examine and is skipped.
    if (!context || context->format().profile() != QSurfaceFormat::CoreProfile)
        QSKIP("No core-profile context on this display");

    WarningCatcher catcher;
    QString message;
    QVERIFY(!v.exportVectorialSnapshot(path("core.eps"), "EPS", 0, 1, &message));
    QCOMPARE(message, QString("Unable to write %1: vectorial snapshots need the fixed-function "
                              "pipeline of desktop OpenGL, which this viewer's context lacks.")
                          .arg(path("core.eps")));
    QCOMPARE(files(), QStringList());

    // A name is selected beforehand, so that -1 afterwards shows that the failed selection cleared
    // it.
    v.setSelectedName(5);
    // The middle of the 400 by 300 window.
    v.select(QPoint(200, 150));
    QCOMPARE(v.selectedName(), -1);
    // Looks for this warning among the others, as the display may add some of its own.
    QVERIFY(catcher.warnings().contains("Selection needs the fixed-function pipeline of desktop "
                                        "OpenGL, which this viewer's context lacks."));
}

void tst_ViewerVectorial::failedWriteKeepsExistingFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("PDF") << "PDF" << "kept.pdf";
    QTest::newRow("SVG") << "SVG" << "kept.svg";
    QTest::newRow("EPS") << "EPS" << "kept.eps";
}

// A write that fails half-way (here past a file-size limit of 256 bytes,
// the signal that would end the process ignored, so that the write reports
// EFBIG) fails the export with the renderer's message under the chosen
// name; the file that was there keeps its bytes and no temporary file is
// left. Through the dialog, the "Snapshot problem" box says so.
void tst_ViewerVectorial::failedWriteKeepsExistingFile()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    TestViewer& v = *viewer_;
    // For the snapshot through the dialog; the export is given its format directly.
    v.setSnapshotFormat(format);
    // Written before the limit is lowered, so that the old content is complete.
    QVERIFY(writeFile(path(name), "kept"));

    struct rlimit previous;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary process is
    // allowed to raise the soft one again.
    small.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    ModalAnswerer answerer;
    // Starts as true so that only a real failure of the export passes the check below.
    bool exported = true;
    {
        StdoutCatcher quiet; // "Render aborted: " with the temporary name
        exported = v.exportVectorialSnapshot(path(name), format, 0, Vectorial::BSPSort, &error);
        answerOptions(answerer, 0, Vectorial::BSPSort);
        answerer.click(QMessageBox::Ok);
        v.saveSnapshot(path(name), true);
    }
    // The limit and the signal handler are restored before any check, because a failing check
    // returns from the function at once and would leave both in force for the remaining tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!exported);
    QCOMPARE(error, "could not write file " + path(name));
    QCOMPARE(answerer.titles, QStringList() << "Vectorial rendering options" << "Snapshot problem");
    // The box gives the same reason as the export did, under the heading with the chosen path.
    QCOMPARE(answerer.texts.value(1), "Unable to save snapshot in\n" + path(name) + '\n' + error);
    QCOMPARE(contentOf(path(name)), QByteArray("kept"));
    QCOMPARE(files(), QStringList() << name);
}

// Provides main(), which creates the application and runs the test class. The included moc file is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ViewerVectorial)
#include "tst_viewer_vectorial.moc"
