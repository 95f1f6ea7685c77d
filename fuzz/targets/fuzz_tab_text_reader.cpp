// Tab-separated text as an import file brings it: decoded, split into lines and cells.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "TextTableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    TextTableReader reader;
    if (!reader.readText(TextTableReader::decode(fuzz::TInput(data, size).rest()))) return 0;
    if (reader.lineCount() > 0)
        TextTableReader::isCaptionLine(reader.cells(0), QStringLiteral("ID"));
    return 0;
}
