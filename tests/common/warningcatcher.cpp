/*
 * Nested catchers form a stack linked by outer_, and the one static handler records each message
 * in the innermost only.
 */
#include "warningcatcher.h"

namespace {
WarningCatcher* current = nullptr;
}

WarningCatcher::WarningCatcher()
    : previous_(qInstallMessageHandler(&WarningCatcher::handler)), outer_(current)
{
    current = this;
}

WarningCatcher::~WarningCatcher()
{
    // Catchers must be destroyed in reverse order of creation, or current ends up dangling.
    current = outer_;
    qInstallMessageHandler(previous_);
}

void WarningCatcher::handler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (!current)
        return;
    if (type == QtDebugMsg || type == QtInfoMsg)
        current->others_.append(message);
    else
        current->warnings_.append(message);
}
