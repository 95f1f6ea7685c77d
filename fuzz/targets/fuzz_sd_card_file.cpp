// An SD-card file opened as the program opens it (Open From): the record lengths come from
// the Config table of the working database, that of a fresh data set (even first byte) or of
// one with longer records (odd). The records of each block are then unpacked as the pages
// unpack them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "DBManager.h"
#include "FuzzSupport.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "uGridRecords.h"
#include "uParameter.h"

namespace {

// The first records of a block are enough to reach every field of the record.
constexpr int RecordsToUnpack = 16;

template <class TRecord>
void unpackBlock(const QByteArray& block, int recordLength) {
    for (int i = 0; i < RecordsToUnpack && (i + 1) * recordLength <= block.size(); ++i)
        fuzz::RecordRoundTrip<TRecord>(block.mid(i * recordLength, recordLength));
}

// A working database made once per process from a Config row.
struct TWorkingData {
    SqliteDb db;
    TDbConfig config;

    TWorkingData(const QString& name, const TConfigValues& values) {
        QString error;
        fuzz::Check(db.open(fuzz::ScratchFolder() + QLatin1Char('/') + name, false, &error),
                    "the working database opens");
        CreateTemplateDataBase(db, values);
        fuzz::Check(config.Execute(values), "the Config row loads");
    }
};

TWorkingData& workingData(bool longerRecords) {
    static const auto make = [](bool longer) {
        TConfigValues values = DefaultConfigValues(mtMRX5);
        if (longer)
            for (const char* column : {"PLULength", "departmentLength", "GroupLength"})
                values.set(QLatin1String(column), 64);
        return std::make_unique<TWorkingData>(
            longer ? QStringLiteral("longer.sqlite") : QStringLiteral("fresh.sqlite"), values);
    };
    static const std::unique_ptr<TWorkingData> fresh = make(false);
    static const std::unique_ptr<TWorkingData> longer = make(true);
    return longerRecords ? *longer : *fresh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    TWorkingData& working = workingData(in.byte() & 1);
    const QString file = fuzz::ScratchFile(QStringLiteral("tavrinpara.txt"), in.rest());
    TDbManager manager(&working.db);
    TMemories memories;
    QString error;
    if (!manager.OpenFromSDFile(file, memories, &error)) return 0;
    unpackBlock<TPLU>(memories[mtPLU], working.config.PLULen());
    unpackBlock<TDepartment>(memories[mtDep], working.config.DepLen());
    unpackBlock<TGroup>(memories[mtGroup], working.config.GroupLen());
    TParameter parameter;
    parameter.Page = poAllData;
    parameter.UnExecute(memories[mtParameter]);
    return 0;
}
