// Cost of the cfg.cfg rewrite that every song choice (each arrow key in the
// selector) makes: the program's atomic save against a plain in-place
// rewrite of the same bytes, measured interleaved in the same folder.
#include "store/base_dir.h"
#include "store/base_dir_testing.h"
#include "store/line_list.h"
#include "store/settings.h"
#include "bench_stats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {


std::vector<double> microseconds(const std::vector<qint64> &nanoseconds)
{
    std::vector<double> result;
    for (const qint64 ns : nanoseconds)
        result.push_back(ns / 1000.0);
    return result;
}

// The rewrite as a truncate-and-write in place, with no flush to disk.
void writeInPlace(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size())
        std::abort();
    ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(100, atoi(argv[1])) : 1000;
    // The folder of the benchmark's current directory: cfg.cfg lives in the
    // player's working folder, on an ordinary disk, not on a tmpfs.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-settings-XXXXXX"));
    if (!dir.isValid())
        return 1;
    setBaseDirForTesting(QFile::encodeName(dir.path()) + "/");
    // No cfg.cfg there yet: the list starts with the defaults, as at a first start.
    readSettings();
    const QByteArray plainPath = BaseDir + "plain.cfg";

    std::vector<qint64> atomic, inPlace;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        const QByteArray index = QByteArray::number(i % 40);
        timer.start();
        SaveSettingLine(3, index);
        atomic.push_back(timer.nsecsElapsed());
        timer.start();
        writeInPlace(plainPath, formatLineList(SettingsList));
        inPlace.push_back(timer.nsecsElapsed());
    }
    const Spread a = spreadOf(microseconds(atomic));
    const Spread p = spreadOf(microseconds(inPlace));
    std::printf("cfg.cfg rewrite, %d rounds each, interleaved, in %s\n", rounds, qPrintable(dir.path()));
    std::printf("%-32s %12s %12s\n", "", "median us", "p99 us");
    std::printf("%-32s %12.1f %12.1f\n", "atomic save (temp, sync, rename)", a.median, a.p99);
    std::printf("%-32s %12.1f %12.1f\n", "in-place truncate and write", p.median, p.p99);
    std::printf("%-32s %12.1f %12.1f\n", "ratio atomic / in-place", a.median / p.median, a.p99 / p.p99);
    std::printf("%-32s %12.2f %12.2f\n", "atomic as % of the 100 ms tick", a.median / 1000.0, a.p99 / 1000.0);
    return 0;
}
