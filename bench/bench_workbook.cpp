// Reading back our own export of a 10,000-row, 11-column table (a PLU table's columns, and one
// of numbers only), each beside python3-xlrd reading the same file on the same core (counters
// xlrd_ms and ratio_to_xlrd, when xlrd is installed); a sheet of date cells at the reader's
// size cap.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "CompoundFile.h"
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

// A table of numbers with decimals only, as most of a PLU table's columns are.
XlsWriter::Rows NumberRows() {
    XlsWriter::Rows rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        QList<Value> row(11);
        for (int c = 0; c < 11; ++c) row[c] = i * 0.37 + c * 1.01;
        rows.append(row);
    }
    return rows;
}

QString WriteExport(const QString& name, const XlsWriter::Rows& rows) {
    static QTemporaryDir dir;
    const QString p = dir.filePath(name);
    QString error;
    if (!XlsWriter::writeFile(p, rows, error)) qFatal("%s", qPrintable(error));
    return p;
}

// The median time python3-xlrd takes for the file on this core, in seconds; 0 without xlrd.
double XlrdSeconds(const QString& path) {
    const QString script = QStringLiteral(KELVOR_BENCH_DIR "/xlrd_time.py");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {script, path, QStringLiteral("7")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return 0;
    return p.readAllStandardOutput().trimmed().toDouble();
}

void ReadExport(benchmark::State& state, const QString& path) {
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        XlsReader reader;
        if (!reader.open(path)) {
            state.SkipWithError(qPrintable(reader.errorString()));
            return;
        }
        benchmark::DoNotOptimize(reader.rowCount());
    }
    const double ours = double(timer.nsecsElapsed()) / 1e9 / double(state.iterations());
    if (const double xlrd = XlrdSeconds(path); xlrd > 0) {
        state.counters["xlrd_ms"] = xlrd * 1000;
        state.counters["ratio_to_xlrd"] = ours / xlrd;
    }
}

void BM_ReadOwnExport(benchmark::State& state) {
    static const QString path = WriteExport(QStringLiteral("export.xls"), ExportRows());
    ReadExport(state, path);
}
BENCHMARK(BM_ReadOwnExport)->Unit(benchmark::kMillisecond);

void BM_ReadOwnExportOfNumbers(benchmark::State& state) {
    static const QString path = WriteExport(QStringLiteral("numbers.xls"), NumberRows());
    ReadExport(state, path);
}
BENCHMARK(BM_ReadOwnExportOfNumbers)->Unit(benchmark::kMillisecond);

// BIFF8 records as hex text, then the bytes.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A workbook at the size cap: one sheet of MULRK rows of 256 cells in XF 1, the built-in date
// format 14, each a day count near 40,000 (2009). The globals' BOUNDSHEET points at offset
// 54, where the sheet's BOF follows them.
QByteArray CapSizedDateSheet() {
    QByteArray stream =
        Hex("0908 1000 0006 0500 BB0D CC07 0000 0000 0600 0000"  // globals BOF
            "E000 0400 0000 0000"                                // XF 0: General
            "E000 0400 0000 0E00"                                // XF 1: format 14
            "8500 0A00 3600 0000 0000 0200 4453"                 // sheet "DS" at 54
            "0A00 0000"                                          // EOF
            "0908 1000 0006 1000 BB0D CC07 0000 0000 0600 0000");
    QByteArray row = Hex("BD00 0606 0000 0000");  // MULRK of 1542 bytes: row, first column
    for (int c = 0; c < 256; ++c) row += Hex("0100") + Hex("02710200");  // XF 1, 40000 as RK
    row += Hex("FF00");
    const int rows = int((XlsReader::DefaultMaxBytes - (1 << 20)) / row.size());
    stream.reserve(stream.size() + qsizetype(rows) * row.size() + 4);
    for (int r = 0; r < rows; ++r) {
        qToLittleEndian(quint16(r), row.data() + 4);
        stream += row;
    }
    return CompoundFile::build(QStringLiteral("Workbook"), stream + Hex("0A00 0000"));
}

void BM_ReadCapSizedDateSheet(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(CapSizedDateSheet()) < 0) {
        state.SkipWithError("cannot write the workbook");
        return;
    }
    file.close();
    for (auto _ : state) {
        XlsReader reader;
        if (!reader.open(path) || reader.cellText(0, 0) != QStringLiteral("2009-07-06")) {
            state.SkipWithError(qPrintable(reader.errorString()));
            break;
        }
        benchmark::DoNotOptimize(reader.rowCount());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ReadCapSizedDateSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
