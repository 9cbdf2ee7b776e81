// Start-up time and memory of Chordlamp against a bare Qt window with a text
// edit (the floor no Qt program beats) and, when it is installed, OpenLP.
// For each program, several launches: the time from launch until its window
// is viewable and painted, and the resident memory once a song is shown.
// Run on an X display without a compositor (xvfb-run), e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_startup [runs]

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x11_window_name.h"
#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Launches each program in turn and measures it from outside, through the X server and /proc. main
// prepares a temporary folder with one song and builds a list of subjects, then calls launch once
// unrecorded and `runs` times for the record. launch spawns the program, polls findWindow and
// isPainted until the window shows, lets it settle, reads residentKb and stops the process before
// it returns, so the measured processes follow one another. A value of -1 marks a measurement that
// was not made, and main leaves it out of the medians. The first subject is the divisor for the
// closing ratios.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
    QString name;
    // Compared with the start of a top-level window's name; findWindow takes the first match, so
    // it must not fit another program's window on the same display.
    QByteArray titlePrefix;
    QStringList command;
    QString workDir;
    // Entries of the form NAME=value, appended after the inherited environment.
    QByteArrayList environment;
};

// Both fields stay -1 when the spawn fails or the program ends before it has painted. A launch
// that reaches the deadline keeps startupMs at -1 but can still have a memory figure.
struct Sample {
    double startupMs = -1;
    long rssKb = -1;
};

// Looks only at direct children of the root window, so a window that a window manager has put
// inside a frame is not matched. Returns 0 when nothing fits, which launch takes as "ask again".
Window findWindow(Display *display, const QByteArray &prefix)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // The attributes are filled in only if the call succeeds, so it has to come first. The
        // width test passes over small helper windows.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && attributes.width > 200 && x11WindowName(display, children[i]).startsWith(prefix))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

long ownResidentKb(pid_t pid);

// A window counts as painted once it shows at least three colours. The
// screen's copy is read, clipped to the screen (a window may reach above it).
bool isPainted(Display *display, Window window)
{
    XWindowAttributes attributes, screen;
    if (!XGetWindowAttributes(display, window, &attributes)
        || !XGetWindowAttributes(display, DefaultRootWindow(display), &screen))
        return false;
    int x = 0, y = 0;
    Window child = 0;
    // Turns the window's own corner into root coordinates, because the image is read from the
    // root.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int left = std::max(0, x), top = std::max(0, y);
    // With y = -20 and a height of 600 on a 1024-line screen, top is 0 and height is min(580,
    // 1024) - 0 = 580, the part that can be seen. XGetImage fails with an X error on a rectangle
    // that leaves the root.
    const int width = std::min(x + attributes.width, screen.width) - left;
    const int height = std::min(y + attributes.height, screen.height) - top;
    if (width <= 0 || height <= 0)
        return false;
    XImage *image = XGetImage(display, DefaultRootWindow(display), left, top, width, height, AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::set<unsigned long> colours;
    // Samples every seventh pixel of every seventh row and stops at the third colour, which keeps
    // the check cheap enough to repeat while the start-up clock runs.
    for (int row = 0; row < height && colours.size() < 3; row += 7)
        for (int column = 0; column < width && colours.size() < 3; column += 7)
            colours.insert(XGetPixel(image, column, row));
    XDestroyImage(image);
    return colours.size() >= 3;
}

// The resident memory of a process and all its descendants (a program may
// keep helper processes, such as a web engine's).
long residentKb(pid_t pid)
{
    // Maps each process to its parent, from one pass over /proc.
    std::map<pid_t, pid_t> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t candidate = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        // A process can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ')', so the split
        // starts after the last one. "12 (a b) S 7 ..." gives "S", "7", and so on, with the parent
        // at index 1.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents[candidate] = fields[1].toInt();
    }
    long total = 0;
    for (const auto &[candidate, parent] : parents) {
        pid_t ancestor = candidate;
        // Climbs from each process towards the root. With pid 50 and parents 70->60->50, process
        // 70 reaches 50 and is counted; an unknown parent becomes 0 and ends the climb.
        while (ancestor > 1 && ancestor != pid)
            ancestor = parents.count(ancestor) ? parents[ancestor] : 0;
        if (ancestor == pid)
            total += ownResidentKb(candidate);
    }
    return total;
}

// Picks the number out of a line such as "VmRSS:   1234 kB", here 1234. Gives -1 when the process
// has gone or has no such line.
long ownResidentKb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Start-up time counts from just before the spawn, so creating the process is included.
Sample launch(Display *display, const Subject &subject)
{
    // argv only borrows the bytes held here, so every string is stored before the first pointer is
    // taken, and the storage must outlive the spawn. The environment below is built the same way.
    std::vector<QByteArray> storage;
    for (const QString &part : subject.command)
        storage.push_back(part.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &part : storage)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (char **e = environ; *e; ++e)
        envStorage.emplace_back(*e);
    for (const QByteArray &extra : subject.environment)
        envStorage.push_back(extra);
    std::vector<char *> envp;
    for (QByteArray &entry : envStorage)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const QByteArray previous = QDir::currentPath().toLocal8Bit();
    // The child inherits the current folder, so it is switched just for the spawn and put back on
    // both the failure and the success path.
    QDir::setCurrent(subject.workDir);
    Sample sample;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        QDir::setCurrent(QString::fromLocal8Bit(previous));
        return sample;
    }
    QDir::setCurrent(QString::fromLocal8Bit(previous));
    const auto deadline = start + std::chrono::seconds(120);
    Window window = 0;
    int status = 0;
    while (Clock::now() < deadline) {
        // WNOHANG gives 0 while the child runs. Once it gives pid the child is reaped, so
        // returning here also avoids signalling a process number that is no longer ours.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return sample; // it ended without showing a window
        // The window is looked up until found and then kept; later rounds only test whether it has
        // painted.
        if (!window)
            window = findWindow(display, subject.titlePrefix);
        if (window && isPainted(display, window)) {
            sample.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Let the program settle with its song shown before reading its memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    sample.rssKb = residentKb(pid);
    kill(pid, SIGTERM);
    // Allows up to 100 x 50 ms = 5 s for an orderly exit. If the child is reaped here, the next
    // waitpid gives -1 rather than 0, so SIGKILL is sent only to a child still running.
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return sample;
}

} // namespace

int main(int argc, char **argv)
{
    // Text that is not a number reads as 0 and is raised to 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup: needs an X display (run under xvfb-run)\n");
        return 2;
    }
    // Xlib's default handler ends the process on an error, and a window can vanish between being
    // listed and being queried.
    XSetErrorHandler(ignoreXErrors);
    QTemporaryDir work;
    const QString songs = QStringLiteral(CHORDLAMP_SOURCE_DIR "/demo/songs");
    const QString song = work.filePath("amazing_grace.txt");
    QFile::copy(songs + "/amazing_grace.txt", song);
    QFile library(work.filePath("songlist.ini"));
    library.open(QIODevice::WriteOnly);
    library.write(song.toLocal8Bit() + "\r\n");
    library.close();
    QFile settings(work.filePath("cfg.cfg"));
    settings.open(QIODevice::WriteOnly);
    settings.write("0\r\n3\r\n0\r\n");
    settings.close();

    const QByteArrayList noBus = {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bench",
                                  "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bench"};
    // The bare window must stay first, since the ratios divide by entry 0. It gets the song as an
    // argument, while Chordlamp gets none and starts in the folder holding the files just written.
    std::vector<Subject> subjects = {
        {"bare Qt window (floor)", "Bare Qt floor", {CHORDLAMP_BARE_QT, song}, work.path(), noBus},
        {"Chordlamp", "Chordlamp V1.0", {CHORDLAMP_EXECUTABLE}, work.path(), noBus},
    };
    // Declared outside the branch because its folder is deleted with the object, and the launches
    // come later.
    QTemporaryDir openlpHome;
    const QString openlp = QStandardPaths::findExecutable("openlp");
    if (!openlp.isEmpty()) {
        // A private home whose settings mark the first-run wizard, the
        // language choice and the settings upgrade as done, without splash.
        QDir(openlpHome.path()).mkpath(".config/OpenLP");
        QFile conf(openlpHome.filePath(".config/OpenLP/OpenLP.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("[settings]\nversion=2\n\n[core]\napplication%20version=3.0.2\nhas%20run%20wizard=true\n"
                   "show%20splash=false\nlanguage=[en]\n");
        conf.close();
        QByteArrayList env = noBus;
        // Its web engine refuses to start as root with its sandbox on.
        if (geteuid() == 0)
            env << "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox";
        env << "HOME=" + openlpHome.path().toLocal8Bit() << "XDG_CONFIG_HOME=" + openlpHome.filePath(".config").toLocal8Bit()
            << "XDG_DATA_HOME=" + openlpHome.filePath(".local/share").toLocal8Bit();
        subjects.push_back({"OpenLP", "OpenLP", {openlp}, work.path(), env});
    }

    std::printf("%-26s %12s %12s\n", "program", "start-up ms", "RSS MiB");
    std::vector<double> startups, memories;
    for (const Subject &subject : subjects) {
        std::vector<double> times, rss;
        launch(display, subject); // warm the file cache
        for (int run = 0; run < runs; ++run) {
            const Sample sample = launch(display, subject);
            // Time and memory are filtered separately, so the two lists can differ in length; the
            // count printed in the table is that of the times.
            if (sample.startupMs >= 0)
                times.push_back(sample.startupMs);
            if (sample.rssKb >= 0)
                rss.push_back(sample.rssKb / 1024.0);
        }
        // With no samples the median is -1, and the table shows that.
        startups.push_back(spreadOf(times).median);
        memories.push_back(spreadOf(rss).median);
        std::printf("%-26s %12.1f %12.1f   (median of %zu)\n", qPrintable(subject.name), startups.back(),
                    memories.back(), times.size());
    }
    // Both vectors follow the order of subjects, so one index serves all three. A 300 ms median
    // over a 150 ms floor prints as 2.00x.
    for (size_t i = 1; i < subjects.size(); ++i)
        std::printf("%s / floor: start-up %.2fx, memory %.2fx\n", qPrintable(subjects[i].name),
                    startups[i] / startups[0], memories[i] / memories[0]);
    if (openlp.isEmpty())
        std::printf("OpenLP is not installed (apt-get install openlp), so it was not measured.\n");
    XCloseDisplay(display);
    return 0;
}
