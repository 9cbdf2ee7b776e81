#include "app/application.h"

#include "app/module_init.h"
#include "platform/failure_guard.h"
#include "platform/session_end.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QApplication>

#include <memory>

static void initResources()
{
    Q_INIT_RESOURCE(chordlamp);
}

int runChordlamp(int argc, char **argv)
{
    QApplication application(argc, argv);
    initResources();
    watchForSessionEnd();
    initializeModule();

    std::unique_ptr<TForm1> window;
    guarded([&] { window = std::make_unique<TForm1>(); });
    if (window) {
        window->show();
        window->RichEdit1->setFocus();
        guarded([&] { QApplication::exec(); });
    }
    window.reset();
    finalizeModule();
    return 0;
}
