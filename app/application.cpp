#include "app/application.h"

#include "app/module_init.h"
#include "app/failure_guard.h"
#include "platform/screen_awake.h"
#include "platform/session_end.h"
#include "store/base_dir.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QApplication>

#include <cstring>
#include <memory>

static void initResources()
{
    Q_INIT_RESOURCE(chordlamp);
}

bool startedFromMenu(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], FromMenuArgument) == 0)
            return true;
    return false;
}

int runChordlamp(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The window's class on X11, whichever name started the program
    // (Chordlamp or chordlamp), and its application id on Wayland: the desktop
    // then matches the window to its menu entry and shows the entry's icon.
    QApplication::setApplicationName(QStringLiteral("Chordlamp"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.chordlamp.Chordlamp"));
    initResources();
    watchForSessionEnd();
    initializeModule();
    if (startedFromMenu(argc, argv))
        useMenuBaseDir();

    std::unique_ptr<TForm1> window;
    guarded([&] { window = std::make_unique<TForm1>(); });
    if (window) {
        window->show();
        window->RichEdit1->setFocus();
        keepScreenAwake();
        guarded([&] { QApplication::exec(); });
        releaseScreenAwake();
    }
    window.reset();
    finalizeModule();
    return 0;
}
