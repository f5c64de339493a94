// Support for the reliability tests: reading the resident memory of the
// process, showing a viewer, and small file systems (tmpfs mounts) for the
// faults a test cannot make otherwise.
#ifndef KORVANE_TESTS_RELIABILITYTEST_H
#define KORVANE_TESTS_RELIABILITYTEST_H

#include <korvane/viewer/viewer.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <unistd.h>

namespace reliability {

// Resident memory of this process in KiB (second field of /proc/self/statm).
inline qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Shows the viewer as a top-level window and paints it once.
inline bool showViewer(Korvane& viewer, int width, int height)
{
    viewer.resize(width, height);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer))
        return false;
    viewer.updateGL();
    return viewer.isValid();
}

inline QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size() && file.flush();
}

// True when a file can really be created in the directory (root ignores the
// permission bits).
inline bool canCreateFileIn(const QString& directory)
{
    const QString probe = directory + QStringLiteral("/.probe");
    QFile file(probe);
    const bool created = file.open(QIODevice::WriteOnly);
    file.close();
    QFile::remove(probe);
    return created;
}

// A tmpfs mounted on an empty directory for the life of the object (root
// only); isMounted() is false when the mount was refused.
class TmpfsMount
{
public:
    TmpfsMount(const QString& directory, const QString& options) : directory_(directory)
    {
        QDir().mkpath(directory);
        mounted_ = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), options, QStringLiteral("tmpfs"),
                                      directory})
                   == 0;
    }
    ~TmpfsMount()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), directory_});
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return mounted_; }
    bool remountReadOnly()
    {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), directory_})
               == 0;
    }

private:
    QString directory_;
    bool mounted_ = false;
};

} // namespace reliability

#endif
