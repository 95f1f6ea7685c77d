/*
 * Defines the shared text variables from three macro lists and the tables that tie each variable
 * to its key and English text, then loads, saves and resets them against a language file. Keyed
 * strings are read from and written to section "Other". The program's own strings are read from
 * that section but never written, and unkeyed strings are touched only by ResetLanguageStrings.
 * Every load or save takes an optional TLangFile and falls back to gLangIni; when both are null,
 * nothing is read or written. Navigation titles are translated inside DefaultNoteItems and then
 * copied into gNoteItems, which the tree is built from.
 */
#include "uLangStrings.h"

#include "Logger.h"
#include "uGlobal.h"
#include "uUtils.h"

// The keyed strings of section "Other": name and English text, in file order.
#define KELVOR_LANG_STRINGS(X)                                                              \
    X(ERROR_STRING, "Error")                                                                \
    X(ERROR_Data_STRING, "Data Error")                                                      \
    X(Pack_STRING, "Pack Data")                                                             \
    X(UnPack_STRING, "UnPack Data")                                                         \
    X(UPLOAD_STRING, "Upload")                                                              \
    X(DOWNLOAD_STRING, "Download")                                                          \
    X(OpenSD_STRING, "Open From SD")                                                        \
    X(SaveSD_STRING, "Save To SD")                                                          \
    X(COPY_STRING, "Copy")                                                                  \
    X(PASTE_STRING, "Paste")                                                                \
    X(Save_STRING, "Save")                                                                  \
    X(Cancel_String, "Cancel")                                                              \
    X(DELETE_RECORD_STRING, "Delete Record?")                                               \
    X(Filter_String, "Excel Files(*.xls)|*.xls")                                            \
    X(LIMIT_STRING, "Limit [0.00 ~ 9999999.99]")                                            \
    X(LIMIT_STRING2, "Limit [0.00 ~ 999999.999]")                                           \
    X(CONNECTION_ECR_STRING, "Connect ECR")                                                 \
    X(GROUP_LIMIT_STRING, "Group Index in [1-%d]")                                          \
    X(TAXRATE_LIMIT_STRING, "TaxRate Index in [1-%d]")                                      \
    X(PLEASE_ID_LIM_STRING, "PLU No. in [1-%d]")                                            \
    X(PLUNO_EXISTS_STRING, "PLU No. %s is exists,please change!")                           \
    X(DEPARTMENT_ID_RANGE_STRING, "Department index in [1-%d]!")                            \
    X(PLU_EXISTS_STRING, "barcode %s is exists,please change!")                             \
    X(BARCODE_DIGITS_STRING, "Barcode: digits 0-9 only, at most %d!")                       \
    X(Customer_ID_LIM_STRING, "Customer No. in [1-%d]")                                     \
    X(CustomerNO_EXISTS_STRING, "Customer No. %s is exists,please change!")                 \
    X(CustomerVatNum_EXISTS_STRING, "Customer VatNum. %s is exists,please change!")         \
    X(Customer_Data_LENGTH_STRING, "Data max length %d!")                                   \
    X(Data_InputError, "Data input error!")                                                 \
    X(Data_InputEmpty, "Data input Empty!")                                                 \
    X(Value_EXISTS_STRING, "Exists this value")                                             \
    X(PLU_NAME_LENGTH_STRING, "PLU max length %d!")                                         \
    X(Dep_NAME_LENGTH_STRING, "PLU max length %d!")                                         \
    X(STOCK_STRING, "Stock max 999999.999")                                                 \
    X(NO_PRINT_STRING, "NO PRINT")                                                          \
    X(PRINT_STRING, "PRINT")                                                                \
    X(DOUBLE_HIGH_STRING, "DOUBLE HIGH")                                                    \
    X(PrintMode_Items0, "No Print")                                                         \
    X(PrintMode_Items1, "Print")                                                            \
    X(DisOrMarkUpFlag_Items, "Sub-,Sub+,Item-,Item+")                                       \
    X(PerValueFlag_Items, "Percent,Amount")                                                 \
    X(SMachineNotMatch, "The setting of the machine  is not matched with the real Machine") \
    X(SHeadEmpty, "Header is Blank")                                                        \
    X(SConnUSB, "USB")                                                                      \
    X(SConnSerial, "Serial")                                                                \
    X(SConnEthernet, "Ethernet")                                                            \
    X(SDisplayer, "Displayer")                                                              \
    X(SCardReader, "Card Reader")                                                           \
    X(SScale, "Scale")                                                                      \
    X(SScanner, "Scanner")                                                                  \
    X(SExPrinter, "ExPrinter")

// The program's own keyed strings: read from section "Other" like the ones above, but not
// written back, so that a saved language section keeps the keys it always had.
#define KELVOR_OWN_STRINGS(X)                                                                     \
    X(Close_String, "Close")                                                                      \
    X(SCommandDone, "%s done: %s (%s)")                                                           \
    X(SCommandDoneFile, "%s done: %s, file %s (%s)")                                              \
    X(SCommandStopped, "%s stopped: %s (%s)")                                                     \
    X(SNothingSent, "%s: empty, nothing sent; the register keeps its own")                        \
    X(SParameterTables, "%d parameter tables")                                                    \
    X(SNoTableTicked, "%s: no table is ticked. Tick the tables to move in the list on the left.") \
    X(SUploadStoppedIn,                                                                           \
      "%s was being sent when the upload stopped; the register holds the new data in its "        \
      "first %d of %d blocks; the rest of that table is not the PC's data; send it again.")       \
    X(SNoRegister, "No register answers")                                                         \
    X(SNoRegisterAt, "No register answers at %s")                                                 \
    X(SLastRegister, "last seen: %s")                                                             \
    X(SMachineModels, "Machine Type: %s, register: %s")

// These strings have no key, and no table passed to LoadLanguageStrings or SaveLanguageStrings
// holds them, so a language file never changes them; only ResetLanguageStrings sets them, back to
// English.
#define KELVOR_UNKEYED_STRINGS(X)                                                              \
    X(IMPORT_STRING, "Import")                                                                 \
    X(EXPORT_STRING, "Export")                                                                 \
    X(INPUT_SDCARD_STRING, "Please Input SD Card")                                             \
    X(SD_READ_BACK_STRING, "The file %s was written but Open From would not read it back: %s") \
    X(NAMELESS_ROW_STRING,                                                                     \
      "Row %d has no name: it was sent as an empty record, its other values were not")

// Each row becomes a global QString that starts as its English text, so every string reads English
// before any language file is loaded.
#define KELVOR_DEFINE_STRING(name, english) QString name = QStringLiteral(english);
KELVOR_LANG_STRINGS(KELVOR_DEFINE_STRING)
KELVOR_OWN_STRINGS(KELVOR_DEFINE_STRING)
KELVOR_UNKEYED_STRINGS(KELVOR_DEFINE_STRING)
#undef KELVOR_DEFINE_STRING

namespace {

// NoteItemsSection holds keys built by noteItemKey, one for each navigation entry.
const QString OtherSection = QStringLiteral("Other");
const QString NoteItemsSection = QStringLiteral("NoteItems");

// A null argument means the shared gLangIni, which may itself be null. Each caller either checks
// the result or hands it to LoadCaption or SaveCaption, which check it.
const TLangFile* readable(const TLangFile* lang) {
    return lang ? lang : gLangIni;
}
TLangFile* writable(TLangFile* lang) {
    return lang ? lang : gLangIni;
}

// The index is the entry's position in DefaultNoteItems, so noteItemKey(5) gives "Items5".
QString noteItemKey(int index) {
    return QStringLiteral("Items%1").arg(index);
}

// Ties a variable to its English text without a key; used only for the reset of the unkeyed list.
struct UnkeyedString {
    QString* text;
    const char* english;
};

}  // namespace

const QList<TLangString>& LanguageStrings() {
// #name turns the variable's name into its key, so ERROR_STRING is read under key "ERROR_STRING".
// &name lets loading write straight into the global variable. The static table is built on the
// first call.
#define KELVOR_TABLE_ROW(name, english) {#name, &name, english},
    static const QList<TLangString> table = {KELVOR_LANG_STRINGS(KELVOR_TABLE_ROW)};
#undef KELVOR_TABLE_ROW
    return table;
}

const QList<TLangString>& OwnLanguageStrings() {
#define KELVOR_TABLE_ROW(name, english) {#name, &name, english},
    static const QList<TLangString> table = {KELVOR_OWN_STRINGS(KELVOR_TABLE_ROW)};
#undef KELVOR_TABLE_ROW
    return table;
}

void LoadLanguageStrings(const TLangFile* lang) {
    lang = readable(lang);
    if (!lang) return;
    // The two tables are joined into a temporary list on each call, so the program's own strings
    // follow exactly the same load rules as the keyed ones.
    for (const TLangString& s : LanguageStrings() + OwnLanguageStrings()) {
        const QString key = QLatin1String(s.Key);
        const QString english = QLatin1String(s.English);
        // The variable's current text is the default, so a key missing from the file leaves the
        // text as it is, not as English. After one language has been loaded, a file that lacks a
        // key keeps that language's text.
        const QString text = lang->ReadString(OtherSection, key, *s.Text);
        // A pattern is filled with the English placeholders' arguments; a translation that
        // asks for others would show wrong values.
        if (!text.isEmpty() && PlaceholderKinds(text) != PlaceholderKinds(english)) {
            // An empty text skips this check and is accepted even for a pattern. Otherwise "%%" is
            // not counted, so only the order of %s and %d must match. For example, English "PLU
            // No. in [1-%d]" gives "d", while a translation "PLU %s" gives "s", so it is logged
            // and refused.
            WriteLog(QStringLiteral("Language text %1 does not keep the placeholders of \"%2\"")
                         .arg(key, english));
            // The refused text is not stored, so the variable keeps whatever it held before this
            // load.
            continue;
        }
        *s.Text = text;
    }
}

// Only the first table is walked, so the program's own strings are never written.
// Value_EXISTS_STRING is skipped by comparing addresses, since each row's Text points at the
// global variable itself.
void SaveLanguageStrings(TLangFile* lang) {
    lang = writable(lang);
    if (!lang) return;
    for (const TLangString& s : LanguageStrings())
        if (s.Text != &Value_EXISTS_STRING)
            lang->WriteString(OtherSection, QLatin1String(s.Key), *s.Text);
}

// The keyed and own strings are reset through their tables; the unkeyed ones are reset through the
// local table below.
void ResetLanguageStrings() {
    for (const TLangString& s : LanguageStrings() + OwnLanguageStrings())
        *s.Text = QLatin1String(s.English);
#define KELVOR_UNKEYED_ROW(name, english) {&name, english},
    // The table is built once and holds the addresses of the globals together with their English
    // literals.
    static const UnkeyedString unkeyed[] = {KELVOR_UNKEYED_STRINGS(KELVOR_UNKEYED_ROW)};
#undef KELVOR_UNKEYED_ROW
    for (const UnkeyedString& s : unkeyed) *s.text = QLatin1String(s.english);
}

QString LoadCaption(const QString& section, const QString& key, const QString& current,
                    const TLangFile* lang) {
    // With no language data at all, the caller's current text comes back unchanged, so a control
    // keeps its design-time caption.
    lang = readable(lang);
    return lang ? lang->ReadString(section, key, current) : current;
}

void SaveCaption(const QString& section, const QString& key, const QString& caption,
                 TLangFile* lang) {
    // When neither lang nor gLangIni exists, the caption is silently dropped.
    lang = writable(lang);
    if (lang) lang->WriteString(section, key, caption);
}

bool LangSectionExists(const QString& section, const TLangFile* lang) {
    // Missing language data reads as a missing section.
    lang = readable(lang);
    return lang && lang->SectionExists(section);
}

QString MachineTypeCaption(TMachineType type) {
    static const char* const Names[] = {"MRX1", "MRX2", "MRX3", "MRX5"};
    // The type's value is both the index into Names and the number in the key, so "MachineItemN"
    // defaults to Names[N]. Any type outside mtMRX1..mtMRX5 is read as mtMRX1.
    const int ordinal = type >= mtMRX1 && type <= mtMRX5 ? int(type) : int(mtMRX1);
    return LoadCaption(QStringLiteral("frmMachineType"),
                       QStringLiteral("MachineItem%1").arg(ordinal),
                       QString::fromLatin1(Names[ordinal]));
}

void LoadNoteItemTitles(const TLangFile* lang) {
    lang = readable(lang);
    // Each title's current text is its default, and the translation overwrites DefaultNoteItems. A
    // second load with another file therefore starts from the first file's titles rather than from
    // English; EnglishNoteItems still gives the originals.
    for (int i = 0; i < NoteItemCount; ++i)
        DefaultNoteItems[i].Title =
            LoadCaption(NoteItemsSection, noteItemKey(i), DefaultNoteItems[i].Title, lang);
    // The copy is rebuilt from the whole array on every call, even without language data, so
    // gNoteItems matches DefaultNoteItems after any load.
    gNoteItems = QList<TNoteItem>(DefaultNoteItems.begin(), DefaultNoteItems.end());
}

void SaveNoteItemTitles(TLangFile* lang) {
    // lang is passed on unresolved; SaveCaption falls back to gLangIni for each title. Titles are
    // written in index order.
    for (int i = 0; i < NoteItemCount; ++i)
        SaveCaption(NoteItemsSection, noteItemKey(i), DefaultNoteItems[i].Title, lang);
}
