// Tests of the viewer's raster snapshots: the settings and their defaults,
// the format table and dialog, numbered names, the file dialog with the
// extension check, the overwrite question, write failures, the vectorial
// formats not yet written, and the image itself: the frame on screen.
#include "modalanswerer.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using viewertest::TestViewer;

namespace {

// Red square filling the middle of the view on a blue background.
void drawSquare()
{
    // With lighting on, the colour on screen would come from the material and the lights. Turned
    // off, the square is plain red, which imageIsTheFrameOnScreen() can test by value. Lighting is
    // turned on again at the end, so the state is not left changed for what is drawn next.
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, 0.0f);
    glVertex3f(0.5f, -0.5f, 0.0f);
    glVertex3f(0.5f, 0.5f, 0.0f);
    glVertex3f(-0.5f, 0.5f, 0.0f);
    glEnd();
    glEnable(GL_LIGHTING);
}

// The snapshot formats the table lists, in its order, for this Qt build.
QStringList expectedDisplayNames()
{
    // Qt reports its formats in lower case ("png") while the table below is keyed in upper case,
    // hence toUpper(). The vectorial names are added by hand, because the dialog is expected to
    // list them whatever Qt can write.
    QStringList available;
    for (const QByteArray& f : QImageWriter::supportedImageFormats())
        available << QString::fromLatin1(f).toUpper();
    available << "EPS" << "PS" << "XFIG" << "PDF" << "SVG";
    // The order of this table, and not that of Qt's list, is the order the dialog must show. A row
    // whose key is not available drops out: without a JPEG writer the list starts at "PNG
    // (*.png)".
    const QList<QPair<QString, QString>> table = {
        { "JPEG", "JPEG (*.jpg)" },
        { "PNG", "PNG (*.png)" },
        { "EPS", "Encapsulated Postscript (*.eps)" },
        { "PS", "Postscript (*.ps)" },
        { "PPM", "24bit RGB Bitmap (*.ppm)" },
        { "BMP", "Windows Bitmap (*.bmp)" },
        { "XFIG", "XFig (*.fig)" },
        { "PDF", "Portable Document Format (*.pdf)" },
        { "SVG", "Scalable Vector Graphics (*.svg)" },
    };
    QStringList names;
    for (const auto& entry : table)
        if (available.contains(entry.first))
            names << entry.second;
    return names;
}

// JPEG when Qt can write it, else PNG.
QString firstFormat()
{
    // This follows the order of the table above: JPEG is its first row and PNG the next, so a new
    // viewer is expected to start on the first format that can be written.
    return QImageWriter::supportedImageFormats().contains("jpeg") ? QString("JPEG")
                                                                  : QString("PNG");
}

// Gives an empty array when the file cannot be opened, so a missing file simply compares unequal
// to markers such as "kept" or "old".
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The format an image file really holds, whatever its name.
QByteArray formatOf(const QString& path)
{
    QImageReader reader(path);
    // Has to precede format(). Otherwise the reader would go by the file extension first, and
    // exactFileName() could not show that out.eps holds PNG data. The result is empty for a file
    // that is no readable image.
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

} // namespace

// The temporary directory is shared by all the test functions, while the viewer is made anew for
// each. Files written by one test are therefore still there for the next ones, so a new test needs
// file names or a folder of its own.
class tst_ViewerSnapshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls init() and cleanup() around each test function and, for data-driven tests,
    // around each row. The two TestCase functions run once, at the start and at the end.
    void init();
    void cleanup();

    void defaults();
    void setters();
    void olderNames();
    void formatDialog();
    void formatDialogCancelled();

    void numberedNames_data();
    void numberedNames();
    void numberingSkipsExistingFiles();
    void exactFileName();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void fileDialog_data();
    void fileDialog();
    void cancelledDialogDoesNothing();
    void automaticWithoutNameAsks();
    void writeFailure();
    void imageIsTheFrameOnScreen();
    void qualityReachesTheWriter();

private:
    // Only joins the names: the file need not exist. The expected message texts are built with it
    // as well, so they hold the same full path as the one given to the viewer.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Deletes the directory and its content when the test object goes away.
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<TestViewer> viewer_;
};

void tst_ViewerSnapshot::initTestCase()
{
    // The answers given to ModalAnswerer drive QFileDialog and QInputDialog as widgets. A native
    // system dialog would not react to them and the tests would wait for a user.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY(dir_.isValid());
    previousDir_ = QDir::currentPath();
    // Relative names and the default "snapshot" are resolved against the working directory, so
    // changing it here keeps the files of these tests out of the caller's directory.
    QDir::setCurrent(dir_.path());
}

void tst_ViewerSnapshot::cleanupTestCase()
{
    // Done before dir_ is destroyed, because some platforms refuse to remove a directory that is
    // still the working directory of a process.
    QDir::setCurrent(previousDir_);
}

void tst_ViewerSnapshot::init()
{
    // A new viewer for each test means that the file name, counter and quality start from their
    // defaults and that nothing set by an earlier test carries over.
    viewer_.reset(new TestViewer);
    // An empty name turns the state file off, so no settings are saved by one viewer and picked up
    // by a later one.
    viewer_->setStateFileName(QString());
    viewer_->scene = drawSquare;
    QVERIFY(viewertest::showViewer(*viewer_));
    viewer_->makeCurrent();
    viewer_->setBackgroundColor(QColor(0, 0, 255));
    // The default format depends on the Qt build (see firstFormat()). PNG is set here so that the
    // tests can expect "png" content everywhere, and so that pixels come back without compression
    // losses.
    viewer_->setSnapshotFormat("PNG");
}

void tst_ViewerSnapshot::cleanup()
{
    viewer_.reset();
}

// ---------------------------------------------------------------------------
// Settings and formats

void tst_ViewerSnapshot::defaults()
{
    // viewer_ already had its format set by init(), so the defaults are read from a second viewer
    // that nothing has touched.
    TestViewer v;
    // The getter returns a full path although the default is a bare name, and the name has no
    // extension.
    QCOMPARE(v.snapshotFileName(), QDir(dir_.path()).absoluteFilePath("snapshot"));
    QCOMPARE(v.snapshotFormat(), firstFormat());
    QCOMPARE(v.snapshotCounter(), 0);
    QCOMPARE(v.snapshotQuality(), 95);
}

void tst_ViewerSnapshot::setters()
{
    TestViewer& v = *viewer_;
    // A relative name is made absolute, and the "sub" directory does not have to exist for that.
    v.setSnapshotFileName("sub/shot.png");
    QCOMPARE(v.snapshotFileName(), QDir(dir_.path()).absoluteFilePath("sub/shot.png"));
    // The setter takes a name that no writer knows and keeps it as it is. The problem shows up
    // only on saving, as in writeFailure().
    v.setSnapshotFormat("NOT A FORMAT");
    QCOMPARE(v.snapshotFormat(), QString("NOT A FORMAT"));
    // Negative counters are stored unchanged too. automaticWithoutNameAsks() saves with this
    // value.
    v.setSnapshotCounter(-1);
    QCOMPARE(v.snapshotCounter(), -1);
    v.setSnapshotQuality(10);
    QCOMPARE(v.snapshotQuality(), 10);
}

void tst_ViewerSnapshot::olderNames()
{
#ifdef KORVANE_DISABLE_DEPRECATED
    QSKIP("The library is built without the older names");
#else
    TestViewer& v = *viewer_;
    // Has to be alive before the calls below, since it can only record warnings issued during its
    // lifetime.
    WarningCatcher catcher;
// Silences the compiler about the deprecated functions for these calls alone. The run-time
// warnings checked below are separate and still appear.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    v.setSnapshotFilename("older.png");
    // The value set through the older name is read back through the older getter, which makes both
    // warnings appear, in the order of the calls.
    QCOMPARE(v.snapshotFilename(), path("older.png"));
QT_WARNING_POP
    QCOMPARE(catcher.warnings(),
             QStringList()
                 << "setSnapshotFilename is deprecated. Use setSnapshotFileName() (uppercase N) instead."
                 << "snapshotFilename is deprecated. Use snapshotFileName() (uppercase N) instead.");
#endif
}

void tst_ViewerSnapshot::formatDialog()
{
    TestViewer& v = *viewer_;
    // Differs from the format set by init() and is not the first row of the list, so the
    // preselection checked below can only come from the current format.
    v.setSnapshotFormat("EPS");
    QStringList items;
    QString label, preselected;
    // Starts at the value the test rejects: if the answer below did not run, QVERIFY(!editable)
    // would fail instead of passing by accident.
    bool editable = true;
    ModalAnswerer answerer;
    // The answer is prepared before the dialog opens, because openSnapshotFormatDialog() returns
    // only once the dialog is closed. The lambda just copies values out: a failing QCOMPARE inside
    // it would leave the lambda and not the test.
    answerer.then([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        items = dialog->comboBoxItems();
        label = dialog->labelText();
        preselected = dialog->textValue();
        editable = dialog->isComboBoxEditable();
        dialog->setTextValue("PNG (*.png)");
        dialog->accept();
    });
    QVERIFY(v.openSnapshotFormatDialog());
    QCOMPARE(answerer.titles, QStringList() << "Snapshot format");
    QCOMPARE(label, QString("Select a snapshot format"));
    QCOMPARE(items, expectedDisplayNames());
    // These entries do not depend on the image plugins of Qt, so they are also checked by their
    // literal text, apart from the computed list.
    QVERIFY(items.contains("Encapsulated Postscript (*.eps)"));
    QVERIFY(items.contains("Postscript (*.ps)"));
    QVERIFY(items.contains("XFig (*.fig)"));
    QCOMPARE(preselected, QString("Encapsulated Postscript (*.eps)"));
    QVERIFY(!editable);
    // The dialog works with display names, the setting with keys: accepting "PNG (*.png)" must
    // store "PNG".
    QCOMPARE(v.snapshotFormat(), QString("PNG"));
}

void tst_ViewerSnapshot::formatDialogCancelled()
{
    TestViewer& v = *viewer_;
    v.setSnapshotFormat("XFIG");
    ModalAnswerer answerer;
    // The choice is changed before the dialog is rejected, so a dialog that applied its text in
    // spite of the cancel would be noticed: XFIG would have become PNG.
    answerer.then([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        dialog->setTextValue("PNG (*.png)");
        dialog->reject();
    });
    QVERIFY(!v.openSnapshotFormatDialog());
    QCOMPARE(v.snapshotFormat(), QString("XFIG"));
}

// ---------------------------------------------------------------------------
// File names

void tst_ViewerSnapshot::numberedNames_data()
{
    // Each row gives the file name set, the counter before the save and the name expected on disk.
    // The number is padded to four digits, more are kept whole, and it goes before the first dot:
    // "shot.tar.png" with 7 gives "shot-0007.tar.png".
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "shot.png" << 7 << "shot-0007.png";
    QTest::newRow("double extension") << "shot.tar.png" << 7 << "shot-0007.tar.png";
    QTest::newRow("five digits") << "shot.png" << 12345 << "shot-12345.png";
    QTest::newRow("zero") << "shot.png" << 0 << "shot-0000.png";
    // No extension is added to a name without one. The file still holds PNG data, as
    // numberedNames() checks by content.
    QTest::newRow("no extension") << "shot" << 3 << "shot-0003";
}

void tst_ViewerSnapshot::numberedNames()
{
    QFETCH(QString, name);
    QFETCH(int, counter);
    QFETCH(QString, written);
    TestViewer& v = *viewer_;
    v.setSnapshotFileName(path(name));
    v.setSnapshotCounter(counter);
    ModalAnswerer answerer;
    v.saveSnapshot(true, false);
    // An empty list of titles means that no dialog or message box appeared.
    QCOMPARE(answerer.titles, QStringList());
    QVERIFY(QFileInfo::exists(path(written)));
    QCOMPARE(formatOf(path(written)), QByteArray("png"));
    QCOMPARE(v.snapshotCounter(), counter + 1);
    // The number goes only into the name of the written file. Were it kept in the setting, the
    // next save would number an already numbered name.
    QCOMPARE(v.snapshotFileName(), path(name));
    // With overwrite off, a file left behind would make the next save to this name skip its
    // number.
    QFile::remove(path(written));
}

void tst_ViewerSnapshot::numberingSkipsExistingFiles()
{
    TestViewer& v = *viewer_;
    QDir().mkpath(path("skip"));
    // The files hold plain text instead of an image, so it is easy to tell whether a snapshot has
    // touched them.
    for (const char* name : { "skip/s-0007.png", "skip/s-0008.png" }) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    v.setSnapshotFileName(path("skip/s.png"));
    v.setSnapshotCounter(7);
    ModalAnswerer answerer;
    // Starting at 7, the save finds 7 and 8 taken, writes s-0009.png and leaves the counter one
    // past the number used, at 10.
    v.saveSnapshot(true, false);
    QCOMPARE(answerer.titles, QStringList());
    QCOMPARE(contentOf(path("skip/s-0007.png")), QByteArray("kept"));
    QCOMPARE(contentOf(path("skip/s-0008.png")), QByteArray("kept"));
    QCOMPARE(formatOf(path("skip/s-0009.png")), QByteArray("png"));
    QCOMPARE(v.snapshotCounter(), 10);

    // With overwrite the counter's own file is replaced, without a question.
    v.setSnapshotCounter(7);
    v.saveSnapshot(true, true);
    QCOMPARE(answerer.titles, QStringList());
    QCOMPARE(formatOf(path("skip/s-0007.png")), QByteArray("png"));
    QCOMPARE(v.snapshotCounter(), 8);
}

// Exactly this name, in the current format, then the settings come back.
void tst_ViewerSnapshot::exactFileName()
{
    TestViewer& v = *viewer_;
    v.setSnapshotFileName(path("settings.png"));
    v.setSnapshotCounter(5);
    ModalAnswerer answerer;
    // The extension does not choose the format: PNG is the current one, so out.eps receives PNG
    // data. No number is added and the counter stays at 5.
    v.saveSnapshot(path("out.eps"));
    QCOMPARE(formatOf(path("out.eps")), QByteArray("png"));
    QCOMPARE(v.snapshotFileName(), path("settings.png"));
    QCOMPARE(v.snapshotCounter(), 5);

    // A plain string literal, relative to the working directory.
    v.saveSnapshot("literal.png");
    // C++ prefers converting a literal's pointer to bool over building a QString. Had the call
    // gone to the overload taking bools, it would have made a numbered file from settings.png and
    // moved the counter to 6.
    QCOMPARE(formatOf(path("literal.png")), QByteArray("png"));
    QCOMPARE(v.snapshotCounter(), 5);
    QCOMPARE(answerer.titles, QStringList());
}

void tst_ViewerSnapshot::overwriteQuestion_data()
{
    // The button is stored as an int, which Qt Test can hold without registering the enum, and is
    // cast back in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
}

void tst_ViewerSnapshot::overwriteQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    TestViewer& v = *viewer_;
    const QString name = path("existing.png");
    {
        // The inner block closes the file, so its content is on disk before the snapshot looks at
        // it.
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ModalAnswerer answerer;
    answerer.click(QMessageBox::StandardButton(answer));
    v.saveSnapshot(name, false);
    QCOMPARE(answerer.titles, QStringList() << "Overwrite file ?");
    QCOMPARE(answerer.texts, QStringList() << "File " + name + " already exists.\nSave anyway ?");
    // One comparison serves both rows: after Yes the content is no longer "old" and replaced is
    // true, after Cancel it is still "old" and replaced is false.
    QCOMPARE(contentOf(name) == "old", !replaced);
    if (replaced)
        QCOMPARE(formatOf(name), QByteArray("png"));

    // With overwrite set nobody is asked.
    v.saveSnapshot(name, true);
    // Still the one title from the first save. In the cancel row this second save is also the
    // first to replace the file.
    QCOMPARE(answerer.titles.size(), 1);
    QCOMPARE(formatOf(name), QByteArray("png"));
}

void tst_ViewerSnapshot::fileDialog_data()
{
    // The PNG filter is picked in each row, so "right" and "wrong" are relative to .png. The
    // comparison is case-sensitive ("picture.PNG" is wrong) and only the last extension is
    // replaced: "picture.tar.gz" becomes "picture.tar.png". An empty third column means that
    // nothing is written.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer"); // to the wrong-extension box; 0: no box
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "picture" << 0 << "picture.png";
    QTest::newRow("trailing dot") << "picture." << 0 << "picture.png";
    QTest::newRow("right extension") << "picture.png" << 0 << "picture.png";
    QTest::newRow("wrong, yes") << "picture.jpg" << int(QMessageBox::Yes) << "picture.png";
    QTest::newRow("wrong, no") << "picture.jpg" << int(QMessageBox::No) << "picture.jpg";
    QTest::newRow("wrong, cancel") << "picture.jpg" << int(QMessageBox::Cancel) << "";
    QTest::newRow("case differs") << "picture.PNG" << int(QMessageBox::Yes) << "picture.png";
    QTest::newRow("double extension") << "picture.tar.gz" << int(QMessageBox::Yes)
                                      << "picture.tar.png";
}

// The user picks the PNG filter and types a name: the extension is completed
// or corrected, and the filter becomes the snapshot format.
void tst_ViewerSnapshot::fileDialog()
{
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(QString, written);
    TestViewer& v = *viewer_;
    // A folder for each row, such as "dialog-wrong,_yes", lets the listing at the end show exactly
    // what this row wrote.
    const QString folder = path(QString("dialog-%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(QDir().mkpath(folder));
    // Starting from BMP makes sure that a PNG result comes from the filter picked in the dialog.
    v.setSnapshotFormat("BMP");
    v.setSnapshotFileName(folder + "/start.bmp");

    QString objectName, filter;
    ModalAnswerer answerer;
    answerer.then([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        objectName = dialog->objectName();
        filter = dialog->selectedNameFilter();
        dialog->selectNameFilter("PNG (*.png)");
        dialog->selectFile(folder + "/" + typed);
        // QFileDialog::accept() is protected. Called through the base class it is accessible, and
        // being virtual it still runs the file dialog's own version.
        static_cast<QDialog*>(dialog)->accept();
    });
    // In rows with 0 no second answer is prepared, and the comparison of titles below would show a
    // box that appears all the same.
    if (answer)
        answerer.click(QMessageBox::StandardButton(answer));
    v.saveSnapshot(false, false);

    QCOMPARE(objectName, QString("Save Snapshot dialog"));
    QCOMPARE(filter, QString("Windows Bitmap (*.bmp)"));
    // Holds in the cancel row too: the chosen filter becomes the format even when the extension
    // question is then cancelled and the file name stays as it was.
    QCOMPARE(v.snapshotFormat(), QString("PNG"));
    QStringList titles = QStringList() << "Choose a file name to save under";
    if (answer) {
        titles << "Wrong extension";
        const QFileInfo info(folder + "/" + typed);
        // Entry 0 belongs to the file dialog, entry 1 to the question about the extension.
        QCOMPARE(answerer.texts.value(1),
                 folder + "/" + typed + " has a wrong extension.\nSave as " + folder + "/"
                     + info.completeBaseName() + ".png instead ?");
    }
    QCOMPARE(answerer.titles, titles);

    const QStringList files = QDir(folder).entryList(QDir::Files);
    if (written.isEmpty()) {
        QCOMPARE(files, QStringList());
        QCOMPARE(v.snapshotFileName(), folder + "/start.bmp");
    } else {
        QCOMPARE(files, QStringList() << written);
        QCOMPARE(formatOf(folder + "/" + written), QByteArray("png"));
        QCOMPARE(v.snapshotFileName(), folder + "/" + written);
    }
}

void tst_ViewerSnapshot::cancelledDialogDoesNothing()
{
    TestViewer& v = *viewer_;
    v.setSnapshotFileName(path("untouched.png"));
    v.setSnapshotCounter(4);
    ModalAnswerer answerer;
    // This answer is not used by the numbered save that follows, which opens nothing. It waits for
    // the file dialog of the second save.
    answerer.then([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    v.saveSnapshot(true, false);
    QCOMPARE(answerer.titles, QStringList());
    QVERIFY(QFileInfo::exists(path("untouched-0004.png")));

    v.saveSnapshot(false, false);
    QCOMPARE(answerer.titles, QStringList() << "Choose a file name to save under");
    QCOMPARE(answerer.unanswered, 0);
    QCOMPARE(v.snapshotFileName(), path("untouched.png"));
    // The first save moved the counter from 4 to 5, and the cancelled one must not move it again.
    QCOMPARE(v.snapshotCounter(), 5);
}

void tst_ViewerSnapshot::automaticWithoutNameAsks()
{
    TestViewer& v = *viewer_;
    v.setSnapshotFileName(QString());
    // An empty name stays empty and is not turned into the path of the working directory.
    QCOMPARE(v.snapshotFileName(), QString());
    ModalAnswerer answerer;
    answerer.then([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        dialog->selectFile(path("asked.png"));
        static_cast<QDialog*>(dialog)->accept();
    });
    v.setSnapshotCounter(-1);
    // The first argument asks for an automatic name, but there is no name to build on, so the file
    // dialog opens as if it were false. The file is written under the chosen name without a
    // number.
    v.saveSnapshot(true, false);
    QCOMPARE(answerer.titles, QStringList() << "Choose a file name to save under");
    QCOMPARE(formatOf(path("asked.png")), QByteArray("png"));
}

void tst_ViewerSnapshot::writeFailure()
{
    TestViewer& v = *viewer_;
    ModalAnswerer answerer;
    // One click for each of the failing saves below. The checks on unanswered and on the titles
    // confirm that they are used up.
    answerer.click(QMessageBox::Ok).click(QMessageBox::Ok).click(QMessageBox::Ok);
    v.saveSnapshot(path("missing-dir/x.png"));
    QCOMPARE(answerer.titles, QStringList() << "Snapshot problem");
    QCOMPARE(answerer.texts, QStringList() << "Unable to save snapshot in\n" + path("missing-dir/x.png"));

    // A numbered save has already advanced the counter.
    v.setSnapshotFileName(path("missing-dir/n.png"));
    v.setSnapshotCounter(2);
    // The name n-0002.png is taken and the counter moves to 3 before the write fails. The number
    // is not given back.
    v.saveSnapshot(true, false);
    QCOMPARE(answerer.texts.value(1), "Unable to save snapshot in\n" + path("missing-dir/n-0002.png"));
    QCOMPARE(v.snapshotCounter(), 3);
    // Saving a snapshot does not create a missing directory.
    QVERIFY(!QFileInfo::exists(path("missing-dir")));

    // A format no writer knows.
    v.setSnapshotFormat("NOSUCHFORMAT");
    // The directory exists this time, so the failure comes from the format alone, and it must not
    // leave an empty file behind.
    v.saveSnapshot(path("unknown.img"));
    QCOMPARE(answerer.titles.value(2), QString("Snapshot problem"));
    QCOMPARE(answerer.unanswered, 0);
    QVERIFY(!QFileInfo::exists(path("unknown.img")));
}

// ---------------------------------------------------------------------------
// The image

void tst_ViewerSnapshot::imageIsTheFrameOnScreen()
{
    TestViewer& v = *viewer_;
    v.saveSnapshot(path("frame.png"));
    const QImage image(path("frame.png"));
    // The image has the size of the frame in device pixels: at a ratio of 2, a view of 600 x 400
    // gives 1200 x 800.
    QCOMPARE(image.size(), v.size() * v.devicePixelRatio());
    // The middle of the image falls inside the red square and the pixel near the corner falls on
    // the blue background. The limits of 200 and 50 leave room for small differences in colour
    // between drivers.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    const QColor corner = image.pixelColor(2, 2);
    QVERIFY2(centre.red() > 200 && centre.blue() < 50, qPrintable(centre.name()));
    QVERIFY2(corner.blue() > 200 && corner.red() < 50, qPrintable(corner.name()));

    // The frame drawn at the time of the snapshot, not an older one.
    v.setBackgroundColor(QColor(0, 255, 0));
    // The test asks for no repaint after changing the colour, so the green corner shows that the
    // snapshot draws a new frame itself.
    v.saveSnapshot(path("frame2.png"));
    const QImage second(path("frame2.png"));
    QVERIFY(second.pixelColor(2, 2).green() > 200);
}

void tst_ViewerSnapshot::qualityReachesTheWriter()
{
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        QSKIP("no JPEG writer in this Qt build");
    TestViewer& v = *viewer_;
    v.setSnapshotFormat("JPEG");
    // Both files show the same scene, so a size that grows from quality 2 to quality 100 can only
    // come from the setting. Exact sizes depend on the encoder and are not compared.
    v.setSnapshotQuality(2);
    v.saveSnapshot(path("low.jpg"));
    v.setSnapshotQuality(100);
    v.saveSnapshot(path("high.jpg"));
    QCOMPARE(formatOf(path("low.jpg")), QByteArray("jpeg"));
    QVERIFY(QFileInfo(path("low.jpg")).size() < QFileInfo(path("high.jpg")).size());
}

// Creates the QApplication that the viewers and dialogs need before running the tests.
QTEST_MAIN(tst_ViewerSnapshot)
#include "tst_viewer_snapshot.moc"
