// A private X server for drawing without a display: korvane-figure starts
// Xvfb on a free display number, draws there, and stops it when done.
#ifndef KORVANE_FIGURE_PRIVATEDISPLAY_H
#define KORVANE_FIGURE_PRIVATEDISPLAY_H

#include <QSize>
#include <QString>

#include <sys/types.h>

class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    ~PrivateDisplay(); // stops the server
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // True when an Xvfb executable is on the PATH.
    static bool available();
    // Starts Xvfb with a screen of at least `screen` pixels and the GLX
    // extension, waits until it accepts clients (at most 10 s) and returns
    // its display name (":N"); an empty name and the reason in error on
    // failure.
    QString start(const QSize& screen, QString& error);
    void stop();

private:
    pid_t pid_ = -1;
};

#endif
