// The echo judge on its own: rows of ticks, each saying which bytes wait on
// the line when the tick begins and which come back after its probe, and
// the turns the judge gives for them. No port, no event loop.

#include "footswitch/echo_judge.h"

#include <QStringList>
#include <QTest>

#include <deque>

namespace {

// The line's bytes as a row writes them: '^' the probe's filler, '_' a 0x00
// byte, '#' a 0xFF byte, anything else itself. The link reads both a '^' and
// a 0x00 as 0.
std::deque<unsigned char> lineBytes(const QString &text)
{
    std::deque<unsigned char> bytes;
    for (const QChar c : text) {
        if (c == QLatin1Char('^') || c == QLatin1Char('_'))
            bytes.push_back(0);
        else if (c == QLatin1Char('#'))
            bytes.push_back(0xFF);
        else
            bytes.push_back(static_cast<unsigned char>(c.toLatin1()));
    }
    return bytes;
}

// One read: the next waiting byte, or none.
LineRead take(std::deque<unsigned char> &waiting)
{
    LineRead read;
    if (waiting.empty())
        return read;
    read.took = true;
    read.byte = waiting.front();
    waiting.pop_front();
    return read;
}

// Plays `ticks` through `judge` in the order the page-turn tick calls it,
// with the tick's probe digits (1 to 9, from 1 again after a turn). A tick
// is "waiting|after the probe"; "-" is a tick that counts the switch delay;
// "R" is a new choice of port. Returns one character a tick: '.' no turn,
// 'S' a turn before the probe, 'E' a turn on the read after it, '-' and 'R'
// as given. `reads` gets the number of reads each full tick made.
QString play(EchoJudge &judge, bool startUpProbe, const QStringList &ticks, QList<int> *reads = nullptr)
{
    judge.restart();
    if (startUpProbe)
        judge.startUpProbeSent('5');
    int sequence = 0;
    bool afterDelay = false;
    QString turns;
    for (const QString &tick : ticks) {
        if (tick == QLatin1String("-") || tick == QLatin1String("R")) {
            if (tick == QLatin1String("R"))
                judge.restart();
            afterDelay = tick == QLatin1String("-");
            turns += tick;
            continue;
        }
        std::deque<unsigned char> waiting = lineBytes(tick.section(QLatin1Char('|'), 0, 0));
        std::deque<unsigned char> answer = lineBytes(tick.section(QLatin1Char('|'), 1, 1));
        int count = 0;
        QChar outcome = QLatin1Char('.');
        if (judge.beginTick(afterDelay) != QueuesToEmpty::None)
            waiting.clear();
        afterDelay = false;
        EchoVerdict verdict;
        do {
            ++count;
            verdict = judge.startRead(take(waiting));
        } while (verdict == EchoVerdict::ReadOn);
        if (verdict == EchoVerdict::Turn) {
            judge.pageTurned();
            sequence = 0;
            waiting.clear();
            outcome = QLatin1Char('S');
        } else if (judge.emptiesBeforeProbe()) {
            waiting.clear();
        }
        sequence = sequence % 9 + 1;
        judge.probeSent(static_cast<unsigned char>('0' + sequence));
        waiting.insert(waiting.end(), answer.begin(), answer.end());
        if (judge.endReadWanted()) {
            ++count;
            if (judge.endRead(take(waiting)) == EchoVerdict::Turn) {
                judge.pageTurned();
                sequence = 0;
                outcome = QLatin1Char('E');
            }
        }
        turns += outcome;
        if (reads)
            reads->append(count);
    }
    return turns;
}

QStringList repeated(const QString &tick, int times)
{
    QStringList ticks;
    for (int i = 0; i < times; ++i)
        ticks << tick;
    return ticks;
}

} // namespace

class TestEchoJudge : public QObject
{
    Q_OBJECT

private slots:
    // The probe digits run 1, 2, 3... from the first full tick, and from 1
    // again after a turn.
    void turns_data()
    {
        QTest::addColumn<bool>("startUpProbe");
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QString>("turns");

        QTest::newRow("nominal: an idle line never turns") << false << repeated("|", 12) << "............";
        QTest::newRow("confirmed digit: a slow echo turns at the next tick's first read, on its '^'")
            << false << QStringList{"|", "1^^^^|"} << ".S";
        QTest::newRow("confirmed digit: a fast echo turns on the read right after its probe") << false << QStringList{"|1^^^^"} << "E";
        QTest::newRow("confirmed digit: the same digit as the last turn turns again")
            << false << QStringList{"|1", "-", "-", "|1"} << "E--E";
        QTest::newRow("the '^' behind: a digit with nothing behind it waits") << false << QStringList{"|", "1|"} << "..";
        QTest::newRow("the '^' behind: a digit with another digit behind it waits") << false << QStringList{"|", "11|"} << "..";
        QTest::newRow("the '^' behind: a 0x00 behind the digit reads as its '^'") << false << QStringList{"|", "1_|"} << ".S";
        QTest::newRow("not an echo: a '^' where the digit belongs") << false << QStringList{"|", "^^^^^|", "|^"} << "...";
        QTest::newRow("not an echo: a 0x00 where the digit belongs") << false << QStringList{"|", "_^^^^|", "|_"} << "...";
        QTest::newRow("not an echo: 0xFF") << false << QStringList{"|", "#^|", "|#"} << "...";
        QTest::newRow("not an echo: a digit never sent") << false << QStringList{"|", "7^^^^|", "|9"} << "...";
        QTest::newRow("not an echo: the digit of the probe two before the last") << false << QStringList{"|", "|", "|", "1^^^^|"} << "....";
        QTest::newRow("not an echo: the digit that already turned the page, read again")
            << false << QStringList{"|1", "1^^^^|"} << "E.";
        QTest::newRow("quiet line: after two first reads of bytes nobody sent, the end read's digit turns nothing")
            << false << QStringList{"#|", "#|2", "^^^^|"} << "...";
        QTest::newRow("quiet line: after one, the end read's digit waits for its '^'")
            << false << QStringList{"|", "#|2", "^^^^|"} << "..S";
        QTest::newRow("quiet line: and turns nothing without it") << false << QStringList{"|", "#|2", "|"} << "...";
        QTest::newRow("quiet line: trusted again after one quiet first read") << false << QStringList{"#|", "#|", "|3"} << "..E";
        QTest::newRow("quiet line: a first read's digit is judged by its '^' alone")
            << false << QStringList{"#|", "#|", "2^^^^|"} << "..S";
        QTest::newRow("start-up probe: its echo turns no page") << true << QStringList{"5^^^^|", "|"} << "..";
        QTest::newRow("start-up probe: its echo is no byte nobody sent") << true << QStringList{"5^^^^|1"} << "E";
        QTest::newRow("robustness: a '5' with no start-up probe is a byte nobody sent") << false << QStringList{"5^^^^|1"} << ".";
        QTest::newRow("start-up: before the line was heard quiet, a byte nobody sent holds the end read")
            << false << QStringList{"#|1^^^^", "|"} << "..";
        QTest::newRow("bounce: the probe in flight garbled as the contact closes, a slow echo")
            << false << QStringList{"|", "Q|", "2^^^^|"} << "..S";
        QTest::newRow("bounce: the same with a fast echo, confirmed by its '^'")
            << false << QStringList{"|", "Q|2", "^^^^|"} << "..S";
        QTest::newRow("bounce: garbage at the release turns nothing")
            << false << QStringList{"|1", "-", "-", "|", "Q^|", "|"} << "E--...";
        QTest::newRow("delay: echoes that came in while the switch was ignored are thrown away")
            << false << QStringList{"|", "-", "1^^^^|"} << ".-.";
        QTest::newRow("catch-up: ticks bunched after a stall, the echo behind the last one's turns")
            << false << QStringList{"|", "|", "1^^^^2^^^^|"} << "..S";
        QTest::newRow("catch-up: the echo of the probe before the last, back after the next tick's first read, turns")
            << false << QStringList{"|", "|", "1^^^^|"} << "..S";
        QTest::newRow("catch-up: the same digit taken by the next tick's end read turns") << false << QStringList{"|", "|1^^^^"} << ".E";
        QTest::newRow("catch-up: the echo behind the tail of the last one's turns")
            << false << QStringList{"|", "|", "^^2^^^^|"} << "..S";
        QTest::newRow("catch-up: reads past one echo's length at most") << false << QStringList{"|", "|", "^^^^^^2^|"} << "...";
        QTest::newRow("catch-up: reads past what a bouncing contact made of the last echo")
            << false << QStringList{"|", "|", "&^2^^^^|"} << "..S";
        QTest::newRow("catch-up: on a noisy line the echo behind turns nothing")
            << false << QStringList{"#|", "#|", "#^2^^^^|"} << "...";
        QTest::newRow("catch-up: the echo behind still needs its '^'") << false << QStringList{"|", "|", "^^2|"} << "...";
        QTest::newRow("port chosen again: the digit listened for is forgotten") << false << QStringList{"|", "R", "1^^^^|"} << ".R.";
        QTest::newRow("port chosen again: a digit waiting for its '^' is forgotten")
            << false << QStringList{"|", "#|2", "R", "^^^^|"} << "..R.";
        QTest::newRow("port chosen again: the line is not heard quiet yet")
            << false << QStringList{"|", "|", "R", "#|3", "^^^^|"} << "..R..";
    }
    void turns()
    {
        QFETCH(bool, startUpProbe);
        QFETCH(QStringList, ticks);
        QFETCH(QString, turns);
        const auto judge = makeListeningJudge();
        QCOMPARE(play(*judge, startUpProbe, ticks), turns);
    }

    // What the judge says of the line: noisy after about a second of first
    // reads that took bytes nobody sent, quiet again after as long without.
    void lineNoise_data()
    {
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<bool>("noisy");
        QTest::newRow("nominal: a quiet line") << repeated("|", 30) << false;
        QTest::newRow("noise: ten first reads of 0xFF") << repeated("#|", 10) << true;
        QTest::newRow("noise: nine are not yet a report") << repeated("#|", 9) << false;
        QTest::newRow("noise: random bytes") << QStringList{"Q|", "x|", "#|", "\x7f|", "a|", "Z|", "!|", "@|", "0|", "~|"} << true;
        QTest::newRow("noise: quiet again after as many quiet ticks") << repeated("#|", 10) + repeated("|", 10) << false;
        QTest::newRow("noise: still noisy one quiet tick short of that") << repeated("#|", 10) + repeated("|", 9) << true;
        QTest::newRow("not noise: a line stuck at '^'") << repeated("^|", 30) << false;
        QTest::newRow("not noise: a line stuck at 0x00") << repeated("_|", 30) << false;
        QTest::newRow("noise: a constant digit, the last two probes' but twice in nine") << repeated("1|", 30) << true;
        QTest::newRow("port chosen again: the noise history goes") << repeated("#|", 12) + QStringList{"R"} << false;
    }
    void lineNoise()
    {
        QFETCH(QStringList, ticks);
        QFETCH(bool, noisy);
        const auto judge = makeListeningJudge();
        play(*judge, false, ticks);
        QCOMPARE(judge->lineNoisy(), noisy);
    }

    // How many reads each full tick makes: one before the probe and one after
    // it on an idle line; the read that confirms a digit takes the end read's
    // place; catching up reads what already waits, no more.
    void readsPerTick_data()
    {
        QTest::addColumn<QStringList>("ticks");
        QTest::addColumn<QList<int>>("reads");
        QTest::newRow("nominal: idle") << QStringList{"|", "|"} << QList<int>{2, 2};
        QTest::newRow("nominal: a confirmed digit") << QStringList{"|", "1^^^^|"} << QList<int>{2, 2};
        QTest::newRow("nominal: a digit without its '^'") << QStringList{"|", "1|"} << QList<int>{2, 2};
        QTest::newRow("catch-up: through the tail of an echo to the one behind it") << QStringList{"|", "|", "^^2^^^^|"} << QList<int>{2, 2, 4};
        QTest::newRow("catch-up: the tail of an echo alone") << QStringList{"|", "|", "^^^^|"} << QList<int>{2, 2, 6};
        QTest::newRow("robustness: a byte nobody sent with nothing behind it costs one read more") << QStringList{"|", "#|"} << QList<int>{2, 3};
        QTest::newRow("robustness: a noisy line's waiting bytes are read one probe's length at most")
            << QStringList{"|", "#######|"} << QList<int>{2, 7};
    }
    void readsPerTick()
    {
        QFETCH(QStringList, ticks);
        QFETCH(QList<int>, reads);
        const auto judge = makeListeningJudge();
        QList<int> got;
        play(*judge, false, ticks, &got);
        QCOMPARE(got, reads);
    }
};

QTEST_APPLESS_MAIN(TestEchoJudge)
#include "tst_echo_judge.moc"
