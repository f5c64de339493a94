// The viewer's bindings as the tests read them: the button-state codes that
// the binding setters take and the queries report, and a table of every
// mouse, wheel, click and key binding of a viewer, to show that two viewers
// bind alike or that a refused change left every binding as it was.
#ifndef KORVANE_TESTS_BINDINGTABLE_H
#define KORVANE_TESTS_BINDINGTABLE_H

#include <korvane/viewer/viewer.h>

#include <QString>
#include <QStringList>

namespace viewertest {

// Button-state codes: the buttons in the low bits, the modifiers from 0x100.
namespace state {
constexpr int Left = 0x1;
constexpr int Right = 0x2;
constexpr int Middle = 0x4;
constexpr int Shift = 0x100;
constexpr int Control = 0x200;
constexpr int Alt = 0x400;
constexpr int Meta = 0x800;
} // namespace state

// The int of a modifier and a key combined the Qt way: Qt 5's operator|
// gives it; Qt 6's gives a QKeyCombination, whose conversion to int is
// deprecated.
#if QT_VERSION_MAJOR >= 6
constexpr int keyCode(QKeyCombination key) { return key.toCombined(); }
#else
constexpr int keyCode(int key) { return key; }
#endif

// Every binding of a viewer read through its queries, one line each (codes
// in hexadecimal, actions and handlers as their enum values):
//   "mouse 0x1: action 1 handler 0, click 0, double click 10 0 4 0 1 0 0 0"
//       for each modifier set and button combination: the motion, the
//       click, and the double click with each set of buttons held before
//       (0 to 7: none, Left, Right, Left+Right, Middle, ...);
//   "wheel 0x200: action 2 handler 1" for each modifier set;
//   "shortcut 6: 0x400053" for each keyboard action;
//   "path key 3: 0x1032" for the twelve default paths, and the path modifiers.
// QCOMPARE of two tables names the first line that differs.
inline QStringList bindingTable(const Korvane& v)
{
    const auto hex = [](int code) { return QStringLiteral("0x") + QString::number(code, 16); };
    QStringList table;
    for (int modifiers = 0; modifiers <= 0xF00; modifiers += 0x100) {
        for (int buttons = 1; buttons <= 7; ++buttons) {
            const int s = modifiers | buttons;
            QString line = QStringLiteral("mouse %1: action %2 handler %3, click %4, double click")
                               .arg(hex(s))
                               .arg(int(v.mouseAction(s)))
                               .arg(v.mouseHandler(s))
                               .arg(int(v.clickAction(s, false, 0)));
            for (int before = 0; before <= 7; ++before)
                line += QLatin1Char(' ') + QString::number(int(v.clickAction(s, true, before)));
            table << line;
        }
        table << QStringLiteral("wheel %1: action %2 handler %3")
                     .arg(hex(modifiers))
                     .arg(int(v.wheelAction(modifiers)))
                     .arg(v.wheelHandler(modifiers));
    }
    for (int action = Korvane::TOGGLE_WORLD_AXIS; action <= Korvane::DECREASE_FLY_SPEED; ++action)
        table << QStringLiteral("shortcut %1: %2")
                     .arg(action)
                     .arg(hex(v.shortcut(Korvane::KeyboardAction(action))));
    for (int index = 1; index <= 12; ++index)
        table << QStringLiteral("path key %1: %2").arg(index).arg(hex(v.pathKey(index)));
    table << QStringLiteral("path modifiers: play %1, add %2")
                 .arg(hex(v.playPathKeyboardModifiers()))
                 .arg(hex(v.addKeyFrameKeyboardModifiers()));
    return table;
}

} // namespace viewertest

#endif
