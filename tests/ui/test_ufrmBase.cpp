/*
 * Checks TfrmBase, the base class of device pages, through two subclasses. TNamedPage can be made
 * under any section name. TfrmPLU has hooks that can replace packing, unpacking and the pre-upload
 * check, and it records every action code its DoAction sees. The fixture registers DB classes,
 * sets the PLU record length and count, installs a fake connector as gConnector, collects log
 * lines and swaps in an empty language file, and TearDown restores all of these. Pages come from
 * TfrmBase::Make, which picks the DB class from the section name, runs FormCreate and reports
 * failure through an error string. Each test then reads the dispatched codes, progress status,
 * logs and the requests the fake link received.
 */
#include "ufrmBase.h"

#include <functional>

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Connector.h"
#include "DbClassRegistry.h"
#include "FakeDeviceLink.h"
#include "FakeProgress.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "Logger.h"
#include "uDeviceTransfer.h"
#include "uGridRecords.h"
#include "uLangStrings.h"

namespace {

// A page of any name, as the main window makes them.
class TNamedPage : public TfrmBase {
public:
    // The section name is passed through unchanged, so the registry test can try names that match
    // no class.
    explicit TNamedPage(const QString& name) : TfrmBase(name) {}
};

// The PLU page as far as the base goes, with hooks in place of a real page's work and a
// record of the action codes its dispatcher saw.
class TfrmPLU : public TfrmBase {
public:
    // The window title "PLU" becomes the page's Title and appears quoted in status texts. The
    // lbCount label is a named child whose text the caption test reads from, and saves to, the
    // language file.
    TfrmPLU() : TfrmBase(QStringLiteral("frmPLU")) {
        setWindowTitle(QStringLiteral("PLU"));
        auto* label = new QLabel(QStringLiteral("Count"), this);
        label->setObjectName(QStringLiteral("lbCount"));
    }
    // Casts DBClass to TPLU, which holds only for pages made under "frmPLU", where the registry
    // supplies a TPLU.
    TPLU& plu() const { return static_cast<TPLU&>(*DBClass()); }

    // An empty hook falls back to the base behaviour, so each test replaces only the step it
    // needs.
    std::function<bool()> packHook, unpackHook, checkHook;
    QList<int> codes;
    int saveIniRuns = 0;

protected:
    void FormCreate() override {
        TfrmBase::FormCreate();
        // Command slot 0 gets the PLU upload command and slot 1 the download command; upload and
        // download requests carry these.
        const TDeviceCommands commands = DeviceCommands(poPlu);
        SetCommand(0, commands.UpLoad);
        SetCommand(1, commands.DownLoad);
    }
    bool DoAction(int code) override {
        // Every code is recorded before dispatch, including ones the base handles, so tests can
        // check the order of steps. Only the pre-upload check is diverted to checkHook.
        codes << code;
        if (code == acCheckBefoeUpLoad && checkHook) return checkHook();
        return TfrmBase::DoAction(code);
    }
    bool DoPackData() override { return packHook ? packHook() : TfrmBase::DoPackData(); }
    bool DoUnPackData() override { return unpackHook ? unpackHook() : TfrmBase::DoUnPackData(); }
    // Counts runs instead of saving, so the caption test can check that saving happens once.
    void DoSaveIni() override { ++saveIniRuns; }
};

// The page title as it appears inside status texts, with one space on each side of the quotes.
const QString Quoted = QStringLiteral(" \"PLU\" ");

class FrmBaseTest : public ::testing::Test {
protected:
    // The connector is opened before any page exists, so transfers reach the fake link at once.
    // The language file in use is kept so TearDown can put it back.
    void SetUp() override {
        InitDbClasses();
        configure(PLURecordLength);
        state = std::make_shared<FakeLinkState>();
        conn = MakeFakeConnector(state);
        gConnector = conn.get();
        conn->Open();
        SetLogObserver([this](const QString& text, int) { logs << text; });
        oldLang = gLangIni;
        gLangIni = &lang;
    }
    // Undoes SetUp in reverse: language file, log observer, global connector, then the DB classes.
    void TearDown() override {
        gLangIni = oldLang;
        SetLogObserver({});
        gConnector = nullptr;
        DoneDbClasses();
    }
    // Writes a default MRX2 configuration row with the given PLU record length and count. Tests
    // call it again before page() to change what the next page sees.
    void configure(int pluLength, int pluCount = 3000) {
        TConfigValues row = DefaultConfigValues(mtMRX2);
        row.set(QStringLiteral("PLULength"), pluLength);
        row.set(QStringLiteral("PLUCount"), pluCount);
        ASSERT_TRUE(gDbConfig->Execute(row));
    }
    std::unique_ptr<TfrmPLU> page() {
        QString error;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; a failure hands the caller a null page.
        auto p = TfrmBase::Make<TfrmPLU>(&error);
        EXPECT_TRUE(p) << error.toStdString();
        return p;
    }
    // One packed PLU record.
    static QByteArray pluRecord(int id, const QString& name) {
        // A separate TPLU packs the reference record; Execute must succeed before Memory holds the
        // packed bytes.
        TPLU plu;
        plu.ID = id;
        plu.Name = name;
        EXPECT_TRUE(plu.Execute());
        return plu.Memory();
    }

    std::shared_ptr<FakeLinkState> state;
    std::unique_ptr<TConnector> conn;
    FakeProgress progress;
    QStringList logs;
    TLangFile lang;
    TLangFile* oldLang = nullptr;
};

TEST_F(FrmBaseTest, PageIsMadeFromTheClassRegistryByItsName) {
    const struct {
        const char* name;
        const char* className;  // empty: no page
        const char* error;
    } cases[] = {
        {"frmPLU", "TPLU", ""},
        {"frmDepartment", "TDepartment", ""},
        {"frmParameter", "TParameter", ""},
        {"frmLogo", "TLogo", ""},
        {"frmNothing", "", "Class TNothing not found"},
        {"frm", "", "Class T not found"},
    };
    for (const auto& c : cases) {
        // A section "frmX" asks the registry for class "TX": "frmNothing" for TNothing, and the
        // bare "frm" for "T".
        SCOPED_TRACE(c.name);
        QString error;
        auto p = TfrmBase::Make<TNamedPage>(&error, QString::fromLatin1(c.name));
        // An empty class name marks the rows where Make must fail and set the error text.
        if (*c.className == 0) {
            EXPECT_FALSE(p);
            EXPECT_EQ(error, QLatin1String(c.error));
            continue;
        }
        ASSERT_TRUE(p);
        EXPECT_EQ(p->SectionName(), QLatin1String(c.name));
        EXPECT_EQ(p->DBClass()->ClassName(), QLatin1String(c.className));
        EXPECT_EQ(p->Title(), QStringLiteral("frmBase"));  // the design caption
    }
}

TEST_F(FrmBaseTest, PageTakesDesignLookCommandsAndMachineType) {
    auto p = page();
    EXPECT_TRUE(p->windowFlags() & Qt::FramelessWindowHint);
    // The page keeps its design size and font pixel size rather than any caller's.
    EXPECT_EQ(p->size(), QSize(TfrmBase::DesignWidth, TfrmBase::DesignHeight));
    EXPECT_EQ(p->font().pixelSize(), TfrmBase::FontPixels);
    EXPECT_EQ(p->Command(0), DeviceCommands(poPlu).UpLoad);
    EXPECT_EQ(p->Command(1), DeviceCommands(poPlu).DownLoad);
    // Slot 2 was never set in FormCreate, so it reads 0.
    EXPECT_EQ(p->Command(2), 0);
    EXPECT_EQ(p->Title(), QStringLiteral("PLU"));
    // With no gIniConfig, the machine type is that of a default TConfigSnapshot.
    EXPECT_EQ(p->DBClass()->MachineType(), TConfigSnapshot().MachineType);  // no settings

    QTemporaryDir dir;
    TIniConfig settings(dir.filePath(QStringLiteral("Config.ini")));
    settings.SetMachineType(mtMRX5);
    gIniConfig = &settings;
    auto q = page();
    // gIniConfig is cleared right after the page is made, yet q still reports mtMRX5, so the
    // machine type is taken when the page is created.
    gIniConfig = nullptr;
    EXPECT_EQ(q->DBClass()->MachineType(), mtMRX5);
}

TEST_F(FrmBaseTest, OperationsTheBaseDoesNotHandleReturnTrueAndDoNothing) {
    using Op = bool (TfrmBase::*)();
    const struct {
        Op op;
        int code;
    } cases[] = {
        {&TfrmBase::AppendData, 0},        {&TfrmBase::EditData, 1},
        {&TfrmBase::DelData, 2},           {&TfrmBase::SaveData, 3},
        {&TfrmBase::CancelData, 4},        {&TfrmBase::RefreshData, 5},
        {&TfrmBase::CopyToClipbrd, 6},     {&TfrmBase::PasterFromClipbrd, 7},
        {&TfrmBase::CheckBefoeUpLoad, 12},
    };
    auto p = page();
    // The memory is set to "kept" to show that none of these operations touches it.
    p->SetMemory("kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        p->codes.clear();
        // Each operation is called through a pointer to member. It must dispatch exactly its one
        // code (0 to 7, or 12) and return true.
        EXPECT_TRUE(((*p).*c.op)());
        EXPECT_EQ(p->codes, QList<int>{c.code});
    }
    EXPECT_EQ(p->Memory(), QByteArray("kept"));
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_TRUE(state->requestsCopy().isEmpty());
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(FrmBaseTest, PackEmptiesMemoryThenPacksTheRecord) {
    auto p = page();
    p->SetMemory("old contents");
    p->plu().ID = 7;
    ASSERT_TRUE(p->PackData());
    // The old contents are dropped: memory equals exactly one freshly packed record with ID 7 and
    // an empty name.
    EXPECT_EQ(p->Memory(), pluRecord(7, {}));
    // A successful pack reports Pack_STRING, the quoted title and "..." as a status that is not an
    // error.
    EXPECT_EQ(progress.calls, QStringList{QStringLiteral("status ok: ") + Pack_STRING + Quoted +
                                          QStringLiteral("...")});
}

TEST_F(FrmBaseTest, PackAndUnpackFailuresShowTheErrorStatusAndLogOnlyErrors) {
    const KelvorError boom(QStringLiteral("boom"));
    const struct {
        const char* what;
        bool unpack;
        std::function<bool()> hook;
        QString status;
        QStringList logs;
    } cases[] = {
        {"pack false", false, [] { return false; }, Pack_STRING + Quoted + ERROR_STRING, {}},
        {"pack throws",
         false,
         [&]() -> bool { throw boom; },
         Pack_STRING + Quoted + ERROR_STRING + QStringLiteral(",boom"),
         {QStringLiteral("Pack Error,boom")}},
        {"unpack false", true, [] { return false; }, UnPack_STRING + Quoted + ERROR_STRING, {}},
        {"unpack throws",
         true,
         [&]() -> bool { throw boom; },
         UnPack_STRING + Quoted + ERROR_STRING + QStringLiteral(",boom"),
         {QStringLiteral("UnPack Error,boom")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new page so that hooks do not carry over, and the logs are cleared for
        // the same reason.
        auto p = page();
        logs.clear();
        (c.unpack ? p->unpackHook : p->packHook) = c.hook;
        EXPECT_FALSE(c.unpack ? p->UnPackData() : p->PackData());
        EXPECT_TRUE(progress.statusIsError);
        EXPECT_EQ(progress.status, c.status);
        EXPECT_EQ(logs, c.logs);
    }
}

TEST_F(FrmBaseTest, RecordLengthOfZeroIsAnErrorNotACrash) {
    // The record is packed before configure(0) because packing fails once the record length is 0.
    const QByteArray record = pluRecord(1, {});
    configure(0);
    auto p = page();
    // With a length of 0 the pack size falls back to TransferBlockSize. Packing, uploading and
    // unpacking then each fail, and the upload sends nothing.
    EXPECT_EQ(p->GetPackSize(), TransferBlockSize);
    EXPECT_FALSE(p->PackData());
    EXPECT_EQ(progress.status, Pack_STRING + Quoted + ERROR_STRING);
    EXPECT_FALSE(p->UpLoadData());
    EXPECT_TRUE(state->requestsCopy().isEmpty());
    p->SetMemory(record);
    EXPECT_FALSE(p->UnPackData());
    EXPECT_EQ(progress.status, UnPack_STRING + Quoted + ERROR_STRING);
}

TEST_F(FrmBaseTest, UnpackParsesMemoryAndAnEmptyMemoryIsNotAFailure) {
    auto p = page();
    p->SetMemory(pluRecord(42, QStringLiteral("MILK")));
    ASSERT_TRUE(p->UnPackData());
    EXPECT_EQ(p->plu().ID, 42);
    EXPECT_EQ(p->plu().Name, QStringLiteral("MILK"));
    EXPECT_EQ(progress.status, UnPack_STRING + Quoted + QStringLiteral("..."));

    p->SetMemory({});
    // An empty memory counts as success with a status that is not an error. Nothing is parsed, so
    // the ID stays 42.
    EXPECT_TRUE(p->UnPackData());
    EXPECT_FALSE(progress.statusIsError);
    EXPECT_EQ(p->plu().ID, 42);  // nothing parsed
}

TEST_F(FrmBaseTest, PackSizeIsTheWholeRecordsOfOneBlockElse512) {
    const struct {
        int length;
        int packSize;
    } cases[] = {{62, 496}, {600, 512}, {0, 512}, {512, 512}, {245, 490}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        configure(c.length, 10);
        auto p = page();
        EXPECT_EQ(p->GetPackSize(), c.packSize);
        // The data size is the record count times the length, for example 10 × 62 = 620.
        EXPECT_EQ(p->GetDataSize(), 10 * c.length);
    }
}

TEST_F(FrmBaseTest, UploadPacksChecksAndSendsInBlocksOfThePackSize) {
    auto p = page();
    // 1054 bytes split into pieces of 496 give 496 + 496 + 62, so three requests.
    const QByteArray data(1054, 'x');
    p->packHook = [&] {
        p->SetMemory(data);
        return true;
    };
    ASSERT_TRUE(p->UpLoadData());
    // Codes 8, 10 and 12 are dispatched in that order; 12 is the pre-upload check.
    EXPECT_EQ(p->codes, (QList<int>{8, 10, 12}));
    const auto requests = state->requestsCopy();
    ASSERT_EQ(requests.size(), 3);
    QByteArray sent;
    for (const auto& r : requests) {
        EXPECT_EQ(r.command, p->Command(0));
        sent += r.data;
    }
    EXPECT_EQ(requests[0].data.size(), 496);
    // All requests use upload command slot 0, and their joined data equals exactly what was
    // packed.
    EXPECT_EQ(sent, data);
    EXPECT_EQ(progress.status, UPLOAD_STRING + Quoted);
    EXPECT_FALSE(progress.statusIsError);
}

TEST_F(FrmBaseTest, UploadStopsBeforeSendingWhenPackOrCheckFails) {
    const struct {
        const char* what;
        bool packOk;
        bool checkOk;
        QList<int> codes;
    } cases[] = {
        {"pack fails", false, true, {8, 10}},
        {"check refuses", true, false, {8, 10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = page();
        p->packHook = [&] { return c.packOk; };
        p->checkHook = [&] { return c.checkOk; };
        EXPECT_FALSE(p->UpLoadData());
        EXPECT_EQ(p->codes, c.codes);
        EXPECT_TRUE(state->requestsCopy().isEmpty());
    }
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(FrmBaseTest, TransferErrorsAreLoggedAndShownNotThrown) {
    auto p = page();
    p->checkHook = []() -> bool { throw KelvorError(QStringLiteral("no link")); };
    // An exception thrown by the check is caught: the upload returns false, logs one line and
    // shows the message after ERROR_STRING.
    EXPECT_FALSE(p->UpLoadData());
    EXPECT_EQ(logs, QStringList{QStringLiteral("UpLoad Error,no link")});
    EXPECT_EQ(progress.status, UPLOAD_STRING + Quoted + QLatin1Char(' ') + ERROR_STRING +
                                   QStringLiteral(",no link"));
    EXPECT_TRUE(progress.statusIsError);

    // A page that was never created has no table (nor a title).
    logs.clear();
    // Constructed directly rather than through Make, the page has no DB class and an empty title,
    // so the status quotes an empty string.
    TfrmPLU unmade;
    EXPECT_FALSE(unmade.DownLoadData());
    const QString noTable = QStringLiteral("The page frmPLU has no table");
    EXPECT_EQ(logs, QStringList{QStringLiteral("DownLoad Error,") + noTable});
    EXPECT_EQ(progress.status, DOWNLOAD_STRING + QStringLiteral(" \"\"  ") + ERROR_STRING +
                                   QLatin1Char(',') + noTable);
    logs.clear();
    // Upload fails at its pack step, so the log line names Pack rather than UpLoad, and nothing is
    // sent.
    EXPECT_FALSE(unmade.UpLoadData());
    EXPECT_EQ(logs, QStringList{QStringLiteral("Pack Error,") + noTable});
    EXPECT_TRUE(state->requestsCopy().isEmpty());
}

TEST_F(FrmBaseTest, DownloadCollectsTheRepliesAndUnpacksThem) {
    auto p = page();
    // Two requests for one scripted record: the download asks again after the record and stops at
    // the reply that carries none.
    state->responder = FakeLinkState::Replies({pluRecord(9, QStringLiteral("BREAD"))});
    ASSERT_TRUE(p->DownLoadData());
    // Code 9 begins the download and code 11 follows once the replies are collected.
    EXPECT_EQ(p->codes, (QList<int>{9, 11}));
    const auto requests = state->requestsCopy();
    ASSERT_EQ(requests.size(), 2);
    for (const auto& r : requests) {
        EXPECT_EQ(r.command, p->Command(1));
        EXPECT_EQ(r.timeOut, TfrmBase::DownLoadTimeOut);
    }
    EXPECT_EQ(p->plu().ID, 9);
    EXPECT_EQ(p->plu().Name, QStringLiteral("BREAD"));
    EXPECT_EQ(progress.status, UnPack_STRING + Quoted + QStringLiteral("..."));
}

TEST_F(FrmBaseTest, DownloadWithAnEmptyFirstReplyUnpacksAnEmptyMemory) {
    auto p = page();
    // No responder is set, so the first reply is empty. The old memory is cleared, and unpack runs
    // once on the empty memory.
    p->SetMemory("old contents");
    int unpacks = 0;
    p->unpackHook = [&] {
        ++unpacks;
        EXPECT_TRUE(p->Memory().isEmpty());
        return true;
    };
    EXPECT_TRUE(p->DownLoadData());
    EXPECT_EQ(unpacks, 1);
}

TEST_F(FrmBaseTest, DownloadStopsAtWhatTheTableCanHold) {
    // Capacity here is 620 + 1024 = 1644 bytes, and each reply adds 496. Three replies (1488) fit
    // and a fourth (1984) passes the limit, hence at most four requests. The download fails and
    // code 11 never runs.
    configure(PLURecordLength, 10);  // 620 bytes plus one block of 1024
    auto p = page();
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{true, QByteArray(496, 'a'), {}, -1};
    };
    EXPECT_FALSE(p->DownLoadData());
    EXPECT_LE(state->requestsCopy().size(), 4);
    EXPECT_EQ(p->codes, QList<int>{9});  // nothing unpacked
}

TEST_F(FrmBaseTest, CaptionsComeFromTheSectionAndAreSavedOnlyWhenItIsMissing) {
    // The section exists, so the caption and label text come from it, and FormDestroy saves
    // nothing.
    lang.LoadFromData(QStringLiteral("[frmPLU]\nCaption=Είδη\nlbCount=Πλήθος\n").toUtf8());
    auto p = page();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Είδη"));
    EXPECT_EQ(p->Title(), QStringLiteral("Είδη"));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("lbCount"))->text(), QStringLiteral("Πλήθος"));
    p->findChild<QLabel*>(QStringLiteral("lbCount"))->setText(QStringLiteral("changed"));
    p->FormDestroy();
    EXPECT_EQ(p->saveIniRuns, 0);
    EXPECT_EQ(lang.ReadString(QStringLiteral("frmPLU"), QStringLiteral("lbCount"), {}),
              QStringLiteral("Πλήθος"));
    // FormDestroy releases the page's DB class.
    EXPECT_FALSE(p->DBClass());

    TLangFile empty;
    // With an empty language file, FormDestroy writes the window title and label texts under the
    // section, once. The second call does nothing.
    gLangIni = &empty;
    auto q = page();
    q->FormDestroy();
    q->FormDestroy();  // runs once
    EXPECT_EQ(q->saveIniRuns, 1);
    EXPECT_EQ(empty.ReadString(QStringLiteral("frmPLU"), QStringLiteral("Caption"), {}),
              QStringLiteral("PLU"));
    EXPECT_EQ(empty.ReadString(QStringLiteral("frmPLU"), QStringLiteral("lbCount"), {}),
              QStringLiteral("Count"));
    // q is destroyed while gLangIni still points at the local file, and only then is the fixture's
    // file put back.
    q.reset();
    gLangIni = &lang;
}

}  // namespace
