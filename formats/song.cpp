/*
 * Turns a parsed song into the lines to display and transposes its chords and keys in place.
 * shownLines walks the source lines once, carrying the open section and its label from directive
 * to directive, and gathers the details found before the body into one subheading that it inserts
 * at the end. transposeSong rewrites key and chord text and marks the lines it changed, which
 * isEdited then finds by scanning.
 */
#include "formats/song.h"

namespace {

// Subtitle and artist text takes the default case and is shown without a label.
QString metaText(const SongLine &line)
{
    switch (line.directive) {
    case Directive::Key:
        return QStringLiteral("Key: ") + line.text;
    case Directive::Capo:
        return QStringLiteral("Capo: ") + line.text;
    case Directive::Tempo:
        return QStringLiteral("Tempo: ") + line.text;
    default:
        return line.text;
    }
}

ShownLine shown(ShownLine::Kind kind, const QString &text, int sourceLine)
{
    ShownLine line;
    line.kind = kind;
    line.text = text;
    line.sourceLine = sourceLine;
    return line;
}

} // namespace

bool Song::hasChords() const
{
    // A directive line counts by itself, even when no lyric line carries a chord.
    for (const SongLine &line : lines) {
        if (line.kind == SongLine::Kind::Directive || !line.chords.isEmpty())
            return true;
    }
    return false;
}

bool Song::isEdited() const
{
    for (const SongLine &line : lines) {
        if (line.edited)
            return true;
    }
    return false;
}

QList<ShownLine> shownLines(const Song &song)
{
    QList<ShownLine> out;
    SongSection section = SongSection::None;
    QString label;
    // Set by the first non-empty lyric, note, chorus or section start. Titles and blank lyric
    // lines leave it unset, so details after them still join the head.
    bool bodyStarted = false;
    QStringList headMeta;
    qsizetype headTitle = -1; // where the head's first title is in out
    qsizetype headMetaAt = -1; // where the head's first subtitle or artist line would stand
    // Stamps the section and label current at the time of the call, so both must be updated before
    // a line is added.
    const auto add = [&](ShownLine line) {
        line.section = section;
        line.sectionLabel = label;
        out.append(std::move(line));
    };
    for (qsizetype i = 0; i < song.lines.size(); ++i) {
        const SongLine &line = song.lines[i];
        const int index = int(i);
        if (line.kind == SongLine::Kind::Comment)
            continue;
        if (line.kind == SongLine::Kind::Lyric) {
            ShownLine::Kind kind = ShownLine::Kind::Lyric;
            // The section wins over the content: inside a tab, even a line with chords and no
            // words stays a tab line.
            if (section == SongSection::Tab)
                kind = ShownLine::Kind::Tab;
            else if (!line.chords.isEmpty() && line.text.trimmed().isEmpty())
                kind = ShownLine::Kind::ChordsOnly;
            ShownLine lyric = shown(kind, line.text, index);
            lyric.chords = line.chords;
            add(std::move(lyric));
            if (!line.text.isEmpty() || !line.chords.isEmpty())
                bodyStarted = true;
            continue;
        }
        const auto startSection = [&](SongSection which) {
            section = which;
            label = line.text;
            // A section without a label adds no line of its own, but still ends the head.
            if (!label.isEmpty())
                add(shown(ShownLine::Kind::SectionLabel, label, index));
            bodyStarted = true;
        };
        switch (line.directive) {
        case Directive::Title:
            add(shown(ShownLine::Kind::Heading, line.text, index));
            if (!bodyStarted && headTitle < 0)
                headTitle = out.size() - 1;
            break;
        case Directive::Subtitle:
        case Directive::Artist:
        case Directive::Key:
        case Directive::Capo:
        case Directive::Tempo:
            if (line.text.isEmpty())
                break;
            if (bodyStarted) {
                // In the body each detail stays where it stands, as its own subheading.
                add(shown(ShownLine::Kind::Subheading, metaText(line), -1));
            } else {
                if (headMetaAt < 0)
                    headMetaAt = out.size();
                headMeta << metaText(line);
            }
            break;
        case Directive::Comment:
            add(shown(ShownLine::Kind::Note, line.text, index));
            bodyStarted = true;
            break;
        case Directive::Chorus:
            add(shown(ShownLine::Kind::Note, line.text.isEmpty() ? QStringLiteral("Chorus") : line.text, index));
            bodyStarted = true;
            break;
        case Directive::StartOfChorus:
            startSection(SongSection::Chorus);
            break;
        case Directive::StartOfVerse:
            startSection(SongSection::Verse);
            break;
        case Directive::StartOfBridge:
            startSection(SongSection::Bridge);
            break;
        case Directive::StartOfTab:
            startSection(SongSection::Tab);
            break;
        case Directive::EndOfChorus:
        case Directive::EndOfVerse:
        case Directive::EndOfBridge:
        case Directive::EndOfTab:
            // Sections don't nest: any end directive closes whichever one is open.
            section = SongSection::None;
            label.clear();
            break;
        case Directive::None:
        case Directive::Unknown:
            break;
        }
    }
    if (!headMeta.isEmpty()) {
        // With a title, the details go right below it, even if they came first in the source:
        // artist "A", a title, then capo "2" gives the title followed by "A · Capo: 2". Both
        // positions still hold because out has only been appended to so far.
        const qsizetype at = headTitle >= 0 ? headTitle + 1 : headMetaAt;
        ShownLine sub = shown(ShownLine::Kind::Subheading, headMeta.join(QStringLiteral(" \u00B7 ")), -1);
        sub.section = at < out.size() ? out[at].section : SongSection::None;
        // The title's section takes precedence; otherwise a chorus starting right after the title
        // would claim the subheading.
        if (at > 0 && out[at - 1].kind == ShownLine::Kind::Heading)
            sub.section = out[at - 1].section;
        out.insert(at, std::move(sub));
    }
    return out;
}

void transposeSong(Song &song, int halfSteps)
{
    // Whole octaves, such as 12 or -12, change no note name, so nothing is respelled or marked
    // edited.
    if (halfSteps % 12 == 0)
        return;
    const Spelling direction = halfSteps > 0 ? Spelling::Sharps : Spelling::Flats;
    // Chords before the first {key} are in that key.
    Spelling spelling = direction;
    // Looks ahead for the first key with a readable note, because chords above it are respelled
    // before the main loop reaches it.
    for (const SongLine &line : std::as_const(song.lines)) {
        if (line.directive == Directive::Key && noteAt(line.text.trimmed())) {
            spelling = keySpelling(transposeKey(line.text, halfSteps)).value_or(direction);
            break;
        }
    }
    for (SongLine &line : song.lines) {
        if (line.kind == SongLine::Kind::Directive && line.directive == Directive::Key) {
            // An unreadable key keeps its text, and the spelling in force carries on past it.
            if (!noteAt(line.text.trimmed()))
                continue;
            const QString key = transposeKey(line.text, halfSteps);
            // Applies to the chords below, up to the next readable key; a key that implies no
            // spelling falls back to the direction of the move.
            spelling = keySpelling(key).value_or(direction);
            if (key != line.text) {
                line.text = key;
                line.edited = true;
            }
            continue;
        }
        for (ChordAnchor &chord : line.chords) {
            QString moved = transposeChordWord(chord.text, halfSteps, spelling);
            if (moved != chord.text) {
                chord.text = std::move(moved);
                line.edited = true;
            }
        }
    }
}
