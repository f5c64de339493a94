// Tests of the viewer's help: the exact HTML of the key and mouse tables with
// the default bindings and after rebinding, the application's own
// descriptions, the compressed list of camera path keys, the alternating row
// colours, the three-tab help window and the about box.
#include "bindingtable.h"
#include "modalanswerer.h"
#include "viewertest.h"

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace viewertest::state;
using viewertest::TestViewer;

// Reads the viewer's protected state for the tests.
struct KorvaneTestPeer {
    // Returns null until help() has run once on this viewer, which helpWindow() relies on for its
    // first check.
    static QTabWidget* helpWidget(Korvane& v) { return v.helpWidget(); }
};

namespace {

using Rows = QList<QPair<QString, QString>>;

// The pieces of markup below must match the viewer's output byte for byte, newlines included,
// because most tests compare whole tables with QCOMPARE.
const QString tableStart = "<table border=\"1\" cellspacing=\"0\">\n";
const QString keyHeader = "<tr bgcolor=\"#aaaacc\"><th align=\"center\">Key(s)</th>"
                          "<th align=\"center\">Description</th></tr>\n";
const QString mouseHeader = "<tr bgcolor=\"#aaaacc\"><th align=\"center\">Button(s)</th>"
                            "<th align=\"center\">Description</th></tr>\n";
// Title row placed between the application's own rows and the standard ones. It is expected only
// when the application has described at least one key.
const QString keySection = "<tr bgcolor=\"#aaaacc\"><td colspan=2>Standard viewer keys</td></tr>\n";
const QString mouseSection =
    "<tr bgcolor=\"#aaaacc\"><td colspan=2>Standard mouse bindings</td></tr>\n";
// Ordinary rows differ in nothing but these two openings, which is why olderNames() can compare
// tables after replacing one with the other.
const QString blueRow = "<tr bgcolor=\"#eeeeff\">";
const QString whiteRow = "<tr bgcolor=\"#ffffff\">";

// Ordinary rows, alternating from the given colour; `blue` ends as the
// colour of the row that would come next.
QString rows(const Rows& content, bool& blue)
{
    QString text;
    for (const auto& row : content) {
        text += (blue ? blueRow : whiteRow) + "<td><b>" + row.first + "</b></td><td>" + row.second
                + "</td></tr>\n";
        // The flag belongs to the caller, so the next section carries on the alternation. The 17
        // default action rows starting on blue leave it false, and the first path row is then
        // expected in white.
        blue = !blue;
    }
    return text;
}

// The colour of the first ordinary row after `prefix` in a table.
bool startsBlue(const QString& table, const QString& prefix)
{
    // The starting colour depends on the tables built before, so it is read from the actual text
    // and the colours of all later rows are predicted from it. If the prefix does not match, the
    // answer is meaningless, but the full comparison then fails on the prefix anyway.
    return table.mid(prefix.size()).startsWith(blueRow);
}

// The order is part of the expectation: plain printable keys, then those with Shift and Ctrl, then
// keys such as Esc and the arrows, and last Alt+Return. Tests that change a binding edit a copy of
// this list by position.
Rows defaultActionRows()
{
    return Rows{
        { "Space", "Changes camera mode (revolve or fly)" },
        { "A", "Toggles the display of the world axis" },
        { "C", "Toggles camera paths display" },
        { "F", "Toggles the display of the FPS" },
        { "G", "Toggles the display of the XY grid" },
        { "H", "Opens this help window" },
        { "S", "Toggles stereo display" },
        { "Z", "Toggles the display of the z-buffer" },
        { "Shift+?", "Toggles the display of the text" },
        { "Ctrl+S", "Saves a screenshot" },
        { "Esc", "Exits program" },
        { "Return", "Starts/stops the animation" },
        { "Left", "Moves camera left" },
        { "Up", "Moves camera up" },
        { "Right", "Moves camera right" },
        { "Down", "Moves camera down" },
        { "Alt+Return", "Toggles full screen display" },
    };
}

// The line break after the cell's opening tag is part of the expected text. This row has a colour
// of its own and does not advance the blue and white alternation.
QString pathSection(const QString& keys)
{
    return "<tr bgcolor=\"#ccccff\"><td colspan=2>\nCamera paths are controlled using " + keys
           + " (noted <i>Fx</i> below):</td></tr>\n";
}

// The defaults stand for the default modifiers: none to play, Alt to add. A prefix must end with
// "+" because it is joined directly to the key. Adding and deleting share one prefix, since
// deleting is the same combination with the key pressed twice.
Rows pathRows(const QString& play = QString(), const QString& add = "Alt+")
{
    return Rows{
        { play + "<i>Fx</i>", "Plays path (or resets saved position)" },
        { add + "<i>Fx</i>", "Adds a key frame (or defines a position)" },
        { add + "<i>Fx</i>+<i>Fx</i>", "Deletes path (or saved position)" },
    };
}

// The key table with the given action rows and the default path keys.
QString keyTable(const QString& actual, const Rows& actions, const Rows& described = Rows())
{
    QString prefix = tableStart + keyHeader;
    bool blue = startsBlue(actual, prefix);
    // With three described rows starting on blue, the flag comes back false, so the first standard
    // row after the title is expected in white.
    QString text = prefix + rows(described, blue);
    if (!described.isEmpty())
        text += keySection;
    text += rows(actions, blue);
    text += pathSection("F1..F12") + rows(pathRows(), blue);
    return text + "</table>";
}

// Rows are grouped by modifier, with the "with ... pressed" rows after all the groups. There are
// 23 of them, an odd number, which rowColoursAlternateAcrossCalls() depends on.
Rows defaultMouseRows()
{
    return Rows{
        { "Wheel", "Zooms camera" },
        { "Left", "Rotates camera" },
        { "Left double click", "Aligns camera" },
        { "Right", "Translates camera" },
        { "Right double click", "Centers scene" },
        { "Middle", "Zooms camera" },
        { "Middle double click", "Shows entire scene" },
        { "Left & Middle", "Screen rotates camera" },
        { "Middle & Right", "Screen translates camera" },
        { "Shift+Left", "Selects" },
        { "Shift+Middle", "Zooms on region for camera" },
        { "Ctrl+Wheel", "Zooms manipulated frame" },
        { "Ctrl+Left", "Rotates manipulated frame" },
        { "Ctrl+Left double click", "Aligns frame" },
        { "Ctrl+Right", "Translates manipulated frame" },
        { "Ctrl+Right double click", "Centers frame" },
        { "Ctrl+Middle", "Zooms manipulated frame" },
        { "Ctrl+Left & Middle", "Screen rotates manipulated frame" },
        { "Ctrl+Middle & Right", "Screen translates manipulated frame" },
        { "Right double click with Left pressed", "Resets revolve around point" },
        { "Left double click with Right pressed", "Sets revolve around point" },
        { "Left double click with Middle pressed", "Zooms on pixel" },
        { "Right double click with Middle pressed", "Zooms to fit scene" },
    };
}

QString mouseTable(const QString& actual, const Rows& bindings, const Rows& described = Rows())
{
    const QString prefix = tableStart + mouseHeader;
    // Works as in keyTable(): only the first colour comes from the actual text, and the flag then
    // runs through both groups of rows.
    bool blue = startsBlue(actual, prefix);
    QString text = prefix + rows(described, blue);
    if (!described.isEmpty())
        text += mouseSection;
    return text + rows(bindings, blue) + "</table>";
}

// Finds the first row with this exact label. Callers use the result as an index without checking
// it, so the label must be present in the list.
int indexOfRow(const Rows& r, const QString& left)
{
    for (int i = 0; i < r.size(); ++i)
        if (r.at(i).first == left)
            return i;
    return -1;
}

class HelpfulViewer : public TestViewer
{
public:
    QString helpString() const override { return "<h2>My <b>scene</b></h2>Press W."; }
};

} // namespace

// QtTest runs each slot between init() and cleanup(), so a test starts from a new viewer with
// default bindings. The row colour toggle is the exception: it outlives the viewer, so no test may
// assume which colour comes first.
class tst_ViewerHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void defaultKeyTable();
    void flyModeListsFlySpeedKeys();
    void rebindingMovesTheRow();
    void applicationKeysComeFirst();
    void clearedAndSharedShortcuts();
    // QtTest pairs this with pathKeyList() by the _data suffix and runs that test once per row,
    // with init() and cleanup() around each run.
    void pathKeyList_data();
    void pathKeyList();
    void noPathKeyNoPathSection();
    void pathModifiersText();

    void defaultMouseTable();
    void applicationMouseBindingsComeFirst();
    void unconstrainedBindingIsStarred();
    void handlerModifiersShowInTheTable();
    void noActionIsNotListed();
    void rowColoursAlternateAcrossCalls();
    void olderNames();

    void helpWindow();
    void helpWindowIsReused();
    void helpTextOfTheApplication();
    void aboutBox();
    void helpWindowDiesWithTheViewer();

private:
    std::unique_ptr<TestViewer> viewer_;
};

void tst_ViewerHelp::initTestCase()
{
    // Tests show and close help windows, and closing the last visible one would otherwise ask the
    // application to quit in the middle of the run.
    qApp->setQuitOnLastWindowClosed(false);
}

void tst_ViewerHelp::init()
{
    viewer_.reset(new TestViewer);
    viewer_->setStateFileName(QString());
}

void tst_ViewerHelp::cleanup()
{
    // Destroys the viewer here rather than in the next init(), where reset(new TestViewer) would
    // build the new viewer before deleting the old one.
    viewer_.reset();
}

// ---------------------------------------------------------------------------
// Key table

void tst_ViewerHelp::defaultKeyTable()
{
    // The table is fetched once and serves both as the result and as the source of the starting
    // colour. A second call may start on the other colour, so the two must not come from separate
    // calls.
    const QString actual = viewer_->keyboardString();
    QCOMPARE(actual, keyTable(actual, defaultActionRows()));
}

void tst_ViewerHelp::flyModeListsFlySpeedKeys()
{
    viewer_->toggleCameraMode();
    Rows expected = defaultActionRows();
    // Both keys sort between Space and A. The second index counts the row just inserted, giving
    // Space, +, -, A.
    expected.insert(1, { "+", "Increases fly speed" });
    expected.insert(2, { "-", "Decreases fly speed" });
    const QString actual = viewer_->keyboardString();
    QCOMPARE(actual, keyTable(actual, expected));
    // Switching back shows that the list follows the current mode and does not keep the fly speed
    // rows.
    viewer_->toggleCameraMode();
    QVERIFY(!viewer_->keyboardString().contains("fly speed"));
}

// The row goes where its new combination sorts.
void tst_ViewerHelp::rebindingMovesTheRow()
{
    viewer_->setShortcut(Korvane::OPEN_HELP, Qt::CTRL | Qt::Key_H);
    Rows expected = defaultActionRows();
    expected.removeAt(indexOfRow(expected, "H"));
    // The position is looked up after H has been removed, so Ctrl+S is at 8 instead of 9. Ctrl+H
    // goes in front of it because H sorts before S.
    expected.insert(indexOfRow(expected, "Ctrl+S"), { "Ctrl+H", "Opens this help window" });
    const QString actual = viewer_->keyboardString();
    QCOMPARE(actual, keyTable(actual, expected));
}

void tst_ViewerHelp::applicationKeysComeFirst()
{
    Korvane& v = *viewer_;
    // Described in the order Ctrl+D, W, F3 but expected as W, Ctrl+D, F3: the application's rows
    // are sorted like the standard ones, not kept in call order.
    v.setKeyDescription(Qt::CTRL | Qt::Key_D, "Duplicates the selection");
    v.setKeyDescription(Qt::Key_W, "Toggles wireframe");
    // The key is given as a plain number here and must be listed as F3. The markup in the
    // description must reach the table unescaped.
    v.setKeyDescription(0x1032, "Shows <i>three</i>");
    QString actual = v.keyboardString();
    QCOMPARE(actual, keyTable(actual, defaultActionRows(),
                              Rows{ { "W", "Toggles wireframe" },
                                    { "Ctrl+D", "Duplicates the selection" },
                                    { "F3", "Shows <i>three</i>" } }));
    // A null or an empty description removes the entry. Ctrl+D and F3 are cleared through the
    // other spelling of the code than the one that set them, so both spellings must lead to the
    // same entry. With none left, the section title must go too.
    v.setKeyDescription(Qt::Key_W, QString());
    v.setKeyDescription(0x244, "");
    v.setKeyDescription(Qt::Key_F3, "");
    actual = v.keyboardString();
    QCOMPARE(actual, keyTable(actual, defaultActionRows()));
}

// A cleared shortcut is not listed; of two actions on one key the
// higher-valued one is.
void tst_ViewerHelp::clearedAndSharedShortcuts()
{
    Korvane& v = *viewer_;
    v.setShortcut(Korvane::EXIT_PROGRAM, 0);
    // Puts the grid action on the key that the world axis action already holds.
    v.setShortcut(Korvane::TOGGLE_XY_GRID, Qt::Key_A);
    Rows expected = defaultActionRows();
    expected.removeAt(indexOfRow(expected, "Esc"));
    expected.removeAt(indexOfRow(expected, "G"));
    // The A row keeps its place but takes the grid's text, and the G row is gone because the grid
    // left that key. The axis action is therefore not listed at all.
    expected[indexOfRow(expected, "A")].second = "Toggles the display of the XY grid";
    const QString actual = v.keyboardString();
    QCOMPARE(actual, keyTable(actual, expected));
}

void tst_ViewerHelp::pathKeyList_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("list");
    const int F1 = Qt::Key_F1;
    // Three or more consecutive keys shrink to a range, here F1 to F3, while F1 + 4 is F5 and
    // stands alone.
    QTest::newRow("range and single") << QList<int>{ F1, F1 + 1, F1 + 2, F1 + 4 } << "F1..F3, F5";
    // Two consecutive keys are too few for a range and stay separate.
    QTest::newRow("pair") << QList<int>{ F1, F1 + 1 } << "F1, F2";
    QTest::newRow("one") << QList<int>{ F1 + 6 } << "F7";
    // Six separate names still fit without dots. The next row adds a seventh key, F14, which is
    // replaced by the dots.
    QTest::newRow("six apart") << QList<int>{ F1, F1 + 2, F1 + 4, F1 + 6, F1 + 8, F1 + 10 }
                               << "F1, F3, F5, F7, F9, F11";
    QTest::newRow("seven apart")
        << QList<int>{ F1, F1 + 2, F1 + 4, F1 + 6, F1 + 8, F1 + 10, F1 + 13 }
        << "F1, F3, F5, F7, F9, F11...";
    // Seven names appear before the dots here, so the cut is not simply after six names: F10 is
    // still written and only F12 is dropped.
    QTest::newRow("pairs then more")
        << QList<int>{ F1, F1 + 1, F1 + 3, F1 + 4, F1 + 6, F1 + 7, F1 + 9, F1 + 11 }
        << "F1, F2, F4, F5, F7, F8, F10...";
    QTest::newRow("run then pair") << QList<int>{ F1, F1 + 1, F1 + 2, F1 + 3, F1 + 5, F1 + 6 }
                                   << "F1..F4, F6, F7";
    // Codes in ascending order: letters before function keys.
    QTest::newRow("letters") << QList<int>{ Qt::Key_P, Qt::Key_Q, F1 } << "P, Q, F1";
}

void tst_ViewerHelp::pathKeyList()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, list);
    Korvane& v = *viewer_;
    // A negative code removes that path key. The loop takes away the defaults, from F1 at i = 1 to
    // F12 at i = 12, which would otherwise be mixed into the list under test.
    for (int i = 1; i <= 12; ++i)
        v.setPathKey(-(Qt::Key_F1 + i - 1));
    // Path numbers start at 1 while the list starts at 0, so the first key controls path 1.
    for (int i = 0; i < keys.size(); ++i)
        v.setPathKey(keys.at(i), i + 1);
    const QString actual = v.keyboardString();
    // Only the section row is searched for, so neither the row colours nor the rest of the table
    // matter. The whole table is printed on failure.
    QVERIFY2(actual.contains(pathSection(list)), qPrintable(actual));
}

void tst_ViewerHelp::noPathKeyNoPathSection()
{
    Korvane& v = *viewer_;
    for (int i = 1; i <= 12; ++i)
        v.setPathKey(-(Qt::Key_F1 + i - 1));
    const QString actual = v.keyboardString();
    const QString prefix = tableStart + keyHeader;
    bool blue = startsBlue(actual, prefix);
    // Without path keys both the section row and its three rows must be missing, so the table
    // closes right after the actions.
    QCOMPARE(actual, prefix + rows(defaultActionRows(), blue) + "</table>");
}

void tst_ViewerHelp::pathModifiersText()
{
    Korvane& v = *viewer_;
    // The flags are combined in a different order from the one expected in the text, which is
    // always Ctrl, Alt, Shift, Meta.
    v.setPlayPathKeyboardModifiers(int(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier
                                       | Qt::ControlModifier));
    v.setAddKeyFrameKeyboardModifiers(int(Qt::ShiftModifier));
    const QString actual = v.keyboardString();
    // Reads the colour of the play row itself, since the comparison covers only the end of the
    // table. If that row is missing the flag is just false and the check below fails.
    bool blue = actual.contains(blueRow + "<td><b>Ctrl+Alt+Shift+Meta+<i>Fx</i>");
    QVERIFY(actual.endsWith(pathSection("F1..F12")
                            + rows(pathRows("Ctrl+Alt+Shift+Meta+", "Shift+"), blue) + "</table>"));
}

// ---------------------------------------------------------------------------
// Mouse table

void tst_ViewerHelp::defaultMouseTable()
{
    const QString actual = viewer_->mouseString();
    QCOMPARE(actual, mouseTable(actual, defaultMouseRows()));
}

void tst_ViewerHelp::applicationMouseBindingsComeFirst()
{
    Korvane& v = *viewer_;
    // The arguments after the text are the double click flag and the button already held down.
    v.setMouseBindingDescription(Qt::ShiftModifier | Qt::RightButton, "Opens a menu", false,
                                 Qt::NoButton);
    v.setMouseBindingDescription(Right, "Picks a colour", true, Left);
    QString actual = v.mouseString();
    // The second description has the same label as a standard row. It must not replace it: the
    // full default list still follows the application's rows.
    QCOMPARE(actual, mouseTable(actual, defaultMouseRows(),
                                Rows{ { "Shift+Right", "Opens a menu" },
                                      { "Right double click with Left pressed", "Picks a colour" } }));
    // Clears the first entry through short names although it was set with Qt flags, so both forms
    // must address the same binding.
    v.setMouseBindingDescription(Shift | Right, QString(), false, 0);
    v.setMouseBindingDescription(Right, QString(), true, Left);
    actual = v.mouseString();
    QCOMPARE(actual, mouseTable(actual, defaultMouseRows()));
}

void tst_ViewerHelp::unconstrainedBindingIsStarred()
{
    Korvane& v = *viewer_;
    // The final false lifts the constraint on the frame's motion, and the table marks such a
    // binding with a star.
    v.setMouseBinding(Qt::AltModifier | Qt::LeftButton, Korvane::FRAME, Korvane::ROTATE, false);
    v.setWheelBinding(int(Qt::AltModifier), Korvane::CAMERA, Korvane::MOVE_FORWARD, false);
    Rows expected = defaultMouseRows();
    // The position is taken once, before the inserts: the Alt rows belong after the last Ctrl row
    // and before the first "with ... pressed" row. The wheel comes before the buttons, as in the
    // other groups.
    const int at = indexOfRow(expected, "Right double click with Left pressed");
    expected.insert(at, { "Alt+Wheel", "Moves forward camera*" });
    expected.insert(at + 1, { "Alt+Left", "Rotates manipulated frame*" });
    const QString actual = v.mouseString();
    QCOMPARE(actual, mouseTable(actual, expected));
}

void tst_ViewerHelp::handlerModifiersShowInTheTable()
{
    Korvane& v = *viewer_;
    v.setHandlerKeyboardModifiers(Korvane::FRAME, int(Qt::AltModifier));
    Rows expected = defaultMouseRows();
    Rows frame;
    // Walks backwards so that removing a row does not shift those still to be visited, and
    // prepends so that the moved rows keep their order. mid(5) cuts off "Ctrl+", turning
    // "Ctrl+Wheel" into "Alt+Wheel".
    for (int i = expected.size() - 1; i >= 0; --i) {
        if (expected.at(i).first.startsWith("Ctrl+")) {
            frame.prepend({ "Alt+" + expected.at(i).first.mid(5), expected.at(i).second });
            expected.removeAt(i);
        }
    }
    // Alt (0x400) sorts after Ctrl (0x200): the same place here.
    const int at = indexOfRow(expected, "Right double click with Left pressed");
    // Eight rows were removed, so the position found is 11 instead of 19, exactly where the Ctrl
    // rows began.
    for (int i = 0; i < frame.size(); ++i)
        expected.insert(at + i, frame.at(i));
    const QString actual = v.mouseString();
    QCOMPARE(actual, mouseTable(actual, expected));
}

// NO_MOUSE_ACTION and NO_CLICK_ACTION bindings consume events but are not
// listed: in fly mode the plain double clicks disappear.
void tst_ViewerHelp::noActionIsNotListed()
{
    Korvane& v = *viewer_;
    v.setWheelBinding(0, Korvane::CAMERA, Korvane::NO_MOUSE_ACTION);
    v.toggleCameraMode();
    // Set again because the switch to fly mode changes camera bindings, as the Left row below
    // shows, so the earlier setting is not relied on.
    v.setWheelBinding(0, Korvane::CAMERA, Korvane::NO_MOUSE_ACTION);
    const QString actual = v.mouseString();
    // The search includes the opening tag, so that "Ctrl+Wheel", which is still listed, does not
    // count as a match.
    QVERIFY(!actual.contains("<b>Wheel</b>"));
    QVERIFY(!actual.contains("<b>Left double click</b>"));
    QVERIFY(!actual.contains("<b>Middle double click</b>"));
    QVERIFY(actual.contains("<b>Left</b></td><td>Moves forward camera</td>"));
    QVERIFY(actual.contains("<b>Middle</b></td><td>Looks around camera</td>"));
    QVERIFY(actual.contains("<b>Left & Middle</b></td><td>Rolls camera</td>"));
}

// The colour toggle is never reset: the default mouse table has an odd
// number of rows, so two tables in a row start with different colours.
void tst_ViewerHelp::rowColoursAlternateAcrossCalls()
{
    const QString prefix = tableStart + mouseHeader;
    const QString first = viewer_->mouseString();
    TestViewer other;
    // A different viewer continues the alternation, which shows that the toggle is shared between
    // viewers and not kept in each one.
    const QString second = other.mouseString();
    QVERIFY(startsBlue(first, prefix) != startsBlue(second, prefix));
    // The third table starts like the first: 23 rows flip the colour once per table, and two
    // tables bring it back. An extra call in between would break this check.
    QVERIFY(startsBlue(first, prefix) == startsBlue(viewer_->mouseString(), prefix));
}

void tst_ViewerHelp::olderNames()
{
    // Checked before the possible skip, so it runs in builds with and without the older names.
    QCOMPARE(viewer_->helpString(), QString("No help available."));
#if !KORVANE_BUILD_DEPRECATED
    QSKIP("The library is built without the older names");
#else
    const QString keys = viewer_->keyboardString();
    const QString mouse = viewer_->mouseString();
    // Same tables, the colours aside.
    auto plain = [](QString s) { return s.replace(blueRow, whiteRow); };
// Calling the deprecated names is the purpose here, so their warnings are silenced for these two
// calls only.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
    QCOMPARE(plain(viewer_->shortcutBindingsString()), plain(keys));
    QCOMPARE(plain(viewer_->mouseBindingsString()), plain(mouse));
QT_WARNING_POP
#endif
}

// ---------------------------------------------------------------------------
// Windows

void tst_ViewerHelp::helpWindow()
{
    TestViewer& v = *viewer_;
    // The window is created by the first help() call, not with the viewer.
    QVERIFY(!KorvaneTestPeer::helpWidget(v));
    // Must be connected before help() is called, or the signal would be missed.
    QSignalSpy spy(&v, &Korvane::helpRequired);
    v.help();
    QCOMPARE(spy.count(), 1);
    QTabWidget* help = KorvaneTestPeer::helpWidget(v);
    QVERIFY(help);
    QVERIFY(help->isWindow());
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QString("Help"));
    QCOMPARE(help->count(), 3);
    // tabText() returns the raw label, with the padding spaces and the ampersand that marks the
    // mnemonic letter.
    QCOMPARE(help->tabText(0), QString(" &Help "));
    QCOMPARE(help->tabText(1), QString(" &Keyboard "));
    QCOMPARE(help->tabText(2), QString(" &Mouse "));
    auto* about = qobject_cast<QPushButton*>(help->cornerWidget(Qt::TopRightCorner));
    QVERIFY(about);
    QCOMPARE(about->text(), QString("About"));
    QCOMPARE(help->width(), 600);
    QVERIFY(help->height() >= 440);

    for (int i = 0; i < 3; ++i) {
        // The checked cast proves that each page is a text edit, which the unchecked casts further
        // down rely on.
        auto* page = qobject_cast<QTextEdit*>(help->widget(i));
        QVERIFY(page);
        QVERIFY(page->isReadOnly());
    }
    const auto* keys = static_cast<QTextEdit*>(help->widget(1));
    QVERIFY(keys->toPlainText().contains("Opens this help window"));
    QVERIFY(keys->toPlainText().contains("Camera paths are controlled using F1..F12"));
    const auto* mouse = static_cast<QTextEdit*>(help->widget(2));
    QVERIFY(mouse->toPlainText().contains("Screen translates manipulated frame"));
    QCOMPARE(static_cast<QTextEdit*>(help->widget(0))->toPlainText(), QString("No help available."));
}

// A second call shows the same window with fresh texts, keeping its size.
void tst_ViewerHelp::helpWindowIsReused()
{
    TestViewer& v = *viewer_;
    v.help();
    QTabWidget* help = KorvaneTestPeer::helpWidget(v);
    // A size unlike the initial width of 600, so that a second call setting the size again would
    // be noticed.
    help->resize(300, 200);
    // Closing must only hide the window. If it deleted it, the pointer used below would dangle.
    help->close();
    v.setShortcut(Korvane::OPEN_HELP, Qt::CTRL | Qt::Key_H);
    // Created after the first help() call, so the count covers the second one alone.
    QSignalSpy spy(&v, &Korvane::helpRequired);
    v.help();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(KorvaneTestPeer::helpWidget(v), help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->size(), QSize(300, 200));
    QVERIFY(static_cast<QTextEdit*>(help->widget(1))->toPlainText().contains("Ctrl+H"));
}

void tst_ViewerHelp::helpTextOfTheApplication()
{
    HelpfulViewer v;
    v.help();
    QTabWidget* help = KorvaneTestPeer::helpWidget(v);
    // The plain text drops the tags, and the heading forms a paragraph of its own, hence the line
    // break before "Press W.".
    QCOMPARE(static_cast<QTextEdit*>(help->widget(0))->toPlainText(), QString("My scene\nPress W."));
}

// The About button opens the about box, with the logo as its icon.
void tst_ViewerHelp::aboutBox()
{
    TestViewer& v = *viewer_;
    v.help();
    auto* about = qobject_cast<QPushButton*>(
        KorvaneTestPeer::helpWidget(v)->cornerWidget(Qt::TopRightCorner));
    QString text;
    Qt::TextFormat format = Qt::PlainText;
    QPixmap icon;
    QMessageBox::StandardButtons buttons;
    QWidget* parent = nullptr;
    ModalAnswerer answerer;
    // The callback must be in place before the button is clicked, because the click opens a modal
    // box. It copies everything to the locals above, so that no check needs the box after it has
    // been dismissed.
    answerer.then([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        text = box->text();
        format = box->textFormat();
        icon = box->iconPixmap();
        buttons = box->standardButtons();
        parent = box->parentWidget();
        // Dismisses the box, so that the mouse click below can return and the checks can run.
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(about, Qt::LeftButton);
    // Comparing the whole list also proves that exactly one box was opened.
    QCOMPARE(answerer.titles, QStringList() << "About libKorvane");
    QVERIFY2(text.startsWith("libKorvane, version 2.1.1.<br>A versatile 3D viewer based on "
                             "OpenGL and Qt.<br>"),
             qPrintable(text));
    // The checked beginning is shorter than this, so more text has to follow it.
    QVERIFY(text.size() > 80);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The box belongs to the viewer, even though the button that opens it sits in the help window.
    QCOMPARE(parent, static_cast<QWidget*>(&v));
    QCOMPARE(icon.size(), QSize(100, 100));
    const QImage logo = icon.toImage();
    QVERIFY(logo.hasAlphaChannel());
    // The corner must be fully transparent and the centre fully opaque, so the logo is neither
    // blank nor a filled square.
    QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(logo.pixel(50, 50)), 255);
}

void tst_ViewerHelp::helpWindowDiesWithTheViewer()
{
    // Uses its own viewer instead of the shared one, so it can be destroyed halfway through the
    // test.
    auto v = std::make_unique<TestViewer>();
    v->help();
    // QPointer turns null when the widget is destroyed, whereas a plain pointer would give no sign
    // of it. The check that follows makes sure that the final null is not merely the initial
    // state.
    QPointer<QTabWidget> help = KorvaneTestPeer::helpWidget(*v);
    QVERIFY(help);
    v.reset();
    QVERIFY(help.isNull());
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and must be complete by then.
QTEST_MAIN(tst_ViewerHelp)
#include "tst_viewer_help.moc"
