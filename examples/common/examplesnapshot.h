// examplesnapshot.h: the "--snapshot DIR" run that every example offers. With
// it the example shows its window, runs its own checks, saves its pictures in
// DIR and quits instead of waiting for a user: the test suite and
// scripts/demo.sh run the examples this way. It lives apart so that each
// example's main.cpp shows only what the example teaches; it is not part of
// the library. Header-only, so that an example copied out of the tree needs
// nothing but this file beside it.
#ifndef KORVANE_EXAMPLES_EXAMPLESNAPSHOT_H
#define KORVANE_EXAMPLES_EXAMPLESNAPSHOT_H

#include <korvane/korvane.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <cstdio>

class ExampleSnapshot
{
public:
    // Reads "--snapshot DIR" from the application's arguments (build the
    // QApplication first).
    ExampleSnapshot()
    {
        const QStringList arguments = QCoreApplication::arguments();
        const int at = arguments.indexOf("--snapshot");
        requested_ = at >= 0;
        missingDir_ = requested_ && at + 1 >= arguments.size();
        if (requested_ && !missingDir_)
            dir_ = arguments[at + 1];
    }

    // A run into `dir`, for an example that reads its own command line.
    explicit ExampleSnapshot(const QString& dir) : requested_(true), dir_(dir) {}

    // Whether the command line asked for this run.
    bool requested() const { return requested_; }

    // Creates DIR and waits, 10 s at most, until `window` is on screen: only
    // an exposed window's frame buffer can be read back. Returns 0 when the
    // run can go on, otherwise the exit code for main, after a message: 2
    // when --snapshot came without its DIR, 1 when the window never showed.
    int start(QWidget& window) const
    {
        if (missingDir_) {
            std::fprintf(stderr, "usage: %s [--snapshot DIR]\n", program());
            return 2;
        }
        QDir().mkpath(dir_);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (window.windowHandle() && window.windowHandle()->isExposed())
                return 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::fprintf(stderr, "%s: the window was never shown\n", program());
        return 1;
    }

    // The absolute path of DIR/name.
    QString path(const QString& name) const { return QDir(dir_).absoluteFilePath(name); }

    // Saves what `viewer` shows as the PNG image DIR/name and prints
    // "saved <path>"; false, after a message, when no file was written.
    bool save(Korvane& viewer, const QString& name) const
    {
        const QString file = path(name);
        viewer.setSnapshotFormat("PNG");
        viewer.saveSnapshot(file, true); // true: overwrite without asking
        if (!QFileInfo::exists(file)) {
            std::fprintf(stderr, "%s: no snapshot written to %s\n", program(), qPrintable(file));
            return false;
        }
        std::printf("saved %s\n", qPrintable(file));
        return true;
    }

    // Runs the event loop (timers, repaints) until done() holds or `ms`
    // milliseconds have passed; returns the milliseconds it took.
    template <typename Done>
    static qint64 runUntil(Done done, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return clock.elapsed();
    }

    // Runs the event loop for `ms` milliseconds.
    static void runFor(int ms)
    {
        runUntil([] { return false; }, ms);
    }

private:
    // The executable's name, for messages.
    static const char* program()
    {
        static const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
        return name.constData();
    }

    bool requested_ = false;
    bool missingDir_ = false;
    QString dir_;
};

#endif
