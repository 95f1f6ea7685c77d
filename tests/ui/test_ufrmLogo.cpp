/*
 * Tests for the logo page. Each test builds the page over its own temporary working folder and
 * feeds it logo records in one of four ways: working files, restored data files, SetLogoMemory, or
 * the register simulator. It then checks the bitmaps, print flags, shown images, dialogs and
 * logged lines that result. The fixture installs a language file, a log observer and the data
 * module before each test, and TearDown undoes them in reverse order. The helpers build 1-bit and
 * Qt-written bitmaps, logo records (a flag byte followed by a bitmap) and whole-data chunks. Tests
 * that need the register call connectRegister before makePage.
 */
#include "ufrmLogo.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BmpHeader.h"
#include "Connector.h"
#include "DBManager.h"
#include "DbClassRegistry.h"
#include "EcrSimulator.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"
#include "LangFile.h"
#include "Logger.h"
#include "QtPrinters.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uLogo.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The simulator table that the upload and download tests read and set to see the register's copy
// of the logo record.
constexpr int LogoTable = 0x03;

// A 1-bit bitmap whose dots follow a pattern of the seed, so that two of them differ.
QByteArray monoBitmap(int width, int height, int seed) {
    // BlankBitmap supplies a valid header, and the parsed PixelOffset keeps the loop off it, so
    // only dot bytes change and the result still parses as a bitmap.
    QByteArray bmp = BlankBitmap(width, height);
    TBmpHeader header;
    EXPECT_TRUE(ParseBmpHeader(bmp, header));
    // Each dot byte is (index × seed) & 0xFF; with seed 3, the byte at index 62 becomes 186.
    // Different seeds give different bytes at most indices, so two logos with equal sizes still
    // compare unequal.
    for (qsizetype i = header.PixelOffset; i < bmp.size(); ++i) bmp[i] = char((i * seed) & 0xFF);
    return bmp;
}

// A bitmap file as Qt writes it (24 bits per pixel).
QByteArray colourBitmap(int width, int height) {
    // An RGB32 image saved as BMP gives the colour bitmap that the open test expects to be loaded
    // with a bits-per-pixel warning.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT because the helper returns a value; a failed save shows up as an
    // empty result.
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    return bytes;
}

// A logo record as the page stores and packs it: one flag byte, 1 to print or 0 not to, then the
// bitmap unchanged. So record(true, bmp) is one byte longer than bmp.
QByteArray record(bool print, const QByteArray& bmp) {
    return QByteArray(1, print ? '\1' : '\0') + bmp;
}

// One chunk of a whole-data file.
QByteArray chunk(char tag, const QByteArray& data) {
    // The chunk layout is WholeDataMark, the tag, the data length as four big-endian bytes, then
    // the data. A length of 300 is written as 00 00 01 2C.
    QByteArray out;
    out.append(WholeDataMark).append(tag);
    const quint32 n = quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((n >> shift) & 0xFF));
    return out + data;
}

// The logo page over a working folder of its own, with the data module, the scripted prompts
// and a recording progress; the register is a simulator on loopback.
class LogoPageTest : public ::testing::Test {
protected:
    // Class registration comes first because the data module is built on it. The previous language
    // file is kept so TearDown can put it back. The working folder sits inside the temporary
    // directory. Every logged text is collected so TearDown can check it.
    void SetUp() override {
        InitDbClasses();
        oldLang = gLangIni;
        gLangIni = &lang;
        ResetLanguageStrings();
        const QString work = dir.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(work));
        files = WorkingFileNames(work, dir.filePath(QStringLiteral("none.Qendal")));
        SetLogObserver([this](const QString& text, int) { logged << text; });
        module = std::make_unique<Tdm>(files, gDbConfig);
        dm = module.get();
    }
    // Every logged line fails the test unless it opened with the logo record's UnExecute error and
    // the test set unExecuteLogged. Release then runs in reverse of setup.
    void TearDown() override {
        // The engine logs only what a test expects.
        for (const QString& line : logged)
            EXPECT_TRUE(unExecuteLogged &&
                        line.startsWith(QStringLiteral("Logo.UnExecute Error, ")))
                << line.toStdString();
        page.reset();
        // The global pointer is cleared before the connector it points to is freed, so it never
        // refers to a destroyed object.
        gConnector = nullptr;
        conn.reset();
        sim.reset();
        dm = nullptr;
        module.reset();
        SetLogObserver({});
        gLangIni = oldLang;
        // The note items and language strings return to English defaults, so a test that loaded
        // other titles (as Rendering does) leaves nothing behind for the next test.
        DefaultNoteItems = EnglishNoteItems();
        ResetLanguageStrings();
        DoneDbClasses();
    }
    // Make reports why construction failed through the error string, which the assertion prints.
    void makePage() {
        QString error;
        page = TfrmBase::Make<TfrmLogo>(&error);
        ASSERT_TRUE(page) << error.toStdString();
    }
    // Working files in logo order: index 0 holds logo 1, index 3 holds logo 4.
    std::array<QString, 4> logoFiles() const {
        return {files.LogoFile, files.LogoFile1, files.LogoFile2, files.LogoFile3};
    }
    // A data file with the model's data set and the given logo records (absent: no chunk).
    QString dataFile(const QString& name, const std::array<std::optional<QByteArray>, 4>& logos) {
        TWholeData parts;
        QString error;
        EXPECT_TRUE(ParseWholeData(BuildTemplateData(mtMRX2), parts, &error));
        QByteArray bytes = chunk(ParameterChunkTag, *parts.Parameter);
        for (size_t i = 0; i < logos.size(); ++i)
            if (logos[i]) bytes += chunk(LogoChunkTags[i], *logos[i]);
        bytes += parts.DataBase;
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Port 0 lets the system choose a free port, which tcpPort reads back. The page reaches the
    // register through gConnector, and ProbeDevice must succeed before any upload or download; on
    // failure the progress status explains why.
    void connectRegister() {
        sim = std::make_unique<TEcrSimulator>();
        QString error;
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        conn = MakeLoopbackConnector(sim->tcpPort());
        gConnector = conn.get();
        ASSERT_TRUE(ProbeDevice()) << progress.status.toStdString();
    }

    QTemporaryDir dir;
    TFileNames files;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<TfrmLogo> page;
    std::unique_ptr<TEcrSimulator> sim;
    std::unique_ptr<TConnector> conn;
    TLangFile lang;
    TLangFile* oldLang = nullptr;
    // Answers and records the page's dialogs. Each expect call queues what the next prompt must
    // be.
    ScriptedPrompts prompts;
    FakeProgress progress;
    QStringList logged;
    bool unExecuteLogged = false;  // the test feeds records that are no logos
};

// With a Greek section, the captions come from the language file while the fixed properties do
// not. These are the class name, title, the two commands, the 512-byte pack size and the hidden
// logo-number controls. Only logo 1's group is shown, and each open button carries its logo index
// as its tag.
TEST_F(LogoPageTest, PageIsTheLogoTableWithOneVisibleLogoAndItsCaptions) {
    lang.LoadFromData(QStringLiteral("[frmLogo]\nbtnOpen=Άνοιγμα\nbtnSaveAs=Αποθήκευση ως...\n"
                                     "chkPrint=Εκτύπωση\n")
                          .toUtf8());
    makePage();
    EXPECT_EQ(page->objectName(), QStringLiteral("frmLogo"));
    EXPECT_EQ(page->DBClass()->ClassName(), QStringLiteral("TLogo"));
    EXPECT_EQ(page->Title(), QStringLiteral("Logo"));
    EXPECT_EQ(page->Command(0), 0xA003);
    EXPECT_EQ(page->Command(1), 0x6003);
    EXPECT_EQ(page->GetPackSize(), 512);
    EXPECT_EQ(page->chkPrint->text(), QStringLiteral("Εκτύπωση"));
    EXPECT_TRUE(page->cbbPrintLogoNum->isHidden());
    EXPECT_TRUE(page->lbLgoNum->isHidden());
    for (int i = 0; i < TfrmLogo::LogoCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->grpLogo[size_t(i)]->isHidden(), i != 0);
        EXPECT_EQ(page->grpLogo[size_t(i)]->title(), QStringLiteral("Logo...%1").arg(i + 1));
        EXPECT_EQ(page->grpLogo[size_t(i)]->size(), QSize(494, 295));
        EXPECT_EQ(page->btnOpen[size_t(i)]->text(), QStringLiteral("Άνοιγμα"));
        EXPECT_EQ(page->btnSaveAs[size_t(i)]->text(), QStringLiteral("Αποθήκευση ως..."));
        EXPECT_EQ(page->btnOpen[size_t(i)]->property("tag").toInt(), i);
    }
    EXPECT_EQ(page->imgLogo[1]->objectName(), QStringLiteral("imgLogo1"));
    EXPECT_EQ(page->btnSaveAs[3]->objectName(), QStringLiteral("btnSaveAs3"));

    // Without a section of the page, its captions are saved, the print box's among them.
    page.reset();
    // A language file with no frmLogo section becomes current, so the page finds no captions. On
    // FormDestroy it writes its defaults into that file, while imgLogo gets no entry and reads
    // back as the given default.
    TLangFile empty;
    gLangIni = &empty;
    makePage();
    page->FormDestroy();
    const QString s = QStringLiteral("frmLogo");
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("chkPrint"), {}), QStringLiteral("Print"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("btnSaveAs"), {}), QStringLiteral("Save As..."));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("Caption"), {}), QStringLiteral("Logo"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("imgLogo"), QStringLiteral("none")),
              QStringLiteral("none"));
    // The page is destroyed while the local language file still exists, and gLangIni is pointed
    // back at the fixture's file so it never refers to the local one after the test returns.
    page.reset();
    gLangIni = &lang;
}

TEST_F(LogoPageTest, RefreshShowsEachLogoWithItsOwnPrintFlag) {
    // Logos 2 and 4 print, and logos 1 and 3 do not. Widths are 16, 24, 32 and 40 with seeds 3 to
    // 6, so every logo differs.
    const bool flags[] = {false, true, false, true};
    std::array<QByteArray, 4> bitmaps;
    for (int i = 0; i < 4; ++i) {
        bitmaps[size_t(i)] = monoBitmap(16 + 8 * i, 8, i + 3);
        writeFile(logoFiles()[size_t(i)], record(flags[i], bitmaps[size_t(i)]));
    }
    makePage();
    ASSERT_TRUE(page->RefreshData());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page->LogoBitmap(i), bitmaps[size_t(i)]);
        EXPECT_EQ(page->LogoPrint(i), flags[i]);
        // LogoBitmap, LogoPrint and ShownImage count logos from 0, while GetLogoMemory counts them
        // from 1.
        EXPECT_EQ(page->ShownImage(i).width(), 16 + 8 * i);
        // Each record packs with its own flag.
        EXPECT_EQ(page->GetLogoMemory(i + 1), record(flags[i], bitmaps[size_t(i)]));
    }
    EXPECT_FALSE(page->chkPrint->isChecked());  // logo 1's flag, not the last one read
    // The print box edits logo 1's flag only. Logo 3 stays unset.
    page->chkPrint->setChecked(true);
    EXPECT_TRUE(page->LogoPrint(0));
    EXPECT_FALSE(page->LogoPrint(2));
}

TEST_F(LogoPageTest, LogosOfThePreviousDataSetNeverStay) {
    makePage();
    const QByteArray a = monoBitmap(24, 8, 5);
    const QString withLogos =
        dataFile(QStringLiteral("a.Qendal"),
                 {record(true, a), record(true, a), record(true, a), record(false, a)});
    // All four chunks are present, and logo 1's flag is set, so the box ends up checked.
    ASSERT_TRUE(dm->Restore(withLogos));
    ASSERT_TRUE(page->RefreshData());
    EXPECT_TRUE(page->chkPrint->isChecked());
    EXPECT_EQ(page->LogoBitmap(3), a);

    // Without logo chunks: nothing of the previous set, on screen or in the working folder.
    ASSERT_TRUE(dm->Restore(dataFile(QStringLiteral("b.Qendal"), {})));
    for (const QString& f : logoFiles()) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(page->RefreshData());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(page->LogoBitmap(i).isEmpty()) << i;
        EXPECT_FALSE(page->LogoPrint(i)) << i;
        EXPECT_TRUE(page->ShownImage(i).isNull()) << i;
    }
    EXPECT_FALSE(page->chkPrint->isChecked());

    // Only logo 1 carried: the other three are empty, not the ones of before.
    ASSERT_TRUE(dm->Restore(withLogos));
    ASSERT_TRUE(page->RefreshData());
    // The previous set is loaded again first, so the test proves that a partial set empties logos
    // 2 to 4 instead of keeping the old ones.
    ASSERT_TRUE(dm->Restore(dataFile(QStringLiteral("c.Qendal"), {record(false, a)})));
    EXPECT_TRUE(page->RefreshData());
    EXPECT_EQ(page->LogoBitmap(0), a);
    EXPECT_TRUE(page->LogoBitmap(1).isEmpty());
    EXPECT_FALSE(page->LogoPrint(2));
}

TEST_F(LogoPageTest, DamagedOrImagelessWorkingLogoFiles) {
    unExecuteLogged = true;
    const QByteArray good = monoBitmap(16, 8, 7);
    // Each case gives the content of logo 2's working file, whether RefreshData succeeds, and logo
    // 2's bitmap and flag afterwards.
    const struct {
        const char* what;
        QByteArray logo2;  // the working file of logo 2
        bool refreshed;
        QByteArray shown2;
        bool print2;
    } cases[] = {
        {"no bitmap at all", QByteArray("\1garbage"), false, {}, false},
        {"a cut bitmap", record(true, good.left(good.size() - 9)), false, {}, false},
        {"the print flag alone", QByteArray(1, '\1'), true, {}, true},
        {"empty file", QByteArray(), true, {}, false},
    };
    // Each pass rewrites logos 1 and 3 as good records with the flag set and removes logo 4's
    // file. A fresh page is made each time, so no case depends on the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(files.LogoFile, record(true, good));
        writeFile(files.LogoFile1, c.logo2);
        writeFile(files.LogoFile2, record(true, good));
        QFile::remove(files.LogoFile3);
        makePage();
        // A different logo 2 is put on screen before the refresh, to show that even a failed read
        // leaves it empty rather than stale.
        page->SetLogoMemory(2, record(true, monoBitmap(8, 8, 1)));  // shown before
        logged.clear();
        // A file with no bitmap or a cut one makes the refresh fail with exactly one logged error.
        // A flag byte alone, or an empty file, reads as no bitmap with that flag, or with no flag
        // when the file is empty.
        EXPECT_EQ(page->RefreshData(), c.refreshed);
        // A damaged file is logged as the record's own failure.
        EXPECT_EQ(logged.filter(QStringLiteral("Logo.UnExecute Error, ")).size(),
                  c.refreshed ? 0 : 1)
            << logged.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(page->LogoBitmap(1), c.shown2);
        EXPECT_EQ(page->LogoPrint(1), c.print2);
        // The others are as their files say.
        EXPECT_EQ(page->LogoBitmap(0), good);
        EXPECT_TRUE(page->chkPrint->isChecked());
        EXPECT_EQ(page->LogoBitmap(2), good);
        EXPECT_TRUE(page->LogoBitmap(3).isEmpty());
    }
}

TEST_F(LogoPageTest, OpenTakesBitmapsVerbatimAndWarnsWhatWouldPrintWrongly) {
    enum Outcome { Loaded, Warned, Refused, Nothing };
    // Loaded and Warned both take the file unchanged, Refused keeps the previous bitmap after an
    // error, and Nothing is a cancelled dialog. The message is looked for in the last prompt's
    // text.
    const struct {
        const char* what;
        QByteArray bytes;  // written to the chosen file (empty name: the dialog is cancelled)
        const char* name;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"1-bit within the print width", monoBitmap(LogoPrintWidth, 40, 9), "ok.bmp", Loaded, ""},
        {"24-bit", colourBitmap(60, 20), "colour.bmp", Warned, "24 bits per pixel"},
        {"1-bit, too wide", monoBitmap(LogoPrintWidth + 16, 20, 3), "wide.bmp", Warned,
         "400 dots wide"},
        {"no bitmap", QByteArray("hello, not a picture"), "text.bmp", Refused,
         "is not a bitmap file"},
        {"a cut bitmap", monoBitmap(64, 64, 2).left(100), "cut.bmp", Refused,
         "is not a bitmap file"},
        {"missing file", QByteArray(), "missing.bmp", Refused, "missing.bmp"},
        {"cancelled", QByteArray(), "", Nothing, ""},
    };
    makePage();
    const QByteArray before = monoBitmap(8, 8, 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Logos 1 and 3 are tried. Each starts from the same earlier bitmap, with the flag set
        // only for logo 1, so the test can check that opening never touches the flag.
        for (int tag : {0, 2}) {
            page->SetLogoMemory(tag + 1, record(tag == 0, before));
            QString path;
            if (*c.name) {
                path = dir.filePath(QLatin1String(c.name));
                if (!c.bytes.isEmpty()) writeFile(path, c.bytes);
            }
            prompts.expectOpenFile(path);
            if (c.outcome == Warned) prompts.expectWarning();
            if (c.outcome == Refused) prompts.expectError();
            page->btnOpen[size_t(tag)]->click();
            EXPECT_EQ(prompts.lastFileQuestion.Filter, QStringLiteral("Bitmaps (*.bmp)|*.bmp"));
            if (*c.message) {
                EXPECT_TRUE(prompts.asked.last().contains(QLatin1String(c.message)))
                    << prompts.asked.last().toStdString();
            }
            const bool loaded = c.outcome == Loaded || c.outcome == Warned;
            EXPECT_EQ(page->LogoBitmap(tag), loaded ? c.bytes : before);
            EXPECT_EQ(page->LogoPrint(tag), tag == 0);  // the flag stays the logo's
            // The image is never null: it is either the new bitmap or the earlier one.
            EXPECT_EQ(page->ShownImage(tag).isNull(), false);
        }
    }
}

TEST_F(LogoPageTest, SaveAsWritesTheBitmapVerbatimUnderABmpName) {
    makePage();
    const QByteArray bmp = monoBitmap(40, 16, 13);
    page->SetLogoMemory(1, record(true, bmp));
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"logo.png", "logo.bmp"},
        {"plain", "plain.bmp"},
        {"two.dots.bmp", "two.dots.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        prompts.expectSaveFile(dir.filePath(QLatin1String(c.chosen)));
        page->btnSaveAs[0]->click();
        EXPECT_EQ(readFile(dir.filePath(QLatin1String(c.written))), bmp);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("logo.png"))));

    // A read-only file is left as it was, and said so.
    const QString locked = dir.filePath(QStringLiteral("locked.bmp"));
    writeFile(locked, "old");
    // The file is made read-only so that the write fails. The test then expects an error prompt
    // and the old content unchanged.
    QFile::setPermissions(locked, QFile::ReadOwner);
    prompts.expectSaveFile(locked);
    prompts.expectError();
    page->btnSaveAs[0]->click();
    EXPECT_EQ(readFile(locked), QByteArray("old"));

    // "logo.png" names logo.bmp, which exists now: asked first, No keeps it.
    writeFile(dir.filePath(QStringLiteral("logo.bmp")), "mine");
    prompts.expectSaveFile(dir.filePath(QStringLiteral("logo.png")));
    prompts.expectYesNo(false);
    page->btnSaveAs[0]->click();
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("logo.bmp"))), QByteArray("mine"));

    // An empty logo has nothing to save: no dialog, a word why.
    prompts.expectInformation();
    page->btnSaveAs[1]->click();
    prompts.expectSaveFile(QString());  // cancelled
    page->btnSaveAs[0]->click();
}

TEST_F(LogoPageTest, LogoRecordsInAndOut) {
    makePage();
    const QByteArray one = monoBitmap(16, 8, 3), two = monoBitmap(24, 8, 4);
    // Bitmap with prefix bytes: print flag, logo index, print-logo number.
    QByteArray prefixed = QByteArray("\x01\x02\x03", 3) + two;
    ASSERT_TRUE(page->SetLogoMemory(2, prefixed));
    EXPECT_EQ(page->cbbPrintLogoNum->currentIndex(), 2);
    EXPECT_EQ(page->LogoBitmap(1), two);
    EXPECT_TRUE(page->LogoPrint(1));
    EXPECT_FALSE(page->chkPrint->isChecked());  // logo 1's flag is its own
    ASSERT_TRUE(page->SetLogoMemory(1, record(false, one)));
    // A plain one-byte-prefix record leaves the combo with no selection.
    EXPECT_EQ(page->cbbPrintLogoNum->currentIndex(), -1);

    // Refused records change nothing.
    unExecuteLogged = true;
    // Each of these fails to parse: a flag followed by a truncated bitmap start, text, and two
    // bytes. Index 5 lies outside logos 1 to 4. None of them changes what was stored.
    for (const QByteArray& bad : {QByteArray("\1BMxx"), QByteArray("nothing"), QByteArray(2, 'B')})
        EXPECT_FALSE(page->SetLogoMemory(1, bad));
    EXPECT_FALSE(page->SetLogoMemory(5, record(true, one)));
    EXPECT_EQ(page->LogoBitmap(0), one);
    EXPECT_EQ(page->GetLogoMemory(1), record(false, one));
    EXPECT_EQ(page->GetLogoMemory(2), record(true, two));
    // A logo with no bitmap packs as its flag byte alone. Index 0 names no logo and packs as
    // nothing.
    EXPECT_EQ(page->GetLogoMemory(3), QByteArray(1, '\0'));  // no bitmap: the flag alone
    EXPECT_TRUE(page->GetLogoMemory(0).isEmpty());
}

TEST_F(LogoPageTest, Logo1GoesToTheRegisterAndComesBackVerbatim) {
    connectRegister();
    makePage();
    // 1,598 bytes: the flag block, then pieces of 512, 512, 512 and 62.
    const QByteArray bmp = monoBitmap(LogoPrintWidth, 32, 17);
    page->SetLogoMemory(1, record(false, bmp));
    // The flag is set through the box after the record was stored unflagged, so the register must
    // receive the box's value.
    page->chkPrint->setChecked(true);
    page->SetLogoMemory(2, record(true, monoBitmap(8, 8, 2)));
    ASSERT_TRUE(page->UpLoadData()) << progress.status.toStdString();
    EXPECT_EQ(page->LogoIndex(), 1);
    EXPECT_EQ(sim->table(LogoTable), record(true, bmp));  // logo 1 only, byte for byte
    QList<int> sizes;
    for (const auto& e : sim->transcript())
        if (e.command == LogoUpLoadCommand) sizes << e.dataLength;
    QList<int> expected{1};
    // The upload sends the one-byte flag block first, then the bitmap in pieces of up to 512
    // bytes. For LogoPrintWidth × 32 at one bit per dot the bitmap is 1,598 bytes, split as 512,
    // 512, 512 and 62.
    for (qsizetype at = 0; at < bmp.size(); at += 512)
        expected << int(qMin<qsizetype>(512, bmp.size() - at));
    EXPECT_EQ(sizes, expected);
    EXPECT_EQ(progress.status, QStringLiteral("Upload \"Logo\" "));

    // The register's logo replaces logo 1 and its flag; the others stay.
    const QByteArray other = monoBitmap(200, 48, 23);
    // The download must take the register's unflagged 200×48 logo into logo 1 and clear the box,
    // while logo 2 and its flag stay the same.
    ASSERT_TRUE(sim->setTable(LogoTable, record(false, other)));
    const QByteArray logo2 = page->LogoBitmap(1);
    ASSERT_TRUE(page->DownLoadData()) << progress.status.toStdString();
    EXPECT_EQ(page->LogoBitmap(0), other);
    EXPECT_FALSE(page->chkPrint->isChecked());
    EXPECT_EQ(page->ShownImage(0).size(), QSize(200, 48));
    EXPECT_EQ(page->LogoBitmap(1), logo2);
    EXPECT_TRUE(page->LogoPrint(1));
}

TEST_F(LogoPageTest, RegisterWithoutALogoAndARefusedUpload) {
    connectRegister();
    makePage();
    page->SetLogoMemory(1, record(true, monoBitmap(16, 8, 5)));
    // An empty table means the register holds no logo, so the download empties logo 1 and its
    // flag.
    ASSERT_TRUE(sim->setTable(LogoTable, QByteArray()));
    ASSERT_TRUE(page->DownLoadData());
    EXPECT_TRUE(page->LogoBitmap(0).isEmpty());  // the register holds none
    EXPECT_FALSE(page->chkPrint->isChecked());

    // A logo of the flag alone goes up as one block and comes back as it went.
    page->chkPrint->setChecked(true);
    ASSERT_TRUE(page->UpLoadData());
    EXPECT_EQ(sim->table(LogoTable), QByteArray(1, '\1'));
    // The box is cleared locally so that the following download has to bring the register's set
    // flag back.
    page->chkPrint->setChecked(false);
    ASSERT_TRUE(page->DownLoadData());
    EXPECT_TRUE(page->chkPrint->isChecked());

    // The simulator refuses the upload command with a text. UpLoadData must fail and put that text
    // into an error status.
    TEcrFault refuse;
    refuse.kind = TEcrFault::fkRefuse;
    refuse.command = LogoUpLoadCommand;
    refuse.text = QStringLiteral("Memory full");
    sim->addFault(refuse);
    page->SetLogoMemory(1, record(true, monoBitmap(16, 8, 6)));
    EXPECT_FALSE(page->UpLoadData());
    EXPECT_TRUE(progress.statusIsError);
    EXPECT_TRUE(progress.status.contains(QStringLiteral("Memory full")))
        << progress.status.toStdString();
}

TEST_F(LogoPageTest, Rendering) {
    lang.LoadFromData(QStringLiteral("[frmLogo]\nCaption=Λογότυπο\nbtnOpen=Άνοιγμα\n"
                                     "btnSaveAs=Αποθήκευση ως...\nchkPrint=Εκτύπωση λογότυπου\n"
                                     "[NoteItems]\nItems5=Λογότυπο \n")
                          .toUtf8());
    LoadNoteItemTitles();
    makePage();
    // A frame and centred text are drawn on a white image exactly one print width wide. Threshold
    // conversion to 1 bit makes every dot black or white, and saving gives a bitmap that
    // LogoPrintProblem accepts without complaint.
    QImage drawn(LogoPrintWidth, 96, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter p(&drawn);
        p.setPen(QPen(Qt::black, 3));
        p.drawRoundedRect(QRect(6, 6, LogoPrintWidth - 13, 83), 12, 12);
        QFont font = p.font();
        font.setPixelSize(40);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, LogoPrintWidth, 96), Qt::AlignCenter, QStringLiteral("ΚΕΛΒΟΡ"));
    }
    const QImage logo = drawn.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "BMP"));
    EXPECT_EQ(LogoPrintProblem(bmp), QString());  // a logo the register prints as it is
    ASSERT_TRUE(page->SetLogoMemory(1, record(true, bmp)));
    // The page is shown with the Greek captions and note title loaded, and rendered under the name
    // logo_page.
    page->show();
    uitest::Render(page.get(), QStringLiteral("logo_page"));
}

}  // namespace
