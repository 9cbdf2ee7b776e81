// The two message displays, the application title, and the guard that runs
// every handler.

#include "modal_answer.h"
#include "test_support.h"

#include "base/failure.h"
#include "app/failure_guard.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// Pins down what the player reads when something fails: the text rule, the title rule, the guard
// that turns an escaping exception into a message, and the two boxes as they appear on screen. The
// rules are tested as plain functions, and the guard against a MessageRecorder that collects what
// would be shown. The box tests open real modal boxes, so each sets up a ModalAnswer before the
// show call. Its callback copies what it finds into locals and closes the box, and the checks on
// those locals follow once the show call has returned.
class ErrorDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void periodRule_data();
    void periodRule();
    void titleRule_data();
    void titleRule();
    void guardShowsAndGoesOn_data();
    void guardShowsAndGoesOn();
    void errorDisplayBox();
    void plainMessageBox_data();
    void plainMessageBox();
    void plainMessageBoxSize_data();
    void plainMessageBoxSize();
};

// A period is added when the last character's code is above that of '.', 0x2E. So '3' (0x33) and
// '/' (0x2F) get one, while ')' (0x29), '!' (0x21) and a space (0x20) do not. An empty message has
// no last character to look at and must pass unchanged.
void ErrorDisplayTest::periodRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nominal: a file name gets a period") << "Cannot open file /x/y.txt" << "Cannot open file /x/y.txt.";
    QTest::newRow("nominal: a digit gets a period") << "Couldn't open COM3" << "Couldn't open COM3.";
    QTest::newRow("nominal: ')' is below '.'") << "List index out of bounds (2)" << "List index out of bounds (2)";
    QTest::newRow("boundary: '!' is below '.'") << "Stop!" << "Stop!";
    QTest::newRow("boundary: a space is below '.'") << "Cannot open file " << "Cannot open file ";
    QTest::newRow("boundary: '.' gets no second one") << "Done." << "Done.";
    QTest::newRow("boundary: '/' is above '.'") << "Cannot create file /tmp/" << "Cannot create file /tmp/.";
    QTest::newRow("boundary: a quote is below '.'") << "'2a' is not a valid integer value" << "'2a' is not a valid integer value.";
    QTest::newRow("robustness: an empty message stays empty") << "" << "";
}

void ErrorDisplayTest::periodRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorDisplayText(message), shown);
}

// The title is the file name cut at its first dot, with everything after the first character in
// lower case: "/x/Chord.lamp.bin" gives "Chord.lamp.bin", then "Chord". A name that starts with a
// dot is cut to nothing, so the rule has to cope with there being no first character.
void ErrorDisplayTest::titleRule_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("title");
    QTest::newRow("nominal: the program") << "/usr/bin/Chordlamp" << "Chordlamp";
    QTest::newRow("nominal: lower case after the first") << "/opt/CHORDLAMP" << "Chordlamp";
    QTest::newRow("nominal: the first character keeps its case") << "/opt/chordLamp" << "chordlamp";
    QTest::newRow("boundary: cut at the first dot") << "/x/Chord.lamp.bin" << "Chord";
    QTest::newRow("boundary: one character") << "/x/Q" << "Q";
    QTest::newRow("robustness: a leading dot leaves nothing") << "/x/.hidden" << "";
}

void ErrorDisplayTest::titleRule()
{
    QFETCH(QString, executable);
    QFETCH(QString, title);
    QCOMPARE(applicationTitleFor(executable), title);
}

// `kind` picks the throw in the test: 0 a Failure, 1 a std::runtime_error, 2 a plain int. The
// first two arrive with the period rule applied, "boom" as "boom."; an int carries no text, yet
// one message is still expected, an empty one.
void ErrorDisplayTest::guardShowsAndGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nominal: a program failure") << 0 << "Cannot open file /gone.txt.";
    QTest::newRow("nominal: a standard failure") << 1 << "boom.";
    QTest::newRow("robustness: something that is no exception") << 2 << "";
}

void ErrorDisplayTest::guardShowsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    MessageRecorder recorder;
    // The handler runs up to its failure, and the failure stops at the guard.
    bool ranUpToFailure = false;
    // The macro fails the test if anything gets past guarded(), an exception of a non-standard
    // type included.
    QVERIFY_THROWS_NO_EXCEPTION(guarded([&] {
        ranUpToFailure = true;
        if (kind == 0)
            throw Failure::cannotOpenFile("/gone.txt");
        if (kind == 1)
            throw std::runtime_error("boom");
        // An int does not derive from std::exception, so only a catch-all in the guard can stop
        // it.
        throw 42;
    }));
    QVERIFY(ranUpToFailure);
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages[0].first, MessageKind::ErrorDisplay);
    QCOMPARE(recorder.messages[0].second, shown);

    // The next handler runs as usual.
    bool nextRan = false;
    guarded([&] { nextRan = true; });
    QVERIFY(nextRan);
    // Still the one message from the failure: a handler that ends normally shows nothing.
    QCOMPARE(recorder.messages.size(), 1);
}

// The input has no period and the text read back has one, which shows that the display applies the
// period rule itself and does not leave it to its callers.
void ErrorDisplayTest::errorDisplayBox()
{
    QMainWindow window;
    window.show();
    // The window must be active before the box opens, or the last check, that activation comes
    // back to it, would prove nothing.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    ModalAnswer answer(QStringLiteral("the error display"), QApplication::activeModalWidget, [&](QWidget *shown) {
        auto *box = qobject_cast<QMessageBox *>(shown);
        if (!box)
            return;
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons().size();
        // Clicking OK ends the modal run, so everything wanted from the box is copied before this.
        box->button(QMessageBox::Ok)->click();
    });
    showErrorDisplay(QStringLiteral("Cannot open file /x/y.txt"));
    QVERIFY2(answer.answered(), qPrintable(answer.report()));
    QCOMPARE(caption, applicationTitle());
    QCOMPARE(text, QStringLiteral("Cannot open file /x/y.txt."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    // The window system hands activation back in its own time, so this waits rather than compares
    // once.
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void ErrorDisplayTest::plainMessageBox_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("nominal: Enter answers OK") << int(Qt::Key_Return);
    QTest::newRow("nominal: Escape answers OK") << int(Qt::Key_Escape);
}

void ErrorDisplayTest::plainMessageBox()
{
    QFETCH(int, key);
    QMainWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // 19 characters 40 times over, 760 in all, to push the label to its width limit.
    const QString longText = QStringLiteral("Couldn't open COM3 ").repeated(40);
    QString caption;
    QStringList buttonTexts;
    int labels = 0, labelWidth = 0, iconLabels = 0;
    QPoint centre;
    bool closedByKey = false;
    ModalAnswer answer(QStringLiteral("the plain message box"), QApplication::activeModalWidget, [&](QWidget *box) {
        caption = box->windowTitle();
        for (QPushButton *button : box->findChildren<QPushButton *>())
            buttonTexts << button->text();
        for (QLabel *label : box->findChildren<QLabel *>()) {
            // A label with a pixmap would be an icon, which this box must not have, so the two
            // sorts are counted apart.
            if (label->pixmap().isNull()) {
                ++labels;
                labelWidth = label->width();
            } else {
                ++iconLabels;
            }
        }
        centre = box->frameGeometry().center();
        QTest::keyClick(box, Qt::Key(key));
        // Taken right after the key, so it tells whether the key itself closed the box; opened()
        // below vouches only for the box having appeared.
        closedByKey = !box->isVisible();
    });
    showPlainMessage(longText);
    QVERIFY2(answer.opened(), qPrintable(answer.report()));
    QCOMPARE(caption, applicationTitle());
    QCOMPARE(buttonTexts, QStringList{QStringLiteral("OK")});
    QCOMPARE(labels, 1);
    QCOMPARE(iconLabels, 0);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(labelWidth <= screen.width() / 2, qPrintable(QString::number(labelWidth)));
    // QRect::center() works in whole pixels, so two pixels either way are allowed.
    QVERIFY(qAbs(centre.x() - screen.center().x()) <= 2);
    QVERIFY(qAbs(centre.y() - screen.center().y()) <= 2);
    QVERIFY(closedByKey);
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

// `lines` is the number of lines the label must show without wrapping; 0 stands for a message that
// has to wrap.
void ErrorDisplayTest::plainMessageBoxSize_data()
{
    const QFontMetrics metrics(QApplication::font("QMessageBoxLabel"));
    const int halfScreen = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    QString justFits = QStringLiteral("Couldn't open");
    // Grows the text by " x" until one more would pass half the screen, so the row sits just
    // inside the limit on whatever screen and font the test meets.
    while (metrics.horizontalAdvance(justFits + QStringLiteral(" x")) <= halfScreen)
        justFits += QStringLiteral(" x");

    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lines");
    QTest::newRow("nominal: a short message stays on one line") << "Couldn't open COM2" << 1;
    QTest::newRow("nominal: a long message wraps at half the screen")
        << QStringLiteral("Couldn't open COM3 ").repeated(40) << 0;
    QTest::newRow("boundary: a message just as wide as half the screen") << justFits << 1;
    QTest::newRow("boundary: its own line breaks are kept") << "Couldn't open COM2\nTry another port" << 2;
    QTest::newRow("robustness: an empty message") << "" << 1;
}

void ErrorDisplayTest::plainMessageBoxSize()
{
    QFETCH(QString, message);
    QFETCH(int, lines);
    QRect box, label;
    QString caption;
    QFont labelFont;
    ModalAnswer answer(QStringLiteral("the plain message box"), QApplication::activeModalWidget, [&](QWidget *shown) {
        box = shown->frameGeometry();
        caption = shown->windowTitle();
        if (QLabel *text = shown->findChild<QLabel *>()) {
            label = text->geometry();
            labelFont = text->font();
        }
        shown->close();
    });
    showPlainMessage(message);
    QVERIFY2(answer.answered(), qPrintable(answer.report()));
    // `label` stays a null rectangle if the box held no QLabel, and the size checks below would
    // then measure nothing.
    QVERIFY(!label.isNull());

    const QFontMetrics metrics(labelFont);
    const int halfScreen = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    QVERIFY2(label.width() <= halfScreen, qPrintable(QString::number(label.width())));
    if (lines > 0) {
        // Each line whole, none wrapped.
        for (const QString &line : message.split(QLatin1Char('\n')))
            QVERIFY(label.width() >= metrics.horizontalAdvance(line));
        // For two lines the height must stay under three line spacings: room for margins, but not
        // for another line. An empty message counts as one line, since splitting it gives one
        // empty string.
        QVERIFY2(label.height() < (lines + 1) * metrics.lineSpacing(), qPrintable(QString::number(label.height())));
    } else {
        // Three line spacings are enough to prove wrapping without fixing a count that depends on
        // the screen's width.
        QVERIFY(label.height() >= 3 * metrics.lineSpacing());
    }

    // The caption in a bold title font, beside a title bar's icon and three
    // buttons of at least 24 px each.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    QVERIFY2(box.width() >= title.horizontalAdvance(caption) + 4 * 24,
             qPrintable(QStringLiteral("%1 px for \"%2\"").arg(box.width()).arg(caption)));
}

// The boxes need a QApplication, and so does the `_data` function that asks for the label font;
// this main creates it before either runs.
QTEST_MAIN(ErrorDisplayTest)
#include "tst_error_display.moc"
