#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LyricsPane;
class QLabel;

// The next song from the foot. A page turn that cannot move the page (the
// song's end is in view, or its top for Page Up) shows a cue at the pane's
// foot, over the pane and never in its text: "Next: <name> (step again)".
// A turn the same way while the cue shows, once a switch delay has passed
// since it appeared, asks for that song. The library's order is the set's.
class SetCue : public QObject
{
    Q_OBJECT
public:
    // Where the song shown stands in the set, as the cue needs to know it.
    struct Set
    {
        int shown = -1; // the selector's song, -1 for none
        int count = 0; // songs in the library
        std::function<QString(int index)> name; // a song's name as the cue shows it
        bool unsavedEdits = false; // the pane holds edits Save has not written
    };

    explicit SetCue(LyricsPane *pane);

    // A turn that could not move the page, forward (down) or back. Shows or
    // keeps the cue; returns the index of the song to load when the cue has
    // shown long enough and names one.
    std::optional<int> turnAtEdge(bool down, const Set &set);
    // Takes the cue away: the page moved, the player typed, a song was chosen.
    void hide();

    // The cue's text; empty when none shows.
    QString text() const;

    // A song's name as the cue shows it: the file name without its folder
    // and its extension.
    static QString songName(const QByteArray &path);

private:
    void show(const QString &text);
    void place();
    bool eventFilter(QObject *watched, QEvent *event) override;

    LyricsPane *pane_;
    QLabel *label_;
    // The step the cue offers: its direction and the song it names (-1 when
    // it names none), and when it appeared.
    bool down_ = true;
    int target_ = -1;
    qint64 shownAt_ = 0;
};
