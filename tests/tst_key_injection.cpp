#include "platform/key_injection.h"
#include "support/page_down_counter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

// A page key sent to one control: one press and one release reach it,
// whichever window is active, and the pane scrolls one page either way.
class TestKeyInjection : public QObject
{
    Q_OBJECT

private slots:
    void targetGetsPressAndRelease_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<bool>("down");
        QTest::newRow("nominal: Page Down, the pane's window active") << true << true;
        QTest::newRow("nominal: Page Up, the pane's window active") << true << false;
        QTest::newRow("robustness: Page Down, another window of the program active") << false << true;
    }

    void targetGetsPressAndRelease()
    {
        QFETCH(bool, windowActive);
        QFETCH(bool, down);

        QMainWindow window;
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *selector = new QLineEdit;
        auto *pane = new QTextEdit;
        layout->addWidget(selector);
        layout->addWidget(pane);
        window.setCentralWidget(central);
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QStringLiteral("line %1").arg(i);
        pane->setPlainText(lines.join('\n'));
        window.resize(300, 240);
        // A second window of the program, as a dialog left open would be.
        QWidget other;
        other.resize(100, 100);
        window.show();
        other.show();
        window.activateWindow();
        selector->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (!windowActive) {
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        const int start = down ? 0 : pane->verticalScrollBar()->maximum();
        pane->verticalScrollBar()->setValue(start);

        PageDownCounter counter(down ? Qt::Key_PageDown : Qt::Key_PageUp);
        pane->installEventFilter(&counter);
        QWidget *focus = QApplication::focusWidget();

        sendPageKeyTo(pane, down ? PageKey::Down : PageKey::Up);
        QTRY_COMPARE(counter.releases, 1);
        QCOMPARE(counter.presses, 1);
        QCOMPARE(counter.repeats, 0);
        QVERIFY(pane->verticalScrollBar()->value() != start);
        // The focus stays where the player left it.
        QCOMPARE(QApplication::focusWidget(), focus);
    }
};

QTEST_MAIN(TestKeyInjection)
#include "tst_key_injection.moc"
