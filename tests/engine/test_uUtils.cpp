/*
 * Tests the helpers in uUtils: reading a stream or file into a zero-padded byte buffer, boolean
 * and BCD conversions, digit and property checks, nine-digit check codes, %s and %d formatting,
 * the prompt functions, remembered dialog folders, file-filter parsing and exception text. Prompt
 * tests go through an IPrompts implementation; ScriptedPrompts answers from a queue filled by its
 * expect calls and records each question in asked. Tests that set gIniConfig or the prompts put
 * them back to null before returning, so later tests see neither.
 */
#include <cmath>
#include <stdexcept>

#include <QBuffer>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "FileFolders.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "uUtils.h"

namespace {

// StreamToBytes reads the whole stream from its start into bytes, replacing what was there, and
// pads with zero bytes up to minLen: "12345" with minLen 8 gains three zeros, while a minLen of 5
// or less, negative included, adds none.
TEST(StreamToBytes, PadsToTheMinimumAndReadsFromTheStart) {
    struct Case {
        QByteArray data;
        int minLen;
        QByteArray expected;
    };
    const Case cases[] = {
        {"12345", 8, QByteArray("12345\0\0\0", 8)},
        {"12345", 2, "12345"},
        {"12345", 0, "12345"},
        {"12345", -4, "12345"},
        {"", 3, QByteArray(3, '\0')},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        QByteArray data = c.data;
        QBuffer stream(&data);
        stream.open(QIODevice::ReadOnly);
        stream.seek(data.size());  // starts from the front wherever the stream stands
        // The old contents prove the buffer is replaced, not appended to.
        QByteArray bytes("old contents");
        StreamToBytes(stream, c.minLen, bytes);
        EXPECT_EQ(bytes, c.expected) << c.data.constData() << " " << c.minLen;
        // The call leaves the stream at its end.
        EXPECT_TRUE(stream.atEnd());
    }
}

// FileToBytes pads as StreamToBytes does, so two bytes with a minimum of 4 gain two zeros; a
// missing file throws KelvorError.
TEST(FileToBytes, ReadsAFileAndFailsForAMissingOne) {
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/rec.bin");
    testsupport::writeFile(file, "\x01\x02");
    QByteArray bytes;
    FileToBytes(file, 4, bytes);
    EXPECT_EQ(bytes, QByteArray("\x01\x02\0\0", 4));
    EXPECT_THROW(FileToBytes(dir.path() + QStringLiteral("/none.bin"), 4, bytes), KelvorError);
}

TEST(FileToBytes, ReadsToTheEndAndFailsWhenTheReadBreaksOff) {
    // Kernel files report a size of 0 but have content.
    QByteArray bytes;
    // The read goes on to the end of the data rather than stopping at the reported size of 0.
    FileToBytes(QStringLiteral("/proc/self/status"), 0, bytes);
    EXPECT_TRUE(bytes.startsWith("Name:")) << bytes.left(40).constData();
    // Reading the process's memory at offset 0 fails: no record of zeros comes back.
    bytes = "kept";
    // The failed read throws and leaves the buffer as it was.
    EXPECT_THROW(FileToBytes(QStringLiteral("/proc/self/mem"), 8, bytes), KelvorError);
    EXPECT_EQ(bytes, QByteArray("kept"));
}

// DivCeil rounds the quotient up, so 513/512 gives 2 and 512/512 gives 1, and a dividend of 0 or
// less gives 0; the last case sits where adding b-1 to a would overflow an int.
TEST(DivCeil, RoundsUpAndRejectsZero) {
    struct Case {
        int a, b, expected;
    };
    const Case cases[] = {{0, 512, 0},   {-3, 512, 0},   {1, 512, 1}, {512, 512, 1},
                          {513, 512, 2}, {1024, 512, 2}, {7, 1, 7},   {2147483647, 2, 1073741824}};
    for (const Case& c : cases) EXPECT_EQ(DivCeil(c.a, c.b), c.expected) << c.a << "/" << c.b;
    // A zero divisor throws unless the dividend is 0 as well, which gives 0.
    EXPECT_THROW(DivCeil(5, 0), KelvorError);
    EXPECT_EQ(DivCeil(0, 0), 0);
}

TEST(Conversions, BooleansAndBcd) {
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_TRUE(IntToBool(2));
    EXPECT_FALSE(IntToBool(0));
    EXPECT_EQ(BoolToByte(true), 1);
    EXPECT_EQ(BoolToByte(false), 0);
    // The tens digit goes to the high nibble and the ones digit to the low, so 47 becomes 0x47;
    // values outside 0 to 99 give 0.
    const QPair<int, int> bcd[] = {{0, 0x00}, {5, 0x05}, {47, 0x47}, {99, 0x99}, {100, 0}, {-1, 0}};
    for (const auto& [value, byte] : bcd) EXPECT_EQ(IntToBCDByte(value), byte) << value;
}

TEST(IsAllDigits, OnlyAsciiDigits) {
    // Only ASCII 0 to 9 count; the empty string counts as all digits, while signs, blanks, points
    // and other scripts' digits do not.
    const QPair<QString, bool> cases[] = {
        {QString(), true},
        {QStringLiteral("0123"), true},
        {QStringLiteral("12 3"), false},
        {QStringLiteral("-1"), false},
        {QStringLiteral("+1"), false},
        {QStringLiteral("1.5"), false},
        {QStringLiteral("\u0663"), false},  // an Arabic-Indic digit
        {QStringLiteral("\uFF11"), false},  // a full-width digit
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsAllDigits(text), expected) << text.toStdString();
}

// Properties come from the object's meta-object, inherited ones included, with names compared
// ignoring ASCII case; a signal is no property, and a null object or empty name gives false.
TEST(HasProperty, PropertiesOnlyAsciiCaseIgnored) {
    QTimer timer;
    const QPair<QString, bool> cases[] = {
        {QStringLiteral("interval"), true},   {QStringLiteral("INTERVAL"), true},
        {QStringLiteral("objectName"), true},  // inherited
        {QStringLiteral("timeout"), false},    // a signal
        {QStringLiteral("caption"), false},   {QString(), false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(HasProperty(&timer, name), expected) << name.toStdString();
    EXPECT_FALSE(HasProperty(nullptr, QStringLiteral("interval")));
}

// Weights the eight digits 256, 128 and so on down to 2 by shifting, then takes the sum modulo 11
// and again modulo 10 for the ninth digit; for 12345678 the sum is 1004, and 1004 mod 11 is 3,
// giving 123456783.
bool checkDigitHolds(const QString& code) {
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += (code.at(i).unicode() - '0') << (8 - i);
    return code.at(8).unicode() - '0' == (sum % 11) % 10;
}

// Anything but exactly eight ASCII digits gives an empty code; 00000005 sums to 10, which the
// second modulo turns into 0.
TEST(RandomCheckCode, CheckDigitRule) {
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("12345678"), QStringLiteral("123456783")},
        {QStringLiteral("00000005"), QStringLiteral("000000050")},  // remainder 10
        {QStringLiteral("00000000"), QStringLiteral("000000000")},
        {QStringLiteral("1234567"), QString()},
        {QStringLiteral("1234567a"), QString()},
    };
    for (const auto& [digits, code] : cases)
        EXPECT_EQ(CheckCodeFromDigits(digits), code) << digits.toStdString();
}

// Each call overwrites code with nine digits, the first eight never 9, whose check digit holds;
// over 300 draws more than 290 must differ.
TEST(RandomCheckCode, CodesAreValidAndVaried) {
    QSet<QString> seen;
    for (int n = 0; n < 300; ++n) {
        QString code = QStringLiteral("old");
        RandomCheckCode(code);
        ASSERT_EQ(code.size(), 9);
        ASSERT_TRUE(IsAllDigits(code));
        EXPECT_FALSE(code.left(8).contains(QLatin1Char('9'))) << code.toStdString();
        EXPECT_TRUE(checkDigitHolds(code)) << code.toStdString();
        seen.insert(code);
    }
    // Reseeding per digit from a clock made runs of equal digits and repeated codes.
    EXPECT_GT(seen.size(), 290);
}

// Placeholders take args in order: %d truncates toward zero, shows 1e30 and NaN as 1e+30 and NaN
// and passes strings through, %s takes any value, a missing argument gives empty text, %% gives
// one %, other specifiers and a lone % stay as written, and inserted text is not scanned again.
TEST(FormatText, FillsPercentSAndD) {
    struct Case {
        const char* pattern;
        QList<Value> args;
        const char* expected;
    };
    const Case cases[] = {
        {"PLU No. %s is exists,please change!",
         {Value(QStringLiteral("12"))},
         "PLU No. 12 is exists,please change!"},
        {"Group Index in [1-%d]", {Value(20)}, "Group Index in [1-20]"},
        {"%d", {Value(5.7)}, "5"},
        {"%d", {Value(-5.7)}, "-5"},
        {"%d of %d", {Value(1e30), Value(std::nan(""))}, "1e+30 of NaN"},
        {"%d", {Value(QStringLiteral("12"))}, "12"},
        {"%s", {Value(2.5)}, "2.5"},
        {"%s and %s", {Value(QStringLiteral("a"))}, "a and "},
        {"none", {Value(1)}, "none"},
        {"100%% sure", {}, "100% sure"},
        {"%x %5d 100%", {Value(1)}, "%x %5d 100%"},
        {"%s%s", {Value(QStringLiteral("%s")), Value(QStringLiteral("b"))}, "%sb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(QLatin1String(c.pattern), c.args), QLatin1String(c.expected))
            << c.pattern;
}

// Returns the letters of the %s and %d placeholders in order; %% and other specifiers add nothing.
TEST(PlaceholderKinds, ListsTheKindsInOrder) {
    const QPair<const char*, const char*> cases[] = {{"Group Index in [1-%d]", "d"},
                                                     {"%s then %d", "sd"},
                                                     {"100%% %s", "s"},
                                                     {"%x %", ""},
                                                     {"", ""}};
    for (const auto& [pattern, kinds] : cases)
        EXPECT_EQ(PlaceholderKinds(QLatin1String(pattern)), QLatin1String(kinds)) << pattern;
}

// Each expect call queues the answer to one question, and the questions must come in that order;
// asked records each as its kind and text, with dialog fields joined by '|'.
TEST(Prompts, GoThroughTheInterfaceInOrder) {
    ScriptedPrompts prompts;
    prompts.expectError();
    prompts.expectYesNo(true);
    prompts.expectYesNo(false);
    prompts.expectYesNoCancel(paNo);
    prompts.expectWarning();
    prompts.expectInformation();
    prompts.expectOpenFile(QStringLiteral("/tmp/in.xls"));
    prompts.expectSaveFile(QString());
    ShowError(QStringLiteral("Data Error"));
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Again?")));
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save changes?")), paNo);
    ShowWarning(QStringLiteral("Careful"));
    ShowInformation(QStringLiteral("Done"));
    const TFileQuestion open{QStringLiteral("Import"), QStringLiteral("Excel Files(*.xls)|*.xls"),
                             QStringLiteral("/tmp"), QString()};
    EXPECT_EQ(PromptOpenFileName(open), QStringLiteral("/tmp/in.xls"));
    // A save question with no folder starts in StartFolder(QString()), as the recorded text shows.
    EXPECT_EQ(PromptSaveFileName(
                  {QStringLiteral("Export"), QString(), QString(), QStringLiteral("PLU.xls")}),
              QString());
    EXPECT_EQ(
        prompts.asked,
        (QStringList{QStringLiteral("error: Data Error"), QStringLiteral("yesno: Delete Record?"),
                     QStringLiteral("yesno: Again?"), QStringLiteral("yesnocancel: Save changes?"),
                     QStringLiteral("warning: Careful"), QStringLiteral("information: Done"),
                     QStringLiteral("open: Import|Excel Files(*.xls)|*.xls|/tmp|"),
                     QStringLiteral("save: Export||") + StartFolder(QString()) +
                         QStringLiteral("|PLU.xls")}));
    // Every scripted answer was used.
    EXPECT_EQ(prompts.pending(), 0);
}

// A dialog starts in the folder its kind of file was last chosen from, also in the next run
// (the settings file keeps it); a kind never used, or a folder that is gone, starts in the
// documents folder.
TEST(Prompts, FileDialogsStartWhereTheirKindWasLastChosen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("Config.ini"));
    // The folder a kind starts in when it was never used.
    const QString documents = StartFolder(QStringLiteral("Exchange"));
    ASSERT_FALSE(documents.isEmpty());
    const QString shop = dir.filePath(QStringLiteral("shop"));
    ASSERT_TRUE(QDir().mkpath(shop));
    ScriptedPrompts prompts;
    {
        TIniConfig config(settings);
        gIniConfig = &config;
        // The answer carries filter index 2, which comes back in the choice beside the file name.
        prompts.expectSaveFile(shop + QStringLiteral("/plu.txt"), 2);
        const TFileChoice choice =
            PromptSaveFile({QStringLiteral("Export"), {}, {}, {}, true, QStringLiteral("Exchange")});
        EXPECT_EQ(choice.FileName, shop + QStringLiteral("/plu.txt"));
        EXPECT_EQ(choice.FilterIndex, 2);
        // A kind never used before starts in the documents folder.
        EXPECT_EQ(prompts.lastFileQuestion.Folder, documents);
        // The global points at config, so it is cleared before config is destroyed.
        gIniConfig = nullptr;
    }
    // A new TIniConfig on the same file reads what the first one stored, as a later run would.
    TIniConfig nextRun(settings);
    gIniConfig = &nextRun;
    prompts.expectOpenFile(QString());
    PromptOpenFileName({QStringLiteral("Import"), {}, {}, {}, true, QStringLiteral("Exchange")});
    // The folder of the file saved earlier is now where Exchange starts, for open as well as save.
    EXPECT_EQ(prompts.lastFileQuestion.Folder, shop);
    prompts.expectOpenFile(QString());
    // AllData is a separate kind, so it still starts in the documents folder.
    PromptOpenFileName({QStringLiteral("Open All Data"), {}, {}, {}, true, QStringLiteral("AllData")});
    EXPECT_EQ(prompts.lastFileQuestion.Folder, documents);
    ASSERT_TRUE(QDir(shop).removeRecursively());
    prompts.expectOpenFile(QString());
    // With the remembered folder gone, Exchange falls back to the documents folder.
    PromptOpenFileName({QStringLiteral("Import"), {}, {}, {}, true, QStringLiteral("Exchange")});
    EXPECT_EQ(prompts.lastFileQuestion.Folder, documents);
    gIniConfig = nullptr;
}

// With no prompts set, yes/no questions answer no, yes/no/cancel answers cancel and file dialogs
// return an empty name.
TEST(Prompts, WithoutPromptsQuestionsAnswerNoAndDialogsChooseNothing) {
    ASSERT_EQ(Prompts(), nullptr);
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save?")), paCancel);
    EXPECT_EQ(PromptOpenFileName({}), QString());
    EXPECT_EQ(PromptSaveFileName({}), QString());
}

// An implementation that gives only the first two questions answers the later ones as if
// nobody were there.
TEST(Prompts, LaterQuestionsHaveSafeDefaults) {
    // Overrides only the error and yes/no questions; the rest fall to IPrompts' own versions,
    // which answer as if no prompts were set.
    struct TwoQuestions : IPrompts {
        void showError(const QString&) override {}
        bool confirmYesNo(const QString&) override { return true; }
    } prompts;
    SetPrompts(&prompts);
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save?")), paCancel);
    EXPECT_EQ(PromptOpenFileName({}), QString());
    EXPECT_EQ(PromptSaveFileName({}), QString());
    // prompts is local, so it is removed before it goes out of scope.
    SetPrompts(nullptr);
}

// The filter alternates descriptions and patterns on '|', with patterns split on ';'; a
// description with no patterns gets *, and a filter of empty pieces gives no entries.
TEST(ParseFileFilter, SplitsDescriptionsAndPatterns) {
    struct Case {
        const char* filter;
        QList<TFileFilterEntry> entries;
    };
    const Case cases[] = {
        {"Excel Files(*.xls)|*.xls",
         {{QStringLiteral("Excel Files(*.xls)"), {QStringLiteral("*.xls")}}}},
        {"Text|*.txt;*.csv|All|*.*",
         {{QStringLiteral("Text"), {QStringLiteral("*.txt"), QStringLiteral("*.csv")}},
          {QStringLiteral("All"), {QStringLiteral("*.*")}}}},
        {"Only a description", {{QStringLiteral("Only a description"), {QStringLiteral("*")}}}},
        {"", {}},
        {"||", {}},
    };
    for (const Case& c : cases) {
        const QList<TFileFilterEntry> got = ParseFileFilter(QString::fromUtf8(c.filter));
        ASSERT_EQ(got.size(), c.entries.size()) << c.filter;
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Description, c.entries[i].Description) << c.filter;
            EXPECT_EQ(got[i].Patterns, c.entries[i].Patterns) << c.filter;
        }
    }
}

// KelvorError gives its message and std::exception its what(); any other thrown type, and a null
// pointer, give "Unknown error".
TEST(ErrorText, NamesEachKindOfException) {
    EXPECT_EQ(
        ErrorText(std::make_exception_ptr(KelvorError(QStringLiteral("The data is invalid.")))),
        QStringLiteral("The data is invalid."));
    EXPECT_EQ(ErrorText(std::make_exception_ptr(std::runtime_error("disk full"))),
              QStringLiteral("disk full"));
    EXPECT_EQ(ErrorText(std::make_exception_ptr(42)), QStringLiteral("Unknown error"));
    EXPECT_EQ(ErrorText(nullptr), QStringLiteral("Unknown error"));
    try {
        throw KelvorError(QStringLiteral("Caught"));
    } catch (...) {
        // The exception being handled works the same way.
        EXPECT_EQ(ErrorText(std::current_exception()), QStringLiteral("Caught"));
    }
}

}  // namespace
