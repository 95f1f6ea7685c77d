#pragma once

#include <QList>
#include <QString>

#include "LangFile.h"
#include "ccsType.h"

// Texts shown by both layers. Each holds its English default until LoadLanguageStrings
// replaces it from section "Other" of the language file (key = the variable's name).
// Texts with "%d"/"%s" are patterns for FormatText (uUtils.h).
extern QString ERROR_STRING;
extern QString ERROR_Data_STRING;
extern QString Pack_STRING;
extern QString UnPack_STRING;
extern QString UPLOAD_STRING;
extern QString DOWNLOAD_STRING;
extern QString OpenSD_STRING;
extern QString SaveSD_STRING;
extern QString COPY_STRING;
extern QString PASTE_STRING;
extern QString Save_STRING;
extern QString Cancel_String;
extern QString DELETE_RECORD_STRING;
extern QString Filter_String;
extern QString LIMIT_STRING;
extern QString LIMIT_STRING2;
extern QString CONNECTION_ECR_STRING;
extern QString GROUP_LIMIT_STRING;
extern QString TAXRATE_LIMIT_STRING;
extern QString PLEASE_ID_LIM_STRING;
extern QString PLUNO_EXISTS_STRING;
extern QString DEPARTMENT_ID_RANGE_STRING;
extern QString PLU_EXISTS_STRING;
extern QString BARCODE_DIGITS_STRING;
extern QString Customer_ID_LIM_STRING;
extern QString CustomerNO_EXISTS_STRING;
extern QString CustomerVatNum_EXISTS_STRING;
extern QString Customer_Data_LENGTH_STRING;
extern QString Data_InputError;
extern QString Data_InputEmpty;
extern QString Value_EXISTS_STRING;
extern QString PLU_NAME_LENGTH_STRING;
extern QString Dep_NAME_LENGTH_STRING;
extern QString STOCK_STRING;
extern QString NO_PRINT_STRING;
extern QString PRINT_STRING;
extern QString DOUBLE_HIGH_STRING;
extern QString PrintMode_Items0;
extern QString PrintMode_Items1;
extern QString DisOrMarkUpFlag_Items;
extern QString PerValueFlag_Items;
extern QString SMachineNotMatch;
extern QString SHeadEmpty;
extern QString SConnUSB;
extern QString SConnSerial;
extern QString SConnEthernet;
extern QString SDisplayer;
extern QString SCardReader;
extern QString SScale;
extern QString SScanner;
extern QString SExPrinter;

// The program's own texts, read from section "Other" by their names but never written there.
extern QString Close_String;  // the progress window's button once the work has ended
// The status bar's summary of a command: command, tables, time; with its file.
extern QString SCommandDone;
extern QString SCommandDoneFile;
extern QString SCommandStopped;
extern QString SNothingSent;
extern QString SParameterTables;
extern QString SNoTableTicked;
extern QString SUploadStoppedIn;
extern QString SNoRegister;
extern QString SNoRegisterAt;
extern QString SLastRegister;
extern QString SMachineModels;

// Never read from the language file.
extern QString IMPORT_STRING;
extern QString EXPORT_STRING;
extern QString INPUT_SDCARD_STRING;
extern QString SD_READ_BACK_STRING;
extern QString NAMELESS_ROW_STRING;

// One keyed language string: its key (= variable name), the variable and its English text.
struct TLangString {
    const char* Key;
    QString* Text;
    const char* English;
};
// The 51 keyed strings of section "Other", in file order.
const QList<TLangString>& LanguageStrings();
// The program's own keyed strings (loaded and reset like those, never saved).
const QList<TLangString>& OwnLanguageStrings();

// Replaces each keyed string from section "Other" (lang defaults to gLangIni; without one
// nothing changes). A present but empty value gives the empty text; a translation whose
// placeholders differ from the English ones keeps the English text (and is logged).
void LoadLanguageStrings(const TLangFile* lang = nullptr);
// Writes every keyed string except Value_EXISTS_STRING into section "Other" of the memory
// copy of the language data. The file is never written.
void SaveLanguageStrings(TLangFile* lang = nullptr);
// Puts every string (keyed, own or not) back to its English text.
void ResetLanguageStrings();

// The caption rule: section = form name, key = component name, default = the current text.
// Without language data the default is returned.
QString LoadCaption(const QString& section, const QString& key, const QString& current,
                    const TLangFile* lang = nullptr);
// Writes a caption into the memory copy only.
void SaveCaption(const QString& section, const QString& key, const QString& caption,
                 TLangFile* lang = nullptr);
// Forms save their captions only when their section is missing.
bool LangSectionExists(const QString& section, const TLangFile* lang = nullptr);
// The caption of a model as the machine-type dialog names it (section "frmMachineType", keys
// "MachineItem0" to "MachineItem3", defaults "MRX1", "MRX2", "MRX3", "MRX5"); a type out of
// range reads as MRX1.
QString MachineTypeCaption(TMachineType type);

// The navigation titles: section "NoteItems", keys "Items0".."Items22". Load translates
// DefaultNoteItems in place and copies the table into gNoteItems; save writes the titles of
// DefaultNoteItems into the memory copy.
void LoadNoteItemTitles(const TLangFile* lang = nullptr);
void SaveNoteItemTitles(TLangFile* lang = nullptr);
