/*
 * Tests the language-string layer: a table of keyed English defaults, loading it from and saving
 * it to a language file through TLangFile, the caption lookup and the navigation item titles.
 * Every LangTest case starts and ends with ResetLanguageStrings and collects log output in its own
 * list, so translations loaded by one test do not reach the next. TLangFile is read from disk and
 * from bytes through LoadFromData, covering section and key case, trimming, line ends, byte-order
 * marks, encodings and the size cap. Saving is checked against the in-memory copy, with the file's
 * bytes left unchanged.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "LangFile.h"
#include "Logger.h"
#include "TestSupport.h"
#include "uGlobal.h"
#include "uLangStrings.h"

namespace {

// Several tests rely on particular sections and keys in this file, such as frmPLU, Other and
// NoteItems, and on frmMain being absent from it.
const QString Fixture = QStringLiteral(KELVOR_FIXTURES "/lang/Sample.lng");

// The English texts exactly as the program must show them, typos and double blanks included.
const QPair<const char*, const char*> EnglishKeyed[] = {
    {"ERROR_STRING", "Error"},
    {"ERROR_Data_STRING", "Data Error"},
    {"Pack_STRING", "Pack Data"},
    {"UnPack_STRING", "UnPack Data"},
    {"UPLOAD_STRING", "Upload"},
    {"DOWNLOAD_STRING", "Download"},
    {"OpenSD_STRING", "Open From SD"},
    {"SaveSD_STRING", "Save To SD"},
    {"COPY_STRING", "Copy"},
    {"PASTE_STRING", "Paste"},
    {"Save_STRING", "Save"},
    {"Cancel_String", "Cancel"},
    {"DELETE_RECORD_STRING", "Delete Record?"},
    {"Filter_String", "Excel Files(*.xls)|*.xls"},
    {"LIMIT_STRING", "Limit [0.00 ~ 9999999.99]"},
    {"LIMIT_STRING2", "Limit [0.00 ~ 999999.999]"},
    {"CONNECTION_ECR_STRING", "Connect ECR"},
    {"GROUP_LIMIT_STRING", "Group Index in [1-%d]"},
    {"TAXRATE_LIMIT_STRING", "TaxRate Index in [1-%d]"},
    {"PLEASE_ID_LIM_STRING", "PLU No. in [1-%d]"},
    {"PLUNO_EXISTS_STRING", "PLU No. %s is exists,please change!"},
    {"DEPARTMENT_ID_RANGE_STRING", "Department index in [1-%d]!"},
    {"PLU_EXISTS_STRING", "barcode %s is exists,please change!"},
    {"BARCODE_DIGITS_STRING", "Barcode: digits 0-9 only, at most %d!"},
    {"Customer_ID_LIM_STRING", "Customer No. in [1-%d]"},
    {"CustomerNO_EXISTS_STRING", "Customer No. %s is exists,please change!"},
    {"CustomerVatNum_EXISTS_STRING", "Customer VatNum. %s is exists,please change!"},
    {"Customer_Data_LENGTH_STRING", "Data max length %d!"},
    {"Data_InputError", "Data input error!"},
    {"Data_InputEmpty", "Data input Empty!"},
    {"Value_EXISTS_STRING", "Exists this value"},
    {"PLU_NAME_LENGTH_STRING", "PLU max length %d!"},
    {"Dep_NAME_LENGTH_STRING", "PLU max length %d!"},
    {"STOCK_STRING", "Stock max 999999.999"},
    {"NO_PRINT_STRING", "NO PRINT"},
    {"PRINT_STRING", "PRINT"},
    {"DOUBLE_HIGH_STRING", "DOUBLE HIGH"},
    {"PrintMode_Items0", "No Print"},
    {"PrintMode_Items1", "Print"},
    {"DisOrMarkUpFlag_Items", "Sub-,Sub+,Item-,Item+"},
    {"PerValueFlag_Items", "Percent,Amount"},
    {"SMachineNotMatch", "The setting of the machine  is not matched with the real Machine"},
    {"SHeadEmpty", "Header is Blank"},
    {"SConnUSB", "USB"},
    {"SConnSerial", "Serial"},
    {"SConnEthernet", "Ethernet"},
    {"SDisplayer", "Displayer"},
    {"SCardReader", "Card Reader"},
    {"SScale", "Scale"},
    {"SScanner", "Scanner"},
    {"SExPrinter", "ExPrinter"},
};

// Keeps the shared language state known around each test, since LanguageStrings, DefaultNoteItems
// and gNoteItems are globals seen by every test.
class LangTest : public ::testing::Test {
protected:
    // The reset comes first so each test starts from the English defaults even if an earlier one
    // loaded a translation; the observer appends each logged text so a test can count refusals.
    void SetUp() override {
        ResetLanguageStrings();
        SetLogObserver([this](const QString& text, int) { logged.append(text); });
    }
    // The observer captures this, so it is cleared before the fixture goes away; DefaultNoteItems
    // is rebuilt because NavigationTitles overwrites its titles.
    void TearDown() override {
        SetLogObserver({});
        ResetLanguageStrings();
        DefaultNoteItems = EnglishNoteItems();
        gNoteItems.clear();
    }
    // Texts logged since SetUp; the observer drops its int argument.
    QStringList logged;
};

// The table is compared row by row with EnglishKeyed, so EnglishKeyed must list the keys in the
// table's own order; the size is asserted first so the index stays in range of both.
TEST_F(LangTest, EveryDefaultIsTheEnglishText) {
    const QList<TLangString>& table = LanguageStrings();
    ASSERT_EQ(table.size(), qsizetype(std::size(EnglishKeyed)));
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].Key, EnglishKeyed[i].first);
        // Text points at the string variable, so this reads the value the program uses.
        EXPECT_EQ(*table[i].Text, QLatin1String(EnglishKeyed[i].second)) << EnglishKeyed[i].first;
    }
    // These strings are not rows of the keyed table, whose keys match EnglishKeyed exactly, so
    // their defaults are checked by name.
    EXPECT_EQ(ERROR_STRING, QStringLiteral("Error"));
    EXPECT_EQ(IMPORT_STRING, QStringLiteral("Import"));
    EXPECT_EQ(EXPORT_STRING, QStringLiteral("Export"));
    EXPECT_EQ(INPUT_SDCARD_STRING, QStringLiteral("Please Input SD Card"));
}

TEST_F(LangTest, MissingFileKeepsEveryDefault) {
    QTemporaryDir dir;
    TLangFile lang(dir.path() + QStringLiteral("/Ecr.lng"));
    LoadLanguageStrings(&lang);
    // Each key is looked up by name rather than position, so this test holds whatever the table
    // order.
    for (const auto& [key, english] : EnglishKeyed) {
        const auto row =
            std::find_if(LanguageStrings().cbegin(), LanguageStrings().cend(),
                         [key](const TLangString& s) { return qstrcmp(s.Key, key) == 0; });
        ASSERT_NE(row, LanguageStrings().cend());
        EXPECT_EQ(*row->Text, QLatin1String(english)) << key;
    }
    EXPECT_TRUE(logged.isEmpty());
}

// Each case names the rule it shows; a translation whose placeholders differ from the English text
// is refused and the English text kept.
TEST_F(LangTest, LoadsTranslationsFromTheFixture) {
    TLangFile lang(Fixture);
    LoadLanguageStrings(&lang);
    struct Case {
        const QString* text;
        const char* expected;
    };
    const Case cases[] = {
        {&ERROR_STRING, "Σφάλμα"},                       // key and section in other case
        {&PLU_NAME_LENGTH_STRING, ""},                   // present but empty: empty
        {&GROUP_LIMIT_STRING, "Group Index in [1-%d]"},  // %s for %d: English kept
        {&TAXRATE_LIMIT_STRING, "ΦΠΑ [1-%d]"},           // same placeholders: used
        {&PLUNO_EXISTS_STRING, "PLU No. %s is exists,please change!"},
        {&DEPARTMENT_ID_RANGE_STRING, "Department index in [1-%d]!"},  // placeholder dropped
        {&Filter_String, "Excel (*.xls)|*.xls=x"},  // the value runs past a second '='
        {&SConnUSB, "USB 1"},                       // first of duplicates
        {&Value_EXISTS_STRING, "Υπάρχει"},
        {&IMPORT_STRING, "Import"},  // never read from the file
        {&COPY_STRING, "Copy"},      // missing key
    };
    // The expected texts are UTF-8 literals, hence fromUtf8; streaming the text tells a failing
    // case apart.
    for (const Case& c : cases) EXPECT_EQ(*c.text, QString::fromUtf8(c.expected)) << c.expected;
    EXPECT_EQ(logged.size(), 3);  // the three refused translations
}

// ReadString returns its third argument only when no entry matches, so an empty value yields empty
// text, while comment lines, lines without '=' and lines before any section header yield no entry.
TEST_F(LangTest, FileParsing) {
    TLangFile lang(Fixture);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // "<default>" when the default comes back
    };
    const Case cases[] = {
        {"frmPLU", "Caption", "Είδη"},
        {"FRMPLU", "TVMASTERCCNAME", "Περιγραφή"},  // trimmed around '='
        {"frmPLU", "btnEmpty", ""},
        {"frmPLU", "btnMissing", "<default>"},
        {"frmMain", "Caption", "<default>"},
        {"Other", ";indented comment", "<default>"},
        {"Other", "no equals sign here", "<default>"},
        {"", "Stray", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lang.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                  QStringLiteral("<default>")),
                  QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    }
    // Section names match without regard to case; the fixture has no frmMain section.
    EXPECT_TRUE(lang.SectionExists(QStringLiteral("other")));
    EXPECT_FALSE(lang.SectionExists(QStringLiteral("frmMain")));
}

// The leading bytes are the UTF-8 byte-order mark; lines end with a lone CR, a lone LF and CR LF
// in turn, and [a] names the same section as [A], so k3 joins it.
TEST_F(LangTest, LoadFromDataHandlesLineEndsAndMark) {
    TLangFile lang;
    lang.LoadFromData("\xEF\xBB\xBF[A]\rk1=v1\nk2 = v2 \r\n[B]\nk1=w\n[a]\nk3=v3");
    EXPECT_EQ(lang.ReadString(QStringLiteral("A"), QStringLiteral("k2"), QString()),
              QStringLiteral("v2"));
    EXPECT_EQ(lang.ReadString(QStringLiteral("B"), QStringLiteral("k1"), QString()),
              QStringLiteral("w"));
    // A section named twice is one section.
    EXPECT_EQ(lang.ReadString(QStringLiteral("A"), QStringLiteral("k3"), QString()),
              QStringLiteral("v3"));
}

TEST_F(LangTest, FileEncodings) {
    // "Σφάλμα" in each form a translation may be saved in.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    const QByteArray utf8 =
        "[Other]\r\nERROR_STRING=\xCE\xA3\xCF\x86\xCE\xAC\xCE\xBB\xCE\xBC\xCE\xB1";
    const QString text = QString::fromUtf8(utf8);
    // Builds UTF-16 bytes behind a byte-order mark in the chosen order, splitting each code unit
    // into its high and low byte; the mark U+FEFF comes out as FF FE little-endian and FE FF
    // big-endian.
    const auto utf16 = [&text](QSysInfo::Endian order) {
        QByteArray bytes;
        for (QChar c : QChar(QChar::ByteOrderMark) + text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes += order == QSysInfo::BigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                                                  : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return bytes;
    };
    // Every case holds the same text; in the last one the stray byte after valid UTF-8 comes back
    // as the replacement character U+FFFD, written here as its UTF-8 bytes.
    const Case cases[] = {
        {"UTF-8", utf8, "Σφάλμα"},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, "Σφάλμα"},
        {"Greek Windows code page", "[Other]\nERROR_STRING=\xD3\xF6\xDC\xEB\xEC\xE1", "Σφάλμα"},
        {"UTF-16 little-endian", utf16(QSysInfo::LittleEndian), "Σφάλμα"},
        {"UTF-16 big-endian", utf16(QSysInfo::BigEndian), "Σφάλμα"},
        // The mark says UTF-8: a stray byte does not turn the file into the code page.
        {"UTF-8 mark, bad byte", "\xEF\xBB\xBF" + utf8 + "\xFF", "Σφάλμα\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // A fresh TLangFile per case, so no entry from one encoding survives into the next.
        TLangFile lang;
        lang.LoadFromData(c.bytes);
        EXPECT_EQ(
            lang.ReadString(QStringLiteral("Other"), QStringLiteral("ERROR_STRING"), QString()),
            QString::fromUtf8(c.expected))
            << c.name;
    }
}

TEST_F(LangTest, OversizedFileIsIgnored) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Ecr.lng");
    QByteArray big = "[Other]\nERROR_STRING=x\n";
    // MaxFileSize filler bytes after the 23-byte header put the file 23 bytes over the cap, and
    // the whole file is refused, the section at its start included.
    big.append(TLangFile::MaxFileSize, ';');
    testsupport::writeFile(file, big);
    TLangFile lang(file);
    EXPECT_FALSE(lang.SectionExists(QStringLiteral("Other")));
}

// A file at the cap made of the smallest sections: every one is read.
TEST_F(LangTest, AFileOfSmallSectionsAtTheCapIsReadWhole) {
    // Appends sections of the form [sN] then k=N until the next one would pass MaxFileSize, so the
    // file never exceeds the cap; section 0 alone is the 9 bytes "[s0]\nk=0\n".
    QByteArray text;
    int sections = 0;
    for (;; ++sections) {
        const QByteArray section = "[s" + QByteArray::number(sections) + "]\nk=" +
                                   QByteArray::number(sections) + "\n";
        if (text.size() + section.size() > TLangFile::MaxFileSize) break;
        text += section;
    }
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Ecr.lng");
    testsupport::writeFile(file, text);
    TLangFile lang(file);
    // First, middle and last sections, asked for with S and K in upper case, which also checks
    // that lookup ignores case.
    for (int i : {0, sections / 2, sections - 1}) {
        const QString section = QStringLiteral("S%1").arg(i);
        EXPECT_TRUE(lang.SectionExists(section)) << i;
        EXPECT_EQ(lang.ReadString(section, QStringLiteral("K"), QString()), QString::number(i));
    }
    // The index that did not fit was never written.
    EXPECT_FALSE(lang.SectionExists(QStringLiteral("s%1").arg(sections)));
}

TEST_F(LangTest, SavesOnlyTheMemoryCopy) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Ecr.lng");
    // Saving against a copy leaves the shared fixture untouched and lets its bytes be compared
    // afterwards.
    QFile::copy(Fixture, file);
    const QByteArray before = testsupport::readFile(file);
    TLangFile lang(file);
    // The globals are set directly; TearDown's reset restores them for later tests.
    COPY_STRING = QStringLiteral("Kopie");
    Value_EXISTS_STRING = QStringLiteral("not saved");
    SaveLanguageStrings(&lang);
    SaveCaption(QStringLiteral("frmMain"), QStringLiteral("actImport"), QStringLiteral("Import..."),
                &lang);
    // COPY_STRING is written under Other with the value set above, and SMachineNotMatch gets its
    // default, double blank included.
    EXPECT_EQ(lang.ReadString(QStringLiteral("Other"), QStringLiteral("COPY_STRING"), QString()),
              QStringLiteral("Kopie"));
    EXPECT_EQ(
        lang.ReadString(QStringLiteral("Other"), QStringLiteral("SMachineNotMatch"), QString()),
        QStringLiteral("The setting of the machine  is not matched with the real Machine"));
    // The value from the file stays: this one is never saved.
    EXPECT_EQ(
        lang.ReadString(QStringLiteral("Other"), QStringLiteral("Value_EXISTS_STRING"), QString()),
        QStringLiteral("Υπάρχει"));
    // SaveCaption created frmMain, a section the fixture lacks.
    EXPECT_TRUE(LangSectionExists(QStringLiteral("frmMain"), &lang));
    EXPECT_EQ(testsupport::readFile(file), before);
}

TEST_F(LangTest, CaptionRule) {
    TLangFile lang(Fixture);
    // The explicit file is asked first; the key matches without regard to case, and btnOpen has no
    // entry, so the form's own text comes back.
    EXPECT_EQ(LoadCaption(QStringLiteral("frmPLU"), QStringLiteral("tvMasterccName"),
                          QStringLiteral("Name"), &lang),
              QStringLiteral("Περιγραφή"));
    EXPECT_EQ(LoadCaption(QStringLiteral("frmPLU"), QStringLiteral("btnOpen"),
                          QStringLiteral("Open"), &lang),
              QStringLiteral("Open"));
    // Without language data every caption keeps the form's own text.
    ASSERT_EQ(gLangIni, nullptr);
    // Without a file argument, LoadCaption and LangSectionExists use gLangIni.
    EXPECT_EQ(
        LoadCaption(QStringLiteral("frmPLU"), QStringLiteral("Caption"), QStringLiteral("PLU")),
        QStringLiteral("PLU"));
    EXPECT_FALSE(LangSectionExists(QStringLiteral("frmPLU")));
    gLangIni = &lang;
    EXPECT_EQ(
        LoadCaption(QStringLiteral("frmPLU"), QStringLiteral("Caption"), QStringLiteral("PLU")),
        QStringLiteral("Είδη"));
    // The global points at the local lang, so it is cleared before lang goes out of scope.
    gLangIni = nullptr;
}

TEST_F(LangTest, NavigationTitles) {
    TLangFile lang(Fixture);
    // Entry 5 is the title GetPageTitle gives for poLogo, entry 22 belongs to poOther, and entry 1
    // keeps its English title.
    LoadNoteItemTitles(&lang);
    EXPECT_EQ(DefaultNoteItems[5].Title, QStringLiteral("Λογότυπα"));
    EXPECT_EQ(DefaultNoteItems[22].Title, QStringLiteral("Άλλα"));
    EXPECT_EQ(DefaultNoteItems[1].Title, QStringLiteral("PLU"));
    EXPECT_EQ(GetPageTitle(poLogo), QStringLiteral("Λογότυπα"));
    // After loading, gNoteItems holds NoteItemCount entries carrying the translated titles and
    // their pages.
    ASSERT_EQ(gNoteItems.size(), NoteItemCount);
    EXPECT_EQ(gNoteItems[22].Title, QStringLiteral("Άλλα"));
    EXPECT_EQ(gNoteItems[22].Page, poOther);
    EXPECT_TRUE(gNoteItems[22].Visible);

    TLangFile empty;
    // English titles are restored first, so the save writes the defaults rather than the fixture's
    // translations, each under NoteItems as ItemsN.
    DefaultNoteItems = EnglishNoteItems();
    SaveNoteItemTitles(&empty);
    EXPECT_EQ(empty.ReadString(QStringLiteral("NoteItems"), QStringLiteral("Items20"), QString()),
              QStringLiteral("Fresh BarCode"));
}

// A plain test without the fixture, skipped when the resource file is absent: every keyed English
// text must be under Other and every navigation title under NoteItems.
TEST(ShippedLanguageFile, HoldsTheEnglishTexts) {
    const QString file = QStringLiteral(KELVOR_FIXTURES "/../../resources/Ecr.lng");
    if (!QFile::exists(file)) GTEST_SKIP() << "no resources/Ecr.lng";
    TLangFile lang(file);
    // The export and import filter offers the text beside the workbook.
    const QString filter = QStringLiteral("Excel Files(*.xls)|*.xls|Text Files(*.txt)|*.txt");
    for (const auto& [key, english] : EnglishKeyed)
        EXPECT_EQ(lang.ReadString(QStringLiteral("Other"), QLatin1String(key),
                                  QStringLiteral("<missing>")),
                  QLatin1String(key) == QLatin1String("Filter_String") ? filter
                                                                       : QString::fromLatin1(english))
            << key;
    const auto items = EnglishNoteItems();
    for (int i = 0; i < NoteItemCount; ++i)
        EXPECT_EQ(lang.ReadString(QStringLiteral("NoteItems"), QStringLiteral("Items%1").arg(i),
                                  QString()),
                  items[i].Title);
}

}  // namespace
