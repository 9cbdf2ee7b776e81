#include "ui/dialogs.h"

#include "store/base_dir.h"

#include <QColorDialog>
#include <QDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

OpenDialog::OpenDialog(QWidget *owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("OpenDialog1"));
}

QStringList OpenDialog::nameFilters()
{
    return {QStringLiteral("text (*.txt)"), QStringLiteral("rich text (*.rtf)"),
            QStringLiteral("songs with chords (*.cho *.chopro *.chordpro *.crd *.pro)"), QStringLiteral("all files (*)")};
}

bool OpenDialog::execute()
{
    QFileDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters());
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setSizeGripEnabled(true);
    // It opens in the start folder, where a player keeps a gig's songs with
    // its library. Started from the menu, the program's folder is a hidden
    // one under the configuration folder: the songs are in the home folder.
    if (baseDirIsMenuFolder())
        dialog.setDirectory(QDir::home());
    else if (!BaseDir.isEmpty())
        dialog.setDirectory(QFile::decodeName(BaseDir));
    if (!fileName_.isEmpty())
        dialog.selectFile(QFile::decodeName(fileName_));
    active_ = &dialog;
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    active_ = nullptr;
    if (!chosen)
        return false;
    fileName_ = QFile::encodeName(dialog.selectedFiles().constFirst());
    return true;
}

namespace {

// The font as the dialog can show it: the family that is really drawn (a
// name such as "Arial" may be an alias of a metric-compatible family the
// dialog does not list) and a size in points.
QFont shownFont(const QFont &font)
{
    QFont shown = font;
    const QFontInfo drawn(font);
    if (!QFontDatabase::families().contains(font.family()))
        shown.setFamily(drawn.family());
    if (font.pointSize() <= 0)
        shown.setPointSize(qMax(1, qRound(drawn.pointSizeF())));
    return shown;
}

// The font chooser embedded in the Font dialog is a dialog of its own: left
// alone it takes Escape and Enter for itself and closes, leaving the outer
// dialog open as an empty shell. These keys answer the whole dialog instead.
class WholeDialogKeys : public QObject
{
public:
    WholeDialogKeys(QDialog *dialog, QObject *parent) : QObject(parent), dialog_(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel)) {
            dialog_->reject();
            return true;
        }
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && modifiers == Qt::NoModifier) {
            dialog_->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog *dialog_;
};

} // namespace

FontDialog::FontDialog(QWidget *owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("FontDialog1"));
}

bool FontDialog::execute()
{
    QDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto *layout = new QVBoxLayout(&dialog);

    // Qt's font dialog offers face, size, style, strike-out and underline; the
    // colour gets a button of its own beside it.
    auto *fonts = new QFontDialog(shownFont(font_), &dialog);
    fonts->setObjectName(QStringLiteral("fonts"));
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->installEventFilter(new WholeDialogKeys(&dialog, fonts));
    // Enter in the chooser's lists answers the chooser directly.
    QObject::connect(fonts, &QDialog::accepted, &dialog, &QDialog::accept);
    QObject::connect(fonts, &QDialog::rejected, &dialog, &QDialog::reject);
    layout->addWidget(fonts);

    QColor chosenColor = color_;
    auto *row = new QHBoxLayout;
    auto *colorButton = new QPushButton(QStringLiteral("Color..."), &dialog);
    colorButton->setObjectName(QStringLiteral("color"));
    auto showColor = [colorButton](const QColor &color) {
        QPixmap swatch(16, 16);
        swatch.fill(color);
        colorButton->setIcon(QIcon(swatch));
    };
    showColor(chosenColor);
    QObject::connect(colorButton, &QPushButton::clicked, &dialog, [&] {
        const QColor picked = QColorDialog::getColor(chosenColor, &dialog);
        if (picked.isValid()) {
            chosenColor = picked;
            showColor(picked);
        }
    });
    row->addWidget(colorButton);
    row->addStretch();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    row->addWidget(buttons);
    layout->addLayout(row);

    active_ = &dialog;
    emit opened();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    active_ = nullptr;
    if (!accepted)
        return false;
    font_ = fonts->currentFont();
    color_ = chosenColor;
    return true;
}
