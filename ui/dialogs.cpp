#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

OpenDialog::OpenDialog(QWidget *owner) : QObject(owner), owner_(owner)
{
    setObjectName(QStringLiteral("OpenDialog1"));
}

bool OpenDialog::execute()
{
    QFileDialog dialog(owner_);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("text (*.txt)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setSizeGripEnabled(true);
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
