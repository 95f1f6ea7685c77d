// Replays files through a fuzz target's entry point, without libFuzzer: the seeds and every
// input that ever failed, rechecked by the normal sanitizer build.
//   replay_<target> [--max-seconds S] PATH...
// A folder stands for every file in it (sorted, README left out); a missing folder is empty.
// Fails when an input takes longer than S seconds; a sanitizer report stops it at once.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    double maxSeconds = 5;
    std::vector<QString> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--max-seconds") == 0 && i + 1 < argc) {
            maxSeconds = std::atof(argv[++i]);
            continue;
        }
        for (const QString& file : inputsOf(QString::fromLocal8Bit(argv[i])))
            inputs.push_back(file);
    }
    int slow = 0;
    double slowest = 0;
    for (const QString& file : inputs) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
            return 2;
        }
        const QByteArray bytes = in.readAll();
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               size_t(bytes.size()));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        slowest = std::max(slowest, seconds);
        if (seconds > maxSeconds) {
            std::fprintf(stderr, "too slow: %s took %.2f s (limit %.2f s)\n", qPrintable(file),
                         seconds, maxSeconds);
            ++slow;
        }
    }
    std::printf("replayed %zu inputs, slowest %.3f s\n", inputs.size(), slowest);
    return slow == 0 ? 0 : 1;
}
