/*
 * Tests the reading, showing, transposing, typing and writing back of songs with chords, either in
 * ChordPro markup or as chord lines above lyrics. Source text goes through a reader into a Song,
 * which is then checked in three ways: as the shown lines that describe() flattens to strings, as
 * text from writeSong, or as a QTextDocument that is edited with a cursor and read back by
 * chordDocumentText. Two rules run through the cases: what was not changed is written back
 * character for character, and a chord stays with its syllable when the text around it changes.
 * Most tests are tables, so a new case is usually one more row.
 */
#include "formats/chord_document.h"
#include "formats/chord_keeper.h"
#include "formats/chord_names.h"
#include "formats/song.h"
#include "formats/song_reader.h"
#include "formats/song_writer.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

// Lets QTest::addColumn and QFETCH carry a SongFormat through the data tables as a typed column.
Q_DECLARE_METATYPE(SongFormat)

namespace {

// A shown line as "kind|section|text|chord@position chord@position".
QString describe(const ShownLine &line)
{
    // Both arrays are indexed by the integer value of an enum, so their words must stand in the
    // order of the enumerators. A new kind or section needs its word at the same place here, or
    // the expectations below would name the wrong one.
    static const char *const kinds[] = {"lyric", "chords", "heading", "subheading", "note", "label", "tab"};
    static const char *const sections[] = {"", "chorus", "verse", "bridge", "tab"};
    QStringList chords;
    for (const ChordAnchor &chord : line.chords)
        chords << chord.text + '@' + QString::number(chord.position);
    // The separators are not escaped, so a '|' in the text or among the chords shows up as an
    // extra one. The tab line "e|--[3]--0--|" becomes "tab|tab|e|--[3]--0--||", and a bar mark at
    // position 0 of a chords-only line gives "chords||||@0".
    return QStringList{kinds[int(line.kind)], sections[int(line.section)], line.text, chords.join(' ')}.join('|');
}

QStringList describe(const Song &song)
{
    // The list has an entry for each shown line, not for each source line: a directive that shows
    // nothing leaves no trace here, and several head directives can share one entry.
    QStringList out;
    for (const ShownLine &line : shownLines(song))
        out << describe(line);
    return out;
}

// The block holding a text, for typing into it.
QTextCursor cursorAt(QTextDocument &document, const QString &blockText, int offset)
{
    // The first block that starts with the text wins, so a test has to pass a beginning that no
    // earlier block shares. The offset counts characters of the shown text, in which ChordPro
    // brackets do not appear.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().startsWith(blockText)) {
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + offset);
            return cursor;
        }
    }
    // A null cursor means that no block matched; typingKeepsChordsOnSyllables checks for it before
    // it edits.
    return {};
}

// Shared by the tests for reading, writing back, transposing and document formats, so a change
// here shifts the expectations in all of them. It mixes lines that are shown with lines that are
// not (the # line, x_custom, eoc, sot, eot), uses CR LF throughout and has no line end after the
// last line, which writing back must not add.
const QString chordProSong = QStringLiteral(
    "{title: Morning Road}\r\n"
    "{artist: The Lamplighters}\r\n"
    "# capo on the second fret live\r\n"
    "{key: G}\r\n"
    "{x_custom: kept}\r\n"
    "\r\n"
    "{c: Intro, let it ring}\r\n"
    "[G]  [C]  [G]\r\n"
    "\r\n"
    "The [G]road was long, the [C]night was [D7/F#]cold\r\n"
    "[Verse 2] we [Em]walked it [C]home[D]\r\n"
    "\r\n"
    "{soc: Chorus}\r\n"
    "Oh [C]morning, [G]come a[D]long\r\n"
    "{eoc}\r\n"
    "{sot}\r\n"
    "e|--[3]--0--|\r\n"
    "{eot}\r\n"
    "{chorus}");

} // namespace

// Qt Test runs each private slot as a test, and pairs it with the slot of the same name plus
// _data, which fills the table. The test then runs once per row and fetches the columns by name,
// so the names in QFETCH must match those in addColumn.
class TestChords : public QObject
{
    Q_OBJECT

private slots:
    void chordLine_data();
    void chordLine();
    void transpose_data();
    void transpose();
    void chordProLine_data();
    void chordProLine();
    void chordProDirectives();
    void chordProHead_data();
    void chordProHead();
    void chordsOverLyrics_data();
    void chordsOverLyrics();
    void detectFormat_data();
    void detectFormat();
    void writeBackUnchanged_data();
    void writeBackUnchanged();
    void transposedWriteKeepsOtherLines();
    void typingKeepsChordsOnSyllables_data();
    void typingKeepsChordsOnSyllables();
    void keeper_data();
    void keeper();
    void keeperUndo();
    void transposeAfterTyping();
    void documentFormats();
    void hugeInput_data();
    void hugeInput();
};

void TestChords::chordLine_data()
{
    // A line counts as a chord line when its words are chords or playing marks and at least one is
    // a chord. One other word is enough to make it lyrics: "Go Em" fails on "Go" although Em is a
    // chord.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("chordLine");

    QTest::newRow("nominal: triads") << "G   C   D" << true;
    QTest::newRow("nominal: qualities") << "Am7 Cmaj7 Dsus4 Dsus2 Bdim Eaug Fadd9 G6 Bm7b5 A9 E11 D13 Bbm C+ CM7"
                                        << true;
    QTest::newRow("nominal: more qualities") << "Cm(maj7) G7(b9) Fmaj9#11 C6/9 C(6/9) E7sus4 Bb7#5 Asus F#m11 B°7 Cø7 CmMaj7"
                                             << true;
    QTest::newRow("nominal: slash chords") << "C/G  D/F#  Am/E  Bb/Ab" << true;
    QTest::newRow("nominal: German H") << "H7 Hm E" << true;
    QTest::newRow("nominal: bar marks") << "| G | C | % | D / / / |" << true;
    QTest::newRow("nominal: repeat marks") << "G C (x2)" << true;
    QTest::newRow("nominal: repeat mark without parentheses") << "Am F x2" << true;
    QTest::newRow("nominal: no chord sign") << "N.C.   G" << true;
    QTest::newRow("nominal: chords framed by bars") << "|G  |C  :|" << true;
    QTest::newRow("nominal: tabs and indent") << "  G\tC  " << true;
    QTest::newRow("nominal: a single chord") << "E" << true;
    QTest::newRow("lyrics: Am I blue") << "Am I blue" << false;
    QTest::newRow("lyrics: A Day In The Life") << "A Day In The Life" << false;
    QTest::newRow("lyrics: hum") << "Hmm, hmm" << false;
    QTest::newRow("lyrics: Go") << "Go Em" << false;
    QTest::newRow("lyrics: Add Dim") << "Add Dim" << false;
    QTest::newRow("lyrics: Be") << "Be A" << false;
    QTest::newRow("lyrics: section in brackets") << "[Chorus]" << false;
    QTest::newRow("lyrics: chord in brackets") << "[G] [C]" << false;
    QTest::newRow("lyrics: lower case") << "am em" << false;
    // Bars, % and x2 may accompany chords but do not make a chord line by themselves.
    QTest::newRow("lyrics: marks without a chord") << "| % | x2" << false;
    QTest::newRow("lyrics: empty") << "" << false;
    QTest::newRow("lyrics: spaces") << "   \t " << false;
    QTest::newRow("robustness: a chord with two basses") << "C/G/B" << false;
    // A word that begins like a chord and goes on for 100000 characters has to be turned down
    // without trouble from its length.
    QTest::newRow("robustness: huge word") << "G " + QString(100000, 'A') << false;
    QTest::newRow("robustness: unbalanced parenthesis") << "(G C" << false;
}

void TestChords::chordLine()
{
    QFETCH(QString, line);
    QFETCH(bool, chordLine);
    QCOMPARE(isChordLine(line), chordLine);
}

void TestChords::transpose_data()
{
    // Without a key the direction picks the spelling: up gives sharps (C to C#), down gives flats
    // (E to Eb). With a key, the new key picks it, whatever the direction.
    QTest::addColumn<SongFormat>("format");
    QTest::addColumn<QString>("song");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("expected");

    const SongFormat pro = SongFormat::ChordPro;
    const SongFormat plain = SongFormat::ChordsOverLyrics;
    QTest::newRow("nominal: sharps going up") << pro << "[C]la [E]la [Bb]la [F#m7]" << 1 << "[C#]la [F]la [B]la [Gm7]";
    QTest::newRow("nominal: flats going down") << pro << "[C]la [E]la [A]la [Abm]" << -1 << "[B]la [Eb]la [Ab]la [Gm]";
    QTest::newRow("nominal: slash chords change both parts")
        << pro << "[D/F#]la [C/E]la [G/B]" << 1 << "[D#/G]la [C#/F]la [G#/C]";
    // H is read as the English B, so H7 goes up to C7, and the written result no longer uses the
    // German name.
    QTest::newRow("nominal: German H read as B") << pro << "[H7]la [Hm]la [E/H]" << 1 << "[C7]la [Cm]la [F/C]";
    QTest::newRow("nominal: German H going down") << pro << "[H]la" << -1 << "[Bb]la";
    QTest::newRow("nominal: qualities and marks kept") << pro << "[Am7b5]la [N.C.]la [Csus4]" << 2
                                                       << "[Bm7b5]la [N.C.]la [Dsus4]";
    // A whole octave leaves the spelling alone. Bb stays Bb, although going up without a key would
    // otherwise favour sharps.
    QTest::newRow("nominal: twelve half steps") << pro << "[Bb]la" << 12 << "[Bb]la";
    // The flats come from the new key: G goes up to Ab, so D becomes Eb and C becomes Db, where
    // the same step without a key would give D# and C#.
    QTest::newRow("key: G up takes the flats of Ab") << pro << "{key: G}\n[G]la [D]la [C]la" << 1
                                                     << "{key: Ab}\n[Ab]la [Eb]la [Db]la";
    QTest::newRow("key: A up takes the flats of Bb") << pro << "{key: A}\n[A]la [C#m]la [E]" << 1
                                                     << "{key: Bb}\n[Bb]la [Dm]la [F]";
    QTest::newRow("key: C down takes the sharps of B") << pro << "{key: C}\n[C]la [F]la [G]" << -1
                                                       << "{key: B}\n[B]la [E]la [F#]";
    QTest::newRow("key: Eb down takes the sharps of D") << pro << "{key: Eb}\n[Eb]la [Ab]la [Bb7]" << -1
                                                        << "{key: D}\n[D]la [G]la [A7]";
    // One step above F can be written F# or Gb. As both are usual keys, the direction settles it,
    // and up means sharps.
    QTest::newRow("key: F up, both spellings usual, direction decides") << pro << "{key: F}\n[F]la [Bb]" << 1
                                                                        << "{key: F#}\n[F#]la [B]";
    QTest::newRow("key: minor Em up is Fm") << pro << "{key: Em}\n[Em]la [B7]la [C]" << 1
                                            << "{key: Fm}\n[Fm]la [C7]la [Db]";
    QTest::newRow("key: minor Gm down is F#m") << pro << "{key: Gm}\n[Gm]la [D7]la [Eb]" << -1
                                               << "{key: F#m}\n[F#m]la [C#7]la [D]";
    QTest::newRow("key: written out, minor") << pro << "{key: E minor}\n[Em]la [B7]" << 1
                                             << "{key: F minor}\n[Fm]la [C7]";
    QTest::newRow("key: written out, major") << pro << "{key: G major}\n[G]la [D]" << 1
                                             << "{key: Ab major}\n[Ab]la [Eb]";
    // The first chord stands before any key directive and still takes the spelling of the key that
    // follows: G becomes Ab, not G#.
    QTest::newRow("key: chords before the key follow it") << pro << "[G]la\n{key: G}" << 1 << "[Ab]la\n{key: Ab}";
    QTest::newRow("key: a key change mid-song") << pro << "{key: D}\n[D]\n{key: Eb}\n[Eb]" << 1
                                                << "{key: Eb}\n[Eb]\n{key: E}\n[E]";
    // A value that is not a key is written back as it was and gives no spelling, so C goes up to
    // C# by direction.
    QTest::newRow("key: not a key is left alone") << pro << "{key: dorian}\n[C]" << 1 << "{key: dorian}\n[C#]";
    // The second chord keeps its column: C stood at column 5, and since G# is one character longer
    // than G, one of the four spaces between them goes.
    QTest::newRow("plain: chords keep their columns") << plain << "G    C\nHello world\n" << 1
                                                      << "G#   C#\nHello world\n";
    // Here there is no spare space. C# fills columns 0 and 1 and a gap must remain, so D moves
    // from column 2 to column 3.
    QTest::newRow("plain: later chord moves right") << plain << "C D\nab cd" << 1 << "C# D#\nab cd";
    QTest::newRow("plain: bars stay, chords move") << plain << "| G | C |\n" << 1 << "| G# | C# |\n";
    QTest::newRow("plain: flats going down") << plain << "A  D/A\nla la\n" << -1 << "Ab Db/Ab\nla la\n";
    QTest::newRow("plain: CR LF kept") << plain << "G\r\nla\r\nno chords\r\n" << 1 << "G#\r\nla\r\nno chords\r\n";
}

void TestChords::transpose()
{
    QFETCH(SongFormat, format);
    QFETCH(QString, song);
    QFETCH(int, steps);
    QFETCH(QString, expected);
    // transposeSong changes the Song in place, so the written text shows both the new chords and
    // that the rest of the source was kept.
    Song read = readSong(song, format);
    transposeSong(read, steps);
    QCOMPARE(writeSong(read), expected);
}

void TestChords::chordProLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");

    // A chord's position is an index into the text with the chord brackets taken out. "Amazing "
    // has eight characters, so G7 stands at 8 although it comes later in the source.
    QTest::newRow("nominal: chords precede their characters") << "A[G]mazing [G7]grace"
                                                              << "lyric||Amazing grace|G@1 G7@8";
    QTest::newRow("nominal: chord at the end stands past the text") << "home[D]" << "lyric||home|D@4";
    QTest::newRow("nominal: two chords on one character") << "[G][C]la" << "lyric||la|G@0 C@0";
    // Only the two spaces between the brackets remain as text, so the line counts as chords rather
    // than lyric, and the last chord stands at 2, just past the end.
    QTest::newRow("nominal: chords only") << "[G] [C] [D]" << "chords||  |G@0 C@1 D@2";
    QTest::newRow("nominal: spaces inside the bracket") << "[ Am ]la" << "lyric||la|Am@0";
    QTest::newRow("nominal: no chord sign") << "[N.C.]stop" << "lyric||stop|N.C.@0";
    QTest::newRow("directive: spaces around the colon") << "{ title :  Road }" << "heading||Road|";
    QTest::newRow("directive: no colon") << "{c Let it ring}" << "note||Let it ring|";
    QTest::newRow("directive: label as an attribute") << "{soc label=\"Chorus 2\"}" << "label|chorus|Chorus 2|";
    QTest::newRow("directive: unknown, not shown") << "{x_custom: 1}" << "";
    // A bracket whose content is not a chord stays in the text, brackets included, so section
    // names and repeat marks survive.
    QTest::newRow("text: section in brackets") << "[Chorus] la [Verse 1]" << "lyric||[Chorus] la [Verse 1]|";
    QTest::newRow("text: repeat in brackets") << "la la [x2]" << "lyric||la la [x2]|";
    QTest::newRow("text: unclosed bracket") << "la [G la" << "lyric||la [G la|";
    // The first bracket is plain text because another opens before it closes. It takes up position
    // 0, which puts G at 1.
    QTest::newRow("text: bracket opened twice") << "[[G]la" << "lyric||[la|G@1";
    // A directive has to be closed, and has to end the line: with the brace missing or with text
    // after it, the whole line is shown as lyric.
    QTest::newRow("text: unclosed brace") << "{title: Road" << "lyric||{title: Road|";
    QTest::newRow("text: brace with text after it") << "{c: x} la" << "lyric||{c: x} la|";
    QTest::newRow("text: empty brackets") << "[]la" << "lyric||[]la|";
}

void TestChords::chordProLine()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    // An empty expectation stands for no shown line at all, which differs from one line with empty
    // text, so it must become an empty list and not a list holding an empty string.
    QCOMPARE(describe(readChordPro(line)), shown.isEmpty() ? QStringList{} : QStringList{shown});
}

void TestChords::chordProDirectives()
{
    const Song song = readChordPro(chordProSong);
    // The 19 source lines give 13 entries: artist and key merge into one subheading, and five
    // lines show nothing. The positions can be counted on the shown text: "The road was long, the
    // " has 23 characters, so C stands at 23. In the tab section [3] stays in the text, and blank
    // lines appear as empty lyrics.
    QCOMPARE(describe(song), (QStringList{
                                 "heading||Morning Road|",
                                 u"subheading||The Lamplighters \u00B7 Key: G|"_qs,
                                 "lyric|||",
                                 "note||Intro, let it ring|",
                                 "chords||    |G@0 C@2 G@4",
                                 "lyric|||",
                                 "lyric||The road was long, the night was cold|G@4 C@23 D7/F#@33",
                                 "lyric||[Verse 2] we walked it home|Em@13 C@23 D@27",
                                 "lyric|||",
                                 "label|chorus|Chorus|",
                                 "lyric|chorus|Oh morning, come along|C@3 G@12 D@18",
                                 "tab|tab|e|--[3]--0--||",
                                 "note||Chorus|",
                             }));
}

void TestChords::chordProHead_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("shown");

    // Directives ahead of the first song text are gathered: the title comes first, and the others
    // join in one subheading in their own order, even where the artist was written before the
    // title.
    QTest::newRow("head: artist before the title still stands under it")
        << "{artist: X}\n{capo: 2}\n{title: Y}\n{tempo: 96}\nla"
        << QStringList{"heading||Y|", u"subheading||X \u00B7 Capo: 2 \u00B7 Tempo: 96|"_qs, "lyric||la|"};
    QTest::newRow("head: no title") << "{st: Live}\nla" << QStringList{"subheading||Live|", "lyric||la|"};
    // Once the song's text has begun, a key is no longer part of the head and gets a subheading at
    // its own place.
    QTest::newRow("body: a key change shows where it is")
        << "{t: Y}\n[G]la\n{key: A}\n[A]la" << QStringList{"heading||Y|", "lyric||la|G@0", "subheading||Key: A|", "lyric||la|A@0"};
    // A section start shows a label line only if it has a label: sov has one, sob has none, so
    // "lo" follows at once. After the end directive the section is empty again, as for "li".
    QTest::newRow("sections: verse and bridge, labels and ends")
        << "{sov: Verse 1}\nla\n{eov}\n{sob}\nlo\n{eob}\nli"
        << QStringList{"label|verse|Verse 1|", "lyric|verse|la|", "lyric|bridge|lo|", "lyric||li|"};
    QTest::newRow("sections: one left open runs to the end") << "{soc}\nla\nlo"
                                                             << QStringList{"lyric|chorus|la|", "lyric|chorus|lo|"};
}

void TestChords::chordProHead()
{
    QFETCH(QString, song);
    QFETCH(QStringList, shown);
    QCOMPARE(describe(readChordPro(song)), shown);
}

void TestChords::chordsOverLyrics_data()
{
    QTest::addColumn<QString>("song");
    QTest::addColumn<QStringList>("shown");

    // The column of a chord picks the character below it: D at column 8 stands over the g of
    // "grace".
    QTest::newRow("nominal: chords by column") << "G       D\nAmazing grace\n"
                                               << QStringList{"lyric||Amazing grace|G@0 D@8"};
    // A chord may stand beyond the lyric: C keeps position 7 although "Hi" has two characters.
    QTest::newRow("nominal: chords past a short lyric") << "G      C\nHi\n" << QStringList{"lyric||Hi|G@0 C@7"};
    // Columns are compared with tabs widened to stops of eight, but the position given is an index
    // into the text. C stands at column 11, and there the lyric has its character 4, because the
    // tab is one character that covers eight columns.
    QTest::newRow("nominal: tabs in both lines count to eight")
        << "\tG  C\n\tla la\n" << QStringList{"lyric||\tla la|G@1 C@4"};
    // A chord line with no lyric under it is shown by itself. Its text is empty, and the bar marks
    // are listed among the chords with their columns.
    QTest::newRow("chords only: before an empty line") << "| G  C |\n\nla\n"
                                                       << QStringList{"chords||||@0 G@2 C@5 |@7", "lyric|||",
                                                                      "lyric||la|"};
    // A chord line followed by another one takes no lyric, so Am stands alone and only F and G go
    // over "la la".
    QTest::newRow("chords only: before another chord line") << "Am\nF  G\nla la\n"
                                                            << QStringList{"chords|||Am@0", "lyric||la la|F@0 G@3"};
    QTest::newRow("chords only: at the end") << "la\nG" << QStringList{"lyric||la|", "chords|||G@0"};
    QTest::newRow("lyrics: look like chords") << "Am I blue\nA Day In The Life\n"
                                              << QStringList{"lyric||Am I blue|", "lyric||A Day In The Life|"};
    QTest::newRow("lyrics: brackets are text") << "[Chorus]\nG\nla\n"
                                               << QStringList{"lyric||[Chorus]|", "lyric||la|G@0"};
}

void TestChords::chordsOverLyrics()
{
    QFETCH(QString, song);
    QFETCH(QStringList, shown);
    QCOMPARE(describe(readChordsOverLyrics(song)), shown);
}

void TestChords::detectFormat_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("chordPro");

    // These names settle the format by themselves, in upper or lower case: the text "la la" holds
    // nothing that would point to ChordPro.
    for (const char *name : {"song.cho", "song.CHOPRO", "song.chordpro", "song.crd", "song.pro"})
        QTest::addRow("name: %s", name) << name << "la la" << true;
    // For a .txt name the text decides. A chord in brackets or a known directive makes it
    // ChordPro, while an unknown directive, a bracketed section name or an unclosed bracket does
    // not.
    QTest::newRow("text: chord in brackets") << "song.txt" << "la\nA[G]mazing\n" << true;
    QTest::newRow("text: directive") << "song.txt" << "{title: Road}\nla\n" << true;
    QTest::newRow("text: chords over lyrics") << "song.txt" << "G\nla\n" << false;
    QTest::newRow("text: section in brackets") << "song.txt" << "[Chorus]\nla [x2]\n" << false;
    QTest::newRow("text: unknown directive") << "song.txt" << "{x: 1}\n" << false;
    QTest::newRow("text: unclosed bracket") << "song.txt" << "la [G\n" << false;
}

void TestChords::detectFormat()
{
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(bool, chordPro);
    QCOMPARE(songFormatOf(fileName, text) == SongFormat::ChordPro, chordPro);
}

void TestChords::writeBackUnchanged_data()
{
    QTest::addColumn<SongFormat>("format");
    QTest::addColumn<QString>("text");

    const SongFormat pro = SongFormat::ChordPro;
    const SongFormat plain = SongFormat::ChordsOverLyrics;
    // The rows vary what a rewrite could easily lose: spacing inside braces and brackets, trailing
    // spaces, tabs, and the kind of line end.
    QTest::newRow("nominal: ChordPro, CR LF") << pro << chordProSong;
    QTest::newRow("nominal: ChordPro, LF, odd spacing") << pro << "{ title :  Road }\n[ G ]la  [C]\n\n";
    QTest::newRow("nominal: plain, LF") << plain << "G       D\nAmazing grace\n\n| G | C |\nla\n";
    QTest::newRow("nominal: plain, lone CR") << plain << "G  C\rla la\rla\r";
    // Each line has to keep its own line end. Here CR LF, LF and a lone CR occur in one text, the
    // lone CR closes an empty line, and the last line has none.
    QTest::newRow("nominal: plain, mixed line ends, none at the end") << plain << "G\r\nla\nC\r\n\rla";
    QTest::newRow("nominal: plain, chords past the lyric, trailing spaces") << plain << "G     C   \nla  \n";
    QTest::newRow("nominal: plain, tabs") << plain << "\tG\tC\nla\tla\tla\n";
    QTest::newRow("robustness: empty") << plain << "";
    QTest::newRow("robustness: only line ends") << pro << "\n\r\n\r";
    QTest::newRow("robustness: comment only") << pro << "# nothing shown\n";
    QTest::newRow("robustness: unclosed markup") << pro << "{title: x\n[G la\n[[C]]\n{}\n";
    QTest::newRow("robustness: control characters") << plain << QString("G\nla\x01\tla\x7f\n");
}

void TestChords::writeBackUnchanged()
{
    QFETCH(SongFormat, format);
    QFETCH(QString, text);
    const Song song = readSong(text, format);
    // Reading alone must not mark the song as edited.
    QVERIFY(!song.isEdited());
    QCOMPARE(writeSong(song), text);
    // The second way back goes through the document: building it and reading it again without an
    // edit must give the source too, including lines that the document does not show.
    QTextDocument document;
    buildChordDocument(song, &document);
    QCOMPARE(chordDocumentText(&document, song), text);
}

void TestChords::transposedWriteKeepsOtherLines()
{
    Song song = readChordPro(chordProSong);
    transposeSong(song, -2);
    const QString written = writeSong(song);
    // The expectation is the source with just its chord lines and key replaced, so the # line,
    // x_custom and the CR LF ends are checked along with the chords. Two steps down turn G into F,
    // C into Bb and D7/F# into C7/E. The source is copied first, because replace() changes the
    // string it is called on.
    QCOMPARE(written, QString(chordProSong)
                          .replace("{key: G}", "{key: F}")
                          .replace("[G]  [C]  [G]", "[F]  [Bb]  [F]")
                          .replace("[G]road was long, the [C]night was [D7/F#]cold",
                                   "[F]road was long, the [Bb]night was [C7/E]cold")
                          .replace("[Em]walked it [C]home[D]", "[Dm]walked it [Bb]home[C]")
                          .replace("Oh [C]morning, [G]come a[D]long", "Oh [Bb]morning, [F]come a[C]long"));
    // The tab section's brackets are text, and stay as they were.
    QVERIFY(written.contains("e|--[3]--0--|\r\n"));
}

void TestChords::typingKeepsChordsOnSyllables_data()
{
    // A row edits the block that starts with "block": from offset "at" it selects "remove"
    // characters and types "typed" over them. "paneFormat" tells whether the typed text gets a
    // format without chords, or takes whatever format the cursor finds.
    QTest::addColumn<SongFormat>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("remove");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("paneFormat");

    const SongFormat pro = SongFormat::ChordPro;
    const SongFormat plain = SongFormat::ChordsOverLyrics;
    QTest::newRow("pane's typing format: typed before a chorded first character")
        << pro << "[G]Amazing\n" << "Amazing" << 0 << 0 << "Oh, " << "Oh, [G]Amazing\n" << true;
    QTest::newRow("pane's typing format: typed after a chorded character")
        << plain << "G\nAmazing\n" << "Amazing" << 1 << 0 << "h, a" << "G\nAh, amazing\n" << true;
    QTest::newRow("ChordPro: typed before the chords")
        << pro << "# kept\nA[G]mazing [G7]grace\r\n" << "Amazing" << 0 << 0 << "Oh, "
        << "# kept\nOh, A[G]mazing [G7]grace\r\n" << false;
    QTest::newRow("ChordPro: typed right after a chorded character")
        << pro << "A[G]mazing [G7]grace\n" << "Amazing" << 2 << 0 << "mm" << "A[G]mmmazing [G7]grace\n" << false;
    QTest::newRow("ChordPro: a word removed")
        << pro << "{t: Road}\nThe [C]long [D]road\n{eoc}\n" << "The" << 0 << 4 << ""
        << "{t: Road}\n[C]long [D]road\n{eoc}\n" << false;
    // At the start of a block the cursor takes the format of the character after it, so the typed
    // text comes with the format of the chorded A. G must stay over the A all the same.
    QTest::newRow("ChordPro: typed before a chorded first character")
        << pro << "[G]Amazing\n" << "Amazing" << 0 << 0 << "Oh, " << "Oh, [G]Amazing\n" << false;
    QTest::newRow("ChordPro: heading typed into")
        << pro << "{t: Road}\n[G]la\n" << "Road" << 4 << 0 << "s" << "{t: Roads}\n[G]la\n" << false;
    // The new line follows the line it was typed into, ahead of the directive that is not shown,
    // so {x: y} still stands right before "two".
    QTest::newRow("ChordPro: a line added keeps the hidden lines in place")
        << pro << "[G]one\n{x: y}\n[C]two\n" << "one" << 3 << 0 << "\nnew" << "[G]one\nnew\n{x: y}\n[C]two\n" << false;
    QTest::newRow("ChordPro: Enter at the start of the heading")
        << pro << "{t: Road}\n[G]la\n" << "Road" << 0 << 0 << "\n" << "\n{t: Road}\n[G]la\n" << false;
    // The count of 7 is the six letters of "Chorus" and the break after them, which takes out the
    // whole block. The directive is written back nevertheless, because "la" still belongs to the
    // section.
    QTest::newRow("ChordPro: a section's label line removed whole, the section stays")
        << pro << "{soc: Chorus}\n[G]la\n{eoc}\n" << "Chorus" << 0 << 7 << "" << "{soc: Chorus}\n[G]la\n{eoc}\n"
        << false;
    QTest::newRow("ChordPro: a lyric line removed whole")
        << pro << "[G]one\n[C]two\n[D]three\n" << "two" << 0 << 4 << "" << "[G]one\n[D]three\n" << false;
    // Four characters typed in front move both chords four columns to the right, so G stays over
    // the A and D over the g.
    QTest::newRow("plain: typed before the chords")
        << plain << "G       D\nAmazing grace\r\nla\r\n" << "Amazing" << 0 << 0 << "Oh, "
        << "    G       D\nOh, Amazing grace\r\nla\r\n" << false;
    // Three characters removed after the first "la" bring C from column 6 to 3, again over the
    // start of the last "la". The chords-only line above has to come back with its bars and
    // spacing.
    QTest::newRow("plain: chords-only line untouched, lyric shortened")
        << plain << "| G | C |\n\nG     C\nla la la\n" << "la la" << 2 << 3 << ""
        << "| G | C |\n\nG  C\nla la\n" << false;
    // The block of a chords-only line holds four padding spaces, which is how the row finds it.
    // Typing there turns it into a lyric with chords above, and the spaces are not written out.
    QTest::newRow("plain: lyric typed into a chords-only line")
        << plain << "la\nG   C\n" << "    " << 0 << 0 << "Hi" << "la\nG   C\nHi\n" << false;
    // C hangs at column 6 with nothing below it. Typing reaches under it rather than pushing it
    // along, so it keeps its column.
    QTest::newRow("plain: lyric typed under a chord past the end")
        << plain << "G     C\nHi\n" << "Hi" << 2 << 0 << " there" << "G     C\nHi there\n" << false;
    QTest::newRow("plain: chords past a short lyric stay there")
        << plain << "G      C\nHi\nla\n" << "la" << 2 << 0 << "!" << "G      C\nHi\nla!\n" << false;
}

void TestChords::typingKeepsChordsOnSyllables()
{
    QFETCH(SongFormat, format);
    QFETCH(QString, text);
    QFETCH(QString, block);
    QFETCH(int, at);
    QFETCH(int, remove);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, paneFormat);
    const Song song = readSong(text, format);
    QTextDocument document;
    new ChordKeeper(&document); // as the pane has one
    buildChordDocument(song, &document);
    QTextCursor cursor = cursorAt(document, block, at);
    QVERIFY(!cursor.isNull());
    // Moving the position with KeepAnchor selects the characters to remove, and insertText then
    // replaces the selection. With an empty "typed" this is a plain deletion.
    cursor.setPosition(cursor.position() + remove, QTextCursor::KeepAnchor);
    // Typing takes the format of the character before the caret, as a
    // QTextEdit does, unless the pane gives it one without the chords.
    if (paneFormat)
        cursor.insertText(typed, withoutChords(cursor.charFormat()));
    else
        cursor.insertText(typed);
    // Reading back takes the song the document was built from as well as the document, since the
    // expected text includes lines that are not shown.
    QCOMPARE(chordDocumentText(&document, song), expected);
}

void TestChords::keeper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("remove");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("retyped syllable takes the chord") << "A[G]mazing [G7]grace\n" << "Amazing" << 1 << 6 << "ngels"
                                                      << "A[G]ngels [G7]grace\n";
    // The chords stood 0 and 5 characters into the replaced text, and they take the same offsets
    // in the new one: C on the w and D on the s.
    QTest::newRow("retyped phrase keeps the chords' offsets") << "[C]long [D]road\n" << "long" << 0 << 9
                                                              << "wide seas" << "[C]wide [D]seas\n";
    // D stood 2 characters in, but only one character was typed, so both chords end on the x, in
    // their old order.
    QTest::newRow("fewer characters typed: the last one takes the rest") << "[C]lo[D]ng\n" << "long" << 0 << 4 << "x"
                                                                         << "[C][D]x\n";
    QTest::newRow("deleting a chorded character: the next one takes the chord")
        << "A[G]mazing [C]la\n" << "Amazing" << 1 << 1 << "" << "A[G]azing [C]la\n";
    // The run of G reaches up to the next chord and includes the space, 7 characters in all. With
    // the whole run gone and nothing typed in its place, the chord goes too; in the row before,
    // part of the run was left to take it.
    QTest::newRow("deleting a chord's whole run deletes it") << "A[G]mazing [C]la\n" << "Amazing" << 1 << 7 << ""
                                                             << "A[C]la\n";
    QTest::newRow("typed at the end of a lyric goes under its hanging chord") << "Hi[C]\n" << "Hi" << 2 << 0 << "!"
                                                                              << "Hi[C]!\n";
    // The 5 removed characters are "ne", the line break and "tw". C stood 4 characters in, and the
    // typed text has offsets 0 to 3, so C takes the last one, the t.
    QTest::newRow("retyping across lines") << "[G]one\nt[C]wo\n" << "one" << 1 << 5 << "ff t" << "[G]off [C]to\n";
}

void TestChords::keeper()
{
    QFETCH(QString, text);
    QFETCH(QString, block);
    QFETCH(int, at);
    QFETCH(int, remove);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const Song song = readChordPro(text);
    // As in the pane: the keeper is there from the start, and the song may
    // come after a song without chords the player typed into, which the
    // keeper leaves alone.
    for (const bool afterPlainSong : {false, true}) {
        QTextDocument document;
        new ChordKeeper(&document); // before the build: it takes note of builds
        if (afterPlainSong) {
            // This pass gives the keeper a build, then a document whose chords were replaced by
            // plain text, then typing in that text. The build that follows has to work as it does
            // on a fresh document.
            buildChordDocument(song, &document);
            document.setPlainText(u"A song without chords\n"_qs);
            QTextCursor(&document).insertText(u"typed "_qs);
        }
        buildChordDocument(song, &document);
        QTextCursor cursor = cursorAt(document, block, at);
        cursor.setPosition(cursor.position() + remove, QTextCursor::KeepAnchor);
        cursor.insertText(typed);
        QCOMPARE(chordDocumentText(&document, song), expected);
    }
}

void TestChords::keeperUndo()
{
    const QString text = u"A[G]mazing [G7]grace\n"_qs;
    const Song song = readChordPro(text);
    QTextDocument document;
    buildChordDocument(song, &document);
    // Here the keeper arrives after the build, unlike in the tests above, and must still move the
    // chord on the first edit.
    new ChordKeeper(&document);
    QTextCursor cursor = cursorAt(document, "Amazing", 1);
    cursor.setPosition(cursor.position() + 6, QTextCursor::KeepAnchor);
    cursor.insertText("ngels");
    QCOMPARE(chordDocumentText(&document, song), "A[G]ngels [G7]grace\n");
    // A single undo has to bring back the text together with the place of the chord, so the player
    // never steps through a state in between.
    document.undo();
    QCOMPARE(chordDocumentText(&document, song), text);
    document.redo();
    QCOMPARE(chordDocumentText(&document, song), "A[G]ngels [G7]grace\n");
    // A chord the pane takes off its run by format stays off.
    cursor = cursorAt(document, "Angels", 1);
    // The selection covers "ngels " with its space, the whole run of G up to G7. The format change
    // moves no text, and the keeper must not take it for a retyping and put the chord back.
    cursor.setPosition(cursor.position() + 6, QTextCursor::KeepAnchor);
    cursor.setCharFormat(withoutChords(cursor.charFormat()));
    QCOMPARE(chordDocumentText(&document, song), "Angels [G7]grace\n");

    // Typing under a hanging chord: one undo gives the spaces back, the next
    // takes the typing, and redo brings both again.
    const Song hanging = readChordsOverLyrics(u"G     C\nHi\n"_qs);
    buildChordDocument(hanging, &document);
    cursor = cursorAt(document, "Hi", 2);
    cursor.insertText(" there");
    QCOMPARE(chordDocumentText(&document, hanging), "G     C\nHi there\n");
    document.undo();
    // C hung at column 6, four spaces past "Hi". With six typed characters and those spaces back
    // it stands at 8 + 4 = 12, which is the state between the two undo steps.
    QCOMPARE(chordDocumentText(&document, hanging), "G           C\nHi there\n");
    document.undo();
    QCOMPARE(chordDocumentText(&document, hanging), "G     C\nHi\n");
    document.redo();
    document.redo();
    QCOMPARE(chordDocumentText(&document, hanging), "G     C\nHi there\n");
}

void TestChords::transposeAfterTyping()
{
    const Song song = readChordPro(u"{key: G}\r\n[G]la [C]la\r\n# c\r\n{x}"_qs);
    QTextDocument document;
    buildChordDocument(song, &document);
    cursorAt(document, "la la", 0).insertText("oh ");
    // The document is transposed in place, and the returned Song goes with its new state. Later
    // calls must use that Song: it holds the typed "oh " and the new key, while the old one still
    // describes the text before both.
    const Song transposed = transposeChordDocument(&document, song, 1);
    const QString expected = u"{key: Ab}\r\noh [Ab]la [Db]la\r\n# c\r\n{x}"_qs;
    QCOMPARE(writeSong(transposed), expected);
    QCOMPARE(chordDocumentText(&document, transposed), expected);
    QVERIFY(document.toPlainText().contains(u"Key: Ab"_qs));
    // The inner call is an argument, so it has changed the document before chordDocumentText reads
    // it. One step up and one down must restore the chords and key and keep the typed text.
    QCOMPARE(chordDocumentText(&document, transposeChordDocument(&document, transposed, -1)),
             u"{key: G}\r\noh [G]la [C]la\r\n# c\r\n{x}"_qs);
}

void TestChords::documentFormats()
{
    const Song song = readChordPro(chordProSong);
    QTextDocument document;
    QFont font("Liberation Sans");
    // An explicit default size gives the relative sizes below something to scale from.
    font.setPointSize(20);
    document.setDefaultFont(font);
    buildChordDocument(song, &document);
    QTextBlock heading = document.begin();
    QCOMPARE(heading.text(), "Morning Road");
    const QTextCharFormat headingFormat = heading.begin().fragment().charFormat();
    QCOMPARE(headingFormat.fontWeight(), int(QFont::Bold));
    // The heading must not fix a point size, as it would then stop following the document's
    // default font. That it is larger anyway is checked on the laid-out lines below.
    QVERIFY(!headingFormat.hasProperty(QTextFormat::FontPointSize));
    // The heading comes out larger than the lyrics in the laid-out document.
    document.setTextWidth(2000);
    document.size(); // lays the document out
    const QTextBlock lyric = cursorAt(document, "The road", 0).block();
    QVERIFY(heading.layout()->lineAt(0).height() > lyric.layout()->lineAt(0).height() * 1.2);
    // Lyric text has no font, size or colour of its own.
    for (auto it = lyric.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        QVERIFY(!format.hasProperty(QTextFormat::FontFamilies));
        QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
    }
    // Anchors compare by position and text, with the positions of the shown line: the same 4, 23
    // and 33 that chordProDirectives expects.
    QCOMPARE(blockChords(lyric), (QList<ChordAnchor>{{4, "G"}, {23, "C"}, {33, "D7/F#"}}));
    // The cursor is set after the first character because charFormat() reports the character
    // before the cursor.
    QVERIFY(cursorAt(document, "Intro", 1).charFormat().fontItalic());
    const QTextBlock chorus = cursorAt(document, "Oh morning", 0).block();
    QCOMPARE(chorus.blockFormat().indent(), 1);
    // The section is stored on the block itself as a number, next to the indent that makes it
    // visible.
    QCOMPARE(chorus.blockFormat().intProperty(ChordProperty::Section), int(SongSection::Chorus));
    QCOMPARE(lyric.blockFormat().indent(), 0);
    // The chords-only line holds padding spaces for its chords.
    const QTextBlock chords = cursorAt(document, "    ", 0).block();
    QCOMPARE(blockChords(chords), (QList<ChordAnchor>{{0, "G"}, {2, "C"}, {4, "G"}}));
}

void TestChords::hugeInput_data()
{
    QTest::addColumn<QString>("text");
    // These rows aim at work that grows with the square of the input: brackets that never close,
    // 200000 chords on one line, and 90000 short lines that mix both notations.
    QTest::newRow("robustness: one huge line of brackets") << QString(400000, '[');
    QTest::newRow("robustness: one huge chord line") << QString("G ").repeated(200000);
    QTest::newRow("robustness: many lines") << QString("G   C\nla la\n[G]la {x}\n").repeated(30000);
    QTest::newRow("robustness: binary") << QString::fromLatin1(QByteArray(300000, '\0') + QByteArray(300000, '\xff'));
}

void TestChords::hugeInput()
{
    QFETCH(QString, text);
    // Each text goes through both readers whatever it looks like, since a user can open anything.
    // Unedited it must come back exactly, and after transposing it must still give some text.
    for (SongFormat format : {SongFormat::ChordPro, SongFormat::ChordsOverLyrics}) {
        Song song = readSong(text, format);
        QCOMPARE(writeSong(song), text);
        transposeSong(song, 1);
        QVERIFY(!writeSong(song).isEmpty());
        // Showing may add at most one line to those of the source, so the shown list cannot
        // outgrow the input.
        QVERIFY(shownLines(song).size() <= song.lines.size() + 1);
    }
    // The answer does not matter here; the call just has to come back on such input.
    songFormatOf(u"x.txt", text);
}

// Provides main() with the application object that fonts and text layout need. The .moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestChords)
#include "tst_chords.moc"
