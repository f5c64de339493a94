// Tests of the viewer's state file: the numbered file names, the XML layout
// element by element, round trips between two viewers and through a second
// process (as a user reopening the application), saving on close, on exit
// and for all viewers, the message box of every file problem, and restoring
// files that are not XML, carry another version, lack elements or hold
// malformed numbers.
//
// Run with "--restore-child <in> <out>" the executable is that second
// process: it restores <in> into a fresh viewer and saves the result to <out>.
#include "bindingtable.h"
#include "modalanswerer.h"
#include "viewertest.h"
#include "warningcatcher.h"

#include <korvane/camera/camera.h>
#include <korvane/frames/keyframeinterpolator.h>
#include <korvane/interaction/manipulatedcameraframe.h>
#include <korvane/interaction/manipulatedframe.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace korvane;
using viewertest::TestViewer;
using viewertest::state::Left;

// Reads the viewer's private state for the tests.
struct KorvaneTestPeer {
    // Relies on the viewer granting this struct access to its private members, so the struct has
    // to keep its name and stay outside the unnamed namespace below.
    static QPoint previousPosition(const Korvane& v) { return v.prevPos_; }
};

namespace {

// Gives an empty document when the file cannot be opened or does not parse. Its elements are then
// null, and looking up children or attributes yields empty values, so a test fails on its
// comparison instead of crashing.
QDomDocument readDocument(const QString& path)
{
    QDomDocument document;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

// Lists only child elements, in document order and with repeats. Text and comments are passed
// over.
QStringList childTags(const QDomElement& element)
{
    QStringList tags;
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        tags << e.tagName();
    return tags;
}

QStringList attributeNames(const QDomElement& element)
{
    QStringList names;
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i)
        names << attributes.item(i).nodeName();
    // The order in a QDomNamedNodeMap is not defined, so the names are sorted to make comparisons
    // stable. Upper case sorts before lower case, which is why "FPSIsDisplayed" comes ahead of
    // "axisIsDrawn" in the expected lists.
    names.sort();
    return names;
}

// The first difference between two elements (tags, attributes and children
// in order), or an empty string when they are equal.
QString difference(const QDomElement& a, const QDomElement& b, const QString& path = QString())
{
    // The path grows with the recursion, so a failing test prints where the documents part, for
    // instance "/Korvane/State/foregroundColor@red: 10 vs 11".
    const QString here = path + QLatin1Char('/') + a.tagName();
    if (a.tagName() != b.tagName())
        return here + " vs " + b.tagName();
    // The sets of names are compared first, so the loop below can go through the names of one side
    // only and still miss nothing.
    if (attributeNames(a) != attributeNames(b))
        return here + ": attributes " + attributeNames(a).join(',') + " vs "
               + attributeNames(b).join(',');
    // Values are compared as text: 2.5 and 2.50 would count as different.
    for (const QString& name : attributeNames(a))
        if (a.attribute(name) != b.attribute(name))
            return here + "@" + name + ": " + a.attribute(name) + " vs " + b.attribute(name);
    QDomElement ca = a.firstChildElement();
    QDomElement cb = b.firstChildElement();
    // Both lists of children are walked in step, so the same children in another order are a
    // difference too. The loop ends with the shorter list.
    for (; !ca.isNull() && !cb.isNull(); ca = ca.nextSiblingElement(), cb = cb.nextSiblingElement()) {
        const QString d = difference(ca, cb, here);
        if (!d.isEmpty())
            return d;
    }
    // One side still has a child after the other ran out.
    if (!ca.isNull() || !cb.isNull())
        return here + ": child count";
    return QString();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failing QVERIFY marks the test as failed but returns only from this helper, so the calling
    // test goes on. The same holds for the other helpers here that use these macros.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

bool near(float a, float b)
{
    // The tolerance is relative for values above 1 and absolute below: 3.25 may be off by 3.25e-5,
    // but 0.01 by 1e-5. It absorbs what is lost when floats are written as text and read back.
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b));
}

bool near(const Vec& a, const Vec& b)
{
    // The same rule as for floats, applied to the length of the difference vector.
    return (a - b).norm() <= 1e-5f * std::max(1.0f, b.norm());
}

bool near(const Quaternion& a, const Quaternion& b)
{
    // q and -q are the same rotation.
    double same = 0.0, opposite = 0.0;
    // Adds up the distance from a to b and from a to -b, and the smaller sum decides. With a = (0,
    // 0, 0, 1) and b = (0, 0, 0, -1) the first is 2 and the second 0, so they count as near.
    for (int i = 0; i < 4; ++i) {
        same += std::fabs(a[i] - b[i]);
        opposite += std::fabs(a[i] + b[i]);
    }
    return std::min(same, opposite) < 1e-5;
}

// A viewer state that differs from the defaults everywhere the file records
// something.
void configure(Korvane& v, ManipulatedFrame& frame)
{
    // Changing a value in this function also means changing checkConfigured(), the literals in
    // documentLayout() and the fixture data/configured.xml, which fileOfEitherQtBuild() compares
    // byte for byte.
    v.window()->resize(500, 350);
    v.window()->move(40, 30);
    v.setForegroundColor(QColor(10, 20, 30));
    v.setBackgroundColor(QColor(200, 100, 50));
    v.setAxisIsDrawn(true);
    v.setGridIsDrawn(true);
    v.setFPSIsDisplayed(true);
    v.setZBufferIsDisplayed(true);

    Camera* camera = v.camera();
    camera->setType(Camera::ORTHOGRAPHIC);
    camera->setFieldOfView(0.6f);
    // This has to be set before camera editing is switched on below, because editing puts a
    // coefficient of 5 in its place and gives this one back at the end.
    camera->setZNearCoefficient(0.01f);
    camera->setZClippingCoefficient(2.5f);
    camera->setIODistance(0.07f);
    camera->setPhysicalDistanceToScreen(0.6f);
    camera->setFocusDistance(3.25f);
    camera->setPhysicalScreenWidth(0.45f);
    camera->frame()->setFlySpeed(0.125f);

    // addKeyFrameToPath() records where the camera is at that moment, so it is moved before each
    // call. Path 3 gets two key frames and path 7 one. The final position and orientation come
    // last, otherwise these moves would overwrite them.
    camera->setPosition(Vec(0.0f, 0.0f, 4.0f));
    camera->addKeyFrameToPath(3);
    camera->setPosition(Vec(1.0f, 0.5f, 3.0f));
    camera->addKeyFrameToPath(3);
    camera->setPosition(Vec(-2.0f, 1.0f, 2.0f));
    camera->addKeyFrameToPath(7);
    camera->setPosition(Vec(1.0f, 2.0f, 3.0f));
    camera->setOrientation(Quaternion(Vec(0.2f, 1.0f, 0.3f), 0.8));

    // Fly mode, and a camera edited with a coefficient of its own.
    v.toggleCameraMode();
    // Leaves the viewer in editing mode with a coefficient of 5, while the file is expected to
    // hold 2.5.
    v.setCameraIsEdited(true);

    frame.setPosition(Vec(0.5f, -1.0f, 2.0f));
    frame.setOrientation(Quaternion(Vec(1.0f, 0.0f, 1.0f), 1.2));
    frame.setRotationSensitivity(2.0f);
    // The file gets a ManipulatedFrame element only while the viewer has such a frame.
    v.setManipulatedFrame(&frame);
}

// The state of configure(), as restored into another viewer.
void checkConfigured(Korvane& v, const ManipulatedFrame& frame)
{
    // The frame passed in must be the one set on the viewer before it was restored. The geometry
    // can be compared at once because the restore has already returned.
    QCOMPARE(v.window()->size(), QSize(500, 350));
    QCOMPARE(v.window()->pos(), QPoint(40, 30));
    QCOMPARE(v.foregroundColor(), QColor(10, 20, 30));
    QCOMPARE(v.backgroundColor(), QColor(200, 100, 50));
    QVERIFY(v.axisIsDrawn());
    QVERIFY(v.gridIsDrawn());
    QVERIFY(v.FPSIsDisplayed());
    QVERIFY(v.zBufferIsDisplayed());
    // These were left at their defaults by configure(), so the restore must not have switched
    // them.
    QVERIFY(v.textIsEnabled());
    QVERIFY(!v.displaysInStereo());
    QVERIFY(!v.isFullScreen());
    // The camera mode is checked through its effect on the mouse: in fly mode the left button
    // moves forward.
    QCOMPARE(v.mouseAction(Left), Korvane::MOVE_FORWARD);

    const Camera* camera = v.camera();
    QCOMPARE(camera->type(), Camera::ORTHOGRAPHIC);
    QVERIFY(near(camera->fieldOfView(), 0.6f));
    QVERIFY(near(camera->zNearCoefficient(), 0.01f));
    QVERIFY(near(camera->IODistance(), 0.07f));
    QVERIFY(near(camera->physicalDistanceToScreen(), 0.6f));
    QVERIFY(near(camera->focusDistance(), 3.25f));
    QVERIFY(near(camera->physicalScreenWidth(), 0.45f));
    QVERIFY(near(camera->frame()->flySpeed(), 0.125f));
    QVERIFY(near(camera->position(), Vec(1.0f, 2.0f, 3.0f)));
    QVERIFY(near(camera->orientation(), Quaternion(Vec(0.2f, 1.0f, 0.3f), 0.8)));

    // Edited: 5 while editing, the saved coefficient once editing ends.
    QVERIFY(v.cameraIsEdited());
    // Compared exactly, since 5 is set by the viewer and does not pass through the text of the
    // file.
    QCOMPARE(camera->zClippingCoefficient(), 5.0f);

    const KeyFrameInterpolator* path3 = camera->keyFrameInterpolator(3);
    const KeyFrameInterpolator* path7 = camera->keyFrameInterpolator(7);
    QVERIFY(path3);
    QVERIFY(path7);
    QCOMPARE(path3->numberOfKeyFrames(), 2);
    QCOMPARE(path7->numberOfKeyFrames(), 1);
    // Key frames are counted from 0, so this is the second of the two positions recorded for path
    // 3.
    QVERIFY(near(path3->keyFrame(1).position(), Vec(1.0f, 0.5f, 3.0f)));
    QVERIFY(near(path7->keyFrame(0).position(), Vec(-2.0f, 1.0f, 2.0f)));
    // Key frames added without a time are one second apart, the first at 0.
    QCOMPARE(path3->keyFrameTime(1), 1.0f);
    // Makes sure that the paths came back under their own indices and that no others were created
    // along the way.
    for (int i = 0; i < 20; ++i)
        if (i != 3 && i != 7)
            QVERIFY(!camera->keyFrameInterpolator(i));

    QVERIFY(near(frame.position(), Vec(0.5f, -1.0f, 2.0f)));
    QVERIFY(near(frame.orientation(), Quaternion(Vec(1.0f, 0.0f, 1.0f), 1.2)));
    QVERIFY(near(frame.rotationSensitivity(), 2.0f));

    // Ending the editing brings back the coefficient read from the file. It also changes the
    // viewer, so whoever wants to save the restored state must do that before calling this
    // function.
    v.setCameraIsEdited(false);
    QVERIFY(near(camera->zClippingCoefficient(), 2.5f));
}

// Saves into `name` the state of a shown viewer set up by configure().
void saveConfigured(const QString& name)
{
    // The viewer lives only inside this function. The name is used without a number only if no
    // other viewer exists during the call, and once it returns a new viewer can again be the first
    // and read the same file.
    TestViewer v;
    ManipulatedFrame frame;
    QVERIFY(viewertest::showViewer(v));
    configure(v, frame);
    v.setStateFileName(name);
    v.saveStateToFile();
}

// Restores `name` into a new shown viewer, saves that viewer into `again`,
// then checks the restored state.
void restoreAndSaveAgain(const QString& name, const QString& again)
{
    TestViewer v;
    ManipulatedFrame frame;
    // Set before the restore, because the ManipulatedFrame element of the file is ignored by a
    // viewer without such a frame.
    v.setManipulatedFrame(&frame);
    QVERIFY(viewertest::showViewer(v));
    v.setStateFileName(name);
    QVERIFY(v.restoreStateFromFile());
    // Saved under the second name before checkConfigured() runs, as that function ends the camera
    // editing and the two documents would then differ in "cameraIsEdited".
    v.setStateFileName(again);
    v.saveStateToFile();
    checkConfigured(v, frame);
}

// The second process: restore a file into a fresh viewer, save it elsewhere.
int restoreChild(const QString& in, const QString& out)
{
    // Qt Test is not running in this process, so failures are reported through the exit code: 3
    // when the viewer could not be shown, 2 when nothing was restored, 4 when no file was written
    // and 0 on success.
    TestViewer viewer;
    ManipulatedFrame frame;
    viewer.setManipulatedFrame(&frame);
    if (!viewertest::showViewer(viewer))
        return 3;
    viewer.setStateFileName(in);
    if (!viewer.restoreStateFromFile())
        return 2;
    viewer.setStateFileName(out);
    viewer.saveStateToFile();
    return QFileInfo::exists(out) ? 0 : 4;
}

// A viewer that stores one element of its own in the state file, and looks
// at the file on disk while a save is under way.
class ExtendedViewer : public TestViewer
{
public:
    QString extra = QStringLiteral("none");
    QString snoopedPath;
    // Filled by domElement(), which is const, hence mutable.
    mutable QByteArray snooped;

    QDomElement domElement(const QString& name, QDomDocument& document) const override
    {
        // domElement() is called while the document of a save is being built, so what is read here
        // is what the disk holds at that point. The marker "<absent>" keeps a missing file apart
        // from an empty one. With no path set nothing is read.
        if (!snoopedPath.isEmpty()) {
            QFile file(snoopedPath);
            snooped = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
        }
        // The base class builds the complete element first and the extra one is appended, so it
        // ends up as the last child of the root.
        QDomElement e = Korvane::domElement(name, document);
        QDomElement mine = document.createElement(QStringLiteral("Extra"));
        mine.setAttribute(QStringLiteral("value"), extra);
        e.appendChild(mine);
        return e;
    }
    void initFromDOMElement(const QDomElement& element) override
    {
        // The base class restores its own elements first. A file without the extra element leaves
        // the current value alone.
        Korvane::initFromDOMElement(element);
        const QDomElement mine = element.firstChildElement(QStringLiteral("Extra"));
        if (!mine.isNull())
            extra = mine.attribute(QStringLiteral("value"));
    }
};

} // namespace

// Viewers are made inside each test and not shared, because the file name a viewer uses depends on
// how many others were created before it and are still alive. Keep that in mind when adding a
// second viewer to a test.
class tst_ViewerState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void stateFileNames_data();
    void stateFileNames();
    void numberingFollowsThePool();

    void documentLayout();
    void geometryInFullScreen();
    void clippingOfTheEditedCamera();

    void roundTripBetweenViewers();
    void roundTripWithBothViewersAlive();
    void roundTripInAnotherProcess();
    void fileOfEitherQtBuild();
    void derivedViewerElements();

    void savesOnClose();
    void savesAllViewers();
    void olderNames();

    void emptyNameDisablesTheFile();
    void absentFileRestoresNothing();
    void saveErrors_data();
    void saveErrors();
    void createsMissingDirectory();
    void saveNeverTruncatesTheFile();

    void versions_data();
    void versions();
    void commentEndsTheReading();
    void malformedNumbers();
    void hostileFilesNeverCrash_data();
    void hostileFilesNeverCrash();
    void manipulatedFrameElement();

private:
    // Only builds the full path. Some tests use relative names instead, which lead to the same
    // directory because initTestCase() makes it the working directory.
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    QString previousDir_;
};

void tst_ViewerState::initTestCase()
{
    QVERIFY(dir_.isValid());
    // The tests close and destroy their windows again and again. Without this, the last one to
    // close would ask the application to quit while later tests still need it.
    qApp->setQuitOnLastWindowClosed(false);
    previousDir_ = QDir::currentPath();
    // The default name ".korvane.xml" is relative, so viewers that keep it read and write inside
    // the temporary directory.
    QDir::setCurrent(dir_.path());
}

void tst_ViewerState::cleanupTestCase()
{
    // Has to happen while dir_ still exists: it is removed with the test object, and some
    // platforms refuse to remove the working directory.
    QDir::setCurrent(previousDir_);
}

// ---------------------------------------------------------------------------
// File names

void tst_ViewerState::stateFileNames_data()
{
    // The columns are the name given to three viewers and what each of them then reports, in the
    // order of their creation. The first uses the name as given, the next ones get 1 and 2.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("third");
    // The number goes before the extension, and the name starting with a dot keeps "korvane" as
    // part of its base: ".korvane.xml" gives ".korvane1.xml". With an extension but no directory,
    // the numbered names begin with "./".
    QTest::newRow("default") << ".korvane.xml" << ".korvane.xml" << "./.korvane1.xml"
                             << "./.korvane2.xml";
    QTest::newRow("no extension") << "scene" << "scene" << "scene1" << "scene2";
    QTest::newRow("directory") << "dir/view.xml" << "dir/view.xml" << "dir/view1.xml"
                               << "dir/view2.xml";
    QTest::newRow("absolute") << "/tmp/a.b/state.xml" << "/tmp/a.b/state.xml"
                              << "/tmp/a.b/state1.xml" << "/tmp/a.b/state2.xml";
    // The dot belongs to the directory, so the file has no extension and the number goes at the
    // very end.
    QTest::newRow("dotted directory") << "a.b/scene" << "a.b/scene" << "a.b/scene1"
                                      << "a.b/scene2";
    // Stays empty for every viewer. A number added here would give a file called "1" and switch
    // the state file back on.
    QTest::newRow("empty") << "" << "" << "" << "";
}

void tst_ViewerState::stateFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, third);
    // All three must be alive at once, since their order of creation decides the numbers.
    TestViewer a, b, c;
    QCOMPARE(a.stateFileName(), QString(".korvane.xml"));
    for (Korvane* v : { static_cast<Korvane*>(&a), static_cast<Korvane*>(&b),
                        static_cast<Korvane*>(&c) }) {
        // Each viewer is given the same plain name. The number is not part of what is set: it
        // appears when the name is read.
        v->setStateFileName(name);
    }
    QCOMPARE(a.stateFileName(), first);
    QCOMPARE(b.stateFileName(), second);
    QCOMPARE(c.stateFileName(), third);
}

void tst_ViewerState::numberingFollowsThePool()
{
    // Held by a pointer so that it can be destroyed before the two viewers created after it.
    auto a = std::make_unique<TestViewer>();
    TestViewer b, c;
    QCOMPARE(c.stateFileName(), QString("./.korvane2.xml"));
    // With the first viewer gone, the others move up by one: b loses its number and c goes from 2
    // to 1. A file name remembered from before is therefore no longer valid.
    a.reset();
    QCOMPARE(b.stateFileName(), QString(".korvane.xml"));
    QCOMPARE(c.stateFileName(), QString("./.korvane1.xml"));
}

// ---------------------------------------------------------------------------
// Layout

void tst_ViewerState::documentLayout()
{
    TestViewer v;
    ManipulatedFrame frame;
    QVERIFY(viewertest::showViewer(v));
    configure(v, frame);
    v.setStateFileName(path("layout.xml"));
    // Nothing is queued as an answer. It is here to record any message box the save might open.
    ModalAnswerer answerer;
    v.saveStateToFile();
    QCOMPARE(answerer.titles, QStringList());

    QFile file(path("layout.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The text is checked before parsing, since a parsed document no longer shows line breaks or
    // the indent of two spaces per level.
    QVERIFY(text.startsWith("<!DOCTYPE KORVANE>\n<Korvane "));
    QVERIFY(text.contains("\n  <State "));
    QVERIFY(text.contains("\n    <foregroundColor "));

    const QDomDocument document = readDocument(path("layout.xml"));
    QCOMPARE(document.doctype().name(), QString("KORVANE"));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QString("Korvane"));
    QCOMPARE(attributeNames(root), QStringList() << "version");
    QCOMPARE(root.attribute("version"), QString("2.1.1"));
    // childTags() keeps the document order, so this fixes the order of the elements as well as
    // their presence.
    QCOMPARE(childTags(root), QStringList() << "State"
                                            << "Display"
                                            << "Geometry"
                                            << "Camera"
                                            << "ManipulatedFrame");

    const QDomElement state = root.firstChildElement("State");
    // attributeNames() sorts, so these lists say which attributes exist but not in which order
    // they are written.
    QCOMPARE(attributeNames(state), QStringList() << "cameraMode" << "stereo");
    QCOMPARE(state.attribute("stereo"), QString("false"));
    QCOMPARE(state.attribute("cameraMode"), QString("fly"));
    QCOMPARE(childTags(state), QStringList() << "foregroundColor" << "backgroundColor");
    const QDomElement foreground = state.firstChildElement("foregroundColor");
    QCOMPARE(attributeNames(foreground), QStringList() << "blue" << "green" << "red");
    QCOMPARE(foreground.attribute("red"), QString("10"));
    QCOMPARE(foreground.attribute("green"), QString("20"));
    QCOMPARE(foreground.attribute("blue"), QString("30"));
    const QDomElement background = state.firstChildElement("backgroundColor");
    QCOMPARE(background.attribute("red"), QString("200"));
    QCOMPARE(background.attribute("green"), QString("100"));
    QCOMPARE(background.attribute("blue"), QString("50"));

    const QDomElement display = root.firstChildElement("Display");
    QCOMPARE(attributeNames(display), QStringList() << "FPSIsDisplayed"
                                                    << "axisIsDrawn"
                                                    << "cameraIsEdited"
                                                    << "gridIsDrawn"
                                                    << "zBufferIsDisplayed");
    // configure() switched all of these on, so a single expected value serves for the whole
    // element.
    for (const QString& name : attributeNames(display))
        QCOMPARE(display.attribute(name), QString("true"));

    const QDomElement geometry = root.firstChildElement("Geometry");
    QCOMPARE(attributeNames(geometry), QStringList() << "fullScreen"
                                                     << "height"
                                                     << "posX"
                                                     << "posY"
                                                     << "width");
    QCOMPARE(geometry.attribute("fullScreen"), QString("false"));
    QCOMPARE(geometry.attribute("width"), QString("500"));
    QCOMPARE(geometry.attribute("height"), QString("350"));
    QCOMPARE(geometry.attribute("posX"), QString("40"));
    QCOMPARE(geometry.attribute("posY"), QString("30"));

    // The camera's and the frame's own elements, placed here.
    const QDomElement camera = root.firstChildElement("Camera");
    // There is one KeyFrameInterpolator for each path of the camera, here 3 and 7, in increasing
    // order of index.
    QCOMPARE(childTags(camera), QStringList() << "Parameters"
                                              << "Stereo"
                                              << "ManipulatedCameraFrame"
                                              << "KeyFrameInterpolator"
                                              << "KeyFrameInterpolator");
    // The camera as it is when not edited.
    QDomDocument scratch;
    // The file holds the coefficient 2.5 while the edited camera uses 5. Editing has to end first,
    // or the camera's own element would differ from the saved one.
    v.setCameraIsEdited(false);
    QCOMPARE(difference(camera, v.camera()->domElement("Camera", scratch)), QString());
    QCOMPARE(camera.firstChildElement("KeyFrameInterpolator").attribute("index"), QString("3"));
    QCOMPARE(camera.lastChildElement("KeyFrameInterpolator").attribute("index"), QString("7"));
    const QDomElement manipulated = root.firstChildElement("ManipulatedFrame");
    QCOMPARE(difference(manipulated, frame.domElement("ManipulatedFrame", scratch)), QString());

    // Without a manipulated frame, and in revolve mode.
    v.setManipulatedFrame(nullptr);
    // The second save goes to the same file and replaces it, so the document read next shows only
    // the new state.
    v.toggleCameraMode();
    v.saveStateToFile();
    const QDomElement again = readDocument(path("layout.xml")).documentElement();
    QCOMPARE(childTags(again),
             QStringList() << "State" << "Display" << "Geometry" << "Camera");
    QCOMPARE(again.firstChildElement("State").attribute("cameraMode"), QString("revolve"));
}

void tst_ViewerState::geometryInFullScreen()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // Moved before going to full screen, because this is the position the viewer has to remember
    // and write as prevPosX and prevPosY.
    v.move(70, 50);
    v.setFullScreen(true);
    v.setStateFileName(path("full.xml"));
    v.saveStateToFile();
    const QDomElement geometry =
        readDocument(path("full.xml")).documentElement().firstChildElement("Geometry");
    // In full screen the size and position of the window say nothing useful, so only the position
    // to return to is stored.
    QCOMPARE(attributeNames(geometry), QStringList() << "fullScreen" << "prevPosX" << "prevPosY");
    QCOMPARE(geometry.attribute("fullScreen"), QString("true"));
    QCOMPARE(geometry.attribute("prevPosX"), QString("70"));
    QCOMPARE(geometry.attribute("prevPosY"), QString("50"));

    TestViewer w;
    QVERIFY(viewertest::showViewer(w));
    v.setFullScreen(false);
    // v stays alive, which makes w the second viewer, but it no longer uses the file.
    v.setStateFileName(QString());
    w.setStateFileName(path("full.xml"));
    // w is the second viewer of the pool.
    QFile::copy(path("full.xml"), path("full1.xml"));
    // w looks for full1.xml and not full.xml, so the copy has to exist before this call.
    QVERIFY(w.restoreStateFromFile());
    QVERIFY(w.isFullScreen());
    // The window system applies the change of state later, so the test polls for it instead of
    // checking once.
    QTRY_VERIFY(w.windowState() & Qt::WindowFullScreen);
    // The position from the file is kept aside during full screen and is applied only on leaving
    // it, as the end of the test shows.
    QCOMPARE(KorvaneTestPeer::previousPosition(w), QPoint(70, 50));
    w.setFullScreen(false);
    QTRY_COMPARE(w.pos(), QPoint(70, 50));
}

// The file records the coefficient of normal viewing, not the 5 used while
// the camera is edited.
void tst_ViewerState::clippingOfTheEditedCamera()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    // 2.25 has an exact binary form, so it can be compared as the text "2.25" and as a float
    // without a tolerance.
    v.camera()->setZClippingCoefficient(2.25f);
    v.setCameraIsEdited(true);
    QDomDocument document;
    // The element is built directly, without going through a file.
    const QDomElement root = v.domElement("Korvane", document);
    QCOMPARE(root.firstChildElement("Display").attribute("cameraIsEdited"), QString("true"));
    QCOMPARE(root.firstChildElement("Camera")
                 .firstChildElement("Parameters")
                 .attribute("zClippingCoefficient"),
             QString("2.25"));
    // Building the element must not disturb the camera: it still has the editing value afterwards.
    QCOMPARE(v.camera()->zClippingCoefficient(), 5.0f);
    v.setCameraIsEdited(false);
    QCOMPARE(v.camera()->zClippingCoefficient(), 2.25f);
}

// ---------------------------------------------------------------------------
// Round trips

void tst_ViewerState::roundTripBetweenViewers()
{
    // Covers the save and the restore, so the empty list at the end means that neither opened a
    // message box.
    ModalAnswerer answerer;
    // The viewer that saves is gone when this returns, so the one in restoreAndSaveAgain() is
    // again the first and opens trip.xml itself and not trip1.xml.
    saveConfigured(path("trip.xml"));
    // Saved again, the restored state gives the same document.
    restoreAndSaveAgain(path("trip.xml"), path("trip-again.xml"));
    QCOMPARE(difference(readDocument(path("trip.xml")).documentElement(),
                        readDocument(path("trip-again.xml")).documentElement()),
             QString());
    QCOMPARE(answerer.titles, QStringList());
}

void tst_ViewerState::roundTripWithBothViewersAlive()
{
    TestViewer first;
    ManipulatedFrame frame;
    QVERIFY(viewertest::showViewer(first));
    configure(first, frame);
    first.setStateFileName(path("alive.xml"));
    first.saveStateToFile();

    TestViewer second;
    ManipulatedFrame otherFrame;
    second.setManipulatedFrame(&otherFrame);
    QVERIFY(viewertest::showViewer(second));
    second.setStateFileName(path("alive.xml"));
    QCOMPARE(second.stateFileName(), path("alive1.xml"));
    // Its own numbered file does not exist yet. The file of the first viewer must not be used
    // instead.
    QVERIFY(!second.restoreStateFromFile());
    // Once a copy carries the numbered name, the second viewer can restore the state of the first.
    QVERIFY(QFile::copy(path("alive.xml"), path("alive1.xml")));
    QVERIFY(second.restoreStateFromFile());
    checkConfigured(second, otherFrame);
    first.setCameraIsEdited(false);
}

// As a user reopening the application: another process restores the file
// and saves what it restored.
void tst_ViewerState::roundTripInAnotherProcess()
{
    {
        // The block destroys this viewer before another is created further down. Otherwise
        // "reopened" would be the second viewer and would look for a numbered file.
        TestViewer v;
        ManipulatedFrame frame;
        QVERIFY(viewertest::showViewer(v));
        configure(v, frame);
        v.setStateFileName(path("process.xml"));
        v.saveStateToFile();
    }
    QProcess child;
    // The child's messages go to the output of this test, where they can be read when it fails.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same executable. main() recognises the option and runs restoreChild() instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(),
                QStringList() << "--restore-child" << path("process.xml") << path("process-out.xml"));
    // Waits up to a minute. The result is also false when the child could not be started.
    QVERIFY(child.waitForFinished(60000));
    // A crash is told apart from a normal end here, and the exit code then names the step that
    // failed (see restoreChild()).
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(difference(readDocument(path("process.xml")).documentElement(),
                        readDocument(path("process-out.xml")).documentElement()),
             QString());

    TestViewer reopened;
    ManipulatedFrame frame;
    reopened.setManipulatedFrame(&frame);
    QVERIFY(viewertest::showViewer(reopened));
    reopened.setStateFileName(path("process-out.xml"));
    QVERIFY(reopened.restoreStateFromFile());
    checkConfigured(reopened, frame);
}

// The Qt 5 and the Qt 6 builds write the same file for the same viewer, and
// each reads the other's file and saves it again byte for byte: both builds
// run this test against data/configured.xml, written by the Qt 5 build.
void tst_ViewerState::fileOfEitherQtBuild()
{
    // The fixture lies with the sources and not in the working directory, which initTestCase() has
    // changed. An empty result means that it was not found.
    const QString written = QFINDTESTDATA("data/configured.xml");
    QVERIFY(!written.isEmpty());
    QFile fixture(written);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray expected = fixture.readAll();
    const auto bytesOf = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    saveConfigured(path("either.xml"));
    // Stricter than difference(): the order of attributes, the spacing and the way numbers are
    // written must agree as well.
    QCOMPARE(bytesOf(path("either.xml")), expected);
    // Restores straight from the fixture and saves to another name, so the fixture itself is not
    // written.
    restoreAndSaveAgain(written, path("either-again.xml"));
    QCOMPARE(bytesOf(path("either-again.xml")), expected);
}

void tst_ViewerState::derivedViewerElements()
{
    // The viewer is not shown: saving and restoring work without a visible window.
    ExtendedViewer v;
    v.extra = QStringLiteral("kept");
    v.setStateFileName(path("extended.xml"));
    v.saveStateToFile();
    QCOMPARE(childTags(readDocument(path("extended.xml")).documentElement()).last(),
             QString("Extra"));
    // The value is changed after saving, so finding "kept" again shows that it came from the file.
    v.extra = QStringLiteral("changed");
    QVERIFY(v.restoreStateFromFile());
    QCOMPARE(v.extra, QString("kept"));
}

// ---------------------------------------------------------------------------
// Automatic saving and older names

void tst_ViewerState::savesOnClose()
{
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setAxisIsDrawn(true);
    v.setStateFileName(path("close.xml"));
    // close() returns true when the window accepted being closed. There is no explicit save in
    // this test, so the file read next comes from the closing alone.
    QVERIFY(v.close());
    const QDomElement display =
        readDocument(path("close.xml")).documentElement().firstChildElement("Display");
    QCOMPARE(display.attribute("axisIsDrawn"), QString("true"));

    // Destruction alone does not save.
    {
        TestViewer w;
        w.setStateFileName(path("destroyed.xml"));
    }
    QVERIFY(!QFileInfo::exists(path("destroyed.xml")));
}

void tst_ViewerState::savesAllViewers()
{
    // Viewers of earlier tests may have used the default name in this directory. A leftover file
    // would let the checks below pass without a save.
    QFile::remove(".korvane.xml");
    QFile::remove(".korvane1.xml");
    TestViewer a, b;
    // Only b draws the grid, so "true" in .korvane1.xml shows that each viewer wrote its own state
    // to its own file.
    b.setGridIsDrawn(true);
    Korvane::saveStateToFileForAllViewers();
    QVERIFY(QFileInfo::exists(path(".korvane.xml")));
    QCOMPARE(readDocument(path(".korvane1.xml"))
                 .documentElement()
                 .firstChildElement("Display")
                 .attribute("gridIsDrawn"),
             QString("true"));
}

void tst_ViewerState::olderNames()
{
#ifdef KORVANE_DISABLE_DEPRECATED
    QSKIP("The library is built without the older names");
#else
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    TestViewer v;
    {
        // Each block has its own catcher, so every comparison sees only the warnings of that
        // block.
        WarningCatcher catcher;
        v.saveToFile(path("older.xml"));
        QCOMPARE(catcher.warnings(),
                 QStringList() << "saveToFile() is deprecated, use saveStateToFile() instead.");
        // The older function also changes the state file name to the one it was given, and the
        // name stays after the call.
        QCOMPARE(v.stateFileName(), path("older.xml"));
        QVERIFY(QFileInfo::exists(path("older.xml")));
    }
    {
        WarningCatcher catcher;
        // Pointing the viewer somewhere else first shows that restoreFromFile() sets the name
        // again.
        v.setStateFileName(path("elsewhere.xml"));
        QVERIFY(v.restoreFromFile(path("older.xml")));
        QCOMPARE(catcher.warnings(),
                 QStringList()
                     << "restoreFromFile() is deprecated, use restoreStateFromFile() instead.");
        QCOMPARE(v.stateFileName(), path("older.xml"));
    }
    {
        WarningCatcher catcher;
        // Without an argument the older functions use the current name and leave it unchanged.
        // Each call still gives its own warning.
        QVERIFY(v.restoreFromFile());
        v.saveToFile();
        QCOMPARE(catcher.warnings().size(), 2);
        QCOMPARE(v.stateFileName(), path("older.xml"));
    }
QT_WARNING_POP
#endif
}

// ---------------------------------------------------------------------------
// Failures

void tst_ViewerState::emptyNameDisablesTheFile()
{
    TestViewer v;
    v.setStateFileName(QString());
    ModalAnswerer answerer;
    WarningCatcher catcher;
    // Hidden files are listed too, because the default state file name starts with a dot and would
    // go unnoticed otherwise.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
    v.saveStateToFile();
    // Nothing is read or written and nobody is told: an empty name is a way to switch the file
    // off, not an error.
    QVERIFY(!v.restoreStateFromFile());
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), before);
    QCOMPARE(catcher.warnings(), QStringList());
    QCOMPARE(answerer.titles, QStringList());
}

void tst_ViewerState::absentFileRestoresNothing()
{
    TestViewer v;
    v.setStateFileName(path("absent.xml"));
    ModalAnswerer answerer;
    WarningCatcher catcher;
    // A missing file is normal on a first start, so it is reported only through the return value,
    // without a warning or a message box.
    QVERIFY(!v.restoreStateFromFile());
    QCOMPARE(catcher.warnings(), QStringList());
    QCOMPARE(answerer.titles, QStringList());
    // A directory is not a file either.
    v.setStateFileName(dir_.path());
    // Restoring from a directory is silent, whereas saving to one opens a message box (see
    // saveErrors()).
    QVERIFY(!v.restoreStateFromFile());
    QCOMPARE(answerer.titles, QStringList());
}

void tst_ViewerState::saveErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // A text ending in a line break is only the start of the message. The rest comes from the
    // system and differs between platforms, so saveErrors() does not compare it literally.
    QTest::newRow("directory") << "." << "State file name is a directory (.) and not a file.";
    // Saving creates one missing directory level, as createsMissingDirectory() shows, but not two
    // at once.
    QTest::newRow("two missing levels") << "a/b/state.xml" << "Unable to create directory a/b";
    QTest::newRow("file as directory") << "plain/state.xml"
                                       << "Unable to save to file plain/state.xml:\n";
}

void tst_ViewerState::saveErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    // An ordinary file that the last row uses as if it were a directory, so opening
    // "plain/state.xml" must fail.
    writeFile(path("plain"), "not a directory");
    TestViewer v;
    v.setStateFileName(name);
    ModalAnswerer answerer;
    answerer.click(QMessageBox::Ok);
    v.saveStateToFile();
    QCOMPARE(answerer.titles, QStringList() << "Save to file error");
    // The two kinds of row are told apart by the line break: a prefix is checked together with the
    // fact that something follows it, a complete text is compared as a whole.
    if (text.endsWith('\n')) {
        // The file's own error follows.
        QVERIFY2(answerer.texts.value(0).startsWith(text), qPrintable(answerer.texts.value(0)));
        QVERIFY(answerer.texts.value(0).size() > text.size());
    } else {
        QCOMPARE(answerer.texts, QStringList() << text);
    }
    // The failed attempts must not leave a partly created path behind.
    QVERIFY(!QFileInfo::exists("a"));
    QVERIFY(!QFileInfo::exists("plain/state.xml"));
}

void tst_ViewerState::createsMissingDirectory()
{
    TestViewer v;
    v.setStateFileName("newdir/state.xml");
    ModalAnswerer answerer;
    v.saveStateToFile();
    QCOMPARE(answerer.titles, QStringList());
    // Checked by full path, although the name was relative: it was resolved against the working
    // directory.
    QVERIFY(QFileInfo(path("newdir/state.xml")).isFile());
    // Absolute paths too.
    v.setStateFileName(path("absdir/state.xml"));
    v.saveStateToFile();
    QVERIFY(QFileInfo(path("absdir/state.xml")).isFile());
}

// While a save is under way the previous file is still whole on disk, and it
// is replaced only by the complete new document.
void tst_ViewerState::saveNeverTruncatesTheFile()
{
    ExtendedViewer v;
    v.setStateFileName(path("whole.xml"));
    v.extra = QStringLiteral("first");
    // snoopedPath is still empty, so this save only produces the earlier file, whose content is
    // kept in "first".
    v.saveStateToFile();
    QFile file(path("whole.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    // Closed before the next save, since some platforms do not let a file be replaced while it is
    // open.
    file.close();

    v.snoopedPath = path("whole.xml");
    v.extra = QStringLiteral("second");
    v.saveStateToFile();
    // Read in the middle of the second save, the file still had the complete first content.
    // Emptying it before building the document would have given an empty array here.
    QCOMPARE(v.snooped, first);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("value=\"second\""));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir_.path()).entryList(QStringList() << "whole.xml*", QDir::Files | QDir::Hidden),
             QStringList() << "whole.xml");
}

void tst_ViewerState::versions_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("applied");
    // "axisIsDrawn" is the marker: it is off in a new viewer, so finding it on shows that the
    // element was applied.
    const QByteArray display = "<Display axisIsDrawn=\"true\" gridIsDrawn=\"false\" "
                               "FPSIsDisplayed=\"false\" cameraIsEdited=\"false\" "
                               "zBufferIsDisplayed=\"false\"/>";
    QTest::newRow("current") << "<!DOCTYPE KORVANE>\n<Korvane version=\"2.1.1\">" + display
                                    + "</Korvane>"
                             << QString() << true;
    // Another version gives a warning but the content is applied all the same.
    QTest::newRow("older") << "<Korvane version=\"1.3\">" + display + "</Korvane>"
                           << "State file created using Korvane version 1.3 may not be correctly read."
                           << true;
    // A missing version is treated like an empty one, which leaves two spaces in a row in the
    // message.
    QTest::newRow("missing") << "<Korvane>" + display + "</Korvane>"
                             << "State file created using Korvane version  may not be correctly read."
                             << true;
    // The version comes from the file and must appear in the warning letter for letter. Used as a
    // format string, these characters would be taken as conversions.
    QTest::newRow("format text")
        << "<Korvane version=\"%s%n%x\">" + display + "</Korvane>"
        << "State file created using Korvane version %s%n%x may not be correctly read." << true;
    // With no root element there is no version either, so the warning is the same as for a missing
    // one, but nothing is applied.
    QTest::newRow("not XML") << QByteArray("this is not XML at all")
                             << "State file created using Korvane version  may not be correctly read."
                             << false;
    QTest::newRow("empty") << QByteArray()
                           << "State file created using Korvane version  may not be correctly read."
                           << false;
}

// The version is only checked: reading goes on, and a file that does not
// parse restores nothing but still counts as read.
void tst_ViewerState::versions()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);
    QFETCH(bool, applied);
    writeFile(path("version.xml"), content);
    TestViewer v;
    v.setStateFileName(path("version.xml"));
    WarningCatcher catcher;
    // True in every row: the result says that a file was there and was read, not that its content
    // was usable.
    QVERIFY(v.restoreStateFromFile());
    QCOMPARE(catcher.warnings(), warning.isEmpty() ? QStringList() : QStringList() << warning);
    QCOMPARE(v.axisIsDrawn(), applied);
}

void tst_ViewerState::commentEndsTheReading()
{
    writeFile(path("comment.xml"),
              "<Korvane version=\"2.1.1\">\n"
              "  <Display axisIsDrawn=\"true\" gridIsDrawn=\"false\" FPSIsDisplayed=\"false\" "
              "cameraIsEdited=\"false\" zBufferIsDisplayed=\"false\"/>\n"
              "  <!-- written by hand -->\n"
              "  <Geometry fullScreen=\"false\" width=\"300\" height=\"200\" posX=\"5\" "
              "posY=\"5\"/>\n"
              "</Korvane>\n");
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setStateFileName(path("comment.xml"));
    QVERIFY(v.restoreStateFromFile());
    // The element before the comment was applied. The Geometry after it was not, so the size below
    // is still the one the viewer was shown with and not 300 x 200.
    QVERIFY(v.axisIsDrawn());
    QCOMPARE(v.size(), QSize(600, 400));
}

void tst_ViewerState::malformedNumbers()
{
    // Each attribute is judged on its own, so one bad value does not spoil its neighbours: height
    // 300 and posY 7 are used, while "12abc" and the empty posX are replaced. A number followed by
    // letters counts as bad and is not cut down to 12.
    writeFile(path("malformed.xml"),
              "<Korvane version=\"2.1.1\">\n"
              "  <Geometry fullScreen=\"no\" width=\"12abc\" height=\"300\" posX=\"\" "
              "posY=\"7\"/>\n"
              "</Korvane>\n");
    TestViewer v;
    QVERIFY(viewertest::showViewer(v));
    v.setStateFileName(path("malformed.xml"));
    WarningCatcher catcher;
    QVERIFY(v.restoreStateFromFile());
    // The warnings come in the order in which the attributes are read. The bad boolean gives two
    // of them, each bad integer one.
    QCOMPARE(catcher.warnings(),
             QStringList() << "Bad boolean syntax for attribute \"fullScreen\" in initialization of "
                              "\"Geometry\" (should be \"true\" or \"false\")."
                           << "Setting value to false."
                           << "Bad integer syntax for attribute \"width\" in initialization of "
                              "\"Geometry\". Setting value to 600."
                           << "Bad integer syntax for attribute \"posX\" in initialization of "
                              "\"Geometry\". Setting value to 0.");
    // The width fell back to 600 and the height came from the file. In the same way x fell back to
    // 0 and y is 7.
    QCOMPARE(v.size(), QSize(600, 300));
    QCOMPARE(v.pos(), QPoint(0, 7));
}

void tst_ViewerState::hostileFilesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("content");
    // Mixes wrong words, empty texts, values out of range, "nan" and "inf", an overflowing
    // exponent, a negative count and the smallest int as an index, across the elements that the
    // viewer, its camera and its frame read.
    QTest::newRow("garbage numbers")
        << QByteArray("<Korvane version=\"2.1.1\">"
                      "<State stereo=\"maybe\" cameraMode=\"sideways\">"
                      "<foregroundColor red=\"x\" green=\"999\" blue=\"-4\"/><backgroundColor/></State>"
                      "<Display axisIsDrawn=\"1\"/>"
                      "<Geometry fullScreen=\"false\" width=\"-50\" height=\"0\" posX=\"nan\" "
                      "posY=\"99999999999\"/>"
                      "<Camera><Parameters fieldOfView=\"abc\" zNearCoefficient=\"\" "
                      "zClippingCoefficient=\"nan\" orthoCoef=\"1e999\" Type=\"CUBIC\"/>"
                      "<Stereo IODist=\"-\" distToScreen=\"inf\"/>"
                      "<ManipulatedCameraFrame><position x=\"q\"/><orientation q0=\"1\" q1=\"1\" "
                      "q2=\"1\" q3=\"1\"/></ManipulatedCameraFrame>"
                      "<KeyFrameInterpolator index=\"z\" nbKF=\"-3\" time=\"x\">"
                      "<KeyFrame index=\"0\" time=\"nan\"/><KeyFrame/></KeyFrameInterpolator>"
                      "<KeyFrameInterpolator index=\"-2147483648\"/></Camera>"
                      "<ManipulatedFrame><position/><ManipulatedParameters rotSens=\"?\"/>"
                      "</ManipulatedFrame></Korvane>");
    // A request for 40000 x 40000 has to end up no larger than the desktop, as the test checks
    // after restoring.
    QTest::newRow("window larger than the desktop")
        << QByteArray("<Korvane version=\"2\"><Geometry fullScreen=\"false\" width=\"40000\" "
                      "height=\"40000\" posX=\"0\" posY=\"0\"/></Korvane>");
    // Known elements without attributes or children, followed by one the viewer does not know.
    QTest::newRow("empty elements")
        << QByteArray("<Korvane version=\"2\"><State/><Display/><Geometry/><Camera/>"
                      "<ManipulatedFrame/><Unknown/></Korvane>");
    QTest::newRow("wrong root") << QByteArray("<html><body><p>hello</p></body></html>");
    // The length is given because the data starts with a zero byte, where a constructor taking
    // only the text would stop and give an empty array.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe<Korvane", 12);
}

// The viewer stays usable after any of these.
void tst_ViewerState::hostileFilesNeverCrash()
{
    QFETCH(QByteArray, content);
    writeFile(path("hostile.xml"), content);
    TestViewer v;
    ManipulatedFrame frame;
    // Without a frame, the ManipulatedFrame element of the first row would be skipped and its bad
    // values would not be tried.
    v.setManipulatedFrame(&frame);
    QVERIFY(viewertest::showViewer(v));
    v.setStateFileName(path("hostile.xml"));
    WarningCatcher catcher;
    ModalAnswerer answerer;
    QVERIFY(v.restoreStateFromFile());
    // Draws with whatever the restore has left in the camera and the display settings, which the
    // restore alone would not exercise.
    v.updateGL();
    // Taken over all the screens of the virtual desktop, in the same units as the window size.
    const QSize desktop = QGuiApplication::primaryScreen()->availableVirtualSize();
    // The lower limit matters for the row with width -50 and height 0, the upper one for the row
    // with 40000.
    QVERIFY(v.window()->width() >= 1 && v.window()->width() <= desktop.width());
    QVERIFY(v.window()->height() >= 1 && v.window()->height() <= desktop.height());
    // Uses the key frame paths after the bad interpolator elements. Whether path 0 exists depends
    // on the row, and both cases have to work.
    v.camera()->playPath(0);
    v.setStateFileName(path("hostile-saved.xml"));
    // Saving goes through the restored values once more, this time to write them.
    v.saveStateToFile();
    QVERIFY(QFileInfo::exists(path("hostile-saved.xml")));
    QCOMPARE(answerer.unanswered, 0);
}

void tst_ViewerState::manipulatedFrameElement()
{
    TestViewer source;
    ManipulatedFrame sourceFrame;
    sourceFrame.setPosition(Vec(3.0f, 2.0f, 1.0f));
    source.setManipulatedFrame(&sourceFrame);
    source.setStateFileName(path("frame.xml"));
    source.saveStateToFile();
    // The file is written and the viewer is detached from both the file and the frame, so what
    // follows starts from a viewer without either.
    source.setStateFileName(QString());
    source.setManipulatedFrame(nullptr);

    // Ignored by a viewer without a manipulated frame.
    source.setStateFileName(path("frame.xml"));
    // True although the frame element is passed over: the rest of the file was read. No frame is
    // created for it.
    QVERIFY(source.restoreStateFromFile());
    QVERIFY(!source.manipulatedFrame());

    // A file without the element leaves the frame where it is.
    ManipulatedFrame kept;
    // A position that differs from the one in the file and from the origin, so being moved and
    // being reset would both be noticed.
    kept.setPosition(Vec(-1.0f, -1.0f, -1.0f));
    source.setManipulatedFrame(&kept);
    writeFile(path("noframe.xml"), "<Korvane version=\"2.1.1\"/>");
    source.setStateFileName(path("noframe.xml"));
    QVERIFY(source.restoreStateFromFile());
    QVERIFY(near(kept.position(), Vec(-1.0f, -1.0f, -1.0f)));

    source.setStateFileName(path("frame.xml"));
    // The same frame that the previous file left alone now takes the position saved at the start,
    // because this file has the element.
    QVERIFY(source.restoreStateFromFile());
    QVERIFY(near(kept.position(), Vec(3.0f, 2.0f, 1.0f)));
}

int main(int argc, char** argv)
{
    // Both ways of running need it, the tests and the child process, since each of them shows a
    // viewer.
    QApplication app(argc, argv);
    // Four arguments are the program name, the option and the two files. Anything else goes on to
    // Qt Test, so its usual options still work. This choice is why the file has its own main() in
    // place of QTEST_MAIN.
    if (argc == 4 && qstrcmp(argv[1], "--restore-child") == 0)
        return restoreChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ViewerState test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_state.moc"
