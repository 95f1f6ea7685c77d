// A workbook file (.xls) opened as the import opens it, its used range checked against the
// format's limits and the texts of its first rows read.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::ReadWorkbook(fuzz::ScratchFile(QStringLiteral("in.xls"), fuzz::Bytes(data, size)));
    return 0;
}
