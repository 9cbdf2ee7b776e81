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

// Without an X display the page-turn key goes to the application: one press
// and one release, and the pane scrolls one page.
class TestKeyInjection : public QObject
{
    Q_OBJECT

private slots:
    void focusedControlGetsPressAndRelease_data()
    {
        QTest::addColumn<bool>("windowActive");
        QTest::newRow("nominal: window active, its focus widget") << true;
        QTest::newRow("robustness: no window active, the main window's focused control") << false;
    }

    void focusedControlGetsPressAndRelease()
    {
        QFETCH(bool, windowActive);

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
        pane->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(pane->hasFocus());
        if (!windowActive) {
            QApplication::setActiveWindow(nullptr);
            QTRY_VERIFY(!QApplication::activeWindow());
            QCOMPARE(window.focusWidget(), pane);
        }

        PageDownCounter counter;
        pane->installEventFilter(&counter);

        injectPageDownKey();
        QVERIFY(!lastPageDownWentThroughXTest());
        QTRY_COMPARE(counter.releases, 1);
        QCOMPARE(counter.presses, 1);
        QCOMPARE(counter.repeats, 0);
        const int onePage = pane->verticalScrollBar()->value();
        QVERIFY(onePage > 0);
        injectPageDownKey();
        QTRY_COMPARE(counter.releases, 2);
        QCOMPARE(counter.presses, 2);
        QCOMPARE(counter.repeats, 0);
        QVERIFY(pane->verticalScrollBar()->value() > onePage);
    }
};

QTEST_MAIN(TestKeyInjection)
#include "tst_key_injection.moc"
