// Where the two files live: started from the desktop menu (the entry's own
// argument), in "chordlamp" under the user's configuration folder, created on
// first start, with Add To Library opening in the home folder; started any
// other way, in the start folder. And the filters Add To Library offers.

#include "app/application.h"
#include "footswitch/serial_link.h"
#include "footswitch/serial_link_testing.h"
#include "store/base_dir.h"
#include "support/modal_answer.h"
#include "support/test_support.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFileDialog>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Sets an environment variable for the life of the object (a null value
// unsets it) and puts the old value back afterwards.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~EnvironmentVariable() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char *name_;
    QByteArray old_;
    bool had_;
};

// What the Add To Library dialog showed when it opened.
struct DialogSeen {
    QString directory;
    QStringList filters;
    QString filter;
};

// Answers the dialog once it runs: notes what it shows, then chooses path.
ModalAnswer answerOpenDialog(TForm1 &window, const QString &path, DialogSeen &seen)
{
    return ModalAnswer(
        QStringLiteral("Add To Library's file dialog"), [&window] { return window.OpenDialog1->activeDialog(); },
        [path, &seen](QFileDialog *dialog) {
            seen = {dialog->directory().absolutePath(), dialog->nameFilters(), dialog->selectedNameFilter()};
            chooseInFileDialog(dialog, path);
        });
}

} // namespace

class MenuEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheEntrysArgumentCounts_data();
    void onlyTheEntrysArgumentCounts();
    void menuFolder_data();
    void menuFolder();
    void filesGoWhereTheStartSays_data();
    void filesGoWhereTheStartSays();
};

void MenuEntryTest::onlyTheEntrysArgumentCounts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("nominal: the menu entry's argument") << QStringList{"--from-menu"} << true;
    QTest::newRow("nominal: no argument, a start from a shell") << QStringList{} << false;
    QTest::newRow("nominal: after Qt's own arguments") << QStringList{"-style", "fusion", "--from-menu"} << true;
    QTest::newRow("robustness: a look-alike is not it") << QStringList{"--from-menu=no", "-from-menu"} << false;
    QTest::newRow("robustness: the program's name is not an argument") << QStringList{} << false;
}

void MenuEntryTest::onlyTheEntrysArgumentCounts()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, fromMenu);
    QList<QByteArray> bytes{QTest::currentDataTag() == QByteArray("robustness: the program's name is not an argument")
                                ? QByteArray("--from-menu")
                                : QByteArray("Chordlamp")};
    for (const QString &argument : arguments)
        bytes << argument.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    QCOMPARE(startedFromMenu(int(argv.size()), argv.data()), fromMenu);
}

void MenuEntryTest::menuFolder_data()
{
    // %H stands for the home folder, %T for another temporary folder.
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nominal: XDG_CONFIG_HOME unset") << QByteArray() << "%H/.config/chordlamp";
    QTest::newRow("nominal: XDG_CONFIG_HOME set") << QByteArray("%T/settings") << "%T/settings/chordlamp";
    QTest::newRow("boundary: XDG_CONFIG_HOME empty") << QByteArray("") << "%H/.config/chordlamp";
    QTest::newRow("boundary: XDG_CONFIG_HOME with a trailing slash") << QByteArray("%T/settings/") << "%T/settings/chordlamp";
    QTest::newRow("robustness: a relative XDG_CONFIG_HOME is ignored") << QByteArray("settings") << "%H/.config/chordlamp";
}

// The folder is made on first start, with any missing parent, private to the
// user; a folder already there is used as it is.
void MenuEntryTest::menuFolder()
{
    QFETCH(QByteArray, configHome);
    QFETCH(QString, folder);
    TempWorkDir start;
    QTemporaryDir home, other;
    folder.replace("%H", home.path()).replace("%T", other.path());
    if (!configHome.isNull())
        configHome.replace("%T", QFile::encodeName(other.path()));
    EnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()));
    EnvironmentVariable configVariable("XDG_CONFIG_HOME", configHome);

    resetBaseDir();
    QCOMPARE(BaseDir, QFile::encodeName(start.path()));
    QVERIFY(!baseDirIsMenuFolder());
    for (int start = 0; start < 2; ++start) {
        useMenuBaseDir();
        QCOMPARE(QFile::decodeName(BaseDir), folder);
        QVERIFY(baseDirIsMenuFolder());
        struct stat info = {};
        QCOMPARE(::stat(BaseDir.constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 0777, 0700u);
    }
    resetBaseDir();
    QVERIFY(!baseDirIsMenuFolder());
}

void MenuEntryTest::filesGoWhereTheStartSays_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("nominal: from the menu, the configuration folder") << true;
    QTest::newRow("nominal: from a shell or a launcher with Path=, the start folder") << false;
}

// A setting and a song added change both files: they are written where the
// start says, and nowhere else; the dialog opens in the home folder for a
// menu start, in the start folder otherwise, and offers text first, then
// rich text, songs with chords, then all files.
void MenuEntryTest::filesGoWhereTheStartSays()
{
    QFETCH(bool, fromMenu);
    TempWorkDir start;
    QTemporaryDir home, config;
    EnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()));
    EnvironmentVariable configVariable("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QVERIFY(writeBytes(home.filePath("song.rtf"), "{\\rtf1 la la\\par}"));
    const QString folder = fromMenu ? config.path() + "/chordlamp" : start.path();

    resetProgramState();
    if (fromMenu)
        useMenuBaseDir();
    setPortFailedForTesting(true);
    MessageRecorder messages;
    {
        TForm1 window;
        window.N2Sec1->trigger();
        DialogSeen seen;
        const ModalAnswer answer = answerOpenDialog(window, home.filePath("song.rtf"), seen);
        window.AddToLibrary1->trigger();
        QVERIFY2(answer.answered(), qPrintable(answer.report()));
        QCOMPARE(seen.directory, fromMenu ? home.path() : start.path());
        QCOMPARE(seen.filters, QStringList({"text (*.txt)", "rich text (*.rtf)",
                                                "songs with chords (*.cho *.chopro *.chordpro *.crd *.pro)", "all files (*)"}));
        QCOMPARE(seen.filter, QStringLiteral("text")); // shown without its pattern
    }
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(readBytes(folder + "/songlist.ini"), QFile::encodeName(home.filePath("song.rtf")) + "\r\n");
    QCOMPARE(readBytes(folder + "/cfg.cfg"), QByteArray("1\r\n2\r\n0\r\n"));
    QCOMPARE(filesBelow(home.path()), QStringList{"song.rtf"});
    QCOMPARE(filesBelow(start.path()), fromMenu ? QStringList() : QStringList({"cfg.cfg", "songlist.ini"}));
    // Qt's file dialog keeps its own state (view, sidebar) in QtProject.conf.
    QStringList inConfig = filesBelow(config.path());
    inConfig.removeAll("QtProject.conf");
    QCOMPARE(inConfig, fromMenu ? QStringList({"chordlamp/cfg.cfg", "chordlamp/songlist.ini"}) : QStringList());
    resetBaseDir();
}

QTEST_MAIN(MenuEntryTest)
#include "tst_menu_entry.moc"
