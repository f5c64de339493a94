// StdoutCatcher: redirects the process's standard output into a temporary
// file while it lives, so that tests can compare the vectorial renderer's
// diagnostics (written with printf) with their exact texts.
#ifndef KORVANE_TESTS_STDOUTCATCHER_H
#define KORVANE_TESTS_STDOUTCATCHER_H

#include <QString>

#include <cstdio>
#include <unistd.h>

class StdoutCatcher
{
public:
    StdoutCatcher()
    {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        file_ = std::tmpfile();
        if (file_)
            dup2(fileno(file_), STDOUT_FILENO);
    }
    ~StdoutCatcher()
    {
        restore();
        if (file_)
            std::fclose(file_);
    }
    StdoutCatcher(const StdoutCatcher&) = delete;
    StdoutCatcher& operator=(const StdoutCatcher&) = delete;

    // Everything written to standard output so far.
    QString text() const
    {
        std::fflush(stdout);
        if (!file_)
            return QString();
        QByteArray bytes;
        std::rewind(file_);
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            bytes.append(chunk, int(n));
        std::fseek(file_, 0, SEEK_END);
        return QString::fromLocal8Bit(bytes);
    }

    void restore()
    {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};

#endif
