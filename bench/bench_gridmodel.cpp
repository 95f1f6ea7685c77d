// A grid page over the largest grid table: 65,535 PLU rows read from the working database
// into a data set and its grid model, then every visible cell's display text read once, as
// a view scrolling from the first row to the last would.
#include <memory>

#include <benchmark/benchmark.h>

#include "DataSet.h"
#include "GridModel.h"
#include "PluWorkingDb.h"
#include "Schema.h"
#include "SqliteDb.h"

namespace {

using benchdata::data;
using benchdata::PluRows;

QString pluQuery() {
    return QStringLiteral("Select * from PLU order by id");
}

// A page opening its grid: a fresh data set and model, the rows loaded through the model.
void BM_LoadPluGrid(benchmark::State& state) {
    const SqliteDb& db = data().db;
    int rows = 0;
    for (auto _ : state) {
        auto ds = std::make_unique<TDataSet>(db, poPlu);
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
    TDataSet ds(data().db, poPlu);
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
