// Watching mouse grabbers die (internal, not installed): the viewers keep a
// plain pointer to their current grabber and a set of disabled ones, and a
// grabber is not a QObject, so its destructor tells the watchers instead.
#ifndef KORVANE_INTERACTION_MOUSEGRABBERWATCH_P_H
#define KORVANE_INTERACTION_MOUSEGRABBERWATCH_P_H

namespace korvane {

class MouseGrabber;

/// Called by every grabber's destructor, with the grabber still at its
/// address (its derived parts already destroyed: compare it, do not call it).
using MouseGrabberDestroyedWatcher = void (*)(MouseGrabber* grabber);

/// Adds a watcher, once however often it is given; watchers are never removed.
void watchMouseGrabberDestruction(MouseGrabberDestroyedWatcher watcher);

} // namespace korvane

#endif
