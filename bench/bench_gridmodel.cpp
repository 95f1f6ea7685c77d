// A grid page over the largest grid table: 65,535 PLU rows read from the working database
// into a data set and its grid model, then every visible cell's display text read once, as
// a view scrolling from the first row to the last would.
#include <memory>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "DataSet.h"
#include "GridModel.h"
#include "Schema.h"
#include "SqliteDb.h"

namespace {

constexpr int PluRows = 65535;

class WorkingDataBase {
public:
    WorkingDataBase() {
        if (!db.open(dir.filePath(QStringLiteral("db.sqlite")))) std::abort();
        CreateSchema(db);
        SqliteTransaction tx(db);
        SqliteStatement insert = db.prepare(QStringLiteral(
            "INSERT INTO PLU (id, Barcode, ccName, unitPrice, Stock, depIdx, groupIdx, TaxID, "
            "changeprice, numinput, noteprint, PrintMode, Status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= PluRows; ++i) {
            insert.bindAll({Value(i),
                            Value(QStringLiteral("520%1").arg(i, 10, 10, QLatin1Char('0'))),
                            Value(QStringLiteral("PLU item %1").arg(i)), Value(i * 0.25),
                            Value(100.5), Value(i % 99 + 1), Value(i % 50 + 1), Value(i % 5 + 1),
                            Value(i % 2 == 0), Value(false), Value(true), Value(i % 2), Value(0)});
            insert.step();
            insert.reset();
        }
        tx.commit();
    }

    QTemporaryDir dir;
    SqliteDb db;
};

WorkingDataBase& data() {
    static WorkingDataBase instance;
    return instance;
}

QString pluQuery() {
    return QStringLiteral("Select * from PLU order by id");
}

// A page opening its grid: a fresh data set and model, the rows loaded through the model.
void BM_LoadPluGrid(benchmark::State& state) {
    const SqliteDb& db = data().db;
    int rows = 0;
    for (auto _ : state) {
        auto ds = std::make_unique<TDataSet>(db, tbPLU);
        auto model = std::make_unique<TGridModel>(*ds);
        ds->SetSQL(pluQuery());
        ds->Open();
        rows = model->rowCount();
        state.PauseTiming();
        model.reset();
        ds.reset();
        state.ResumeTiming();
    }
    if (rows != PluRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LoadPluGrid)->Unit(benchmark::kMillisecond);

// Every visible cell's display text once, plus the check state of the check-box columns.
void BM_ScrollThroughPluGrid(benchmark::State& state) {
    TDataSet ds(data().db, tbPLU);
    TGridModel model(ds);
    ds.SetSQL(pluQuery());
    ds.Open();
    std::vector<int> visible;
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.IsColumnVisible(c)) visible.push_back(c);
    for (auto _ : state) {
        qsizetype chars = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c : visible) {
                const QModelIndex index = model.index(r, c);
                chars += model.data(index).toString().size();
                chars += model.data(index, Qt::CheckStateRole).isValid();
            }
        benchmark::DoNotOptimize(chars);
    }
    state.counters["cells"] = double(model.rowCount()) * double(visible.size());
}
BENCHMARK(BM_ScrollThroughPluGrid)->Unit(benchmark::kMillisecond);

}  // namespace
