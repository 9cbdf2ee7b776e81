#include "platform/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

std::function<void(MessageKind, const QString &)> &presenter()
{
    static std::function<void(MessageKind, const QString &)> instance;
    return instance;
}

// Runs a modal box and gives the activation back to the window that was
// active before, so the lyrics pane keeps receiving page turns.
void runModal(QDialog &box)
{
    QPointer<QWidget> previous = QApplication::activeWindow();
    box.exec();
    if (previous) {
        previous->activateWindow();
        previous->raise();
    }
}

// The width of the widest of the message's lines.
int widestLine(const QFontMetrics &metrics, const QString &message)
{
    int widest = 0;
    for (const QString &line : message.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

int captionWidth(const QString &caption)
{
    // Title bars draw the caption in a bold font beside the window's icon and
    // up to three buttons, each about twice the font's height wide.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(caption) + 8 * metrics.height();
}

QString applicationTitleFor(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle()
{
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString errorDisplayText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void setMessagePresenter(std::function<void(MessageKind, const QString &)> recorder)
{
    presenter() = std::move(recorder);
}

void showErrorDisplay(const QString &message)
{
    const QString text = errorDisplayText(message);
    if (presenter()) {
        presenter()(MessageKind::ErrorDisplay, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationTitle(), text, QMessageBox::Ok);
    runModal(box);
}

void showPlainMessage(const QString &message)
{
    if (presenter()) {
        presenter()(MessageKind::PlainMessage, message);
        return;
    }
    QDialog box;
    box.setWindowTitle(applicationTitle());
    box.setModal(true);
    auto *layout = new QVBoxLayout(&box);
    auto *label = new QLabel(message, &box);
    label->setFont(QApplication::font("QMessageBoxLabel"));
    QScreen *screen = QGuiApplication::primaryScreen();
    const int halfScreen = screen ? screen->availableGeometry().width() / 2 : 640;
    // A message that fits in half the screen stays on its own lines; a
    // longer one wraps at half the screen width. Left to itself, a wrapping
    // label breaks even a short message into a narrow column.
    const int textWidth = widestLine(QFontMetrics(label->font()), message);
    if (textWidth > halfScreen) {
        label->setWordWrap(true);
        label->setFixedWidth(halfScreen);
    } else {
        // Wide enough that the window manager's title bar shows the whole caption.
        const QMargins margins = layout->contentsMargins();
        label->setMinimumWidth(captionWidth(box.windowTitle()) - margins.left() - margins.right());
    }
    layout->addWidget(label);
    auto *buttons = new QDialogButtonBox(&box);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    box.adjustSize();
    if (screen) {
        QRect frame = box.frameGeometry();
        frame.moveCenter(screen->geometry().center());
        box.move(frame.topLeft());
    }
    // Escape rejects a QDialog; either way the box just closes.
    runModal(box);
}
