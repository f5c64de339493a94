// Tests of MouseGrabber: registration in the process-wide pool, its order,
// clearing with and without deletion, and the grabs-mouse flag.
#include <korvane/interaction/mousegrabber.h>

#include <QtTest>

using korvane::Camera;
using korvane::MouseGrabber;

namespace {

// A grabber that grabs the mouse inside a rectangle and counts its own
// destruction.
class RectGrabber : public MouseGrabber
{
public:
    explicit RectGrabber(const QRect& area = QRect(), int* destroyed = nullptr)
        : area_(area), destroyed_(destroyed)
    {
    }
    ~RectGrabber() override
    {
        if (destroyed_)
            ++*destroyed_;
    }
    void checkIfGrabsMouse(int x, int y, const Camera* const) override
    {
        setGrabsMouse(area_.contains(x, y));
    }

private:
    QRect area_;
    int* destroyed_;
};

// A grabber that owns another one and destroys it with itself, as a QObject
// parent does with its children.
class OwningGrabber : public RectGrabber
{
public:
    OwningGrabber(int* destroyed, RectGrabber* owned) : RectGrabber(QRect(), destroyed), owned_(owned) {}
    ~OwningGrabber() override { delete owned_; }

private:
    RectGrabber* owned_;
};

// The grabbers of the pool that are not ones from before the test.
QList<MouseGrabber*> newEntries(const QList<MouseGrabber*>& before)
{
    QList<MouseGrabber*> result;
    for (MouseGrabber* g : MouseGrabber::MouseGrabberPool())
        if (!before.contains(g))
            result.append(g);
    return result;
}

} // namespace

class tst_MouseGrabber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructionRegistersAndDestructionLeaves();
    void addKeepsFirstRegistrationOrder();
    void removeIsSilentWhenAbsent();
    void clearWithoutDeletionKeepsGrabbersAlive();
    void clearWithDeletionDeletesOnlyPoolMembers();
    void clearWithDeletionSurvivesGrabbersOwningOthers();
    void checkIfGrabsMouseReportsThroughFlag();
    void firstGrabbingGrabberInPoolOrderWins();
};

void tst_MouseGrabber::constructionRegistersAndDestructionLeaves()
{
    const int count = MouseGrabber::MouseGrabberPool().count();
    auto* g = new RectGrabber;
    QVERIFY(g->isInMouseGrabberPool());
    QVERIFY(!g->grabsMouse());
    QCOMPARE(MouseGrabber::MouseGrabberPool().count(), count + 1);
    QCOMPARE(MouseGrabber::MouseGrabberPool().last(), g);
    delete g;
    QCOMPARE(MouseGrabber::MouseGrabberPool().count(), count);
    QVERIFY(!MouseGrabber::MouseGrabberPool().contains(g));
}

void tst_MouseGrabber::addKeepsFirstRegistrationOrder()
{
    const QList<MouseGrabber*> before = MouseGrabber::MouseGrabberPool();
    RectGrabber a, b, c;
    a.addInMouseGrabberPool();
    a.addInMouseGrabberPool();
    QCOMPARE(newEntries(before), (QList<MouseGrabber*>{&a, &b, &c}));

    a.removeFromMouseGrabberPool();
    QVERIFY(!a.isInMouseGrabberPool());
    QVERIFY(b.isInMouseGrabberPool());
    a.addInMouseGrabberPool();
    QCOMPARE(newEntries(before), (QList<MouseGrabber*>{&b, &c, &a}));
}

void tst_MouseGrabber::removeIsSilentWhenAbsent()
{
    const int count = MouseGrabber::MouseGrabberPool().count();
    RectGrabber a;
    a.removeFromMouseGrabberPool();
    a.removeFromMouseGrabberPool();
    QCOMPARE(MouseGrabber::MouseGrabberPool().count(), count);
    // Destroying a grabber that is not in the pool leaves the pool alone.
    {
        RectGrabber b;
        b.removeFromMouseGrabberPool();
    }
    QCOMPARE(MouseGrabber::MouseGrabberPool().count(), count);
}

void tst_MouseGrabber::clearWithoutDeletionKeepsGrabbersAlive()
{
    int destroyed = 0;
    auto* a = new RectGrabber(QRect(), &destroyed);
    auto* b = new RectGrabber(QRect(), &destroyed);
    b->clearMouseGrabberPool(false);
    QVERIFY(MouseGrabber::MouseGrabberPool().isEmpty());
    QVERIFY(!a->isInMouseGrabberPool());
    QVERIFY(!b->isInMouseGrabberPool());
    QCOMPARE(destroyed, 0);
    delete a;
    delete b;
    QCOMPARE(destroyed, 2);
    QVERIFY(MouseGrabber::MouseGrabberPool().isEmpty());
}

void tst_MouseGrabber::clearWithDeletionDeletesOnlyPoolMembers()
{
    int destroyed = 0;
    new RectGrabber(QRect(), &destroyed);
    auto* caller = new RectGrabber(QRect(), &destroyed);
    auto* unregistered = new RectGrabber(QRect(), &destroyed);
    unregistered->removeFromMouseGrabberPool();

    caller->clearMouseGrabberPool(true);
    QCOMPARE(destroyed, 2);
    QVERIFY(MouseGrabber::MouseGrabberPool().isEmpty());

    // Grabbers registered afterwards are never deleted by that call.
    auto* later = new RectGrabber(QRect(), &destroyed);
    QVERIFY(later->isInMouseGrabberPool());
    later->removeFromMouseGrabberPool();
    delete later;
    delete unregistered;
    QCOMPARE(destroyed, 4);
}

void tst_MouseGrabber::clearWithDeletionSurvivesGrabbersOwningOthers()
{
    // The owned grabber is destroyed by its owner during the clearing; it
    // must not be deleted a second time.
    int destroyed = 0;
    auto* owned = new RectGrabber(QRect(), &destroyed);
    auto* owner = new OwningGrabber(&destroyed, owned);
    auto* third = new RectGrabber(QRect(), &destroyed);
    // Pool order: owned, owner, third. Put the owner first.
    owned->removeFromMouseGrabberPool();
    owned->addInMouseGrabberPool();
    QVERIFY(MouseGrabber::MouseGrabberPool().indexOf(owner) <
            MouseGrabber::MouseGrabberPool().indexOf(owned));
    third->clearMouseGrabberPool(true);
    QCOMPARE(destroyed, 3);
    QVERIFY(MouseGrabber::MouseGrabberPool().isEmpty());
}

void tst_MouseGrabber::checkIfGrabsMouseReportsThroughFlag()
{
    RectGrabber g(QRect(10, 10, 20, 20));
    g.checkIfGrabsMouse(15, 15, nullptr);
    QVERIFY(g.grabsMouse());
    // Leaving the pool does not reset the flag.
    g.removeFromMouseGrabberPool();
    QVERIFY(g.grabsMouse());
    g.checkIfGrabsMouse(0, 0, nullptr);
    QVERIFY(!g.grabsMouse());
}

void tst_MouseGrabber::firstGrabbingGrabberInPoolOrderWins()
{
    // The walk a viewer makes: the first grabber, in pool order, that reports
    // grabbing is taken and the ones after it are not asked.
    const QList<MouseGrabber*> before = MouseGrabber::MouseGrabberPool();
    RectGrabber first(QRect(0, 0, 50, 50));
    RectGrabber second(QRect(0, 0, 50, 50));
    MouseGrabber* taken = nullptr;
    for (MouseGrabber* g : newEntries(before)) {
        g->checkIfGrabsMouse(5, 5, nullptr);
        if (g->grabsMouse()) {
            taken = g;
            break;
        }
    }
    QCOMPARE(taken, &first);
    QVERIFY(!second.grabsMouse());
}

QTEST_APPLESS_MAIN(tst_MouseGrabber)
#include "tst_mousegrabber.moc"
