// ModalAnswerer: answers the modal dialogs that the code under test opens, so
// that no dialog ever blocks a test. Each modal dialog shown is handed, from
// inside its own event loop, to the next queued answer; a dialog with no
// answer left is rejected and counted in `unanswered`, so that an unexpected
// dialog makes the test fail instead of hanging it. Every dialog seen is
// recorded (window title, and text for a message box), in order.
//
// The answerer watches the Show events of the whole application while it
// lives: a dialog is answered as soon as its event loop runs, and a dialog
// shown again (the same object run twice) is answered again.
#ifndef KORVANE_TESTS_MODALANSWERER_H
#define KORVANE_TESTS_MODALANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer() { QApplication::instance()->installEventFilter(this); }
    ~ModalAnswerer() override { QApplication::instance()->removeEventFilter(this); }
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;

    // Queues the answer given to the next dialog.
    ModalAnswerer& then(Answer answer)
    {
        answers_.append(std::move(answer));
        return *this;
    }
    // Queues a click on one button of the next message box (a dialog without
    // that button is rejected).
    ModalAnswerer& click(QMessageBox::StandardButton button)
    {
        return then([button](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (QAbstractButton* b = box->button(button)) {
                    b->click();
                    return;
                }
            }
            close(w);
        });
    }

    // Every dialog seen, in order: its window title, and its text for a
    // message box (empty for other dialogs).
    QStringList titles;
    QStringList texts;
    // Dialogs that found no queued answer (each was rejected).
    int unanswered = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(object);
            if (w && w->isWindow() && w->isModal() && w != current_) {
                current_ = w;
                // Answered once the dialog's own event loop runs.
                QPointer<QWidget> shown(w);
                QMetaObject::invokeMethod(this, [this, shown]() { answer(shown); },
                                          Qt::QueuedConnection);
            }
        } else if (event->type() == QEvent::Hide && object == current_) {
            current_ = nullptr;
        }
        return false;
    }

private:
    static void close(QWidget* w)
    {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else
            w->close();
    }

    void answer(QWidget* w)
    {
        if (!w || !w->isVisible())
            return;
        titles << w->windowTitle();
        auto* box = qobject_cast<QMessageBox*>(w);
        texts << (box ? box->text() : QString());
        if (!answers_.isEmpty()) {
            answers_.takeFirst()(w);
        } else {
            ++unanswered;
            close(w);
        }
    }

    QList<Answer> answers_;
    QPointer<QWidget> current_;
};

#endif
