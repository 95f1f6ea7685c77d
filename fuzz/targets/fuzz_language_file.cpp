// The language file Ecr.lng, and the program's texts and captions loaded from it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "LangFile.h"
#include "uLangStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    TLangFile lang;
    lang.LoadFromData(fuzz::TInput(data, size).rest());
    LoadLanguageStrings(&lang);
    LoadNoteItemTitles(&lang);
    LoadCaption(QStringLiteral("Main"), QStringLiteral("Caption"), QString(), &lang);
    ResetLanguageStrings();
    return 0;
}
