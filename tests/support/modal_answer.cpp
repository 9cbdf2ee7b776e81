#include "modal_answer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace {

// How often the finder is asked while the window is awaited.
constexpr int pollIntervalMs = 10;

QString describe(const QWidget *window)
{
    QString text = QString::fromLatin1(window->metaObject()->className());
    if (!window->objectName().isEmpty())
        text += QLatin1Char(' ') + window->objectName();
    return text + QStringLiteral(" \"") + window->windowTitle() + QLatin1Char('"');
}

// Ends a modal window's event loop: a dialog is rejected, anything else
// closed, and hidden if it refused to close.
void closeWindow(QWidget *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
    if (window->isVisible())
        window->hide();
}

} // namespace

class ModalAnswer::Watch
{
public:
    // Waiting for the window, running the answer, done with it, or past the
    // deadline without an answer. Once done or past the deadline, any window
    // the finder shows is closed as soon as it is seen.
    enum class State { Waiting, Answering, Answered, GaveUp };

    Watch(const QString &what, int deadlineMs) : what(what), deadlineMs(deadlineMs) {}
    void start();
    void poll();
    void deadlinePassed();
    QString report() const;

    QString what;
    int deadlineMs;
    std::function<QWidget *()> find;
    std::function<void(QWidget *)> answer;
    QTimer pollTimer;
    QTimer deadline;
    QPointer<QWidget> shown;
    State state = State::Waiting;
    bool opened = false;
    bool leftOpen = false;
    bool timedOut = false;
    bool another = false;
    QStringList closed;
};

void ModalAnswer::Watch::start()
{
    QObject::connect(&pollTimer, &QTimer::timeout, &pollTimer, [this] { poll(); });
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [this] { deadlinePassed(); });
    pollTimer.start(pollIntervalMs);
    deadline.setSingleShot(true);
    deadline.start(deadlineMs);
}

void ModalAnswer::Watch::poll()
{
    if (state == State::Answering)
        return;
    QWidget *window = find();
    if (!window || !window->isVisible())
        return;
    if (state != State::Waiting) {
        another = true;
        closed << describe(window)
                + (state == State::Answered ? QStringLiteral(" (opened after the answer)")
                                            : QStringLiteral(" (opened after the deadline)"));
        closeWindow(window);
        return;
    }
    opened = true;
    shown = window;
    state = State::Answering;
    answer(window);
    if (timedOut) {
        // The deadline closed the window during the answer; anything the
        // finder shows from now on is late.
        state = State::GaveUp;
        return;
    }
    state = State::Answered;
    deadline.stop();
    if (shown && shown->isVisible()) {
        leftOpen = true;
        closed << describe(shown) + QStringLiteral(" (left open by the answer)");
        closeWindow(shown);
    }
}

void ModalAnswer::Watch::deadlinePassed()
{
    if (state == State::Answered)
        return;
    timedOut = true;
    if (state == State::Waiting)
        state = State::GaveUp;
    // Innermost first; the cap guards against a window that will not go.
    for (int i = 0; i < 32; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        closed << describe(modal) + QStringLiteral(" (at the deadline)");
        closeWindow(modal);
    }
    qWarning("%s", qPrintable(report()));
}

QString ModalAnswer::Watch::report() const
{
    QString text;
    if (!opened && timedOut)
        text = QStringLiteral("%1 did not open within %2 ms").arg(what).arg(deadlineMs);
    else if (!opened)
        text = QStringLiteral("%1 has not opened").arg(what);
    else if (timedOut)
        text = QStringLiteral("%1 opened, but its answer was still running at the deadline of %2 ms").arg(what).arg(deadlineMs);
    else if (state == State::Answering)
        text = QStringLiteral("%1 opened and is being answered").arg(what);
    else if (leftOpen)
        text = QStringLiteral("%1 opened and was answered, but the answer left it open").arg(what);
    else if (another)
        text = QStringLiteral("%1 opened and was answered, then another window opened").arg(what);
    else
        text = QStringLiteral("%1 opened and was answered").arg(what);
    if (!closed.isEmpty())
        text += QStringLiteral("; closed for the test: ") + closed.join(QStringLiteral(", "));
    return text;
}

ModalAnswer::ModalAnswer(const QString &what, int deadlineMs) : watch_(std::make_unique<Watch>(what, deadlineMs))
{
}

ModalAnswer::~ModalAnswer() = default;

void ModalAnswer::arm(std::function<QWidget *()> find, std::function<void(QWidget *)> answer)
{
    watch_->find = std::move(find);
    watch_->answer = std::move(answer);
    watch_->start();
}

bool ModalAnswer::opened() const
{
    return watch_->opened;
}

bool ModalAnswer::answered() const
{
    return watch_->state == Watch::State::Answered && !watch_->leftOpen && !watch_->another;
}

bool ModalAnswer::leftOpen() const
{
    return watch_->leftOpen;
}

bool ModalAnswer::timedOut() const
{
    return watch_->timedOut;
}

QString ModalAnswer::report() const
{
    return watch_->report();
}

void chooseInFileDialog(QFileDialog *dialog, const QString &path)
{
    // The list and the detail view share one selection.
    if (auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView")))
        list->clearSelection();
    if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        field->setText(path);
    else
        dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept");
}
