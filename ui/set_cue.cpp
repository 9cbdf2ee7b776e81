/*
 * Shows messages in a label over the pane and turns a repeated step at the page's edge into a song
 * index. turnAtEdge() makes, keeps or accepts an offer; down_, target_ and shownAt_ carry it from
 * one call to the next, and hide() drops it. The event filter keeps the label in place when the
 * pane is resized.
 */
#include "ui/set_cue.h"

#include "ui/lyrics_pane.h"
#include "ui/stage_clock.h"

#include <QAccessible>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QStringDecoder>

SetCue::SetCue(LyricsPane *pane) : QObject(pane), pane_(pane), label_(new QLabel(pane))
{
    label_->setObjectName(QStringLiteral("setCue"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    label_->setAutoFillBackground(true);
    label_->setFocusPolicy(Qt::NoFocus);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->hide();
    pane_->installEventFilter(this);
}

QString SetCue::songName(const QByteArray &path)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Only the last extension goes: "sets/My.Song.txt" gives "My.Song".
    return QFileInfo(decoder.decode(path)).completeBaseName();
}

std::optional<int> SetCue::turnAtEdge(bool down, const Set &set)
{
    // Nothing is saved without Save, and a step never throws edits away.
    if (set.unsavedEdits) {
        down_ = down;
        // No valid target equals -1, so this message never counts as an offer and the next
        // possible step starts a new delay.
        target_ = -1;
        show(QStringLiteral("Unsaved changes: Save first"));
        return std::nullopt;
    }
    // With no song shown (-1), down targets song 0 and back stays at -1. With song 2 of 3 shown,
    // down gives 3, past the end.
    const int target = down ? set.shown + 1 : (set.shown < 0 ? -1 : set.shown - 1);
    if (target < 0 || target >= set.count) {
        down_ = down;
        target_ = -1;
        show(down ? QStringLiteral("End of the list") : QStringLiteral("Start of the list"));
        return std::nullopt;
    }
    const qint64 now = stageMilliseconds();
    const bool offered = label_->isVisible() && down_ == down && target_ == target;
    // An early repeat leaves shownAt_ alone, so quick presses do not postpone the switch.
    if (offered && now - shownAt_ >= switchDelayMilliseconds()) {
        hide();
        return target;
    }
    if (!offered) {
        down_ = down;
        target_ = target;
        shownAt_ = now;
        const QString name = set.name ? set.name(target) : QString();
        show((down ? QStringLiteral("Next: %1 (step again)") : QStringLiteral("Previous: %1 (step again)")).arg(name));
    }
    return std::nullopt;
}

void SetCue::hide()
{
    target_ = -1;
    label_->hide();
    label_->clear();
}

QString SetCue::text() const
{
    return label_->isVisible() ? label_->text() : QString();
}

void SetCue::show(const QString &text)
{
    // In the pane's colours and its font, bold: read from the floor.
    // Opaque, so the lyrics under it never show through.
    const QColor ink = pane_->paneColor();
    const QColor background = pane_->palette().color(QPalette::Base);
    QFont font = pane_->paneFont();
    font.setBold(true);
    label_->setFont(font);
    label_->setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border-top: 2px solid %1; padding: 4px; }")
                              .arg(ink.name(), background.name()));
    label_->setText(text);
    label_->setAccessibleName(text);
    // The height depends on the font, style and text, so they are set first.
    place();
    label_->show();
    label_->raise();
    // A screen reader announces the cue as it appears.
    QAccessibleEvent announce(label_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&announce);
}

void SetCue::place()
{
    const QRect view = pane_->viewport()->geometry();
    const int height = std::min(label_->heightForWidth(view.width()), view.height());
    // QRect::bottom() is the last row inside, hence the 1: in rows 0 to 299, a label 40 high
    // starts at 260.
    label_->setGeometry(view.left(), view.bottom() + 1 - height, view.width(), height);
}

bool SetCue::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pane_ && event->type() == QEvent::Resize && label_->isVisible())
        place();
    return QObject::eventFilter(watched, event);
}
