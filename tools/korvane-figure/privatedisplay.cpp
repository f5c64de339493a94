// The private Xvfb. It is started with fork and exec rather than QProcess,
// because it must run before the QApplication exists (Qt connects to the
// display when the application is made). The server writes its display
// number on a pipe (-displayfd), so that no free number has to be guessed,
// and on Linux it is told to end with this process should we be killed.
#include "privatedisplay.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

QString xvfbPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
}

long long millisecondsNow()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

} // namespace

PrivateDisplay::~PrivateDisplay()
{
    stop();
}

bool PrivateDisplay::available()
{
    return !xvfbPath().isEmpty();
}

QString PrivateDisplay::start(const QSize& screen, QString& error)
{
    const QString path = xvfbPath();
    if (path.isEmpty()) {
        error = QStringLiteral("no Xvfb found on the PATH (install the xvfb package)");
        return QString();
    }
    int fds[2];
    if (pipe(fds) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    // Everything is prepared before fork: the child only calls
    // async-signal-safe functions.
    const QByteArray program = QFile::encodeName(path);
    const QByteArray fd = QByteArray::number(fds[1]);
    const QByteArray geometry = QByteArray::number(qMax(screen.width(), 1280)) + 'x'
                                + QByteArray::number(qMax(screen.height(), 1024)) + "x24";
    const char* argv[] = {program.constData(), "-displayfd", fd.constData(), "-screen", "0",
                          geometry.constData(), "-nolisten", "tcp", "+extension", "GLX",
                          "-noreset", nullptr};
#ifdef __linux__
    const pid_t parent = getpid();
#endif
    const pid_t pid = fork();
    if (pid < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return QString();
    }
    if (pid == 0) {
#ifdef __linux__
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
#endif
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[1]);
    pid_ = pid;

    // The server prints the number followed by a newline once it listens.
    QByteArray number;
    const long long deadline = millisecondsNow() + 10000;
    bool done = false;
    while (!done) {
        const long long left = deadline - millisecondsNow();
        if (left <= 0)
            break;
        pollfd p = {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        number.append(buffer, int(n));
        done = number.contains('\n');
    }
    close(fds[0]);
    number = number.trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (!done || !ok) {
        stop();
        error = QStringLiteral("the private Xvfb server did not start");
        return QString();
    }
    return QStringLiteral(":") + QString::fromLatin1(number);
}

void PrivateDisplay::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // A server that does not end within 5 s is killed.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno != EINTR)) {
            pid_ = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
