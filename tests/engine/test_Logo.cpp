/*
 * Tests the BMP header parser and the TLogo record class, which turns a print flag and a bitmap
 * file into a logo record and back. MakeBmp builds bitmap files byte by byte. Logo() supplies the
 * shared 126-byte base file, which the refusal cases spoil one field at a time. LogoTest installs
 * a logger that writes into a temporary folder and collects every logged line in a list. A test
 * must take the lines it expects before TearDown checks that none are left. LogoPrintProblem is
 * checked last, against bitmaps the register would print wrongly.
 */
#include "uLogo.h"

#include <climits>
#include <functional>
#include <memory>
#include <utility>

#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "BmpHeader.h"
#include "Logger.h"
#include "TestSupport.h"

// Lets gtest print QString values as quoted text in failure messages instead of raw bytes; being
// at global scope next to QString, gtest finds it by argument-dependent lookup.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using testsupport::hex;

// Writes v little-endian at byte offset at; the array is not grown, so at + 2 must already lie
// inside b.
void PutU16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
// Same as PutU16 for four bytes; at + 4 must lie inside b.
void PutU32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

// A complete BMP file: file header, info header of the given size, palette, pixels.
QByteArray MakeBmp(int width, int height, int bits, int infoSize = 40, quint32 compression = 0) {
    // A 12-byte core header stores width and height in 16 bits and uses 3-byte palette entries;
    // every larger header uses 32-bit sizes and 4-byte entries.
    const bool core = infoSize == 12;
    // Only depths up to 8 bits carry a palette of 2^bits entries, e.g. 1 bit with a 40-byte header
    // gives 2 * 4 = 8 bytes.
    const int palette = bits <= 8 ? (1 << bits) * (core ? 3 : 4) : 0;
    const int offset = 14 + infoSize + palette;
    // Each row is padded to a multiple of 4 bytes: width 48 at 1 bit gives (48 + 31) / 32 * 4 = 8
    // bytes.
    const int row = (width * bits + 31) / 32 * 4;
    // qAbs lets a negative (top-down) height size the file like a positive one. For Logo(), the
    // offset is 14 + 40 + 8 = 62 and the size is 62 + 8 * 8 = 126.
    const int size = offset + row * qAbs(height);
    QByteArray b(size, '\0');
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, quint32(size));
    PutU32(b, 10, quint32(offset));
    PutU32(b, 14, quint32(infoSize));
    if (core) {
        PutU16(b, 18, quint16(width));
        PutU16(b, 20, quint16(height));
        PutU16(b, 22, 1);
        PutU16(b, 24, quint16(bits));
    } else {
        PutU32(b, 18, quint32(width));
        PutU32(b, 22, quint32(height));
        PutU16(b, 26, 1);
        PutU16(b, 28, quint16(bits));
        PutU32(b, 30, compression);
    }
    // Palette and pixel bytes get a nonzero pattern, so a parser that kept only zeros or shifted
    // data would show in byte comparisons.
    for (int i = 0; i < palette; ++i) b[14 + infoSize + i] = char(i * 37);
    for (int i = offset; i < size; ++i) b[i] = char(i * 11);
    return b;
}

// Built once and shared; callers that spoil it must copy it first, as the tests do.
const QByteArray& Logo() {
    static const QByteArray bmp = MakeBmp(48, 8, 1);
    return bmp;
}

// ---- BMP header ---------------------------------------------------------------------

TEST(BmpHeaderTest, AcceptsTheKnownHeaderForms) {
    // Each row names a header form, its bytes and the values the parser must report; the
    // run-length row keeps its 1024-byte palette but only 2 pixel bytes and is still accepted.
    const struct {
        const char* label;
        QByteArray bmp;
        int width, height, bits;
        bool topDown;
    } cases[] = {
        {"core header", MakeBmp(8, 2, 1, 12), 8, 2, 1, false},
        {"info header", MakeBmp(48, 8, 1, 40), 48, 8, 1, false},
        {"52-byte header", MakeBmp(3, 3, 4, 52), 3, 3, 4, false},
        {"56-byte header", MakeBmp(3, 3, 8, 56), 3, 3, 8, false},
        {"version 4 header", MakeBmp(5, 1, 24, 108), 5, 1, 24, false},
        {"version 5 header", MakeBmp(5, 2, 32, 124, 3), 5, 2, 32, false},
        {"top-down rows", MakeBmp(16, -4, 1), 16, 4, 1, true},
        {"16-bit fields", MakeBmp(7, 2, 16, 40, 3), 7, 2, 16, false},
        {"run-length 8-bit", MakeBmp(4, 4, 8, 40, 1).left(14 + 40 + 1024 + 2), 4, 4, 8, false},
    };
    // ASSERT stops at the first refused form, because the field checks after it would read an
    // unfilled header.
    for (const auto& c : cases) {
        TBmpHeader h;
        QString error;
        ASSERT_TRUE(ParseBmpHeader(c.bmp, h, &error)) << c.label << ": " << error.toStdString();
        EXPECT_EQ(h.Width, c.width) << c.label;
        EXPECT_EQ(h.Height, c.height) << c.label;
        EXPECT_EQ(h.BitCount, c.bits) << c.label;
        EXPECT_EQ(h.TopDown, c.topDown) << c.label;
    }
}

// Each case starts from a fresh copy of the 126-byte Logo() and breaks one thing, and the exact
// error text is compared.
TEST(BmpHeaderTest, RefusesWhatIsNoSaneBitmap) {
    const struct {
        const char* label;
        std::function<void(QByteArray&)> spoil;
        const char* error;
    } cases[] = {
        {"signature", [](QByteArray& b) { b[1] = 'A'; }, "not a bitmap file"},
        {"info size", [](QByteArray& b) { PutU32(b, 14, 20); },
         "bitmap header size 20 is not valid"},
        {"header cut",
         [](QByteArray& b) {
             // Claims a 124-byte info header, which would end at byte 138, and then cuts the file
             // to 100 bytes.
             PutU32(b, 14, 124);
             b.truncate(100);
         },
         "bitmap header is cut short"},
        {"width 0", [](QByteArray& b) { PutU32(b, 18, 0); }, "bitmap width 0 is not valid"},
        {"negative width", [](QByteArray& b) { PutU32(b, 18, quint32(-5)); },
         "bitmap width -5 is not valid"},
        {"huge width", [](QByteArray& b) { PutU32(b, 18, 70000); },
         "bitmap width 70000 is not valid"},
        {"height 0", [](QByteArray& b) { PutU32(b, 22, 0); }, "bitmap height 0 is not valid"},
        {"lowest height", [](QByteArray& b) { PutU32(b, 22, quint32(INT_MIN)); },
         "bitmap height 0 is not valid"},
        {"bit count 3", [](QByteArray& b) { PutU16(b, 28, 3); }, "bitmap bit count 3 is not valid"},
        {"bit count 0", [](QByteArray& b) { PutU16(b, 28, 0); }, "bitmap bit count 0 is not valid"},
        {"JPEG inside", [](QByteArray& b) { PutU32(b, 30, 4); },
         "bitmap compression 4 is not supported"},
        {"run length with one bit", [](QByteArray& b) { PutU32(b, 30, 1); },
         "bitmap compression 1 is not supported"},
        {"pixels inside the header", [](QByteArray& b) { PutU32(b, 10, 10); },
         "bitmap pixel offset 10 is outside the data"},
        {"pixels past the end", [](QByteArray& b) { PutU32(b, 10, quint32(b.size())); },
         "bitmap pixel offset 126 is outside the data"},
        {"pixels cut short", [](QByteArray& b) { b.chop(1); }, "bitmap pixels are cut short"},
        {"more rows than bytes", [](QByteArray& b) { PutU32(b, 22, 9); },
         "bitmap pixels are cut short"},
    };
    // The expected messages follow from Logo(): its size of 126 is the offset reported for pixels
    // past the end, and height 9 needs 62 + 9 * 8 = 134 bytes, more than the 126 there.
    for (const auto& c : cases) {
        QByteArray bmp = Logo();
        c.spoil(bmp);
        TBmpHeader h;
        // A sentinel width shows whether the parser wrote into the header even though it failed.
        h.Width = 77;
        QString error;
        EXPECT_FALSE(ParseBmpHeader(bmp, h, &error)) << c.label;
        EXPECT_EQ(error, QLatin1String(c.error)) << c.label;
        EXPECT_EQ(h.Width, 77) << "filled only on success: " << c.label;
    }
}

// The size field at offset 2 is not checked against the data; any value, including 0 and the
// maximum, parses and is reported back unchanged.
TEST(BmpHeaderTest, StoredFileSizeIsOnlyAdvisory) {
    for (quint32 size : {0u, 5u, 0xFFFFFFFFu}) {
        QByteArray bmp = Logo();
        PutU32(bmp, 2, size);
        TBmpHeader h;
        EXPECT_TRUE(ParseBmpHeader(bmp, h)) << size;
        EXPECT_EQ(h.FileSize, size);
    }
}

// Covers every prefix length from 0 up to one byte short, for an info header, a 124-byte header
// and a core header.
TEST(BmpHeaderTest, EveryTruncationIsRefusedWithoutReadingPastIt) {
    for (const QByteArray& full : {Logo(), MakeBmp(3, 3, 24, 124), MakeBmp(8, 2, 1, 12)}) {
        for (qsizetype n = 0; n < full.size(); ++n) {
            // A copy of exactly n bytes, so the sanitizer sees any read past it.
            const QByteArray cut(full.constData(), n);
            TBmpHeader h;
            EXPECT_FALSE(ParseBmpHeader(cut, h)) << n;
        }
    }
}

// ---- TLogo --------------------------------------------------------------------------

// Collects what the engine logs, in a log folder of the test's own; a test that does not
// expect a line fails on it.
class LogoTest : public ::testing::Test {
protected:
    // Swaps the global logger for one writing into this test's temporary folder, keeping the
    // previous one for TearDown; the observer records each text and requires level 0.
    void SetUp() override {
        m_logger = std::make_unique<TLogger>(m_logDir.path());
        m_savedLogger = std::exchange(gLogger, m_logger.get());
        SetLogObserver([this](const QString& text, int level) {
            logs << text;
            EXPECT_EQ(level, 0);
        });
    }
    // Detaches the observer before restoring the previous logger, then fails the test if any
    // logged line was never taken.
    void TearDown() override {
        SetLogObserver({});
        gLogger = m_savedLogger;
        EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char('\n')).toStdString();
    }
    // Returns the collected lines and empties the list, so the check in TearDown passes only for
    // lines a test has claimed.
    QStringList takeLogs() { return std::exchange(logs, {}); }

    // A logo with every field set to something a parse would have to change.
    static void Preset(TLogo& logo) {
        logo.Print = false;
        logo.LogoIndex = 9;
        logo.PrintLogoNum = 8;
        logo.BitMap = hex("AA");
        logo.setMemory(hex("BB"));
    }
    // Packs every field, the bitmap and the memory as hex into one string, so one comparison shows
    // whether anything changed.
    static QString State(const TLogo& logo) {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(logo.Print)
            .arg(logo.LogoIndex)
            .arg(logo.PrintLogoNum)
            .arg(QString::fromLatin1(logo.BitMap.toHex()),
                 QString::fromLatin1(logo.Memory().toHex()));
    }

    QStringList logs;

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<TLogger> m_logger;
    TLogger* m_savedLogger = nullptr;
};

// Execute must produce one flag byte followed by the bitmap exactly as given: a wrong stored size,
// set reserved bytes and trailing bytes are not normalised.
TEST_F(LogoTest, PackIsThePrintFlagAndTheFileVerbatim) {
    QByteArray odd = Logo();
    PutU32(odd, 2, 12345);  // a wrong stored size and set reserved bytes travel unchanged
    PutU32(odd, 6, 0xDEADBEEF);
    odd.append("tail");
    const struct {
        bool print;
        QByteArray bmp;
        QByteArray record;
    } cases[] = {
        {true, Logo(), hex("01") + Logo()},
        {false, Logo(), hex("00") + Logo()},
        {true, odd, hex("01") + odd},
        {false, QByteArray(), hex("00")},
    };
    // Memory is preset to other bytes, and Execute runs twice, to show that each pack replaces the
    // record rather than appending to it; an empty bitmap packs to the flag byte alone.
    for (const auto& c : cases) {
        TLogo logo;
        logo.Print = c.print;
        logo.BitMap = c.bmp;
        logo.setMemory(hex("99 99"));
        ASSERT_TRUE(logo.Execute());
        EXPECT_EQ(logo.Memory(), c.record);
        ASSERT_TRUE(logo.Execute());
        EXPECT_EQ(logo.Memory(), c.record) << "a second pack replaces the first";
    }
}

// Execute checks BitMap with the header parser; on failure it leaves Memory as it was and logs one
// line ending in the parser's message.
TEST_F(LogoTest, PackOfBytesThatAreNoBitmapFails) {
    TLogo logo;
    logo.BitMap = QByteArray("BM not really");
    logo.setMemory(hex("01 02"));
    EXPECT_FALSE(logo.Execute());
    EXPECT_EQ(logo.Memory(), hex("01 02"));
    EXPECT_EQ(takeLogs(), QStringList{QStringLiteral("Logo.Execute Error, not a bitmap file")});
}

// A record may carry up to three bytes before the bitmap, in order: print flag, LogoIndex,
// PrintLogoNum. Fields with no byte keep their preset values, and any nonzero flag means print.
// The last cases use bytes equal to the B and M of the signature, and the bitmap is still found
// after them.
TEST_F(LogoTest, PrefixBytesSetTheFieldsTheyCarry) {
    const struct {
        const char* prefix;
        bool print;
        int logoIndex, printLogoNum;
    } cases[] = {
        {"", true, 9, 8},  // a bare file is printed
        {"00", false, 9, 8},
        {"05", true, 9, 8},
        {"00 07", false, 7, 8},
        {"01 07 02", true, 7, 2},
        {"00 00 00", false, 0, 0},
        {"42", true, 9, 8},        // a flag byte that is the letter B
        {"42 4D", true, 0x4D, 8},  // flag and index that spell BM
        {"42 42 4D", true, 0x42, 0x4D},
    };
    // After UnExecute, Memory holds only the bitmap file, without the prefix bytes.
    for (const auto& c : cases) {
        TLogo logo;
        Preset(logo);
        ASSERT_TRUE(logo.UnExecute(hex(c.prefix) + Logo())) << c.prefix;
        EXPECT_EQ(logo.Print, c.print) << c.prefix;
        EXPECT_EQ(logo.LogoIndex, c.logoIndex) << c.prefix;
        EXPECT_EQ(logo.PrintLogoNum, c.printLogoNum) << c.prefix;
        EXPECT_EQ(logo.BitMap, Logo()) << c.prefix;
        EXPECT_EQ(logo.Memory(), Logo()) << c.prefix;
    }
}

// A 124-byte header, a wrong stored size and 5 trailing bytes survive UnExecute and a later
// Execute unchanged.
TEST_F(LogoTest, ReceivedFileIsKeptByteForByte) {
    QByteArray received = MakeBmp(20, 3, 8, 124);
    PutU32(received, 2, 1);  // the stored size is advisory
    received.append(QByteArray(5, '\x7E'));
    TLogo logo;
    ASSERT_TRUE(logo.UnExecute(hex("01 02 03") + received));
    EXPECT_EQ(logo.BitMap, received);
    ASSERT_TRUE(logo.Execute());
    EXPECT_EQ(logo.Memory(), hex("01") + received);
}

// An empty buffer succeeds, changes no field and logs nothing.
TEST_F(LogoTest, EmptyBufferChangesNothing) {
    TLogo logo;
    Preset(logo);
    const QString before = State(logo);
    EXPECT_TRUE(logo.UnExecute(QByteArray()));
    EXPECT_EQ(State(logo), before);
}

// Each refused buffer must leave every field as preset and log exactly one line. The byte counts
// in the messages are the buffer lengths: 3 + 124 = 127 for "B then no M" and 4 + 126 = 130 for
// four prefix bytes, one more than the three allowed.
TEST_F(LogoTest, DataWithoutABitmapIsRefusedAndChangesNothing) {
    QByteArray badHeader = Logo();
    PutU32(badHeader, 14, 20);
    const struct {
        const char* label;
        QByteArray data;
        const char* log;
    } cases[] = {
        {"one flag byte", hex("01"), "no bitmap file in 1 bytes of logo data"},
        {"two bytes", hex("01 02"), "no bitmap file in 2 bytes of logo data"},
        {"a lone B", hex("42"), "no bitmap file in 1 bytes of logo data"},
        {"B then no M", hex("00 42 00") + Logo().mid(2),
         "no bitmap file in 127 bytes of logo data"},
        {"only the signature", QByteArray("BM"), "not a bitmap file"},
        {"four prefix bytes", hex("01 02 03 04") + Logo(),
         "no bitmap file in 130 bytes of logo data"},
        {"bad header", hex("01") + badHeader, "bitmap header size 20 is not valid"},
        {"noise", QByteArray(300, '\x11'), "no bitmap file in 300 bytes of logo data"},
    };
    // A bare "BM" is found as a bitmap and fails on its header, so its message comes from the
    // parser, not from the search.
    for (const auto& c : cases) {
        TLogo logo;
        Preset(logo);
        const QString before = State(logo);
        EXPECT_FALSE(logo.UnExecute(c.data)) << c.label;
        EXPECT_EQ(State(logo), before) << c.label;
        EXPECT_EQ(takeLogs(),
                  QStringList{QStringLiteral("Logo.UnExecute Error, ") + QLatin1String(c.log)})
            << c.label;
    }
}

// Starts at length 1, since an empty buffer succeeds (see EmptyBufferChangesNothing); every other
// cut of the three prefix bytes plus bitmap must fail with one logged line.
TEST_F(LogoTest, EveryTruncationIsRefusedAndChangesNothing) {
    const QByteArray record = hex("01 07 02") + Logo();
    for (qsizetype n = 1; n < record.size(); ++n) {
        TLogo logo;
        Preset(logo);
        const QString before = State(logo);
        EXPECT_FALSE(logo.UnExecute(QByteArray(record.constData(), n))) << n;
        EXPECT_EQ(State(logo), before) << n;
        EXPECT_EQ(takeLogs().size(), 1) << n;
    }
}

// A failed load returns the parser's error and keeps the bitmap loaded before it.
TEST_F(LogoTest, LoadsABitmapFileAndKeepsTheOldOneOnFailure) {
    TLogo logo;
    ASSERT_TRUE(logo.LoadBitMap(Logo()));
    QString error;
    EXPECT_FALSE(logo.LoadBitMap(Logo().left(100), &error));
    EXPECT_EQ(error, QStringLiteral("bitmap pixels are cut short"));
    EXPECT_EQ(logo.BitMap, Logo());
}

// The logo has no table sizes, so length, count and size are all 0. UnExecuteFile reads the whole
// file as one record, and the "00 03" prefix gives Print false and LogoIndex 3.
TEST_F(LogoTest, LogoFileIsReadWholeAndHasNoTableSizes) {
    TDbConfig config;
    ASSERT_TRUE(config.Execute(DefaultConfigValues(mtMRX5)));
    TLogo logo;
    logo.setConfig(&config);
    EXPECT_EQ(logo.DbLength(), 0);
    EXPECT_EQ(logo.DbCount(), 0);
    EXPECT_EQ(logo.DbSize(), 0);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("logo1.bmp"));
    testsupport::writeFile(file, hex("00 03") + Logo());
    ASSERT_TRUE(logo.UnExecuteFile(file));
    EXPECT_FALSE(logo.Print);
    EXPECT_EQ(logo.LogoIndex, 3);
    EXPECT_EQ(logo.BitMap, Logo());
}

// Each case lists texts the problem description must contain. An empty list means no problem, and
// data that is not a bitmap also reports none. 385 is LogoPrintWidth + 1, one dot wider than
// allowed.
TEST(LogoPrintProblemTest, NamesWhatTheRegisterWouldPrintWrongly) {
    const struct {
        const char* what;
        QByteArray bmp;
        QStringList mentions;  // empty: no problem
    } cases[] = {
        {"1-bit at the print width", MakeBmp(LogoPrintWidth, 40, 1), {}},
        {"1-bit, narrow", MakeBmp(8, 8, 1, 12), {}},
        {"24-bit", MakeBmp(100, 20, 24), {QStringLiteral("24 bits per pixel")}},
        {"1-bit, one dot too wide",
         MakeBmp(LogoPrintWidth + 1, 10, 1),
         {QStringLiteral("385 dots wide")}},
        {"8-bit and too wide",
         MakeBmp(600, 10, 8),
         {QStringLiteral("8 bits per pixel"), QStringLiteral("600 dots wide")}},
        {"no bitmap", QByteArray("BMnothing"), {}},
        {"empty", QByteArray(), {}},
    };
    // Checks that a problem is reported exactly when one is expected, and that each expected text
    // appears in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString problem = LogoPrintProblem(c.bmp);
        EXPECT_EQ(problem.isEmpty(), c.mentions.isEmpty()) << problem.toStdString();
        for (const QString& m : c.mentions)
            EXPECT_TRUE(problem.contains(m)) << problem.toStdString();
    }
}

}  // namespace
