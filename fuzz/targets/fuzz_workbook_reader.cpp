// A workbook file (.xls) opened as the import opens it, its used range checked against the
// format's limits and the texts of its first rows read.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "XlsReader.h"

namespace {

// BIFF8 holds at most 65,536 rows of 256 columns.
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
// The import reads every row; the first ones reach every kind of cell.
constexpr int RowsToRead = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    const QString path =
        fuzz::ScratchFile(QStringLiteral("in.xls"), fuzz::TInput(data, size).rest());
    XlsReader reader;
    if (!reader.open(path)) return 0;
    fuzz::Check(reader.rowCount() >= 0 && reader.rowCount() <= MaxRows &&
                    reader.columnCount() >= 0 && reader.columnCount() <= MaxColumns,
                "the used range lies within the format's limits");
    for (int row = 0; row < reader.rowCount() && row < RowsToRead; ++row) reader.rowTexts(row);
    return 0;
}
