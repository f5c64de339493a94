// The logging categories of the library and its warning function.
#include <korvane/base/logging_p.h>

namespace korvane {

// Warnings are on by default, debug messages off: the library writes only
// warnings, and an application that wants none turns them off by rule.
Q_LOGGING_CATEGORY(logGeometryCategory, "korvane.geometry", QtWarningMsg)
Q_LOGGING_CATEGORY(logStateCategory, "korvane.state", QtWarningMsg)
Q_LOGGING_CATEGORY(logFramesCategory, "korvane.frames", QtWarningMsg)
Q_LOGGING_CATEGORY(logInteractionCategory, "korvane.interaction", QtWarningMsg)
Q_LOGGING_CATEGORY(logCameraCategory, "korvane.camera", QtWarningMsg)
Q_LOGGING_CATEGORY(logViewerCategory, "korvane.viewer", QtWarningMsg)
Q_LOGGING_CATEGORY(logVectorialCategory, "korvane.vectorial", QtWarningMsg)

const QLoggingCategory& logGeometry() { return logGeometryCategory(); }
const QLoggingCategory& logState() { return logStateCategory(); }
const QLoggingCategory& logFrames() { return logFramesCategory(); }
const QLoggingCategory& logInteraction() { return logInteractionCategory(); }
const QLoggingCategory& logCamera() { return logCameraCategory(); }
const QLoggingCategory& logViewer() { return logViewerCategory(); }
const QLoggingCategory& logVectorial() { return logVectorialCategory(); }

void warn(const QLoggingCategory& category, const QString& message)
{
    if (!category.isWarningEnabled())
        return;
    QMessageLogger(nullptr, 0, nullptr, category.categoryName()).warning("%s", qUtf8Printable(message));
}

} // namespace korvane
