/*
 * Tests TIniConfig, which holds connection settings read from the [Config] section of an ini file,
 * along with the TIniFile beneath it and ParseIniInteger. Every test works on Config.ini in a
 * fresh temporary folder. The reading tests check defaults, case-insensitive names, hex and quoted
 * values, clamps and low-byte truncation. The writing tests check that known keys are rewritten in
 * place, new keys are appended, other lines keep their exact bytes, and oversized files are
 * refused. Read-only and missing-folder failures must surface as a KelvorError, an error string or
 * a log line, and a thread polling Snapshot and ManualStoped must see only whole states while the
 * file is rewritten.
 */
#include <atomic>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "IniConfig.h"
#include "IniFile.h"
#include "KelvorError.h"
#include "Logger.h"
#include "TestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// These are the values a missing key leaves: HID connection, host "22352", port 1155, MRX2,
// interval 3000.
struct Expected {
    TConnMode connMode = cmHID;
    const char* host = "22352";
    int port = 1155;
    TMachineType machine = mtMRX2;
    int personable = 0;
    int interval = 3000;
    bool stopped = false;
};

class IniConfigTest : public ::testing::Test {
protected:
    QString file() const { return dir.path() + QStringLiteral("/Config.ini"); }
    QTemporaryDir dir;
};

TEST_F(IniConfigTest, FileTextGivesValues) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file at all
        Expected expected;
    };
    // The cases show the numbering. ConnMode 0, 1 and 2 are serial, Ethernet and HID. MachineType
    // 0, 1, 2 and 3 are MRX1, MRX2, MRX3 and MRX5. An empty host is kept, but an empty or
    // unparsable number falls back to its default. Quotes are stripped only when they match at
    // both ends. A one-byte field keeps value & 0xFF: 256 gives 0 (serial) and 0x103 gives 3
    // (MRX5), while 0x1FF and 260 leave 255 and 4, which are out of range. The interval is clamped
    // to [100, 600000].
    const Case cases[] = {
        {"no file", nullptr, {}},
        {"empty file", "", {}},
        {"other section only", "[Other]\nConnMode=0\nCheckInterval=500\n", {}},
        {"all keys",
         "[Config]\nConnMode=1\nRemoteHost=192.168.1.20\nRemotePort=9100\nMachineType=3\n"
         "Personable=1\nCheckInterval=5000\nManualStoped=1\n",
         {cmEthernet, "192.168.1.20", 9100, mtMRX5, 1, 5000, true}},
        {"names in other case",
         "[CONFIG]\nconnmode=0\nREMOTEHOST=ttyUSB0\nremoteport=115200\n",
         {cmSerial, "ttyUSB0", 115200}},
        {"empty values",
         "[Config]\nCheckInterval=\nRemotePort=\nRemoteHost=\nConnMode=\n",
         {cmHID, "", 1155}},
        {"hexadecimal",
         "[Config]\nRemotePort=0x50\nCheckInterval=0X3E8\nMachineType=0x0\n",
         {cmHID, "22352", 80, mtMRX1, 0, 1000}},
        {"blanks around", "[Config]\n  RemotePort =  42  \n", {cmHID, "22352", 42}},
        {"quoted values",
         "[Config]\nRemoteHost=\"10.0.0.1\"\nRemotePort='9100'\nCheckInterval=\"500\n",
         {cmHID, "10.0.0.1", 9100, mtMRX2, 0, 3000}},
        {"not numbers",
         "[Config]\nRemotePort=12abc\nConnMode=USB\nCheckInterval=1e3\nManualStoped=yes\n",
         {}},
        {"modes out of range", "[Config]\nConnMode=3\nMachineType=4\n", {}},
        {"negative modes", "[Config]\nConnMode=-1\nMachineType=-2\n", {}},
        // One-byte settings keep the low byte of the number; only then is the range checked.
        {"low byte kept",
         "[Config]\nConnMode=256\nMachineType=0x103\n",
         {cmSerial, "22352", 1155, mtMRX5}},
        {"low byte out of range", "[Config]\nConnMode=0x1FF\nMachineType=260\n", {}},
        {"interval too short",
         "[Config]\nCheckInterval=5\n",
         {cmHID, "22352", 1155, mtMRX2, 0, 100}},
        {"interval too long",
         "[Config]\nCheckInterval=999999999\n",
         {cmHID, "22352", 1155, mtMRX2, 0, 600000}},
        {"interval negative",
         "[Config]\nCheckInterval=-3000\n",
         {cmHID, "22352", 1155, mtMRX2, 0, 100}},
        {"number too big", "[Config]\nRemotePort=4294967296\n", {}},
        {"first duplicate wins", "[Config]\nRemotePort=1\nRemotePort=2\n", {cmHID, "22352", 1}},
        {"byte-order mark and CR LF", "\xEF\xBB\xBF[Config]\r\nConnMode=0\r\n", {cmSerial}},
        {"ManualStoped zero", "[Config]\nManualStoped=0\n", {}},
        {"ManualStoped any non-zero", "[Config]\nManualStoped=-7\n", {.stopped = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed first so a "no file" case really has none.
        QFile::remove(file());
        if (c.text) writeFile(file(), c.text);
        TIniConfig config(file());
        EXPECT_EQ(config.ConnMode(), c.expected.connMode);
        EXPECT_EQ(config.RemoteHost(), QLatin1String(c.expected.host));
        EXPECT_EQ(config.RemotePort(), c.expected.port);
        EXPECT_EQ(config.MachineType(), c.expected.machine);
        EXPECT_EQ(config.Personable(), c.expected.personable);
        EXPECT_EQ(config.CheckInterval(), c.expected.interval);
        EXPECT_EQ(config.ManualStoped(), c.expected.stopped);
        // AppActive is true after construction whatever the file says.
        EXPECT_TRUE(config.AppActive());
        config.SetAppActive(true);
    }
}

// The destructor writes ConnMode, RemoteHost, RemotePort, MachineType and CheckInterval in that
// order, as numbers (HID is 2, MRX2 is 1). Personable and ManualStoped are not written.
TEST_F(IniConfigTest, ShutdownWritesTheFiveKeysInOrder) {
    { TIniConfig config(file()); }
    EXPECT_EQ(readFile(file()),
              "[Config]\nConnMode=2\nRemoteHost=22352\nRemotePort=1155\nMachineType="
              "1\nCheckInterval=3000\n");
}

// The heading "[config]" matches Config regardless of case. "machinetype=0" is rewritten in place
// as "MachineType=2" (mtMRX3), and the padded ManualStoped line is kept byte for byte. The four
// new keys go after "Unknown=kept" and before the blank line, with CR LF like the lines around
// them.
TEST_F(IniConfigTest, WriteKeepsEveryOtherLine) {
    writeFile(
        file(),
        "\xEF\xBB\xBF; written by hand\r\n[Window]\r\nLeft=10\r\n\r\n[config]\r\nmachinetype=0\r\n"
        "Personable=1\r\n  ManualStoped = 0 \r\nUnknown=kept\r\n\r\n[Last]\r\nx=y\r\n");
    {
        TIniConfig config(file());
        config.SetConnMode(cmEthernet);
        config.SetRemoteHost(QStringLiteral("10.0.0.5"));
        config.SetRemotePort(9100);
        config.SetMachineType(mtMRX3);
        config.SetCheckInterval(4000);
        config.WriteConfig();
    }
    // The known line is rewritten in place, new keys follow the section's last entry, and
    // nothing else moves.
    EXPECT_EQ(
        readFile(file()),
        "\xEF\xBB\xBF; written by hand\r\n[Window]\r\nLeft=10\r\n\r\n[config]\r\nMachineType=2\r\n"
        "Personable=1\r\n  ManualStoped = 0 "
        "\r\nUnknown=kept\r\nConnMode=1\r\nRemoteHost=10.0.0.5\r\n"
        "RemotePort=9100\r\nCheckInterval=4000\r\n\r\n[Last]\r\nx=y\r\n");
}

// The host value decodes as Greek ("ΑΒ"), while unknown bytes pass through untouched. The last
// line had no line end, so the write adds "\n" after it. The appended keys also end with "\n",
// unlike the CR LF lines above.
TEST_F(IniConfigTest, WriteKeepsTheBytesOfOtherLines) {
    // A file edited on Windows: Greek code page comment and value, mixed line ends, no end
    // after the last line.
    const QByteArray greek = "; \xD1\xF5\xE8\xEC\xDF\xF3\xE5\xE9\xF2";  // "Ρυθμίσεις"
    writeFile(file(),
              greek + "\n[Config]\r\nRemoteHost=\xC1\xC2\r\nUnknown=\xE1\xE2\nPersonable=1");
    {
        TIniConfig config(file());
        EXPECT_EQ(config.RemoteHost(), QString::fromUtf8("ΑΒ"));
        EXPECT_EQ(config.Personable(), 1);
        config.SetRemoteHost(QStringLiteral("10.0.0.5"));
        config.WriteConfig();
    }
    EXPECT_EQ(readFile(file()),
              greek +
                  "\n[Config]\r\nRemoteHost=10.0.0.5\r\nUnknown=\xE1\xE2\nPersonable=1\n"
                  "ConnMode=2\nRemotePort=1155\nMachineType=1\nCheckInterval=3000\n");
}

// The write happens in the destructor. Port -5 is stored and read back as is, with no range check,
// while interval 1 is raised to 100.
TEST_F(IniConfigTest, RoundTrip) {
    {
        TIniConfig config(file());
        config.SetConnMode(cmSerial);
        config.SetRemoteHost(QStringLiteral("ttyS0"));
        config.SetRemotePort(-5);
        config.SetMachineType(mtMRX5);
        config.SetCheckInterval(1);  // held at the lower limit
    }
    TIniConfig again(file());
    EXPECT_EQ(again.ConnMode(), cmSerial);
    EXPECT_EQ(again.RemoteHost(), QStringLiteral("ttyS0"));
    EXPECT_EQ(again.RemotePort(), -5);
    EXPECT_EQ(again.MachineType(), mtMRX5);
    EXPECT_EQ(again.CheckInterval(), 100);
}

TEST_F(IniConfigTest, LineBreaksInAValueCannotAddKeys) {
    {
        TIniConfig config(file());
        // Each CR and each LF becomes a space, so "\r\n" turns into two spaces. The value stays on
        // one line and cannot add a ConnMode key or a heading.
        config.SetRemoteHost(QStringLiteral("10.0.0.1\nConnMode=0\r\n[Other]"));
    }
    TIniConfig again(file());
    EXPECT_EQ(again.ConnMode(), cmHID);
    EXPECT_EQ(again.RemoteHost(), QStringLiteral("10.0.0.1 ConnMode=0  [Other]"));
}

// A lone CR ends a line, as in the other files the program reads. A value never holds one,
// so a setting written back unchanged reads back the same and the file keeps its bytes.
TEST_F(IniConfigTest, ALoneCrEndsALine) {
    struct Case {
        const char* name;
        QByteArray text;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"inside a value", "[Config]\nRemoteHost=10.0.0.1\rConnMode=0\n", "RemoteHost", "10.0.0.1"},
        {"the key after it", "[Config]\nRemoteHost=10.0.0.1\rConnMode=0\n", "ConnMode", "0"},
        {"old Mac line ends", "[Config]\rRemoteHost=ttyS0\rPersonable=1\r", "Personable", "1"},
        {"before a heading", "[Config]\nRemoteHost=a\r[Other]\nRemoteHost=b\n", "RemoteHost", "a"},
        {"CR LF stays one line end", "[Config]\r\nRemoteHost=x\r\n\r\nPersonable=1\r\n",
         "Personable", "1"},
    };
    // Reading a value and writing it back unchanged must leave the file's bytes exactly as they
    // were, and the value must read back the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(), c.text);
        TIniFile ini(file());
        const QString key = QLatin1String(c.key);
        const QString value = ini.ReadString(QStringLiteral("Config"), key, QStringLiteral("none"));
        EXPECT_EQ(value, QLatin1String(c.value));
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Config"), key, value));
        EXPECT_EQ(readFile(file()), c.text);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), key, QString()), value);
    }
}

// A file at the size cap is answered at once: one pass per read, however many keys it holds.
TEST_F(IniConfigTest, ASectionOfManyKeysReadsInLinearTime) {
    // key7, the loop's Key7 and the final KEY7 share a name regardless of case. ReadString takes
    // the first, and ReadSection keeps one entry per name. The list then holds key7 and Key0..KeyN
    // without the other two, so it has N + 1 entries and the last is Key(N), i.e. Key(size - 1).
    QByteArray text = "[Config]\r\nkey7=first\r\n";
    for (int i = 0; text.size() < TIniFile::MaxFileSize - 64; ++i)
        text += "Key" + QByteArray::number(i) + "=1\n";
    text += "KEY7=last\r\n";
    testsupport::writeFile(file(), text);
    const TIniFile ini(file());
    QElapsedTimer timer;
    timer.start();
    const TIniFile::Entries entries = ini.ReadSection(QStringLiteral("Config"));
    // Close to two minutes here when each key was checked against all before it: past the
    // hang guard, which a pass stays far below on a busy machine too.
    EXPECT_LT(timer.elapsed(), testsupport::HangGuardMs);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Config"), QStringLiteral("Key7"), QString()),
              QStringLiteral("first"));  // the first of names alike in case wins
    EXPECT_EQ(entries.back().first, QStringLiteral("Key%1").arg(entries.size() - 1));
}

// Settings are a few hundred bytes: a file at the cap is read, a larger one is not a
// settings file; it is not read, and a write refuses to replace it.
TEST_F(IniConfigTest, AFileOverTheCapIsNeitherReadNorReplaced) {
    const QByteArray head = "[Config]\nCheckInterval=5000\n";
    // The file is exactly MaxFileSize bytes, so it is read and the interval 5000 comes from it.
    const QByteArray atCap = head + QByteArray(TIniFile::MaxFileSize - head.size(), '\n');
    writeFile(file(), atCap);
    {
        TIniConfig config(file());
        EXPECT_EQ(config.CheckInterval(), 5000);
    }
    // One byte over the cap: the file is ignored (interval back to 3000), StoreConfig fails with
    // "too large", and the file keeps its bytes.
    const QByteArray over = atCap + "\n";
    writeFile(file(), over);
    TIniConfig config(file());
    EXPECT_EQ(config.CheckInterval(), 3000);
    QString error;
    EXPECT_FALSE(config.StoreConfig(config.Snapshot(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
    EXPECT_EQ(readFile(file()), over);
}

// ManualStoped rereads the file on each call; ConnMode keeps the value read at creation.
TEST_F(IniConfigTest, ManualStopedFollowsTheFile) {
    TIniConfig config(file());
    EXPECT_FALSE(config.ManualStoped());
    writeFile(file(), "[Config]\nManualStoped=1\n");
    EXPECT_TRUE(config.ManualStoped());
    writeFile(file(), "[Config]\nManualStoped=0\n");
    EXPECT_FALSE(config.ManualStoped());
    // Only ManualStoped follows edits; the rest was read at creation.
    writeFile(file(), "[Config]\nConnMode=0\n");
    EXPECT_EQ(config.ConnMode(), cmHID);
}

// WriteConfig on a read-only file throws. The in-memory values keep the set MachineType and the
// file's ConnMode 0 (serial). Only the destructor's failed write is logged, so the list has
// exactly one message. The observer is reset only after the block so it catches that message.
TEST_F(IniConfigTest, ReadOnlyFileRefusesAndKeepsEverything) {
    const QByteArray before = "[Config]\nConnMode=0\nManualStoped=1\n";
    writeFile(file(), before);
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QStringList logged;
    SetLogObserver([&logged](const QString& text, int) { logged.append(text); });
    {
        TIniConfig config(file());
        config.SetMachineType(mtMRX5);
        try {
            config.WriteConfig();
            ADD_FAILURE() << "no error";
        } catch (const KelvorError& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("Unable to write to %1: the file is read-only").arg(file()));
        }
        EXPECT_EQ(config.MachineType(), mtMRX5);
        EXPECT_EQ(config.ConnMode(), cmSerial);
    }  // the destructor's write fails too: logged, not thrown
    SetLogObserver({});
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(
        logged,
        QStringList{QStringLiteral("Unable to write to %1: the file is read-only").arg(file())});
}

// StoreConfig takes the values into memory only after the file accepted them. Personable, absent
// from the snapshot changes, stays 1. A second store onto a read-only file must return the error
// and leave both the snapshot and the file as after the first store.
TEST_F(IniConfigTest, StoreTakesValuesIntoMemoryOnlyWhenTheFileTookThem) {
    writeFile(file(), "[Config]\nConnMode=2\nPersonable=1\n");
    TIniConfig config(file());
    TConfigSnapshot wanted = config.Snapshot();
    wanted.ConnMode = cmEthernet;
    wanted.RemoteHost = QStringLiteral("10.0.0.7");
    wanted.RemotePort = 1123;
    wanted.MachineType = mtMRX5;
    QString error;
    ASSERT_TRUE(config.StoreConfig(wanted, &error)) << error.toStdString();
    EXPECT_EQ(config.ConnMode(), cmEthernet);
    EXPECT_EQ(config.RemoteHost(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(config.MachineType(), mtMRX5);
    EXPECT_EQ(config.Personable(), 1);
    TIniConfig reread(file());
    EXPECT_EQ(reread.RemoteHost(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(reread.RemotePort(), 1123);
    EXPECT_EQ(reread.MachineType(), mtMRX5);

    const QByteArray before = readFile(file());
    QFile::setPermissions(file(), QFile::ReadOwner);
    TConfigSnapshot refused = wanted;
    refused.ConnMode = cmSerial;
    refused.RemoteHost = QStringLiteral("/dev/ttyUSB0");
    refused.RemotePort = 9600;
    refused.MachineType = mtMRX1;
    EXPECT_FALSE(config.StoreConfig(refused, &error));
    EXPECT_EQ(error, QStringLiteral("Unable to write to %1: the file is read-only").arg(file()));
    const TConfigSnapshot kept = config.Snapshot();
    EXPECT_EQ(kept.ConnMode, cmEthernet);
    EXPECT_EQ(kept.RemoteHost, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(kept.RemotePort, 1123);
    EXPECT_EQ(kept.MachineType, mtMRX5);
    EXPECT_EQ(readFile(file()), before);
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(IniConfigTest, MissingFolderIsARefusedWrite) {
    // Swallows log messages produced while the write into a missing folder fails.
    SetLogObserver([](const QString&, int) {});
    TIniConfig config(dir.path() + QStringLiteral("/none/Config.ini"));
    QString error;
    EXPECT_FALSE(config.TryWriteConfig(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Unable to write to ")));
    SetLogObserver({});
}

TEST_F(IniConfigTest, DetectionThreadSeesWholeStates) {
    // Host and port start equal and the editor always writes them equal. A snapshot with differing
    // host and port would therefore be a torn read. ManualStoped=1 is never rewritten, since
    // WriteConfig writes only five keys, so reading it as false would mean a half-written file was
    // seen.
    writeFile(file(), "[Config]\nManualStoped=1\nRemoteHost=0\nRemotePort=0\n");
    TIniConfig config(file());
    TIniFile editor(file());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> missed{0};
    std::thread detection([&] {
        while (!done) {
            const TConfigSnapshot s = config.Snapshot();
            if (s.RemoteHost != QString::number(s.RemotePort)) ++torn;
            // A read during a write sees the file before or after it, never a half.
            if (!config.ManualStoped()) ++missed;
        }
    });
    for (int i = 1; i <= 100; ++i) {
        QString error;
        EXPECT_TRUE(editor.WriteStrings(QStringLiteral("Config"),
                                        {{QStringLiteral("RemoteHost"), QString::number(i)},
                                         {QStringLiteral("RemotePort"), QString::number(i)}},
                                        &error))
            << error.toStdString();
        // Reloads after each edit; every tenth turn also writes back, so writes from both objects
        // interleave with the polling thread.
        config.ReadConfig();
        if (i % 10 == 0) config.WriteConfig();
    }
    done = true;
    detection.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(config.RemotePort(), 100);
}

// Decimal must fit in int. Hex may use all 32 bits and wraps, so 0xFFFFFFFF is -1, and a sign may
// prefix hex. Surrounding blanks are allowed, but inner blanks, suffixes, a bare prefix or sign,
// and fractions fail.
TEST(ParseIniInteger, Forms) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {" -42 ", true, -42},
        {"+7", true, 7},
        {"0x1F", true, 31},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"-0x10", true, -16},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"0x100000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"1 2", false, 0},
        {"12abc", false, 0},
        {"0x1G", false, 0},
        {"1.5", false, 0},
    };
    for (const Case& c : cases) {
        // Preset so that a success leaving the value untouched would be caught; on failure the
        // value is not checked.
        int value = 12345;
        EXPECT_EQ(ParseIniInteger(QLatin1String(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
