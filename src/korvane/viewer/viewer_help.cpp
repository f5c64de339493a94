// Help window and about box of the Korvane viewer: the three-tab window
// (the application's help, the keys, the mouse bindings), the HTML tables
// generated from the live binding tables, the compressed list of camera path
// keys, and the about box with the library's logo.
#include <korvane/viewer/viewer.h>

#include "viewer_logo_p.h"

#include <korvane/geometry/domutils_p.h>

#include <QKeySequence>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>

using namespace korvane;

namespace {

// Covers the four modifier bits that modifiersString() tests, 0x100 to 0x800. ButtonMask below
// covers the three bits that buttonsString() tests. Together they split a stored binding such as
// 0x201 into modifiers 0x200 and button 0x1, shown as "Ctrl+Left".
constexpr int ModifierMask = 0xF00;
constexpr int ButtonMask = 0x7;

const char* const tableStart = "<table border=\"1\" cellspacing=\"0\">\n";
const char* const tableEnd = "</table>";

// Rows alternate between white and light blue across every table of every
// viewer: the colour toggle is never reset.
bool rowIsBlue = false;

// Both cells are inserted as HTML, which lets callers pass markup such as <i>Fx</i>. Each call
// flips the shared colour flag, so a table built after an odd number of rows starts with the other
// colour.
QString tableLine(const QString& left, const QString& right)
{
    QString row = rowIsBlue ? QStringLiteral("<tr bgcolor=\"#eeeeff\">")
                            : QStringLiteral("<tr bgcolor=\"#ffffff\">");
    row += QStringLiteral("<td><b>") + left + QStringLiteral("</b></td><td>") + right
           + QStringLiteral("</td></tr>\n");
    rowIsBlue = !rowIsBlue;
    return row;
}

// Ctrl+, Alt+, Shift+, Meta+ in this order (stored modifier bits).
QString modifiersString(int modifiers)
{
    QString text;
    if (modifiers & 0x200)
        text += QStringLiteral("Ctrl+");
    if (modifiers & 0x400)
        text += QStringLiteral("Alt+");
    if (modifiers & 0x100)
        text += QStringLiteral("Shift+");
    if (modifiers & 0x800)
        text += QStringLiteral("Meta+");
    return text;
}

// Left, Middle, Right in this order, joined by " & " (stored button bits).
QString buttonsString(int buttons)
{
    // The bits are not in display order: right is 0x2 and middle is 0x4, so 0x5 gives "Left &
    // Middle". A value of 0 gives an empty string, which mouseString() relies on for wheel rows.
    QStringList names;
    if (buttons & 0x1)
        names << QStringLiteral("Left");
    if (buttons & 0x4)
        names << QStringLiteral("Middle");
    if (buttons & 0x2)
        names << QStringLiteral("Right");
    return names.join(QStringLiteral(" & "));
}

} // namespace

// The toolkit's text of a stored key combination, as a shortcut editor
// shows it (Ctrl+S).
QString Korvane::keyString(int key)
{
    return QKeySequence(toQtKeyCombination(key)).toString(QKeySequence::NativeText);
}

// ---------------------------------------------------------------------------
// Texts

QString Korvane::helpString() const
{
    return tr("No help available.");
}

#if KORVANE_BUILD_DEPRECATED
QString Korvane::shortcutBindingsString() const
{
    return keyboardString();
}

QString Korvane::mouseBindingsString() const
{
    return mouseString();
}
#endif

// Consecutive key codes become a range (F1..F12) or a pair (F1, F2); the
// list stops with "..." once five items follow the first key.
QString Korvane::cameraPathKeysString() const
{
    // keys.first() below needs at least one key. keyboardString() takes the empty result as the
    // sign to leave out the whole camera path section.
    if (pathIndex_.isEmpty())
        return QString();

    const QList<int> keys = pathIndex_.keys();
    // The state tells how much of the current run is still unwritten. None: prev is already in the
    // text. One: prev directly follows the last written key and is pending. Run: at least two keys
    // are pending and prev is the end of the range. For F1, F2, F3, F5 the states go One, Run,
    // None and the text becomes "F1..F3, F5".
    enum { None, One, Run } state = None;
    int prev = keys.first();
    QString text = keyString(prev);
    int count = 0;
    int next = 1;
    for (; next < keys.size() && count < 5; ++next) {
        const int key = keys.at(next);
        const bool consecutive = key == prev + 1;
        switch (state) {
        case None:
            if (consecutive) {
                state = One;
            } else {
                text += QStringLiteral(", ") + keyString(key);
                ++count;
            }
            break;
        case One:
            if (consecutive) {
                state = Run;
            } else {
                text += QStringLiteral(", ") + keyString(prev) + QStringLiteral(", ")
                        + keyString(key);
                // Two items were written, the pending key and the new one, so count can step from
                // 4 to 6. The loop therefore tests for less than 5 rather than for equality.
                count += 2;
                state = None;
            }
            break;
        case Run:
            if (!consecutive) {
                text += QStringLiteral("..") + keyString(prev) + QStringLiteral(", ")
                        + keyString(key);
                count += 2;
                state = None;
            }
            break;
        }
        // Must come after the switch, which compares key with the old prev and writes it out as
        // the end of a pair or range.
        prev = key;
    }

    // Writes what is still pending when the keys run out. The count only grows on steps that leave
    // the state at None, so when the loop stops at the limit nothing is pending and only the "..."
    // below is added.
    if (state == One)
        text += QStringLiteral(", ") + keyString(prev);
    else if (state == Run)
        text += QStringLiteral("..") + keyString(prev);
    if (next < keys.size())
        text += QStringLiteral("...");
    return text;
}

QString Korvane::keyboardString() const
{
    QString text = QLatin1String(tableStart);
    text += QStringLiteral("<tr bgcolor=\"#aaaacc\"><th align=\"center\">Key(s)</th>"
                           "<th align=\"center\">Description</th></tr>\n");

    for (auto it = keyDescription_.constBegin(); it != keyDescription_.constEnd(); ++it)
        text += tableLine(keyString(it.key()), it.value());
    if (!keyDescription_.isEmpty())
        text += QStringLiteral("<tr bgcolor=\"#aaaacc\"><td colspan=2>Standard viewer keys"
                               "</td></tr>\n");

    // When two actions share a combination the higher-valued one is listed.
    const bool revolve = cameraIsInRevolveMode();
    // Keyed by combination rather than by action, so each combination gets one row and the rows
    // come out in order of key code.
    QMap<int, QString> actions;
    for (auto it = keyboardBinding_.constBegin(); it != keyboardBinding_.constEnd(); ++it) {
        // A binding of 0 means that the action has no key, so it gets no row.
        if (it.value() == 0)
            continue;
        // The fly speed keys are left out in revolve mode. Skipping them before the assignment
        // also keeps them from replacing another action on the same combination.
        if (revolve && (it.key() == INCREASE_FLY_SPEED || it.key() == DECREASE_FLY_SPEED))
            continue;
        actions[it.value()] = keyboardActionDescription_.value(it.key());
    }
    for (auto it = actions.constBegin(); it != actions.constEnd(); ++it)
        text += tableLine(keyString(it.key()), it.value());

    const QString pathKeys = cameraPathKeysString();
    if (!pathKeys.isEmpty()) {
        text += QStringLiteral("<tr bgcolor=\"#ccccff\"><td colspan=2>\n"
                               "Camera paths are controlled using ")
                + pathKeys + QStringLiteral(" (noted <i>Fx</i> below):</td></tr>\n");
        text += tableLine(modifiersString(playPathKeyboardModifiers()) + QStringLiteral("<i>Fx</i>"),
                          QStringLiteral("Plays path (or resets saved position)"));
        text += tableLine(modifiersString(addKeyFrameKeyboardModifiers())
                              + QStringLiteral("<i>Fx</i>"),
                          QStringLiteral("Adds a key frame (or defines a position)"));
        text += tableLine(modifiersString(addKeyFrameKeyboardModifiers())
                              + QStringLiteral("<i>Fx</i>+<i>Fx</i>"),
                          QStringLiteral("Deletes path (or saved position)"));
    }

    text += QLatin1String(tableEnd);
    return text;
}

QString Korvane::mouseString() const
{
    QString text = QLatin1String(tableStart);
    text += QStringLiteral("<tr bgcolor=\"#aaaacc\"><th align=\"center\">Button(s)</th>"
                           "<th align=\"center\">Description</th></tr>\n");

    // Builds the left cell from a binding key. Modifiers 0x200 with button 0x1 and a double click
    // give "Ctrl+Left double click"; button 0 stands for the wheel, so the same modifiers give
    // "Ctrl+Wheel".
    auto leftText = [](const ClickBindingKey& key) {
        QString left = modifiersString(key.modifiers) + buttonsString(key.button);
        if (key.doubleClick)
            left += QStringLiteral(" double click");
        if (key.button == 0)
            left += QStringLiteral("Wheel");
        if (key.buttonsBefore != 0)
            left += QStringLiteral(" with ") + buttonsString(key.buttonsBefore)
                    + QStringLiteral(" pressed");
        return left;
    };

    for (auto it = mouseDescription_.constBegin(); it != mouseDescription_.constEnd(); ++it)
        if (!it.value().isNull())
            text += tableLine(leftText(it.key()), it.value());
    if (!mouseDescription_.isEmpty())
        text += QStringLiteral("<tr bgcolor=\"#aaaacc\"><td colspan=2>Standard mouse bindings"
                               "</td></tr>\n");

    // Returns a null string for NO_MOUSE_ACTION, which the output loop below tests with isNull()
    // to drop the row. A trailing star marks a binding whose withConstraint is false.
    auto bindingText = [](const MouseActionBinding& binding) {
        if (binding.action == NO_MOUSE_ACTION)
            return QString();
        QString right = mouseActionString(binding.action);
        right += binding.handler == CAMERA ? QStringLiteral(" camera")
                                           : QStringLiteral(" manipulated frame");
        if (!binding.withConstraint)
            right += QLatin1Char('*');
        return right;
    };

    // Later entries replace earlier ones with the same key.
    QMap<ClickBindingKey, QString> bindings;
    // Wheel entries get button 0, which keeps them apart from the button bindings and makes
    // leftText() print "Wheel". A null text is stored too, so an entry without an action can hide
    // an earlier one with the same key.
    for (auto it = wheelBinding_.constBegin(); it != wheelBinding_.constEnd(); ++it)
        bindings[ClickBindingKey{ it.key() & ModifierMask, 0, false, 0 }] =
            bindingText(it.value());
    for (auto it = mouseBinding_.constBegin(); it != mouseBinding_.constEnd(); ++it)
        bindings[ClickBindingKey{ it.key() & ModifierMask, it.key() & ButtonMask, false, 0 }] =
            bindingText(it.value());
    for (auto it = clickBinding_.constBegin(); it != clickBinding_.constEnd(); ++it)
        bindings[it.key()] = clickActionString(it.value());

    for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it)
        if (!it.value().isNull())
            text += tableLine(leftText(it.key()), it.value());

    text += QLatin1String(tableEnd);
    return text;
}

// ---------------------------------------------------------------------------
// Windows

QTabWidget* Korvane::helpWidget()
{
    // Can be null, since help() creates the window only when it is first needed.
    return helpWidget_;
}

void Korvane::help()
{
    // Emitted before the window is created and filled, so directly connected slots run before the
    // texts are built.
    Q_EMIT helpRequired();

    const bool created = helpWidget_ == nullptr;
    if (created) {
        // Without a parent the tab widget is a top-level window of its own. It is kept in
        // helpWidget_ and reused by later calls.
        helpWidget_ = new QTabWidget(nullptr);
        helpWidget_->setWindowTitle(tr("Help"));

        QPushButton* about = new QPushButton(tr("About"), helpWidget_);
        connect(about, &QPushButton::released, this, &Korvane::aboutKorvane);
        helpWidget_->setCornerWidget(about, Qt::TopRightCorner);

        // The tab order must match the texts array below, which is assigned by index.
        const QString labels[3] = { tr(" &Help "), tr(" &Keyboard "), tr(" &Mouse ") };
        for (const QString& label : labels) {
            QTextEdit* page = new QTextEdit(nullptr);
            page->setReadOnly(true);
            page->setAcceptRichText(true);
            helpWidget_->addTab(page, label);
        }
    }

    // Rebuilt on every call, so changed bindings show up when help is asked for again.
    const QString texts[3] = { helpString(), keyboardString(), mouseString() };
    for (int i = 0; i < 3; ++i) {
        // The cast is unchecked and relies on the first three tabs being the QTextEdit pages added
        // above, in that order.
        QTextEdit* page = static_cast<QTextEdit*>(helpWidget_->widget(i));
        // setText() detects the format itself, so the tables are shown as HTML while a plain
        // sentence stays plain text.
        page->setText(texts[i]);
    }

    // Sized only on creation, so a size chosen by the user survives later calls. 400 is the
    // minimum page height and also covers the -1 that heightForWidth() returns when a widget has
    // no preferred height; the window is then 600 by 440.
    if (created) {
        int height = 400;
        for (int i = 0; i < 3; ++i)
            height = qMax(height, helpWidget_->widget(i)->heightForWidth(600));
        helpWidget_->resize(600, height + 40);
    }

    helpWidget_->show();
    // show() alone does not bring an already open window to the front.
    helpWidget_->raise();
}

void Korvane::aboutKorvane()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About libKorvane"));
    box.setIconPixmap(QPixmap(logo::xpm));
    box.setStandardButtons(QMessageBox::Ok);
    // Set explicitly so that the <br> tags become line breaks without relying on Qt's format
    // detection.
    box.setTextFormat(Qt::RichText);
    box.setText(tr("libKorvane, version ") + DomUtils::versionString()
                + tr(".<br>A versatile 3D viewer based on OpenGL and Qt.<br>"
                     "It gives an application a camera to revolve around or fly through "
                     "its scene, key-frame camera paths, selection, snapshots and a saved "
                     "state.<br>"
                     "The help window lists the current keys and mouse bindings."));
    // Blocks until the box is closed, which is why the box can live on the stack.
    box.exec();
}
