// The tests' way of answering a modal window: whatever goes wrong (the
// window never opens, another one opens, the answer leaves it open or runs
// too long), the window's event loop ends and the test learns what happened.

#include "support/modal_answer.h"

#include <QApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The modal dialog named `name`, if one is open.
QDialog *modalDialogNamed(const QString &name)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return dialog && dialog->objectName() == name ? dialog : nullptr;
}

// Runs a modal dialog named `name` until something ends it; its result.
int runDialog(const QString &name)
{
    QDialog dialog;
    dialog.setObjectName(name);
    dialog.setWindowTitle(QStringLiteral("Title of ") + name);
    return dialog.exec();
}

} // namespace

class ModalAnswerTest : public QObject
{
    Q_OBJECT

private slots:
    void everyWayEndsTheDialog_data();
    void everyWayEndsTheDialog();
};

void ModalAnswerTest::everyWayEndsTheDialog_data()
{
    // opens: the dialog the test runs, `runs` times in a row; answer:
    // "accept", "nothing" (leaves it open) or "outlast" (waits for it to
    // close); late: the dialog runs only after the deadline; result: what the
    // last run returned (-1: none ran).
    QTest::addColumn<QString>("opens");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("leftOpen");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reported");
    const int accepted = QDialog::Accepted, rejected = QDialog::Rejected;
    QTest::newRow("nominal: the dialog opens and is answered")
        << "wanted" << 1 << "accept" << 10000 << false << true << true << false << false << accepted
        << "wanted opened and was answered";
    QTest::newRow("robustness: the dialog never opens")
        << "wanted" << 0 << "accept" << 200 << false << false << false << false << true << -1
        << "wanted did not open within 200 ms";
    QTest::newRow("robustness: another dialog opens instead")
        << "other" << 1 << "accept" << 200 << false << false << false << false << true << rejected
        << "QDialog other \"Title of other\" (at the deadline)";
    QTest::newRow("robustness: the answer leaves it open")
        << "wanted" << 1 << "nothing" << 10000 << false << true << false << true << false << rejected
        << "the answer left it open";
    QTest::newRow("robustness: the answer outlasts the deadline")
        << "wanted" << 1 << "outlast" << 200 << false << true << false << false << true << rejected
        << "its answer was still running at the deadline of 200 ms";
    QTest::newRow("robustness: the dialog opens after the deadline")
        << "wanted" << 1 << "accept" << 200 << true << false << false << false << true << rejected
        << "(opened after the deadline)";
    QTest::newRow("robustness: it opens again after the answer")
        << "wanted" << 2 << "accept" << 10000 << false << true << false << false << false << rejected
        << "(opened after the answer)";
}

void ModalAnswerTest::everyWayEndsTheDialog()
{
    QFETCH(QString, opens);
    QFETCH(int, runs);
    QFETCH(QString, answer);
    QFETCH(int, deadlineMs);
    QFETCH(bool, late);
    QFETCH(bool, timedOut);
    // The deadline says at once, in the test's log, what it closed and why.
    if (timedOut)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^wanted ")));

    bool closedAtTheAnswersEnd = false;
    ModalAnswer wanted(
        QStringLiteral("wanted"), [] { return modalDialogNamed(QStringLiteral("wanted")); },
        [&](QDialog *dialog) {
            if (answer == QLatin1String("accept"))
                dialog->accept();
            else if (answer == QLatin1String("outlast"))
                closedAtTheAnswersEnd = QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000);
        },
        deadlineMs);
    if (late || runs == 0)
        QVERIFY(QTest::qWaitFor([&] { return wanted.timedOut(); }, 20000));
    int result = -1;
    for (int run = 0; run < runs; ++run)
        result = runDialog(opens);

    QTEST(wanted.opened(), "opened");
    QTEST(wanted.answered(), "answered");
    QTEST(wanted.leftOpen(), "leftOpen");
    QCOMPARE(wanted.timedOut(), timedOut);
    QTEST(result, "result");
    QFETCH(QString, reported);
    QVERIFY2(wanted.report().contains(reported), qPrintable(wanted.report()));
    QCOMPARE(closedAtTheAnswersEnd, answer == QLatin1String("outlast"));
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(ModalAnswerTest)
#include "tst_modal_answer.moc"
