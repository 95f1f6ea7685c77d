// The main window's commands beside their engine work, measured in the same run: 10,000 PLUs
// on an MRX5 (the register simulator over loopback TCP) moved by DownLoad and UpLoad, packed
// and unpacked by the PLU page with the progress window shown, and exported to and imported
// from a workbook. Each benchmark runs the command as a user's click does (the program's main
// window and pages, offscreen) and, in the same iteration, its engine work alone; the time is
// the command's, the counters give the engine's and the ratio between them.
#include <ctime>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <benchmark/benchmark.h>

#include "Connector.h"
#include "DbClassRegistry.h"
#include "EcrDetect.h"
#include "EcrSimulator.h"
#include "GridColumns.h"
#include "GridRowCopy.h"
#include "IProgress.h"
#include "Schema.h"
#include "XlsReader.h"
#include "WidgetBenchMain.h"
#include "XlsWriter.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uGridRecords.h"
#include "uLangStrings.h"
#include "uUtils.h"
#include "ufrmBase.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"

namespace {

constexpr int kPlus = 10000;
constexpr quint16 kPluUpload = 0xA005;
constexpr quint16 kPluDownload = 0x6005;
constexpr int kPluBlock = 496;

// File dialogs answer with the path set; questions answer Yes; a message is a failure.
class TBenchPrompts : public IPrompts {
public:
    QString path;
    QString failure;
    void showError(const QString& message) override { failure = message; }
    bool confirmYesNo(const QString&) override { return true; }
    QString openFileName(const TFileQuestion&) override { return path; }
    QString saveFileName(const TFileQuestion&) override { return path; }
};

// The engine's work reports nowhere.
class TQuietProgress : public IProgress {
public:
    void SetStatus(bool, const QString&) override {}
    void SetMaximum(int) override {}
    void SetCurPos(int) override {}
    void SetDataSize(int) override {}
    TWorkStatus WorkStatus() const override { return wsRight; }
    void ProcessEvents() override {}
};

bool pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The program as it runs: the engine's globals over a scratch program folder (the MRX5
// template, settings pointing at the simulator), the data module and the main window shown,
// the register detected, 10,000 PLUs in the working database and only the PLU table checked.
class TProgram {
public:
    TProgram() {
        TEcrSimOptions options;
        options.identity.model = 5;
        sim = std::make_unique<TEcrSimulator>(options);
        QString error;
        if (!sim->startTcp(0, &error)) qFatal("simulator: %s", qPrintable(error));
        QDir(app.path()).mkpath(QStringLiteral("Data"));
        writeFile(QStringLiteral("Data/db_MRX5.Qendal"), BuildTemplateData(mtMRX5));
        writeFile(QStringLiteral("Ecr.lng"), "[Other]\n");
        writeFile(QStringLiteral("Config.ini"),
                  QStringLiteral("[Config]\nConnMode=1\nRemoteHost=127.0.0.1\nRemotePort=%1\n"
                                 "CheckInterval=10000\nMachineType=3\n")
                      .arg(sim->tcpPort())
                      .toLatin1());
        SetPrompts(&prompts);
        InitDbClasses();
        global = std::make_unique<TGlobal>(app.path(), temp.path());
        gGlobal = global.get();
        module = std::make_unique<Tdm>();
        dm = module.get();
        window = std::make_unique<TfrmMain>();
        window->show();
        if (!pumpUntil([this] { return action("actUpLoad")->isEnabled(); }, 10000))
            qFatal("the register was not detected");
        fillPlus();
        checkOnlyPlus();
    }
    ~TProgram() {
        GetProgressForm()->hide();
        window.reset();
        dm = nullptr;
        module.reset();
        ResetLanguageStrings();
        gGlobal = nullptr;
        global.reset();
        DoneDbClasses();
        SetPrompts(nullptr);
    }

    QAction* action(const char* name) const { return window->Action(QString::fromLatin1(name)); }
    TfrmBase& pluPage() const { return *window->Page(mpPLU); }
    // Runs a command as its button does; false with the reason when it failed.
    bool run(const char* name, QString* why) {
        prompts.failure.clear();
        GetProgressForm()->SetWorkStatus(wsRight);
        action(name)->trigger();
        *why = prompts.failure;
        return why->isEmpty() && GetProgressForm()->WorkStatus() == wsRight;
    }
    // The PLU rows as the engine stores them: every column but the key, in schema order.
    QList<QList<Value>> storedRows() const {
        QList<QList<Value>> rows = dm->LoadTable(tbPLU);
        for (QList<Value>& row : rows) row.removeFirst();
        return rows;
    }
    void restorePlus(const QList<QList<Value>>& rows) {
        dm->StoreTable(tbPLU, rows);
        pluPage().RefreshData();
        pluPage().SetModified(false);
    }

    QTemporaryDir app, temp;
    std::unique_ptr<TEcrSimulator> sim;
    TBenchPrompts prompts;
    std::unique_ptr<TGlobal> global;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<TfrmMain> window;

private:
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(app.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    void fillPlus() {
        dm->Execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
                "changeprice, numinput, noteprint, PrintMode) "
                "SELECT i, 'ΕΙΔΟΣ ' || i, (i % 997) * 0.25, i % 50, 1 + i % 99, "
                "printf('520%010d', i), 1 + i % 50, 1 + i % 5, i % 2, 0, 0, 1 FROM n"),
            {Value(kPlus)});
        pluPage().RefreshData();
        pluPage().SetModified(false);
    }
    void checkOnlyPlus() const {
        for (QTreeWidgetItemIterator it(window->NoteTree()); *it; ++it) {
            if ((*it)->childCount() > 0) continue;
            const TPageOption page = gNoteItems.at((*it)->data(0, Qt::UserRole).toInt()).Page;
            (*it)->setCheckState(0, page == poPlu ? Qt::Checked : Qt::Unchecked);
        }
    }
};

// Made by the first benchmark; main() frees it before the application goes.
std::unique_ptr<TProgram> g_program;
TProgram& program() {
    if (!g_program) g_program = std::make_unique<TProgram>();
    return *g_program;
}

// The process's CPU time in ns (the simulator runs in it too).
qint64 cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One side-by-side measurement: the command's time is the iteration's, the engine's is
// summed beside it. The ratio is of wall times; on a machine that other work keeps busy the
// ratio of CPU times (cpu_ratio) is the steadier figure.
class TSideBySide {
public:
    explicit TSideBySide(benchmark::State& state) : m_state(state) {}
    template <class F>
    void command(F&& f) {
        const TTimes t = measure(f);
        m_state.SetIterationTime(double(t.wall) / 1e9);
        m_command.add(t);
    }
    template <class F>
    void engine(F&& f) {
        m_engine.add(measure(f));
    }
    ~TSideBySide() {
        const double n = double(std::max<qint64>(m_state.iterations(), 1));
        m_state.counters["engine_ms"] = double(m_engine.wall) / 1e6 / n;
        m_state.counters["ratio"] = ratio(m_command.wall, m_engine.wall);
        m_state.counters["cpu_ratio"] = ratio(m_command.cpu, m_engine.cpu);
    }

private:
    struct TTimes {
        qint64 wall = 0, cpu = 0;
        void add(const TTimes& t) {
            wall += t.wall;
            cpu += t.cpu;
        }
    };
    template <class F>
    static TTimes measure(F&& f) {
        QElapsedTimer clock;
        const qint64 cpu = cpuNs();
        clock.start();
        f();
        return {clock.nsecsElapsed(), cpuNs() - cpu};
    }
    static double ratio(qint64 a, qint64 b) { return b > 0 ? double(a) / double(b) : 0; }

    benchmark::State& m_state;
    TTimes m_command, m_engine;
};

// The reason given, else what the progress window shows.
void fail(benchmark::State& state, const QString& why) {
    const auto* status = GetProgressForm()->findChild<QLineEdit*>(QStringLiteral("bedtStatus"));
    const QString text = !why.isEmpty() ? why : status ? status->text() : QString();
    static QByteArray kept;  // the text must outlive the benchmark
    kept = text.toUtf8();
    state.SkipWithError(kept.constData());
}

// Engine transfers over the connection the detection thread made, with detection paused as a
// command pauses it.
class TPausedDetection {
public:
    TPausedDetection() { gEcrDetect->SetAutoCheck(false); }
    ~TPausedDetection() { gEcrDetect->SetAutoCheck(true); }
};

// DownLoad of the PLU table: the probe, the transfer and the page's unpack, against receiving
// the same blocks and storing their rows.
void BM_DownLoadPlus(benchmark::State& state) {
    TProgram& p = program();
    const QList<QList<Value>> rows = p.storedRows();
    p.sim->setTable(0x05, [&] {
        p.pluPage().PackData();
        return p.pluPage().Memory();
    }());
    TSideBySide measured(state);
    QString why;
    for (auto _ : state) {
        p.pluPage().SetModified(false);
        measured.command([&] {
            if (!p.run("actDownLoad", &why)) fail(state, why);
        });
        measured.engine([&] {
            const TPausedDetection paused;
            TQuietProgress quiet;
            SetProgress(&quiet);
            QByteArray stream;
            const bool received = ReceiveTableFromDevice(stream, QString(), kPluDownload, 5000,
                                                         qint64(kPlus + 8) * 62);
            SetProgress(GetProgressForm());
            if (!received || stream.size() != qsizetype(kPlus) * 62) fail(state, QStringLiteral("receive"));
            dm->StoreTable(tbPLU, rows);
        });
    }
    if (p.storedRows() != rows) fail(state, QStringLiteral("the rows stored differ"));
}
BENCHMARK(BM_DownLoadPlus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The PLU page's unpack of the received records, with the progress window shown, against
// storing the same rows.
void BM_UnPackPluPage(benchmark::State& state) {
    TProgram& p = program();
    const QList<QList<Value>> rows = p.storedRows();
    p.pluPage().PackData();
    const QByteArray received = p.pluPage().Memory();
    TSideBySide measured(state);
    for (auto _ : state) {
        p.pluPage().SetMemory(received);
        measured.command([&] {
            TfrmProgress* progress = StartProgress(pkLoad, DOWNLOAD_STRING);
            if (!p.pluPage().UnPackData()) fail(state, QStringLiteral("unpack"));
            EndProgress(progress);
        });
        measured.engine([&] { dm->StoreTable(tbPLU, rows); });
    }
    if (p.storedRows() != rows) fail(state, QStringLiteral("the rows stored differ"));
    p.restorePlus(rows);
}
BENCHMARK(BM_UnPackPluPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// UpLoad of the PLU table: the probe, the page's pack and the transfer, against sending the
// packed table.
void BM_UpLoadPlus(benchmark::State& state) {
    TProgram& p = program();
    p.pluPage().PackData();
    const QByteArray packed = p.pluPage().Memory();
    TSideBySide measured(state);
    QString why;
    for (auto _ : state) {
        measured.command([&] {
            if (!p.run("actUpLoad", &why)) fail(state, why);
        });
        measured.engine([&] {
            const TPausedDetection paused;
            TQuietProgress quiet;
            SetProgress(&quiet);
            const bool sent = SendTableToDevice(packed, QString(), kPluUpload, kPluBlock);
            SetProgress(GetProgressForm());
            if (!sent) fail(state, QStringLiteral("send"));
        });
    }
}
BENCHMARK(BM_UpLoadPlus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The PLU page's pack with the progress window shown, against packing the same rows
// through the record class.
void BM_PackPluPage(benchmark::State& state) {
    TProgram& p = program();
    const QList<QList<Value>> rows = p.storedRows();
    // Each column's position in a stored row.
    const QStringList names = TableColumns(tbPLU, false);
    std::vector<int> at;
    for (const TGridColumn& c : GridTable(tbPLU).Columns)
        at.push_back(int(names.indexOf(QLatin1String(c.DbColumn))));
    const TGridColumn* first = GridTable(tbPLU).Columns.data();
    TPLU plu;
    plu.setConfig(&dm->Config());
    TSideBySide measured(state);
    for (auto _ : state) {
        measured.command([&] {
            TfrmProgress* progress = StartProgress(pkLoad, UPLOAD_STRING);
            if (!p.pluPage().PackData()) fail(state, QStringLiteral("pack"));
            EndProgress(progress);
        });
        measured.engine([&] {
            plu.Clear();
            for (int r = 0; r < rows.size(); ++r) {
                const QList<Value>& row = rows[r];
                RecordFromRow(
                    plu,
                    [&](const TGridColumn& c) -> Value { return row.value(at[size_t(&c - first)]); },
                    r + 1);
                if (!plu.Execute()) fail(state, QStringLiteral("execute"));
            }
        });
    }
    if (p.pluPage().Memory() != plu.Memory()) fail(state, QStringLiteral("the packed bytes differ"));
}
BENCHMARK(BM_PackPluPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Export of the PLU page to a workbook, against writing the same cells.
void BM_ExportPlus(benchmark::State& state) {
    TProgram& p = program();
    const QString path = p.temp.filePath(QStringLiteral("plus.xls"));
    const QString enginePath = p.temp.filePath(QStringLiteral("engine.xls"));
    p.prompts.path = path;
    QString why;
    // A caption row and the stored rows, numbers as numbers, as the page writes them.
    QList<QList<Value>> cells = p.storedRows();
    QList<Value> captions;
    for (const QString& name : TableColumns(tbPLU, false)) captions << Value(name);
    cells.prepend(captions);
    TSideBySide measured(state);
    for (auto _ : state) {
        measured.command([&] {
            if (!p.run("actExport", &why)) fail(state, why);
        });
        measured.engine([&] {
            QString error;
            if (!XlsWriter::writeFile(enginePath, cells, error)) fail(state, error);
        });
    }
}
BENCHMARK(BM_ExportPlus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Import of a 10,000-row workbook into the PLU page, against reading the workbook and storing
// its rows.
void BM_ImportPlus(benchmark::State& state) {
    TProgram& p = program();
    const QList<QList<Value>> rows = p.storedRows();
    const QString path = p.temp.filePath(QStringLiteral("import.xls"));
    p.prompts.path = path;
    QString why;
    if (!p.run("actExport", &why)) return fail(state, why);
    TSideBySide measured(state);
    for (auto _ : state) {
        measured.command([&] {
            if (!p.run("actImport", &why)) fail(state, why);
        });
        measured.engine([&] {
            XlsReader reader;
            if (!reader.open(path)) fail(state, reader.errorString());
            int texts = 0;
            for (int r = 0; r < reader.rowCount(); ++r) texts += int(reader.rowTexts(r).size());
            benchmark::DoNotOptimize(texts);
            dm->StoreTable(tbPLU, rows);
        });
    }
    if (p.storedRows() != rows) fail(state, QStringLiteral("the rows stored differ"));
    p.restorePlus(rows);
}
BENCHMARK(BM_ImportPlus)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The largest PLU table a register holds (65,535 rows) imported from a workbook by the
// command: the time, and the process's peak resident size (run it alone to read the peak
// as the import's: --benchmark_filter=Import65535).
void BM_Import65535PlusPeakMemory(benchmark::State& state) {
    TProgram& p = program();
    constexpr int kMost = 65535;
    dm->Execute(QStringLiteral("UPDATE Config SET PLUCount = ?"), {Value(kMost)});
    dm->SQLConnAfterConnect();
    // The grid's columns in grid order, no caption row.
    QList<QList<Value>> cells;
    for (int i = 1; i <= kMost; ++i) {
        const QHash<QString, Value> row = {
            {QStringLiteral("id"), Value(i)},
            {QStringLiteral("ccName"), Value(QStringLiteral("ΕΙΔΟΣ %1").arg(i))},
            {QStringLiteral("unitPrice"), Value((i % 997) * 0.25)},
            {QStringLiteral("Stock"), Value(i % 50)},
            {QStringLiteral("depIdx"), Value(1 + i % 99)},
            {QStringLiteral("Barcode"), Value(QStringLiteral("520%1").arg(i, 10, 10, QLatin1Char('0')))},
            {QStringLiteral("groupIdx"), Value(1 + i % 50)},
            {QStringLiteral("TaxID"), Value(1 + i % 5)},
        };
        QList<Value> cellsOfRow;
        for (const TGridColumn& c : GridColumns(tbPLU))
            cellsOfRow << row.value(QLatin1String(c.DbColumn), Value(0));
        cells << cellsOfRow;
    }
    const QString path = p.temp.filePath(QStringLiteral("most.xls"));
    QString error;
    if (!XlsWriter::writeFile(path, cells, error)) return fail(state, error);
    cells.clear();
    cells.squeeze();
    // The peak from here on is the import's (writing 5 resets the process's peak).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    state.counters["before_MB"] = double(ProcessStatusKb("VmRSS")) / 1024;
    p.prompts.path = path;
    QString why;
    for (auto _ : state)
        if (!p.run("actImport", &why)) fail(state, why);
    if (dm->LoadTable(tbPLU).size() != kMost) fail(state, QStringLiteral("rows missing"));
    state.counters["peak_MB"] = double(ProcessStatusKb("VmHWM")) / 1024;
}
BENCHMARK(BM_Import65535PlusPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// The program over the application goes before it.
int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, [] { g_program.reset(); });
}
