// The largest grid table: 65,535 PLU rows read from the working database into a page's data
// set, and every cell read back in place as a grid's paint would.
#include <memory>

#include <benchmark/benchmark.h>

#include "DataSet.h"
#include "PluWorkingDb.h"
#include "Schema.h"
#include "SqliteDb.h"

namespace {

using benchdata::data;
using benchdata::PluRows;

// A page's first load: a fresh data set each time, as a page opens its table.
void BM_OpenPluTable(benchmark::State& state) {
    const SqliteDb& db = data().db;
    int rows = 0;
    for (auto _ : state) {
        auto ds = std::make_unique<TDataSet>(db, poPlu);
        ds->SetSQL(QStringLiteral("Select * from PLU order by id"));
        ds->Open();
        rows = ds->RowCount();
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
    if (rows != PluRows) state.SkipWithError("wrong row count");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenPluTable)->Unit(benchmark::kMillisecond);

void BM_ReadEveryCell(benchmark::State& state) {
    TDataSet ds(data().db, poPlu);
    ds.SetSQL(QStringLiteral("Select * from PLU order by id"));
    ds.Open();
    for (auto _ : state) {
        qsizetype texts = 0;
        for (int r = 0; r < ds.RowCount(); ++r)
            for (int c = 0; c < ds.FieldCount(); ++c)
                if (const QString* t = ds.Cell(r, c).textIf()) texts += t->size();
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(BM_ReadEveryCell)->Unit(benchmark::kMillisecond);

void BM_RefreshKeepsPosition(benchmark::State& state) {
    TDataSet ds(data().db, poPlu);
    ds.SetSQL(QStringLiteral("Select * from PLU order by id"));
    ds.Open();
    ds.GoToRow(PluRows - 1);
    for (auto _ : state) ds.Refresh();
    if (ds.RecNo() != PluRows) state.SkipWithError("position lost");
}
BENCHMARK(BM_RefreshKeepsPosition)->Unit(benchmark::kMillisecond);

// An unpack or import of a full MRX5 PLU table: rows appended and posted one by one in one
// transaction, then rolled back so that every run starts from the same table.
void BM_Append10000RowsInOneTransaction(benchmark::State& state) {
    TDataSet ds(data().db, poPlu);
    ds.SetSQL(QStringLiteral("Select * from PLU where id < 0"));
    ds.Open();
    const int id = ds.RequireField(QStringLiteral("id"));
    const int name = ds.RequireField(QStringLiteral("ccName"));
    const int price = ds.RequireField(QStringLiteral("unitPrice"));
    for (auto _ : state) {
        TDataSetTransaction tx(ds);
        for (int i = 1; i <= 10000; ++i) {
            ds.Append();
            ds.SetFieldValue(id, Value(i));
            ds.SetFieldValue(name, Value(QStringLiteral("Imported %1").arg(i)));
            ds.SetFieldValue(price, Value(i * 0.5));
            ds.Post();
        }
        benchmark::DoNotOptimize(ds.RowCount());
    }
}
BENCHMARK(BM_Append10000RowsInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace
