#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

class QFileDialog;

// Answers one modal window a test expects, and never leaves the test waiting
// on it. Armed before the action that opens the window, it looks for the
// window every few milliseconds (the window's own event loop runs its timer),
// runs the test's answer on it once, and closes it when the answer leaves it
// open. When the deadline passes first (the window never opened, another one
// opened instead, or the answer is still busy) it closes every modal window,
// so the action returns and the test fails at once with report(). Any
// other window the finder shows while the object lives (after the answer or
// after the deadline) is closed as soon as it is seen and counts as a miss:
// one object per window the test expects, each gone before the next opens.
//
// Declare it after everything its finder and answer refer to: its timers
// are its own and stop with it, so nothing of it runs once it is gone.
class ModalAnswer
{
public:
    // How long a window may take to open and be answered, unless told.
    static constexpr int DefaultDeadlineMs = 10000;

    // `what` names the window in report(). `find` returns the window while
    // it is open (QApplication::activeModalWidget, or a dialog's own getter
    // such as FontDialog::activeDialog), else null; `answer` is called once
    // with what `find` returned, as that type, once it is visible.
    template <typename Find, typename Answer>
    ModalAnswer(const QString &what, Find find, Answer answer, int deadlineMs = DefaultDeadlineMs) : ModalAnswer(what, deadlineMs)
    {
        using Shown = std::remove_pointer_t<std::invoke_result_t<Find &>>;
        arm([find]() mutable -> QWidget * { return find(); },
            [answer](QWidget *shown) mutable { answer(static_cast<Shown *>(shown)); });
    }
    ~ModalAnswer();
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

    // True once the window was seen open.
    bool opened() const;
    // True when the answer ran to its end before the deadline, the window
    // was closed by then, and the finder has shown no other window since.
    bool answered() const;
    // True when the answer returned with the window still open (it was then
    // closed here).
    bool leftOpen() const;
    // True when the deadline passed before the answer was done.
    bool timedOut() const;
    // What happened, in words, for a failed check's message: which window
    // was awaited, whether it opened, and what was closed for the test.
    QString report() const;

private:
    class Watch;

    ModalAnswer(const QString &what, int deadlineMs);
    void arm(std::function<QWidget *()> find, std::function<void(QWidget *)> answer);

    // The timers and what they found live apart from this object, so that a
    // const ModalAnswer may still record what happens.
    std::unique_ptr<Watch> watch_;
};

// Chooses `path` in an open file dialog as a player does, and accepts: the
// path goes into the file name field, and nothing stays picked in the list.
// QFileDialog::selectFile leaves that field alone while it has the keyboard
// focus (a player typing there), which the dialog gives it at some moment
// after it shows, and a file picked in the list (the one the dialog offered)
// outweighs the field: either way the dialog answered with the file it
// offered instead of `path`.
void chooseInFileDialog(QFileDialog *dialog, const QString &path);
