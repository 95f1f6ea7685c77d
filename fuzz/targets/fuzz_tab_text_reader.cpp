// Tab-separated text as an import file brings it: decoded, split into lines and cells.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "TextTableReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    TextTableReader reader;
    if (!reader.readText(TextTableReader::decode(fuzz::TInput(data, size).rest()))) return 0;
    if (!reader.rows().isEmpty())
        TextTableReader::isCaptionLine(reader.rows().first(), QStringLiteral("ID"));
    return 0;
}
