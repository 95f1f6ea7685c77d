// The settings file Config.ini: read as the program reads it at start, then each of the
// first settings written back unchanged, which must read back the same.
#include <cstddef>
#include <cstdint>

#include <QFile>

#include "FuzzSupport.h"
#include "IniConfig.h"
#include "IniFile.h"

namespace {

const QString Section = QStringLiteral("Config");
// Every write saves the whole file: a few are enough to reach every kind of line.
constexpr int SettingsToWriteBack = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    const QString path =
        fuzz::ScratchFile(QStringLiteral("Config.ini"), fuzz::TInput(data, size).rest());
    {
        TIniConfig config(path);
        config.Snapshot();
    }
    TIniFile ini(path);
    const TIniFile::Entries entries = ini.ReadSection(Section);
    for (int i = 0; i < entries.size() && i < SettingsToWriteBack; ++i) {
        const QString& key = entries[i].first;
        const QString before = ini.ReadString(Section, key, QString());
        if (!ini.WriteString(Section, key, before)) continue;
        fuzz::Check(ini.ReadString(Section, key, QString()) == before,
                    "a setting written back unchanged reads back the same");
    }
    return 0;
}
