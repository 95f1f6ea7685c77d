// Packing and parsing a full PLU table of 32,767 records.
#include <vector>

#include <benchmark/benchmark.h>

#include "uGridRecords.h"

namespace {

// The table holds 32,767 records.
constexpr int kRecords = 32767;

struct Row {
    QString barCode;
    QString name;
    double price;
};

// Built once on first call. BM_PackPluTable calls Rows() before its loop so the building is not
// timed.
const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        r.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i)
            r.push_back({QString::number(5200000000000LL + i),
                         QStringLiteral("Item %1 ").arg(i) + QString::fromUtf8("ΓΑΛΑ"),
                         i * 0.37 - 100});
        return r;
    }();
    return rows;
}

// MRX5 defaults with PLUCount raised to kRecords. The object is static because every TPLU keeps a
// pointer to it through setConfig.
TDbConfig& Sizes() {
    static TDbConfig config = [] {
        TConfigValues row = DefaultConfigValues(mtMRX5);
        row.set(QStringLiteral("PLUCount"), kRecords);
        TDbConfig c;
        c.Execute(row);
        return c;
    }();
    return config;
}

void Fill(TPLU& plu, int i) {
    const Row& row = Rows()[size_t(i)];
    // IDs are 1-based, running from 1 to 32767.
    plu.ID = i + 1;
    plu.BarCode = row.barCode;
    plu.Name = row.name;
    plu.Price = row.price;
    plu.Stock = i * 1.5;
    plu.DepID = i % 99 + 1;
    plu.TaxID = quint8(i % 5 + 1);
    plu.GroupID = i % 50 + 1;
    plu.PrintMode = 1;
    // The mask keeps only bits 0, 1 and 4; for example, i = 7 gives 3.
    plu.setPara(quint8(i & 0x13));
}

QByteArray PackedTable() {
    TPLU plu;
    plu.setConfig(&Sizes());
    for (int i = 0; i < kRecords; ++i) {
        Fill(plu, i);
        plu.Execute();
    }
    // BM_ParsePluTable reads record i at offset i * PLULen() in this memory, so it must be
    // fixed-length records back to back.
    return plu.Memory();
}

void BM_PackPluTable(benchmark::State& state) {
    Rows();
    TPLU plu;
    plu.setConfig(&Sizes());
    for (auto _ : state) {
        // Cleared first, so each pass packs the same 32,767 records from nothing.
        plu.Clear();
        for (int i = 0; i < kRecords; ++i) {
            Fill(plu, i);
            if (!plu.Execute()) state.SkipWithError("pack failed");
        }
        benchmark::DoNotOptimize(plu.Memory().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PackPluTable)->Unit(benchmark::kMillisecond);

void BM_ParsePluTable(benchmark::State& state) {
    const QByteArray table = PackedTable();
    const int length = Sizes().PLULen();
    TPLU plu;
    plu.setConfig(&Sizes());
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            // fromRawData does not copy, so table must outlive each record view.
            const QByteArray record =
                QByteArray::fromRawData(table.constData() + qsizetype(i) * length, length);
            if (!plu.UnExecute(record)) state.SkipWithError("parse failed");
        }
        benchmark::DoNotOptimize(plu.ID);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParsePluTable)->Unit(benchmark::kMillisecond);

}  // namespace
