/*
 * Recognizes chords in plain text by reading them piece by piece and rewrites them by pitch class
 * when a song changes key. noteAt reads a root or bass note, QualityReader consumes what stands
 * between them, and isChord accepts a word when nothing is left over. chordSpanOf strips the frame
 * around a chord, and both the line classification and transposeChordWord rest on it, so a word
 * that counts as a chord in a line can also be transposed. Key names take a separate path through
 * keySpelling and transposeKey. No state is kept between calls.
 */
#include "formats/chord_names.h"

#include <array>

namespace {

// No chord is longer than this ("F#m7b5(add11)/C#" is 16); longer words are
// lyrics without looking further, so a huge word costs nothing.
constexpr qsizetype maxChordLength = 32;

constexpr int tabWidth = 8;

// The musical sign is read like the plain one, but noteName writes "#", so a transposed chord
// comes out with the plain sign. The same goes for flats.
bool isSharp(QChar c)
{
    return c == u'#' || c == u'\u266F';
}

bool isFlat(QChar c)
{
    return c == u'b' || c == u'\u266D';
}

// Reads a quality: the part of a chord between its root and its bass. Greedy
// and in a fixed order of parts, as chords are written: minor, a chord kind
// (dim, aug), an extension with an optional major sign, sus, then any number
// of alterations and added notes. Returns how many characters it took.
class QualityReader
{
public:
    explicit QualityReader(QStringView text)
        : text_(text)
    {
    }

    qsizetype read()
    {
        // "maj" is left for extension(). Taking its "m" as minor would leave "aj7" of "Cmaj7"
        // unread, and the word would no longer be a chord.
        if (!peek(u"maj") && !take(u"min"))
            take(u"m");
        takeAny({u"dim", u"aug", u"\u00B0", u"\u00F8", u"+"});
        extension();
        sus();
        // This ends because each alteration that succeeds takes at least one digit.
        while (alteration()) {
        }
        // A second chance for sus, as it may also follow the alterations: in "C7b9sus4" the first
        // call finds "b9" and takes nothing.
        sus();
        take(u"alt");
        return at_;
    }

private:
    // at_ moves only past text that has matched, so it never exceeds the size and sliced() stays
    // in range.
    bool peek(QStringView word) const { return text_.sliced(at_).startsWith(word); }

    bool take(QStringView word)
    {
        if (!peek(word))
            return false;
        at_ += word.size();
        return true;
    }

    // The first match wins, so a word must stand before any shorter word that begins it: with "M"
    // ahead of "Maj", "CMaj7" would stop at "aj7".
    bool takeAny(std::initializer_list<QStringView> words)
    {
        for (QStringView word : words) {
            if (take(word))
                return true;
        }
        return false;
    }

    // A run of digits that is one of the allowed chord degrees; the degree,
    // or 0 (nothing taken) when there is none.
    int number(std::initializer_list<int> allowed)
    {
        // Reads at most three digits and refuses a longer run, so toInt() cannot overflow. The run
        // counts as a whole: "12" is refused rather than read as 1 with a 2 left over.
        qsizetype end = at_;
        while (end < text_.size() && end - at_ < 3 && text_[end] >= u'0' && text_[end] <= u'9')
            ++end;
        if (end == at_ || (end < text_.size() && text_[end] >= u'0' && text_[end] <= u'9'))
            return 0;
        const int value = text_.sliced(at_, end - at_).toInt();
        for (int a : allowed) {
            if (a == value) {
                at_ = end;
                return value;
            }
        }
        return 0;
    }

    // [(] [maj|Maj|M|Δ] [degree, 6/9 too] [)]
    void extension()
    {
        const qsizetype start = at_;
        const bool open = take(u"(");
        const qsizetype inner = at_;
        takeAny({u"maj", u"Maj", u"M", u"\u0394"});
        // The "/9" of "6/9" has to be taken here, or isChord would see a slash and look for a bass
        // note. "C6/G" keeps its slash, since "/9" does not match. "69" is a degree of its own and
        // takes no slash.
        if (number({2, 4, 5, 6, 7, 9, 11, 13, 69}) == 6)
            take(u"/9");
        // A parenthesis with no extension in it, or not closed right after it, is given back
        // whole, so that alteration() can read the "(b5)" of "C(b5)" from its start.
        if (open && (at_ == inner || !take(u")")))
            at_ = start;
    }

    void sus()
    {
        if (take(u"sus"))
            number({2, 4});
    }

    // [(] [add|b|#|+|-] degree [)]
    bool alteration()
    {
        const qsizetype start = at_;
        const bool open = take(u"(");
        // Inside parentheses the sign may be missing, as in "C7(13)". Without them a bare degree
        // is no alteration.
        if (!takeAny({u"add", u"b", u"#", u"\u266D", u"\u266F", u"+", u"-"}) && !open) {
            at_ = start;
            return false;
        }
        // A failed attempt puts at_ back, so the sign or parenthesis stays unread and isChord
        // refuses the word because of it.
        if (number({2, 4, 5, 6, 9, 11, 13}) == 0 || (open && !take(u")"))) {
            at_ = start;
            return false;
        }
        return true;
    }

    QStringView text_;
    qsizetype at_ = 0;
};

// Where the chord of a word begins and ends, without the bar signs and
// parentheses around it.
struct ChordSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
};

std::optional<ChordSpan> chordSpanOf(QStringView word)
{
    // The whole word is tried first because a chord may end in its own parenthesis. Stripping
    // "C7(b9)" would take the ")" off and fail the balance check below.
    if (isChord(word))
        return ChordSpan{0, word.size()};
    qsizetype start = 0;
    qsizetype end = word.size();
    while (start < end && (word[start] == u'|' || word[start] == u':' || word[start] == u'('))
        ++start;
    // A trailing asterisk counts as frame too, so "G*" gives the span of "G".
    while (end > start && (word[end - 1] == u'|' || word[end - 1] == u':' || word[end - 1] == u')'
                           || word[end - 1] == u'*'))
        --end;
    // A parenthesis closes only what one opened: "(E7)" and "G" alike.
    const qsizetype opened = word.sliced(0, start).count(u'(');
    const qsizetype closed = word.sliced(end).count(u')');
    if (opened != closed)
        return std::nullopt;
    // A word that is all frame, such as "||", leaves nothing between start and end and is no
    // chord; isBarMark accepts it later.
    if (start == end || !isChord(word.sliced(start, end - start)))
        return std::nullopt;
    return ChordSpan{start, end};
}

bool isRepeatMark(QStringView word)
{
    if (word.startsWith(u'(') && word.endsWith(u')') && word.size() > 2)
        word = word.sliced(1, word.size() - 2);
    const auto isTimes = [](QChar c) { return c == u'x' || c == u'X' || c == u'\u00D7'; };
    // One times sign and one or two digits. At least one character is left once the sign is cut
    // off, so the digit loop never passes on an empty word.
    if (word.size() < 2 || word.size() > 3)
        return false;
    if (isTimes(word.front()))
        word = word.sliced(1);
    else if (isTimes(word.back()))
        word = word.sliced(0, word.size() - 1);
    else
        return false;
    for (QChar c : word) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

bool isNoChordSign(QStringView word)
{
    if (word.startsWith(u'(') && word.endsWith(u')') && word.size() > 2)
        word = word.sliced(1, word.size() - 2);
    // The dotted forms match in either case, but "NC" must be in capitals.
    return word.compare(u"N.C.", Qt::CaseInsensitive) == 0 || word.compare(u"N.C", Qt::CaseInsensitive) == 0
           || word == u"NC";
}

namespace {

bool isBarMark(QStringView word)
{
    // An empty word has to be refused here, since the loop below would find nothing wrong with it.
    if (word.isEmpty() || word.size() > 8)
        return false;
    for (QChar c : word) {
        if (c != u'|' && c != u'/' && c != u'%' && c != u':' && c != u'.' && c != u'-')
            return false;
    }
    return true;
}

// Major keys by pitch class as usually written; the entry for F#/Gb is
// decided by the direction.
constexpr std::array<const char16_t *, 12> majorKeys = {u"C", u"Db", u"D", u"Eb", u"E", u"F",
                                                        nullptr, u"G", u"Ab", u"A", u"Bb", u"B"};
// The gap at 3 is D#m/Ebm, which transposeKey settles by the direction as it does the gap in
// majorKeys.
constexpr std::array<const char16_t *, 12> minorKeys = {u"C", u"C#", u"D", nullptr, u"E", u"F",
                                                        u"F#", u"G", u"G#", u"A", u"Bb", u"B"};

// Whether a minor sign follows a key's note ("m", "min", " minor"): its
// length after any spaces, 0 when the key is major.
qsizetype minorSignLength(QStringView rest)
{
    rest = rest.trimmed();
    if (rest.startsWith(u"minor", Qt::CaseInsensitive))
        return 5;
    if (rest.startsWith(u"min", Qt::CaseInsensitive))
        return 3;
    // Lower case only, so "CM7" stays major, and "maj" is excluded because it begins with the same
    // letter.
    if (rest.startsWith(u"m") && !rest.startsWith(u"maj"))
        return 1;
    return 0;
}

} // namespace

bool isChord(QStringView word)
{
    if (word.isEmpty() || word.size() > maxChordLength)
        return false;
    const auto root = noteAt(word);
    if (!root)
        return false;
    QStringView rest = word.sliced(root->length);
    // What the reader leaves must be nothing or a bass. "Hmm" gives root H and quality "m", and
    // the second "m" remains, so it is refused.
    rest = rest.sliced(QualityReader(rest).read());
    if (rest.isEmpty())
        return true;
    if (rest.front() != u'/')
        return false;
    const auto bass = noteAt(rest.sliced(1));
    // The bass must reach the end of the word: in "D/F#" it takes 2 of the 3 characters after the
    // root, the slash being the third. A lone slash has no note after it and fails.
    return bass && bass->length == rest.size() - 1;
}

bool isChordMark(QStringView word)
{
    return isBarMark(word) || isRepeatMark(word) || isNoChordSign(word);
}

ChordWordKind chordWordKind(QStringView word)
{
    // Checked before chordSpanOf, whose stripping loops would otherwise run through a huge word.
    if (word.size() > maxChordLength)
        return ChordWordKind::None;
    if (chordSpanOf(word))
        return ChordWordKind::Chord;
    if (isChordMark(word))
        return ChordWordKind::Mark;
    return ChordWordKind::None;
}

// Stops at the first lyric word. Blank lines and lines of marks alone, such as "| % |", give false
// because chord is never set.
bool isChordLine(QStringView line)
{
    bool chord = false;
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (at < size) {
        while (at < size && line[at].isSpace())
            ++at;
        qsizetype end = at;
        while (end < size && !line[end].isSpace())
            ++end;
        if (end == at)
            break;
        switch (chordWordKind(line.sliced(at, end - at))) {
        case ChordWordKind::None:
            return false;
        case ChordWordKind::Chord:
            chord = true;
            break;
        case ChordWordKind::Mark:
            break;
        }
        at = end;
    }
    return chord;
}

QList<ChordLineWord> chordLineWords(QStringView line)
{
    QList<ChordLineWord> words;
    int column = 0;
    qsizetype at = 0;
    while (at < line.size()) {
        if (line[at].isSpace()) {
            // A tab moves to the next stop even from a stop: column 3 goes to 8, and 8 to 16. In
            // "G", tab, "Am" the second word is at column 8.
            column = line[at] == u'\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
            ++at;
            continue;
        }
        qsizetype end = at;
        while (end < line.size() && !line[end].isSpace())
            ++end;
        words.append({column, line.sliced(at, end - at).toString()});
        column += int(end - at);
        at = end;
    }
    return words;
}

std::optional<NoteName> noteAt(QStringView text)
{
    static constexpr int letterPitch[] = {9, 11, 0, 2, 4, 5, 7, 11}; // A B C D E F G H
    if (text.isEmpty() || text.front() < u'A' || text.front() > u'H')
        return std::nullopt;
    NoteName note{letterPitch[text.front().unicode() - u'A'], 1};
    // An accidental is taken whenever one follows, so "Bb5" is B flat with a 5, not B with a
    // flattened fifth.
    if (text.size() > 1 && isSharp(text[1])) {
        note.pitch = (note.pitch + 1) % 12;
        note.length = 2;
    } else if (text.size() > 1 && isFlat(text[1])) {
        // Adding 11 lowers by one without going below zero: Cb is (0 + 11) % 12 = 11.
        note.pitch = (note.pitch + 11) % 12;
        note.length = 2;
    }
    return note;
}

QString noteName(int pitch, Spelling spelling)
{
    static constexpr std::array<const char16_t *, 12> sharps = {u"C", u"C#", u"D", u"D#", u"E", u"F",
                                                                u"F#", u"G", u"G#", u"A", u"A#", u"B"};
    static constexpr std::array<const char16_t *, 12> flats = {u"C", u"Db", u"D", u"Eb", u"E", u"F",
                                                               u"Gb", u"G", u"Ab", u"A", u"Bb", u"B"};
    // C++ keeps the sign of a remainder, so 12 is added before the second one: -1 becomes 11, a
    // valid index.
    const int p = ((pitch % 12) + 12) % 12;
    return QString::fromUtf16(spelling == Spelling::Sharps ? sharps[p] : flats[p]);
}

QString transposeChordWord(QStringView word, int halfSteps, Spelling spelling)
{
    const auto span = chordSpanOf(word);
    if (!span)
        return word.toString();
    const QStringView chord = word.sliced(span->start, span->end - span->start);
    // Never empty, as chordSpanOf returns only spans that isChord accepted.
    const auto root = noteAt(chord);
    QString out = word.sliced(0, span->start).toString();
    out += noteName(root->pitch + halfSteps, spelling);
    QStringView rest = chord.sliced(root->length);
    const qsizetype slash = rest.lastIndexOf(u'/');
    // The slash of "6/9" is followed by no note, so it is copied with the quality. "(D/F#)" up 2
    // in sharps gives root 4 and bass 8: "(E/G#)".
    const auto bass = slash >= 0 ? noteAt(rest.sliced(slash + 1)) : std::nullopt;
    if (bass && slash + 1 + bass->length == rest.size()) {
        out += rest.sliced(0, slash + 1);
        out += noteName(bass->pitch + halfSteps, spelling);
    } else {
        out += rest;
    }
    out += word.sliced(span->end);
    return out;
}

std::optional<Spelling> keySpelling(QStringView key)
{
    key = key.trimmed();
    const auto note = noteAt(key);
    if (!note)
        return std::nullopt;
    // A written accidental decides alone, whatever the mode. Past this point the note is one
    // letter, which is why key.sliced(1) below starts right after it.
    if (note->length == 2)
        return isSharp(key[1]) ? Spelling::Sharps : Spelling::Flats;
    const bool minor = minorSignLength(key.sliced(1)) > 0;
    // By the relative major: C has no accidentals, F, Bb, Eb and Ab take
    // flats (Dm, Gm, Cm, Fm), G, D, A, E and B sharps (Em, Bm, ...).
    const int major = minor ? (note->pitch + 3) % 12 : note->pitch;
    // Dm gives 2 + 3 = 5, the pitch of F, so flats; Em gives 7, that of G, so sharps; Am wraps to
    // 0 and has no preference.
    switch (major) {
    case 0:
        return std::nullopt;
    case 1:
    case 3:
    case 5:
    case 8:
    case 10:
        return Spelling::Flats;
    default:
        return Spelling::Sharps;
    }
}

QString transposeKey(QStringView key, int halfSteps)
{
    const QStringView trimmed = key.trimmed();
    const auto note = noteAt(trimmed);
    if (!note)
        return key.toString();
    const QStringView rest = trimmed.sliced(note->length);
    const bool minor = minorSignLength(rest) > 0;
    const int pitch = ((note->pitch + halfSteps) % 12 + 12) % 12;
    // "Bm" up 7 gives (11 + 7) % 12 = 6 and "F#", and the "m" comes back with rest. "E" up 2 also
    // lands on 6, but the major table has no name there, so the direction picks "F#".
    const char16_t *usual = minor ? minorKeys[pitch] : majorKeys[pitch];
    const QString name = usual ? QString::fromUtf16(usual)
                               : noteName(pitch, halfSteps > 0 ? Spelling::Sharps : Spelling::Flats);
    // trimmed is a view into key's own characters, so the pointer difference is the number of
    // leading spaces, which are put back along with the trailing ones.
    const qsizetype lead = trimmed.data() - key.data();
    return key.sliced(0, lead).toString() + name + rest.toString()
           + key.sliced(lead + trimmed.size()).toString();
}
