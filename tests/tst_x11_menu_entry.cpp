// Starts the real program as the installed menu entry does (its Exec line's
// argument, a private home, the home as the working folder), and as a
// launcher with Path= does, then plays a first start with the keyboard:
// dismisses "Couldn't open COM1", chooses a switch delay with Alt+D, adds a
// song with Alt+A. Both files must land in the folder the start names and
// nothing else in the home folder.

#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <vector>

// X11 headers last: they define names Qt uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "x11_window_name.h"

namespace {

// The arguments the installed menu entry gives the program.
QStringList menuEntryArguments()
{
    QSettings entry(qEnvironmentVariable("CHORDLAMP_SOURCE_DIR") + "/data/org.chordlamp.Chordlamp.desktop",
                    QSettings::IniFormat);
    QStringList exec = entry.value("Desktop Entry/Exec").toString().split(' ', Qt::SkipEmptyParts);
    if (exec.isEmpty() || exec.first().compare("chordlamp", Qt::CaseInsensitive) != 0)
        return {"(no Chordlamp in the entry's Exec line)"};
    exec.removeFirst();
    return exec;
}

// The files below `folder` the program wrote.
QStringList programFilesBelow(const QString &folder)
{
    QStringList files = filesBelow(folder);
    // Qt's file dialog keeps its own state (view, sidebar) there.
    files.removeAll(".config/QtProject.conf");
    files.removeAll("QtProject.conf");
    return files;
}

// The test's own connection to the X display: finds the program's windows
// by caption, gives one the keyboard and types on it with XTest.
class Keyboard
{
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool isValid() const { return display_ != nullptr; }

    // Gives the keyboard to the shown top-level window with this caption
    // (or, with other set, any other caption) once it shows; false when none
    // shows in time.
    bool focus(const QByteArray &caption, bool other = false)
    {
        return QTest::qWaitFor([&] {
            const Window window = find(caption, other);
            if (!window)
                return false;
            XSetInputFocus(display_, window, RevertToParent, CurrentTime);
            XSync(display_, False);
            return true;
        }, 30000);
    }

    // Presses the keys together, then releases them.
    bool chord(std::initializer_list<KeySym> keysyms)
    {
        std::vector<KeyCode> codes;
        for (KeySym keysym : keysyms) {
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            if (!code)
                return false;
            codes.push_back(code);
        }
        for (KeyCode code : codes)
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display_, *code, False, CurrentTime);
        XSync(display_, False);
        QTest::qWait(200);
        return true;
    }

    // The class of the shown window with this caption (WM_CLASS), which a
    // dock matches with a desktop entry's StartupWMClass.
    QByteArray windowClass(const QByteArray &caption)
    {
        XClassHint hint = {};
        const Window window = find(caption, false);
        if (!window || !XGetClassHint(display_, window, &hint))
            return QByteArray();
        const QByteArray name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return name;
    }

    bool type(const QByteArray &text)
    {
        for (char c : text) {
            const KeySym keysym = c == '.' ? XK_period : KeySym(c);
            if (!chord({keysym}))
                return false;
        }
        return true;
    }

private:
    Window find(const QByteArray &caption, bool other)
    {
        Window root = DefaultRootWindow(display_), rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, root, &rootReturn, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable
                    && attributes.width > 8 && (x11WindowName(display_, children[i]) == caption) != other)
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        return found;
    }

    Display *display_;
};

} // namespace

class X11MenuEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartKeepsItsFiles_data();
    void firstStartKeepsItsFiles();

private:
    QString executable_;
};

void X11MenuEntryTest::initTestCase()
{
    executable_ = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
    if (executable_.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the program and an X display (run through ctest under xvfb-run)");
    QCOMPARE(menuEntryArguments(), QStringList{"--from-menu"});
}

void X11MenuEntryTest::firstStartKeepsItsFiles_data()
{
    // Where the files must be: %H the home, %C XDG_CONFIG_HOME, %G a gig folder.
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("configHomeSet");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nominal: the menu entry, XDG_CONFIG_HOME unset") << true << false << "%H/.config/chordlamp";
    QTest::newRow("nominal: the menu entry, XDG_CONFIG_HOME set") << true << true << "%C/chordlamp";
    QTest::newRow("nominal: a launcher with Path= names a gig folder") << false << true << "%G";
}

void X11MenuEntryTest::firstStartKeepsItsFiles()
{
    QFETCH(bool, fromMenu);
    QFETCH(bool, configHomeSet);
    QFETCH(QString, folder);
    QTemporaryDir home, config, gig;
    folder.replace("%H", home.path()).replace("%C", config.path()).replace("%G", gig.path());
    const QString song = (fromMenu ? home.path() : gig.path()) + "/song.txt";
    QVERIFY(writeBytes(song, "la la la\r\n"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    if (configHomeSet)
        environment.insert("XDG_CONFIG_HOME", config.path());
    else
        environment.remove("XDG_CONFIG_HOME");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The desktop starts a menu entry in the home folder.
    program.setWorkingDirectory(fromMenu ? home.path() : gig.path());
    program.start(executable_, fromMenu ? menuEntryArguments() : QStringList());
    QVERIFY(program.waitForStarted());
    auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });

    Keyboard keyboard;
    QVERIFY(keyboard.isValid());
    // A first start has no settings yet, so it tries COM1; no test has one.
    QVERIFY(keyboard.focus("Chordlamp"));
    QVERIFY(keyboard.chord({XK_Return}));
    QVERIFY(keyboard.focus("Chordlamp V1.0"));
    QSettings entry(qEnvironmentVariable("CHORDLAMP_SOURCE_DIR") + "/data/org.chordlamp.Chordlamp.desktop",
                    QSettings::IniFormat);
    QCOMPARE(keyboard.windowClass("Chordlamp V1.0"), entry.value("Desktop Entry/StartupWMClass").toByteArray());
    QVERIFY(keyboard.chord({XK_Alt_L, XK_d}));
    QVERIFY(keyboard.chord({XK_Down}));
    QVERIFY(keyboard.chord({XK_Return}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(folder + "/cfg.cfg"), QByteArray("1\r\n2\r\n0\r\n"), 20000);

    // Add To Library opens in the home folder from the menu, else in the
    // start folder: the song's bare name is enough.
    QVERIFY(keyboard.chord({XK_Alt_L, XK_a}));
    QVERIFY(keyboard.focus("Chordlamp V1.0", true));
    QVERIFY(keyboard.type("song.txt"));
    QVERIFY(keyboard.chord({XK_Return}));
    QTRY_COMPARE_WITH_TIMEOUT(readBytes(folder + "/songlist.ini"), QFile::encodeName(song) + "\r\n", 20000);

    QStringList expectedHome;
    if (fromMenu)
        expectedHome << "song.txt";
    if (folder.startsWith(home.path() + "/"))
        expectedHome << QDir(home.path()).relativeFilePath(folder + "/cfg.cfg")
                     << QDir(home.path()).relativeFilePath(folder + "/songlist.ini");
    expectedHome.sort();
    QCOMPARE(programFilesBelow(home.path()), expectedHome);
    if (folder.startsWith(config.path()))
        QCOMPARE(programFilesBelow(config.path()), QStringList({"chordlamp/cfg.cfg", "chordlamp/songlist.ini"}));
    else
        QCOMPARE(programFilesBelow(config.path()), QStringList());
    QCOMPARE(programFilesBelow(gig.path()), fromMenu ? QStringList() : QStringList({"cfg.cfg", "song.txt", "songlist.ini"}));
}

QTEST_MAIN(X11MenuEntryTest)
#include "tst_x11_menu_entry.moc"
