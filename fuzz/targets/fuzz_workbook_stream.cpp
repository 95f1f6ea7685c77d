// The bytes as the Workbook stream of a compound file, so that mutations reach the BIFF
// records instead of breaking the container; then read as fuzz_workbook_reader reads a file.
#include <cstddef>
#include <cstdint>

#include "CompoundFile.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    const QString path = fuzz::ScratchFile(
        QStringLiteral("in.xls"),
        CompoundFile::build(QStringLiteral("Workbook"), fuzz::Bytes(data, size)));
    fuzz::ReadWorkbook(path);
    return 0;
}
