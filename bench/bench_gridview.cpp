// The grid view over the largest grid table: 65,535 PLU rows shown in a page-sized view,
// offscreen. How long a page takes to show its grid, and to scroll from the first row to
// the last a screen at a time, painting each screen.
#include <memory>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include "DataSet.h"
#include "GridModel.h"
#include "GridView.h"
#include "PluWorkingDb.h"
#include "WidgetBenchMain.h"

namespace {

using benchdata::data;
using benchdata::PluRows;

struct Page {
    Page() {
        ds.SetSQL(QStringLiteral("Select * from PLU order by id"));
        ds.Open();
        view.resize(1200, 700);
    }
    TDataSet ds{data().db, tbPLU};
    TGridModel model{ds};
    TGridView view;
};

// The model set on the view and its first screen painted.
void BM_ShowPluGridView(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>();
        state.ResumeTiming();
        page->view.SetGridModel(&page->model);
        QPixmap screen(page->view.size());
        page->view.render(&screen);
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShowPluGridView)->Unit(benchmark::kMillisecond);

// From the first row to the last a screen at a time, each screen painted; the time per
// screen is the figure that matters.
void BM_ScrollPluGridView(benchmark::State& state) {
    Page page;
    page.view.SetGridModel(&page.model);
    page.view.show();
    QApplication::processEvents();
    QScrollBar* bar = page.view.verticalScrollBar();
    QPixmap screen(page.view.viewport()->size());
    int screens = 0;
    for (auto _ : state) {
        screens = 0;
        for (int at = 0; at <= bar->maximum(); at += bar->pageStep(), ++screens) {
            bar->setValue(at);
            page.view.viewport()->render(&screen);
        }
    }
    if (page.model.rowCount() != PluRows) state.SkipWithError("wrong row count");
    state.counters["screens"] = screens;
    state.counters["per screen"] =
        benchmark::Counter(double(screens), benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollPluGridView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, [] {});
}
