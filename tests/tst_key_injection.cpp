#include "platform/key_injection.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

// Without an X display the page-turn key goes to the focus widget: one press
// and one release, and the pane scrolls one page.
class TestKeyInjection : public QObject
{
    Q_OBJECT

private slots:
    void focusWidgetGetsPressAndRelease()
    {
        QTextEdit pane;
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QStringLiteral("line %1").arg(i);
        pane.setPlainText(lines.join('\n'));
        pane.resize(300, 200);
        pane.show();
        pane.activateWindow();
        pane.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&pane));

        struct Counter : QObject
        {
            int presses = 0, releases = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_PageDown)
                    ++presses;
                if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_PageDown)
                    ++releases;
                return false;
            }
        } counter;
        pane.installEventFilter(&counter);

        injectPageDownKey();
        QVERIFY(!lastPageDownWentThroughXTest());
        QTRY_COMPARE(counter.releases, 1);
        QCOMPARE(counter.presses, 1);
        const int onePage = pane.verticalScrollBar()->value();
        QVERIFY(onePage > 0);
        injectPageDownKey();
        QTRY_COMPARE(counter.releases, 2);
        QCOMPARE(counter.presses, 2);
        QVERIFY(pane.verticalScrollBar()->value() > onePage);
    }
};

QTEST_MAIN(TestKeyInjection)
#include "tst_key_injection.moc"
