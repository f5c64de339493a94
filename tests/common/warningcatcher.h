// WarningCatcher: records every message sent to Qt's message output while it
// lives, so that tests can compare warnings with their exact texts.
#ifndef KORVANE_TESTS_WARNINGCATCHER_H
#define KORVANE_TESTS_WARNINGCATCHER_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

class WarningCatcher
{
public:
    WarningCatcher();
    ~WarningCatcher();
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    // Warnings (QtWarningMsg and above) in the order they came.
    const QStringList& warnings() const { return warnings_; }
    // Debug and info messages, kept apart.
    const QStringList& others() const { return others_; }
    void clear() { warnings_.clear(); others_.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    QStringList warnings_;
    QStringList others_;
    QtMessageHandler previous_;
    WarningCatcher* outer_;
};

#endif
