// Cost of the byte codec per field kind, and of a whole PLU-sized record, both directions.

#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <benchmark/benchmark.h>

#include "ccEncode.h"

namespace {

// A benchmarked field kind: the codec type, the field length in bytes, the decimals and a sample
// value. Kinds with canEncode false get only a Decode benchmark, over fixed bytes instead of
// encoded ones.
struct FieldKind {
    const char* name;
    TDCDataType type;
    int len;
    int dec;
    Value sample;
    bool canEncode;
};

std::vector<FieldKind> fieldKinds() {
    const Value when(QDateTime(QDate(2021, 12, 31), QTime(23, 59, 58)));
    return {
        {"dtBCD", dtBCD, 7, 0, Value(QStringLiteral("0012345678901")), true},
        {"dtBCDE", dtBCDE, 7, 0, Value(QStringLiteral("0012345678901")), true},
        {"dtBIN", dtBIN, 5, 2, Value(-1234.56), true},
        {"dtASC", dtASC, 38, 0, Value(QStringLiteral("Καφές ελληνικός 250g")), true},
        {"dtDATETIME", dtDATETIME, 6, 0, when, true},
        {"dtDATE", dtDATE, 3, 0, when, true},
        {"dtTIME", dtTIME, 3, 0, when, false},
        {"dtDOUBLE", dtDOUBLE, 8, 2, Value(1234.56), true},
        {"dtDBCD", dtDBCD, 7, 0, Value(QStringLiteral("0012345678901")), true},
        {"dtIP", dtIP, 4, 0, Value(), false},
        {"dtHex", dtHex, 7, 0, Value(), false},
    };
}

// Produces the bytes a Decode benchmark reads. It is either the sample encoded into a zeroed
// buffer of len bytes, or, for kinds that are not encoded, the first len bytes of a fixed
// seven-byte string (4 for dtIP, 3 for dtTIME, 7 for dtHex).
QByteArray encodedField(const FieldKind& k) {
    QByteArray buf(k.len, '\0');
    int pos = 0;
    if (k.canEncode)
        Encoder().DataToBuf(k.type, k.sample, buf, pos, k.len, k.dec);
    else
        buf = QByteArray("\xC0\xA8\x01\x0A\x12\x34\x56", k.len);
    return buf;
}

// The buffer is reused and pos is reset each pass, so every iteration writes the same len bytes
// from offset 0. DoNotOptimize keeps the encoder's result, and ClobberMemory keeps the buffer
// writes, from being dropped.
void encodeField(benchmark::State& state, const FieldKind& k) {
    QByteArray buf(k.len, '\0');
    for (auto _ : state) {
        int pos = 0;
        benchmark::DoNotOptimize(Encoder().DataToBuf(k.type, k.sample, buf, pos, k.len, k.dec));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The encoding is done once, outside the timed loop, so only BufToData is measured.
void decodeField(benchmark::State& state, const FieldKind& k) {
    const QByteArray buf = encodedField(k);
    for (auto _ : state) {
        int pos = 0;
        Value v = Encoder().BufToData(k.type, buf, pos, k.len, k.dec);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

// The PLU record: ten fields in 62 bytes.
struct RecordField {
    TDCDataType type;
    int len;
    int dec;
};
// The lengths sum to the record size: 2 + 7 + 38 + 5 + 5 + 5 × 1 = 62. pos is never advanced by
// the loops below, so the codec calls move it along the record.
constexpr RecordField kPlu[] = {{dtBIN, 2, 0}, {dtBCDE, 7, 0}, {dtASC, 38, 0}, {dtBIN, 5, 2},
                                {dtBIN, 5, 3}, {dtBIN, 1, 0},  {dtBIN, 1, 0},  {dtBIN, 1, 0},
                                {dtBIN, 1, 0}, {dtBIN, 1, 0}};

// One value per kPlu entry, in the same order, picked by index in the pack loops. 3.5 goes into
// the field with 2 decimals and -12.125 into the one with 3.
std::vector<Value> pluValues() {
    return {Value(1234),
            Value(QStringLiteral("5201234567890")),
            Value(QStringLiteral("Καφές ελληνικός 250g")),
            Value(3.5),
            Value(-12.125),
            Value(3),
            Value(1),
            Value(2),
            Value(0),
            Value(5)};
}

void BM_PackPluRecord(benchmark::State& state) {
    const std::vector<Value> values = pluValues();
    QByteArray rec(62, '\0');
    for (auto _ : state) {
        // The record is zeroed before each pack, so every iteration starts from the same bytes a
        // fresh buffer has.
        rec.fill('\0');
        int pos = 0;
        for (size_t i = 0; i < std::size(kPlu); ++i)
            Encoder().DataToBuf(kPlu[i].type, values[i], rec, pos, kPlu[i].len, kPlu[i].dec);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParsePluRecord(benchmark::State& state) {
    const std::vector<Value> values = pluValues();
    // The record is packed once before timing, so the timed loop measures parsing only.
    QByteArray rec(62, '\0');
    int pos = 0;
    for (size_t i = 0; i < std::size(kPlu); ++i)
        Encoder().DataToBuf(kPlu[i].type, values[i], rec, pos, kPlu[i].len, kPlu[i].dec);
    for (auto _ : state) {
        pos = 0;
        for (const RecordField& f : kPlu) {
            Value v = Encoder().BufToData(f.type, rec, pos, f.len, f.dec);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Runs at static initialisation, before main, through the lambda's result. The names come from the
// kinds, e.g. "Encode/dtBCD" and "Decode/dtIP". dtTIME, dtIP and dtHex are registered for Decode
// only.
const int registered = [] {
    for (const FieldKind& k : fieldKinds()) {
        if (k.canEncode)
            benchmark::RegisterBenchmark((std::string("Encode/") + k.name).c_str(), encodeField, k);
        benchmark::RegisterBenchmark((std::string("Decode/") + k.name).c_str(), decodeField, k);
    }
    benchmark::RegisterBenchmark("PackPluRecord", BM_PackPluRecord);
    benchmark::RegisterBenchmark("ParsePluRecord", BM_ParsePluRecord);
    return 0;
}();

}  // namespace
