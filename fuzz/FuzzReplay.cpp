// Replays files through a fuzz target's entry point, without libFuzzer: the seeds, the inputs
// made at the target's cap and every input that ever failed, rechecked by the normal build.
//   replay_<target> [--max-cpu-seconds S] [--max-heap-mb M] [--skip NAME]... PATH...
// A folder stands for every file in it (sorted, README left out); a missing folder is empty.
// Fails when an input takes more than S seconds of processor time, or when the memory the
// program holds at once grows by more than M MB while it runs (the heap the input makes the
// program take: counted exactly by the allocator's hooks in a sanitizer build, else the growth
// of the peak resident size). NAME skips a file (its name, or "folder/name"). A sanitizer
// report stops the replay at once.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "HeapHooks.h"
#include "uUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct TOptions {
    double maxCpuSeconds = 5;
    double maxHeapMb = 0;  // 0: no limit
    std::vector<QString> skipped;
    std::vector<QString> inputs;
};

bool isSkipped(const QString& file, const TOptions& options) {
    const QFileInfo info(file);
    const QString named = info.dir().dirName() + QLatin1Char('/') + info.fileName();
    return std::any_of(options.skipped.begin(), options.skipped.end(),
                       [&](const QString& s) { return s == info.fileName() || s == named; });
}

std::vector<QString> inputsOf(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile()) return {path};
    std::vector<QString> files;
    if (!info.isDir()) return files;
    const QDir dir(path);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        if (!name.startsWith(QStringLiteral("README"))) files.push_back(dir.filePath(name));
    return files;
}

double cpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What the program holds at once, and its peak since the last reset.
#ifdef KELVOR_HEAP_HOOKS
std::atomic<qint64> gLive{0};
std::atomic<qint64> gPeak{0};

void onMalloc(const volatile void*, size_t size) {
    const qint64 now = gLive.fetch_add(qint64(size)) + qint64(size);
    qint64 peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void onFree(const volatile void* ptr) {
    gLive.fetch_sub(qint64(__sanitizer_get_allocated_size(ptr)));
}

void startCounting() {
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}
qint64 resetPeak() {
    gPeak = gLive.load();
    return gPeak;
}
qint64 peak() {
    return gPeak;
}
#else
qint64 residentPeak() {
    return qMax(0LL, ProcessStatusKb("VmHWM")) * 1024;
}
void startCounting() {}
qint64 resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return residentPeak();
}
qint64 peak() {
    return residentPeak();
}
#endif

TOptions parse(int argc, char** argv) {
    TOptions o;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (hasValue && std::strcmp(argv[i], "--max-cpu-seconds") == 0) {
            o.maxCpuSeconds = std::atof(argv[++i]);
        } else if (hasValue && std::strcmp(argv[i], "--max-heap-mb") == 0) {
            o.maxHeapMb = std::atof(argv[++i]);
        } else if (hasValue && std::strcmp(argv[i], "--skip") == 0) {
            o.skipped.push_back(QString::fromLocal8Bit(argv[++i]));
        } else {
            for (const QString& file : inputsOf(QString::fromLocal8Bit(argv[i])))
                o.inputs.push_back(file);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    startCounting();
    const TOptions options = parse(argc, argv);
    int failed = 0, replayed = 0;
    double slowest = 0, largest = 0;
    for (const QString& file : options.inputs) {
        if (isSkipped(file, options)) {
            std::printf("skipped %s\n", qPrintable(file));
            continue;
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 2;
        }
        const QByteArray bytes = in.readAll();
        in.close();
        const qint64 before = resetPeak();
        const double start = cpuSeconds();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
        const double seconds = cpuSeconds() - start;
        const double mb = double(peak() - before) / (1024.0 * 1024.0);
        ++replayed;
        slowest = std::max(slowest, seconds);
        largest = std::max(largest, mb);
        const bool slow = seconds > options.maxCpuSeconds;
        const bool big = options.maxHeapMb > 0 && mb > options.maxHeapMb;
        if (slow || big) {
            std::fprintf(
                stderr,
                "over the limit: %s took %.2f s (limit %.2f s) and %.0f MB (limit %.0f MB)\n",
                qPrintable(file), seconds, options.maxCpuSeconds, mb, options.maxHeapMb);
            ++failed;
        }
    }
    std::printf("replayed %d inputs, slowest %.3f s of processor time, largest %.1f MB\n", replayed,
                slowest, largest);
    return failed == 0 ? 0 : 1;
}
