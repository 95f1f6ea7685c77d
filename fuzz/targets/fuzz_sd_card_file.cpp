// An SD-card file read as Open From reads it (Tdm::ReadSDCard: the file taken apart with the
// record lengths of the working database's Config table, then every block checked against
// the data set). The working data set is a fresh template (even first byte) or one whose
// Config gives longer records (odd). The records of each block are then unpacked as the pages
// unpack them.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QDir>

#include "FuzzSupport.h"
#include "KelvorError.h"
#include "dbDm.h"
#include "uGlobal.h"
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

// The data module over a working folder of its own, holding the data set; made once.
struct TWorkingData {
    TDbConfig config;
    std::unique_ptr<Tdm> module;

    explicit TWorkingData(const QString& name, bool longerRecords) {
        TConfigValues values = DefaultConfigValues(mtMRX5);
        if (longerRecords)
            for (const char* column : {"PLULength", "departmentLength", "GroupLength"})
                values.set(QLatin1String(column), 64);
        const QString work = fuzz::ScratchFolder() + QLatin1Char('/') + name;
        fuzz::Check(QDir().mkpath(work), "the working folder is made");
        module = std::make_unique<Tdm>(WorkingFileNames(work), &config);
        const QString file =
            fuzz::ScratchFile(name + QStringLiteral(".Qendal"), BuildTemplateData(values));
        try {
            module->Restore(file);
        } catch (const KelvorError&) {
            fuzz::Check(false, "the data set opens");
        }
    }
};

TWorkingData& workingData(bool longerRecords) {
    static TWorkingData fresh(QStringLiteral("fresh"), false);
    static TWorkingData longer(QStringLiteral("longer"), true);
    return longerRecords ? longer : fresh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    TWorkingData& working = workingData(in.byte() & 1);
    const QString file = fuzz::ScratchFile(QStringLiteral("tavrinpara.txt"), in.rest());
    TMemories memories;
    QString error;
    try {
        if (!working.module->ReadSDCard(file, memories, &error)) return 0;
    } catch (const KelvorError&) {
        return 0;  // refused with a message
    }
    unpackBlock<TPLU>(memories[mtPLU], working.config.PLULen());
    unpackBlock<TDepartment>(memories[mtDep], working.config.DepLen());
    unpackBlock<TGroup>(memories[mtGroup], working.config.GroupLen());
    TParameter parameter;
    parameter.Page = poAllData;
    parameter.UnExecute(memories[mtParameter]);
    return 0;
}
