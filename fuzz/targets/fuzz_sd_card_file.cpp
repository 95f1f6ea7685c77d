// An SD-card file taken apart for the record lengths of a fresh data set (even first byte)
// or of a configuration with longer records (odd), then the records of each block unpacked
// as the pages unpack them.
#include <cstddef>
#include <cstdint>

#include "DBManager.h"
#include "FuzzSupport.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    TSDLayout layout{PLURecordLength, DepartmentRecordLength, GroupRecordLength,
                     MinParameterLength};
    if (in.byte() & 1) layout = {64, 64, 64, 2048};
    TMemories memories;
    QString error;
    if (!ParseSDFile(in.rest(), layout, memories, &error)) return 0;
    unpackBlock<TPLU>(memories[mtPLU], layout.PLULength);
    unpackBlock<TDepartment>(memories[mtDep], layout.DepLength);
    unpackBlock<TGroup>(memories[mtGroup], layout.GroupLength);
    TParameter parameter;
    parameter.Page = poAllData;
    parameter.UnExecute(memories[mtParameter]);
    return 0;
}
