#include "FuzzSupport.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "HeapHooks.h"
#include "Logger.h"
#include "XlsReader.h"
#include "uUtils.h"

namespace fuzz {

namespace {

class TSilentPrompts : public IPrompts {
public:
    void showError(const QString&) override {}
    bool confirmYesNo(const QString&) override { return false; }
};

void dropQtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::abort();
    }
}

QString scratchParent() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

QTemporaryDir* gScratch = nullptr;

// A campaign holds each input to the rule's memory as the replay does: the heap the program
// holds at once while the input runs, counted by the allocator's hooks (ASan's own memory and
// libFuzzer's copies of its inputs left out), at most KELVOR_FUZZ_MAX_HEAP_MB more than when
// the input began. Past it the process stops, so that the fuzzer keeps the input.
#ifdef KELVOR_HEAP_HOOKS
std::atomic<long long> gHeld{0};
std::atomic<long long> gHeldAtStart{0};
long long gMaxHeld = 0;

[[noreturn]] void heldTooMuch(long long held) {
    char text[160];
    const int n = std::snprintf(text, sizeof text,
                                "kelvor_fuzz: the input made the program hold %lld MB at once "
                                "(limit %lld MB)\n",
                                held >> 20, gMaxHeld >> 20);
    if (n > 0) (void)!::write(2, text, size_t(n));
    std::abort();
}

void onMalloc(const volatile void*, size_t size) {
    const long long held = gHeld.fetch_add((long long)size) + (long long)size - gHeldAtStart;
    if (held > gMaxHeld) heldTooMuch(held);
}

void onFree(const volatile void* ptr) {
    gHeld.fetch_sub((long long)__sanitizer_get_allocated_size(ptr));
}

void countTheHeap() {
    const long long mb = std::atoll(qgetenv("KELVOR_FUZZ_MAX_HEAP_MB").constData());
    if (mb <= 0) return;
    gMaxHeld = mb << 20;
    __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}

void inputStarts() {
    gHeldAtStart = gHeld.load();
}
#else
void countTheHeap() {}
void inputStarts() {}
#endif

}  // namespace

void Setup() {
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "kelvor_fuzz";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
        qInstallMessageHandler(dropQtMessage);
        SetLogToStandardError(false);
        static TSilentPrompts prompts;
        SetPrompts(&prompts);
        // The table sizes of the largest model, as a data set opened in the program sets them.
        static TDbConfig config;
        Check(config.Execute(DefaultConfigValues(mtMRX5)), "the default table sizes load");
        gDbConfig = &config;
        static QTemporaryDir scratch(scratchParent() + QStringLiteral("/kelvor-fuzz-XXXXXX"));
        if (!scratch.isValid()) {
            std::fprintf(stderr, "kelvor_fuzz: cannot make a scratch folder\n");
            std::abort();
        }
        gScratch = &scratch;
        countTheHeap();
        return true;
    }();
    (void)ready;
    inputStarts();
}

QString ScratchFolder() {
    return gScratch->path();
}

QString ScratchFile(const QString& name, const QByteArray& bytes) {
    const QString path = gScratch->filePath(name);
    QFile file(path);
    Check(
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "cannot write a scratch file");
    return path;
}

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "kelvor_fuzz: property failed: %s\n", what);
    std::abort();
}

void ReadWorkbook(const QString& path) {
    // BIFF8 holds at most 65,536 rows of 256 columns.
    constexpr int MaxRows = 65536;
    constexpr int MaxColumns = 256;
    // The import reads every row; the first ones reach every kind of cell.
    constexpr int RowsToRead = 2000;
    XlsReader reader;
    if (!reader.open(path)) return;
    Check(reader.rowCount() >= 0 && reader.rowCount() <= MaxRows && reader.columnCount() >= 0 &&
              reader.columnCount() <= MaxColumns,
          "the used range lies within the format's limits");
    for (int row = 0; row < reader.rowCount() && row < RowsToRead; ++row) reader.rowTexts(row);
}

quint8 TInput::byte() {
    return m_pos < m_bytes.size() ? quint8(m_bytes[m_pos++]) : 0;
}

quint16 TInput::word() {
    const quint16 high = byte();
    return quint16(high << 8 | byte());
}

qint32 TInput::int32() {
    const quint32 high = word();
    return qint32(high << 16 | word());
}

QByteArray TInput::take(qsizetype n) {
    const QByteArray part = m_bytes.mid(m_pos, n);
    m_pos += part.size();
    return part;
}

QByteArray TInput::rest() {
    return take(m_bytes.size() - m_pos);
}

}  // namespace fuzz
