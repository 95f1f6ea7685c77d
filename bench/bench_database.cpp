// A full MRX5 data set (10,000 PLUs, 1,000 customers, 99 departments, 50 groups): storing and
// loading it in the working database, saving and opening its whole-data file.
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "DBManager.h"
#include "dbDm.h"
#include "uDbClass.h"

namespace {

// 10,000 rows of 13 values, in the same column order as the PLU insert of the working-database
// bench. For i = 3: barcode "5200000000003", price 0.75, then 4, 4 and 4 for the next three
// indexes, and false for the first flag.
QList<QList<Value>> pluRows() {
    QList<QList<Value>> rows;
    for (int i = 1; i <= 10000; ++i)
        rows.append({Value(i), Value(QStringLiteral("520%1").arg(i, 10, 10, QLatin1Char('0'))),
                     Value(QStringLiteral("PLU item %1").arg(i)), Value(i * 0.25), Value(100.5),
                     Value(i % 99 + 1), Value(i % 50 + 1), Value(i % 5 + 1), Value(i % 2 == 0),
                     Value(false), Value(true), Value(1), Value(0)});
    return rows;
}

// 1,000 rows of ten values. The third is 100000000 + i as text, e.g. "100000007" for i = 7.
QList<QList<Value>> customerRows() {
    QList<QList<Value>> rows;
    for (int i = 1; i <= 1000; ++i) {
        const QString n = QString::number(i);
        rows.append({Value(n), Value(QStringLiteral("Customer ") + n),
                     Value(QStringLiteral("%1").arg(100000000 + i)),
                     Value(QStringLiteral("Company ") + n), Value(QStringLiteral("Grocer")),
                     Value(QStringLiteral("Main street ") + n), Value(QStringLiteral("Athens")),
                     Value(QStringLiteral("A' Athens")), Value(QStringLiteral("2101234567")),
                     Value(0)});
    }
    return rows;
}

// 99 rows of nine values. The third cycles through 2, 3, 4, 5, 1 as i goes from 1 to 5.
QList<QList<Value>> departmentRows() {
    QList<QList<Value>> rows;
    for (int i = 1; i <= 99; ++i)
        rows.append({Value(i), Value(QStringLiteral("Department %1").arg(i)), Value(i % 5 + 1),
                     Value(1.5), Value(2.5), Value(1000), Value(true), Value(1), Value(0)});
    return rows;
}

QList<QList<Value>> groupRows() {
    QList<QList<Value>> rows;
    for (int i = 1; i <= 50; ++i)
        rows.append({Value(i), Value(QStringLiteral("Group %1").arg(i)), Value(0)});
    return rows;
}

// Each member is generated when a DataSet is constructed. The benchmarks build one before their
// timed loops, so generation is never timed.
struct DataSet {
    QList<QList<Value>> plu = pluRows();
    QList<QList<Value>> customers = customerRows();
    QList<QList<Value>> departments = departmentRows();
    QList<QList<Value>> groups = groupRows();
};

// Sets up a temporary folder with a work subfolder, writes the MRX5 template bytes to
// files.TavrinFile, then builds the data module over those file names and config. module is
// declared last, so it is destroyed before the config it was given a pointer to and before the
// folder.
class Bench {
public:
    Bench() {
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        // The working file names are derived from the work folder and the DB.Qendal path inside
        // the temporary folder.
        files = WorkingFileNames(work, dir.filePath(QStringLiteral("DB.Qendal")));
        QFile file(files.TavrinFile);
        file.open(QIODevice::WriteOnly);
        file.write(BuildTemplateData(mtMRX5));
        file.close();
        module = std::make_unique<Tdm>(files, &config);
    }

    // Stores the four tables one after another. BM_StoreFullDataSet calls it again each iteration
    // over the same rows.
    void store(const DataSet& data) {
        module->StoreTable(poPlu, data.plu);
        module->StoreTable(poCustomer, data.customers);
        module->StoreTable(poDepart, data.departments);
        module->StoreTable(poGroup, data.groups);
    }

    QTemporaryDir dir;
    TFileNames files;
    TDbConfig config;
    std::unique_ptr<Tdm> module;
};

void BM_StoreFullDataSet(benchmark::State& state) {
    Bench bench;
    const DataSet data;
    // Only store is timed; bench and data are built before the loop.
    for (auto _ : state) bench.store(data);
}
BENCHMARK(BM_StoreFullDataSet)->Unit(benchmark::kMillisecond);

void BM_LoadFullDataSet(benchmark::State& state) {
    Bench bench;
    bench.store(DataSet());
    for (auto _ : state) {
        // All four tables are loaded each iteration, and DoNotOptimize keeps each result from
        // being discarded.
        for (TPageOption t : {poPlu, poCustomer, poDepart, poGroup})
            benchmark::DoNotOptimize(bench.module->LoadTable(t));
    }
}
BENCHMARK(BM_LoadFullDataSet)->Unit(benchmark::kMillisecond);

void BM_SaveWholeDataFile(benchmark::State& state) {
    Bench bench;
    bench.store(DataSet());
    // The parameter block is 1,815 zero bytes and each of the four logos is 1 + 30 × 1024 = 30,721
    // bytes.
    const QByteArray param(1815, '\0');
    const QByteArray logo(1 + 30 * 1024, '\x11');
    const QString out = bench.dir.filePath(QStringLiteral("full.Qendal"));
    for (auto _ : state) bench.module->Back(out, param, logo, logo, logo, logo);
    // The counter reports the size of the file left by the last iteration.
    state.counters["bytes"] = double(QFileInfo(out).size());
}
BENCHMARK(BM_SaveWholeDataFile)->Unit(benchmark::kMillisecond);

void BM_OpenWholeDataFile(benchmark::State& state) {
    Bench bench;
    bench.store(DataSet());
    const QByteArray logo(1 + 30 * 1024, '\x11');
    const QString out = bench.dir.filePath(QStringLiteral("full.Qendal"));
    // The file is written once before timing, so each iteration times only Restore of the same
    // file.
    bench.module->Back(out, QByteArray(1815, '\0'), logo, logo, logo, logo);
    for (auto _ : state) bench.module->Restore(out);
}
BENCHMARK(BM_OpenWholeDataFile)->Unit(benchmark::kMillisecond);

}  // namespace
