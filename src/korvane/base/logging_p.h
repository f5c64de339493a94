// The library's diagnostics channel (internal, not installed): one Qt logging
// category per subsystem, all under "korvane", and the one function that
// writes a warning. An application silences or filters them with Qt's own
// rules, for instance QT_LOGGING_RULES="korvane*=false" for all of them or
// "korvane.state.warning=false" for the state-file readers alone.
#ifndef KORVANE_BASE_LOGGING_P_H
#define KORVANE_BASE_LOGGING_P_H

#include <QLoggingCategory>
#include <QString>

namespace korvane {

/// "korvane.geometry": Vec and Quaternion.
const QLoggingCategory& logGeometry();
/// "korvane.state": the XML attribute readers of every state element.
const QLoggingCategory& logState();
/// "korvane.frames": Frame, the constraints, KeyFrameInterpolator.
const QLoggingCategory& logFrames();
/// "korvane.interaction": MouseGrabber and the manipulated frames.
const QLoggingCategory& logInteraction();
/// "korvane.camera": Camera.
const QLoggingCategory& logCamera();
/// "korvane.viewer": the Korvane widget (bindings, keys, state file, snapshots).
const QLoggingCategory& logViewer();
/// "korvane.vectorial": vectorial snapshots.
const QLoggingCategory& logVectorial();

/// Writes message as one warning of category, as plain text (no quotes, no
/// escaping), unless the category's warnings are filtered out.
void warn(const QLoggingCategory& category, const QString& message);

} // namespace korvane

#endif
