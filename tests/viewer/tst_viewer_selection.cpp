// Tests of selection through the OpenGL selection buffer: the nearest named
// object under the pointer wins, background and overflow give -1, the four
// virtual steps run in order, and the default Shift + Left click selects.
#include "viewertest.h"

#include <korvane/camera/camera.h>
#include <korvane/interaction/manipulatedcameraframe.h>

#include <QSignalSpy>
#include <QtTest>

using namespace korvane;
using viewertest::TestViewer;

namespace {

struct Quad {
    QVector<GLuint> names; // pushed before drawing, popped after
    float z;               // depth plane; the camera looks down -Z from +Z
    float x0, y0, x1, y1;  // extent in the plane
};

void drawQuad(const Quad& q)
{
    glBegin(GL_QUADS);
    glVertex3f(q.x0, q.y0, q.z);
    glVertex3f(q.x1, q.y0, q.z);
    glVertex3f(q.x1, q.y1, q.z);
    glVertex3f(q.x0, q.y1, q.z);
    glEnd();
}

// A viewer drawing named quads, which records the steps of a selection.
class SelectionViewer : public TestViewer
{
public:
    QVector<Quad> quads;
    QStringList steps;
    QPoint postPoint;
    QPoint selectedAt;

    SelectionViewer()
    {
        scene = [this]() {
            for (const Quad& q : quads)
                drawQuad(q);
        };
        connect(this, &Korvane::pointSelected, [this](const QMouseEvent* event) {
            steps << "pointSelected";
            selectedAt = event->pos();
        });
    }

protected:
    void beginSelection(const QPoint& point) override
    {
        steps << "begin";
        TestViewer::beginSelection(point);
    }
    void drawWithNames() override
    {
        steps << "drawWithNames";
        for (const Quad& q : quads) {
            for (GLuint name : q.names)
                glPushName(name);
            drawQuad(q);
            for (int i = 0; i < q.names.size(); ++i)
                glPopName();
        }
    }
    void endSelection(const QPoint& point) override
    {
        steps << "end";
        TestViewer::endSelection(point);
    }
    void postSelection(const QPoint& point) override
    {
        steps << "post";
        postPoint = point;
    }
};

const QPoint windowCenter(300, 200);

} // namespace

class tst_ViewerSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nearestObjectIsSelected_data();
    void nearestObjectIsSelected();
    void backgroundSelectsNothing();
    void overflowAndLargerBuffer();
    void recordsWithSeveralNames();
    void noBuffer();
    void selectionRegion();
    void stepsAndSignal();
};

void tst_ViewerSelection::nearestObjectIsSelected_data()
{
    QTest::addColumn<float>("firstZ");
    QTest::addColumn<float>("secondZ");
    QTest::addColumn<int>("expected");

    QTest::newRow("nearer drawn second") << 0.0f << 0.5f << 2;
    QTest::newRow("nearer drawn first") << 0.5f << 0.0f << 1;
    QTest::newRow("same depth: the first drawn") << 0.2f << 0.2f << 1;
}

// A Shift + Left click, the default selection binding, on two overlapping
// quads.
void tst_ViewerSelection::nearestObjectIsSelected()
{
    QFETCH(float, firstZ);
    QFETCH(float, secondZ);
    QFETCH(int, expected);

    SelectionViewer v;
    v.quads = { { { 1 }, firstZ, -0.5f, -0.5f, 0.5f, 0.5f },
                { { 2 }, secondZ, -0.3f, -0.3f, 0.7f, 0.7f } };
    v.capture = true;
    QVERIFY(viewertest::showViewer(v));
    const QColor before = viewertest::pixel(v.frame, v, windowCenter);

    // Sent directly, so that only the selection repaints in between.
    const int draws = v.draws;
    QVERIFY(viewertest::sendMouse(v, QEvent::MouseButtonPress, windowCenter, Qt::LeftButton,
                                  Qt::LeftButton, Qt::ShiftModifier));
    QCOMPARE(v.selectedName(), expected);
    QCOMPARE(v.draws, draws + 1);
    viewertest::sendMouse(v, QEvent::MouseButtonRelease, windowCenter, Qt::LeftButton,
                          Qt::NoButton, Qt::ShiftModifier);
    // The repaint after the selection restored the normal matrices.
    QCOMPARE(viewertest::pixel(v.frame, v, windowCenter), before);
    QVERIFY(!v.camera()->frame()->isManipulated());
}

void tst_ViewerSelection::backgroundSelectsNothing()
{
    SelectionViewer v;
    v.quads = { { { 4 }, 0.0f, -0.5f, -0.5f, 0.5f, 0.5f } };
    QVERIFY(viewertest::showViewer(v));
    v.setSelectedName(17);
    v.select(QPoint(20, 20));
    QCOMPARE(v.selectedName(), -1);
    QCOMPARE(v.steps.last(), QString("post"));
    QCOMPARE(v.postPoint, QPoint(20, 20));
}

void tst_ViewerSelection::overflowAndLargerBuffer()
{
    SelectionViewer v;
    // Fifty stacked quads under the centre: 200 words of hit records.
    for (int i = 0; i < 50; ++i)
        v.quads.append({ { GLuint(100 + i) }, 0.01f * float(i), -0.5f, -0.5f, 0.5f, 0.5f });
    QVERIFY(viewertest::showViewer(v));

    v.setSelectBufferSize(40);
    QCOMPARE(v.selectBufferSize(), 40);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), -1);

    v.setSelectBufferSize(400);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 149); // the nearest, at z = 0.49
    QCOMPARE(v.selectBuffer()[0], GLuint(1)); // records of one name
}

// Records holding two names or none are read with their own length.
void tst_ViewerSelection::recordsWithSeveralNames()
{
    SelectionViewer v;
    v.quads = { { { 7, 8 }, 0.0f, -0.5f, -0.5f, 0.5f, 0.5f },
                { {}, 0.2f, -0.5f, -0.5f, 0.5f, 0.5f },
                { { 9 }, 0.1f, -0.5f, -0.5f, 0.5f, 0.5f } };
    QVERIFY(viewertest::showViewer(v));
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 9);

    v.quads[0].z = 0.3f;
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 7);
}

void tst_ViewerSelection::noBuffer()
{
    SelectionViewer v;
    v.quads = { { { 3 }, 0.0f, -0.5f, -0.5f, 0.5f, 0.5f } };
    QVERIFY(viewertest::showViewer(v));
    v.setSelectBufferSize(0);
    QVERIFY(!v.selectBuffer());
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), -1);
    v.setSelectBufferSize(-5);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), -1);
    v.setSelectBufferSize(16);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 3);
}

void tst_ViewerSelection::selectionRegion()
{
    SelectionViewer v;
    // A thin strip a few pixels right of the centre.
    v.quads = { { { 5 }, 0.0f, 0.02f, -0.5f, 0.03f, 0.5f } };
    QVERIFY(viewertest::showViewer(v));
    const float x = v.camera()->projectedCoordinatesOf(Vec(0.02f, 0.0f, 0.0f)).x;
    QVERIFY(x > 303.0f && x < 310.0f);

    v.select(windowCenter);
    QCOMPARE(v.selectedName(), -1);
    v.setSelectRegionWidth(30);
    QCOMPARE(v.selectRegionWidth(), 30);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 5);
    v.setSelectRegionHeight(1);
    QCOMPARE(v.selectRegionHeight(), 1);
    v.select(windowCenter);
    QCOMPARE(v.selectedName(), 5);
}

void tst_ViewerSelection::stepsAndSignal()
{
    SelectionViewer v;
    v.quads = { { { 6 }, 0.0f, -0.5f, -0.5f, 0.5f, 0.5f } };
    QVERIFY(viewertest::showViewer(v));
    viewertest::press(v, Qt::LeftButton, QPoint(310, 190), Qt::ShiftModifier);
    viewertest::release(v, Qt::LeftButton, QPoint(310, 190), Qt::ShiftModifier);
    QCOMPARE(v.steps, QStringList() << "pointSelected" << "begin" << "drawWithNames" << "end"
                                    << "post");
    QCOMPARE(v.selectedAt, QPoint(310, 190));
    QCOMPARE(v.postPoint, QPoint(310, 190));
    QCOMPARE(v.selectedName(), 6);

    // select(point) runs the four steps without the signal.
    v.steps.clear();
    v.select(QPoint(20, 20));
    QCOMPARE(v.steps, QStringList() << "begin" << "drawWithNames" << "end" << "post");
}

QTEST_MAIN(tst_ViewerSelection)
#include "tst_viewer_selection.moc"
