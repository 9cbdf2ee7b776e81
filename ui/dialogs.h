#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

class QFileDialog;
class QDialog;

// The file-open dialog of Add To Library: the filters "text" (*.txt), "rich
// text" (*.rtf) and "all files", no requirement that the chosen file exist,
// resizable, and it shows the file chosen last in this run; before that, the
// current folder, or the home folder when the program keeps its files in the
// menu's folder. The dialog itself is built when first run.
class OpenDialog : public QObject
{
    Q_OBJECT
public:
    explicit OpenDialog(QWidget *owner);

    // The dialog's filters, in the order it offers them; the first is in force.
    static QStringList nameFilters();
    // Runs the dialog modally; true when the user chose a file.
    bool execute();
    // The full path of the file chosen last, as raw bytes.
    QByteArray fileName() const { return fileName_; }
    // The dialog while execute() runs (tests answer it), else null.
    QFileDialog *activeDialog() const { return active_; }

private:
    QWidget *owner_;
    QByteArray fileName_;
    QFileDialog *active_ = nullptr;
};

// The font dialog of the Font command: face, size, style, strike-out,
// underline and colour, no limits on the size.
class FontDialog : public QObject
{
    Q_OBJECT
public:
    explicit FontDialog(QWidget *owner);

    // Runs the dialog modally, starting from font() and color(); true on OK,
    // and then font() and color() hold the user's choice.
    bool execute();
    QFont font() const { return font_; }
    void setFont(const QFont &font) { font_ = font; }
    QColor color() const { return color_; }
    void setColor(const QColor &color) { color_ = color; }
    // The dialog while execute() runs (tests answer it), else null.
    QDialog *activeDialog() const { return active_; }

signals:
    // Emitted once the dialog is built and about to run modally.
    void opened();

private:
    QWidget *owner_;
    QFont font_;
    QColor color_;
    QDialog *active_ = nullptr;
};
