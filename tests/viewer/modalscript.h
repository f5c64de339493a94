// Answers the modal dialogs a viewer operation opens, from the event loop, so
// that no dialog ever blocks a test: each dialog shown is handed to the next
// queued answer; a dialog with no answer left is rejected (and recorded), so
// an unexpected dialog makes the test fail instead of hanging it.
#ifndef KORVANE_TESTS_MODALSCRIPT_H
#define KORVANE_TESTS_MODALSCRIPT_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace viewertest {

class ModalScript
{
public:
    using Answer = std::function<void(QWidget*)>;

    ModalScript()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this]() { poll(); });
        timer_.start();
    }

    // Queues the answer given to the next dialog.
    ModalScript& then(Answer answer)
    {
        answers_.append(std::move(answer));
        return *this;
    }
    // Queues a click on one button of the next message box.
    ModalScript& click(QMessageBox::StandardButton button)
    {
        return then([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return;
                }
            }
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
        });
    }

    // Every dialog seen, in order: its window title, and its text for a
    // message box.
    QStringList titles;
    QStringList texts;
    int unanswered = 0;

private:
    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_ || !w->isVisible())
            return;
        last_ = w;
        titles << w->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(w);
        texts << (box ? box->text() : QString());
        if (!answers_.isEmpty()) {
            answers_.takeFirst()(w);
        } else {
            ++unanswered;
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
        }
    }

    QTimer timer_;
    QList<Answer> answers_;
    QPointer<QWidget> last_;
};

} // namespace viewertest

#endif
