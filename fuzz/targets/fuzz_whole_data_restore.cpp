// A whole-data file restored into a fresh working folder, and every table of the restored
// database read as the pages read it.
#include <cstddef>
#include <cstdint>

#include <QDir>

#include "FuzzSupport.h"
#include "GridTables.h"
#include "KelvorError.h"
#include "dbDm.h"
#include "uGlobal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    const QString work = fuzz::ScratchFolder() + QStringLiteral("/work");
    QDir(work).removeRecursively();
    fuzz::Check(QDir().mkpath(work), "cannot make the working folder");
    const QString file =
        fuzz::ScratchFile(QStringLiteral("in.Qendal"), fuzz::TInput(data, size).rest());

    TDbConfig config;
    Tdm module(WorkingFileNames(work), &config);
    try {
        module.Restore(file);
        for (const TGridTable& table : GridTables()) module.LoadTable(table.Page);
    } catch (const KelvorError&) {
        // Refused: the working copy stays as it was.
    }
    return 0;
}
