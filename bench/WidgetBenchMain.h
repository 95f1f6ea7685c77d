#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// The main() of a benchmark that shows widgets (offscreen): the application is made before
// any benchmark runs and goes before Qt's own statics (a function-static one outlived them
// and crashed at exit). atExit runs after the benchmarks, while the application still exists.
template <class AtExit>
int RunWidgetBenchmarks(int argc, char** argv, AtExit atExit) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    atExit();
    return 0;
}
