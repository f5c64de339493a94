// Saving the state file and snapshots where saving fails: a missing
// directory, a read-only directory, a directory given as the file name, a
// full disk, and a save that dies half-way (a child process killed by the
// file-size limit or by SIGKILL while it writes). Each failure gets the
// viewer's message box, answered here, and a file that existed before is left
// byte for byte as it was.
//
// The read-only directory and the full disk need root for their tmpfs mounts
// (a chmod is enough for other users); those rows are skipped when neither
// works.
#include "modalanswerer.h"
#include "reliabilitytest.h"

#include <korvane/camera/camera.h>
#include <korvane/viewer/viewer.h>

#include <QApplication>
#include <QDomDocument>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace reliability;

namespace {

enum class Fault { MissingDirectory, MissingParents, ReadOnlyDirectory, DirectoryAsName, FullDisk };

const QString saveError = QStringLiteral("Save to file error");
const QString snapshotError = QStringLiteral("Snapshot problem");

// The state document of a viewer, as saveStateToFile() writes it: large
// enough (a camera path of many key frames) to need several writes.
void giveLargeState(Korvane& viewer)
{
    korvane::Camera* camera = viewer.camera();
    for (int i = 0; i < 200; ++i) {
        camera->setPosition(korvane::Vec(float(i), 1.0f, 5.0f));
        camera->addKeyFrameToPath(1);
    }
}

bool isCompleteStateDocument(const QByteArray& bytes)
{
    QDomDocument document;
    return document.setContent(bytes) && document.documentElement().tagName() == "Korvane"
           && !document.documentElement().firstChildElement("Camera").isNull();
}

// The child processes of the half-way tests. They save once with the file
// size limited to `limit` bytes (the kernel kills them with SIGXFSZ when a
// write passes it), or save the state in a loop until they are killed.
int childMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray mode = argv[1];
    const QString file = QString::fromLocal8Bit(argv[2]);
    const rlim_t limit = argc > 3 ? rlim_t(QByteArray(argv[3]).toLongLong()) : 0;

    ModalAnswerer answerer;
    Korvane viewer;
    viewer.setStateFileName(file);
    giveLargeState(viewer);

    if (mode == "--child-save-state-loop") {
        for (;;)
            viewer.saveStateToFile();
    }
    if (mode == "--child-save-snapshot") {
        if (!showViewer(viewer, 200, 150))
            return 3;
        viewer.setSnapshotFormat(QStringLiteral("BMP"));
    }

    struct rlimit fsize = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
        return 4;
    if (mode == "--child-save-state")
        viewer.saveStateToFile();
    else
        viewer.saveSnapshot(file, true);
    // Reached only when no write passed the limit.
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_FileFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void saveState_data();
    void saveState();
    void saveSnapshot_data();
    void saveSnapshot();

    void saveDiesHalfway_data();
    void saveDiesHalfway();
    void stateSaveKilledAtRandom();

private:
    void faultRows();
    // Makes the fault of the current row for a file called `leaf`; fills the
    // name to save under and the existing file whose bytes must survive (empty
    // when there is none). False (with the reason) when the fault cannot be
    // made here.
    bool makeFault(Fault fault, const QString& leaf, const QByteArray& existingBytes,
                   QString& name, QString& existing, QString& reason);
    // Unmounts the row's file system and makes its directory writable again,
    // so that the temporary directory can be removed.
    void undoFault();
    QProcess* startChild(const QStringList& arguments);

    QTemporaryDir dir_;
    std::unique_ptr<Korvane> viewer_;
    std::unique_ptr<TmpfsMount> mount_;
    QByteArray oldState_;
    QString rowDirectory_;
    int row_ = 0;
};

void tst_FileFaults::initTestCase()
{
    QVERIFY(dir_.isValid());
    viewer_.reset(new Korvane());
    QVERIFY(showViewer(*viewer_, 96, 72));
    // BMP rather than PNG: Qt's PNG writer leaks its row table when libpng
    // fails on a full disk, which the leak checker would blame on this test.
    viewer_->setSnapshotFormat(QStringLiteral("BMP"));

    // A complete state document, the content of the files that exist before
    // a failed save.
    const QString name = dir_.filePath(QStringLiteral("reference.xml"));
    viewer_->setStateFileName(name);
    viewer_->saveStateToFile();
    oldState_ = fileBytes(name);
    QVERIFY(isCompleteStateDocument(oldState_));
    // What is saved from now on differs from the old file.
    viewer_->setGridIsDrawn(true);
    viewer_->setBackgroundColor(QColor(10, 200, 30));
}

void tst_FileFaults::cleanupTestCase()
{
    mount_.reset();
    viewer_.reset();
}

void tst_FileFaults::faultRows()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("missing directory") << Fault::MissingDirectory;
    QTest::newRow("missing parent directories") << Fault::MissingParents;
    QTest::newRow("read-only directory") << Fault::ReadOnlyDirectory;
    QTest::newRow("directory as file name") << Fault::DirectoryAsName;
    QTest::newRow("full disk") << Fault::FullDisk;
}

bool tst_FileFaults::makeFault(Fault fault, const QString& leaf, const QByteArray& existingBytes,
                               QString& name, QString& existing, QString& reason)
{
    // Each row works in a directory of its own.
    const QString base = dir_.filePath(QStringLiteral("row%1").arg(++row_));
    QDir().mkpath(base);
    rowDirectory_ = base;
    existing.clear();
    switch (fault) {
    case Fault::MissingDirectory:
        name = base + QStringLiteral("/new/") + leaf;
        return true;
    case Fault::MissingParents:
        name = base + QStringLiteral("/a/b/") + leaf;
        return true;
    case Fault::DirectoryAsName:
        name = base + QStringLiteral("/adir");
        QDir().mkpath(name);
        existing = name + QStringLiteral("/inside");
        return writeFile(existing, existingBytes);
    case Fault::ReadOnlyDirectory: {
        const QString ro = base + QStringLiteral("/ro");
        QDir().mkpath(ro);
        name = ro + QLatin1Char('/') + leaf;
        existing = name;
        if (!writeFile(existing, existingBytes))
            return false;
        chmod(QFile::encodeName(ro).constData(), 0555);
        if (!canCreateFileIn(ro))
            return true;
        // Root writes anyway: a read-only mount refuses everyone.
        chmod(QFile::encodeName(ro).constData(), 0755);
        mount_.reset(new TmpfsMount(ro, QStringLiteral("size=64k")));
        if (!mount_->isMounted() || !writeFile(existing, existingBytes) || !mount_->remountReadOnly()
            || canCreateFileIn(ro)) {
            reason = QStringLiteral("cannot make a read-only directory here (no tmpfs mount)");
            return false;
        }
        return true;
    }
    case Fault::FullDisk: {
        const QString full = base + QStringLiteral("/full");
        mount_.reset(new TmpfsMount(full, QStringLiteral("size=64k")));
        if (!mount_->isMounted()) {
            reason = QStringLiteral("cannot mount a small tmpfs (needs root)");
            return false;
        }
        name = full + QLatin1Char('/') + leaf;
        existing = name;
        if (!writeFile(existing, existingBytes))
            return false;
        // Fill the rest of the file system.
        QFile filler(full + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        return true;
    }
    }
    return false;
}

void tst_FileFaults::undoFault()
{
    mount_.reset();
    chmod(QFile::encodeName(rowDirectory_ + QStringLiteral("/ro")).constData(), 0755);
}

void tst_FileFaults::saveState_data()
{
    faultRows();
}

void tst_FileFaults::saveState()
{
    QFETCH(Fault, fault);
    QString name, existing, reason;
    if (!makeFault(fault, QStringLiteral("state.xml"), oldState_, name, existing, reason)) {
        undoFault();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        QFAIL("could not prepare the fault");
    }
    const QStringList before = QFileInfo(name).dir().entryList(QDir::Files | QDir::Hidden);

    viewer_->setStateFileName(name);
    ModalAnswerer answerer;
    viewer_->saveStateToFile();
    const QByteArray after = existing.isEmpty() ? QByteArray() : fileBytes(existing);
    const QStringList entries = QFileInfo(name).dir().entryList(QDir::Files | QDir::Hidden);
    undoFault();

    switch (fault) {
    case Fault::MissingDirectory:
        // One missing level is created, and the file is written.
        QCOMPARE(answerer.titles, QStringList());
        QVERIFY(isCompleteStateDocument(fileBytes(name)));
        return;
    case Fault::MissingParents:
        QCOMPARE(answerer.titles, QStringList{saveError});
        QCOMPARE(answerer.texts,
                 QStringList{"Unable to create directory " + QFileInfo(name).path()});
        QVERIFY(!QFileInfo::exists(QFileInfo(name).path()));
        return;
    case Fault::DirectoryAsName:
        QCOMPARE(answerer.titles, QStringList{saveError});
        QCOMPARE(answerer.texts,
                 QStringList{"State file name is a directory (" + name + ") and not a file."});
        QVERIFY(QFileInfo(name).isDir());
        QCOMPARE(after, oldState_);
        return;
    case Fault::ReadOnlyDirectory:
    case Fault::FullDisk:
        QCOMPARE(answerer.titles, QStringList{saveError});
        QVERIFY2(answerer.texts.value(0).startsWith("Unable to save to file " + name + ":\n"),
                 qPrintable(answerer.texts.value(0)));
        // The old state is still there, whole, and nothing else was left.
        QCOMPARE(after, oldState_);
        QCOMPARE(entries, before);
        return;
    }
}

void tst_FileFaults::saveSnapshot_data()
{
    faultRows();
}

void tst_FileFaults::saveSnapshot()
{
    QFETCH(Fault, fault);
    const QByteArray oldImage("an older snapshot, not to be touched");
    QString name, existing, reason;
    if (!makeFault(fault, QStringLiteral("shot.bmp"), oldImage, name, existing, reason)) {
        undoFault();
        if (!reason.isEmpty())
            QSKIP(qPrintable(reason));
        QFAIL("could not prepare the fault");
    }
    const QStringList before = QFileInfo(name).dir().entryList(QDir::Files | QDir::Hidden);

    ModalAnswerer answerer;
    viewer_->saveSnapshot(name, true);
    const QByteArray after = existing.isEmpty() ? QByteArray() : fileBytes(existing);
    const QStringList entries = QFileInfo(name).dir().entryList(QDir::Files | QDir::Hidden);
    undoFault();

    // Snapshots create no directory: every fault is a failed write.
    QCOMPARE(answerer.titles, QStringList{snapshotError});
    QCOMPARE(answerer.texts, QStringList{"Unable to save snapshot in\n" + name});
    if (!existing.isEmpty())
        QCOMPARE(after, oldImage);
    if (fault == Fault::DirectoryAsName)
        QVERIFY(QFileInfo(name).isDir());
    else if (fault != Fault::MissingDirectory && fault != Fault::MissingParents)
        QCOMPARE(entries, before);
    else
        QVERIFY(!QFileInfo::exists(name));
}

QProcess* tst_FileFaults::startChild(const QStringList& arguments)
{
    auto* child = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Mesa's shader cache would write files of its own under the size limit.
    environment.insert(QStringLiteral("MESA_SHADER_CACHE_DISABLE"), QStringLiteral("true"));
    environment.insert(QStringLiteral("MESA_GLSL_CACHE_DISABLE"), QStringLiteral("true"));
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    return child;
}

void tst_FileFaults::saveDiesHalfway_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("leaf");
    QTest::newRow("state file") << "--child-save-state" << "state.xml";
    QTest::newRow("snapshot") << "--child-save-snapshot" << "shot.bmp";
}

// The kernel stops the child with SIGXFSZ in the middle of its first write
// past 4 KiB; the file that was there must still hold its old bytes.
void tst_FileFaults::saveDiesHalfway()
{
    QFETCH(QString, mode);
    QFETCH(QString, leaf);
    const QString name = dir_.filePath(QStringLiteral("halfway-") + leaf);
    QVERIFY(writeFile(name, oldState_));

    QProcess* child = startChild({mode, name, QStringLiteral("4096")});
    QVERIFY(child->waitForFinished(60000));
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);
    QCOMPARE(child->exitCode(), int(SIGXFSZ));

    QCOMPARE(fileBytes(name), oldState_);
}

// A child saves its state over and over until it is killed; whenever that
// happens, the state file holds one complete document.
void tst_FileFaults::stateSaveKilledAtRandom()
{
    const QString name = dir_.filePath(QStringLiteral("killed.xml"));
    QVERIFY(writeFile(name, oldState_));
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess* child = startChild({QStringLiteral("--child-save-state-loop"), name});
        QVERIFY(child->waitForStarted());
        // Let it start and save a few times, then kill it at a moment that
        // differs from one attempt to the next.
        QTest::qWait(600 + 37 * attempt);
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        const QByteArray bytes = fileBytes(name);
        QVERIFY2(bytes == oldState_ || isCompleteStateDocument(bytes),
                 qPrintable(QStringLiteral("attempt %1: %2 bytes, not a whole document")
                                .arg(attempt)
                                .arg(bytes.size())));
    }
}

int main(int argc, char** argv)
{
    if (argc >= 3 && QByteArray(argv[1]).startsWith("--child-"))
        return childMain(argc, argv);
    QApplication app(argc, argv);
    tst_FileFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filefaults.moc"
