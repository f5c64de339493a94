// MouseGrabber: registration of grabbers in the process-wide pool.
#include "mousegrabber.h"
#include "mousegrabberwatch_p.h"

#include <QGlobalStatic>

namespace korvane {

namespace {

struct Pool
{
    QList<MouseGrabber*> grabbers;
    // Grabbers that clearMouseGrabberPool(true) has still to delete. A grabber
    // destroyed meanwhile (for instance as the QObject child of another one)
    // takes itself off this list, so that it is never deleted twice.
    QList<MouseGrabber*> pendingDeletion;
    // Told of every destruction (the viewers drop their pointers to it).
    QList<MouseGrabberDestroyedWatcher> watchers;
};

// Built on first use, so that it exists before any grabber, whatever the order
// of static initialisation; after its destruction at exit the accessor
// returns null and late grabbers simply have nothing to leave.
Q_GLOBAL_STATIC(Pool, pool)

} // namespace

MouseGrabber::MouseGrabber() : grabsMouse_(false) { addInMouseGrabberPool(); }

MouseGrabber::~MouseGrabber()
{
    if (Pool* p = pool()) {
        for (MouseGrabberDestroyedWatcher watcher : p->watchers)
            watcher(this);
        p->grabbers.removeAll(this);
        p->pendingDeletion.removeAll(this);
    }
}

void watchMouseGrabberDestruction(MouseGrabberDestroyedWatcher watcher)
{
    Pool* p = pool();
    if (p && !p->watchers.contains(watcher))
        p->watchers.append(watcher);
}

const QList<MouseGrabber*>& MouseGrabber::MouseGrabberPool()
{
    static const QList<MouseGrabber*> empty;
    const Pool* p = pool();
    return p ? p->grabbers : empty;
}

bool MouseGrabber::isInMouseGrabberPool() const
{
    const Pool* p = pool();
    return p && p->grabbers.contains(const_cast<MouseGrabber*>(this));
}

void MouseGrabber::addInMouseGrabberPool()
{
    Pool* p = pool();
    if (p && !p->grabbers.contains(this))
        p->grabbers.append(this);
}

void MouseGrabber::removeFromMouseGrabberPool()
{
    if (Pool* p = pool())
        p->grabbers.removeAll(this);
}

void MouseGrabber::clearMouseGrabberPool(bool deleteMouseGrabbers)
{
    Pool* p = pool();
    if (!p)
        return;
    if (deleteMouseGrabbers)
        p->pendingDeletion.append(p->grabbers);
    p->grabbers.clear();
    // Each deletion runs a destructor that may destroy other pending grabbers;
    // they leave the pending list themselves.
    while (!p->pendingDeletion.isEmpty())
        delete p->pendingDeletion.takeFirst();
}

} // namespace korvane
