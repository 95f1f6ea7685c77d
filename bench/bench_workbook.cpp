// Reading back our own export of a 10,000-row, 11-column table.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "XlsReader.h"
#include "XlsWriter.h"

namespace {

constexpr int kRows = 10000;

// Columns as a PLU table exports them: code, bar code, name, price, stock, department,
// tax, group, print mode, flags, second name.
XlsWriter::Rows ExportRows() {
    XlsWriter::Rows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.append({Value(i + 1), QString::number(5200000000000LL + i),
                     QStringLiteral("Item %1 ").arg(i) + QString::fromUtf8("ΓΑΛΑ"),
                     Value(i * 0.37 - 100), Value(i * 1.5), Value(i % 99 + 1), Value(i % 5 + 1),
                     Value(i % 50 + 1), Value(1), Value(i & 0x13),
                     QString::fromUtf8("Προϊόν %1").arg(i % 1000)});
    return rows;
}

const QString& ExportPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("export.xls"));
        QString error;
        if (!XlsWriter::writeFile(p, ExportRows(), error)) qFatal("%s", qPrintable(error));
        return p;
    }();
    return path;
}

void BM_ReadOwnExport(benchmark::State& state) {
    const QString& path = ExportPath();
    for (auto _ : state) {
        XlsReader reader;
        if (!reader.open(path)) {
            state.SkipWithError(qPrintable(reader.errorString()));
            break;
        }
        benchmark::DoNotOptimize(reader.rowCount());
    }
}
BENCHMARK(BM_ReadOwnExport)->Unit(benchmark::kMillisecond);

}  // namespace
