/*
 * Implements the data page base. Construction only sets up the window. Create runs FormCreate,
 * which makes the table object from the page's name and loads the captions. Every public operation
 * goes through DoAction, and the base routes pack, unpack, upload and download to handlers that
 * turn any std::exception into a log line, a red status and false. FDBClass is the shared state
 * behind Table, Memory and the sizes. FormDestroy frees it once and saves the captions only if it
 * existed.
 */
#include "ufrmBase.h"

#include <exception>

#include "Captions.h"
#include "DbClassRegistry.h"
#include "IProgress.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "Logger.h"
#include "PlatformLook.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"

namespace {

// The form's design name, until the page sets its own caption.
const QString DesignCaption = QStringLiteral("frmBase");
const QString DesignFont = QStringLiteral("Arial Unicode MS");
// "frmPLU" -> "PLU".
constexpr int FormPrefixLength = 3;

// The first argument picks the error look: true shows the text in red on the progress in use.
void ShowStatus(bool error, const QString& text) {
    GetProgress()->SetStatus(error, text);
}

}  // namespace

TfrmBase::TfrmBase(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(DesignCaption);
    resize(DesignWidth, DesignHeight);
    setFont(PlatformFont(DesignFont, FontPixels));
}

TfrmBase::~TfrmBase() {
    // Does nothing when the owner already called FormDestroy. Run from here, virtual calls reach
    // only TfrmBase's hooks, because the derived part is already gone.
    FormDestroy();
}

bool TfrmBase::Create(QString* error) {
    try {
        FormCreate();
        return true;
    } catch (const std::exception& e) {
        // Clearing the table object makes IsCreated false, so FormDestroy later skips SaveIni for
        // this unusable page.
        FDBClass.reset();
        if (error) *error = ErrorMessage(e);
        return false;
    }
}

void TfrmBase::FormCreate() {
    FSectionName = objectName();
    // For example, "frmPLU".mid(3) gives "PLU", so the registry is asked for "TPLU". A name of
    // three characters or fewer asks for "T" alone.
    FDBClass = CreateDbClass(QStringLiteral("T") + objectName().mid(FormPrefixLength));
    FDBClass->setMachineType(ConfiguredMachineType());
    LoadIni();
}

void TfrmBase::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    // Read before the reset below, which would erase the only sign that Create succeeded.
    const bool created = FDBClass != nullptr;
    FDBClass.reset();
    // A page that was never made has no captions worth keeping.
    if (created) SaveIni();
}

void TfrmBase::LoadIni() {
    LoadCaptions(this);
    // The title is whatever caption LoadCaptions left, so a translated caption becomes the status
    // title.
    FTitle = windowTitle();
}

void TfrmBase::SaveIni() {
    BeforeSaveIni();
    // Writes captions only when a language file is loaded and has no section for this page yet.
    // BeforeSaveIni runs in every case.
    if (!gLangIni || LangSectionExists(FSectionName)) return;
    SaveCaptions(this);
    DoSaveIni();
}

quint16 TfrmBase::Command(int index) const {
    // Out-of-range reads give 0. For example, Command(2) is 0, and SetCommand(2, x) changes
    // nothing.
    return index >= 0 && index < int(FCommand.size()) ? FCommand[size_t(index)] : 0;
}

void TfrmBase::SetCommand(int index, quint16 value) {
    if (index >= 0 && index < int(FCommand.size())) FCommand[size_t(index)] = value;
}

TDbClass& TfrmBase::Table() const {
    if (!FDBClass) throw KelvorError(QStringLiteral("The page %1 has no table").arg(objectName()));
    return *FDBClass;
}

const QByteArray& TfrmBase::GetMemory() const {
    static const QByteArray none;
    // A static empty array lets a reference be returned when there is no table object.
    return FDBClass ? FDBClass->Memory() : none;
}

void TfrmBase::SetMemory(const QByteArray& stream) {
    if (FDBClass) FDBClass->setMemory(stream);
}

int TfrmBase::GetPackSize() const {
    const int size = FDBClass ? FDBClass->DbDownloadSize() : 0;
    // A reported size of 0, a negative size or one above TransferBlockSize all fall back to
    // TransferBlockSize.
    return size >= 1 && size <= TransferBlockSize ? size : TransferBlockSize;
}

int TfrmBase::GetDataSize() const {
    return FDBClass ? FDBClass->DbSize() : 0;
}

qint64 TfrmBase::DownLoadLimit() const {
    const TDbClass& table = Table();
    return DownloadByteLimit(table.TablePage(), table.DbLength(), table.DbCount());
}

bool TfrmBase::DoPackData() {
    return Table().Execute();
}

bool TfrmBase::DoUnPackData() {
    TDbClass& table = Table();
    // Returns true without calling UnExecute, leaving the meaning of an empty table to the page.
    if (table.Memory().isEmpty()) return true;
    // A copy: the table object may replace its Memory while it parses.
    const QByteArray buffer = table.Memory();
    return table.UnExecute(buffer);
}

QString TfrmBase::QuotedTitle() const {
    // A title of PLU gives ` "PLU" `, blanks included, ready to sit between status words.
    return QStringLiteral(" \"%1\" ").arg(FTitle);
}

bool TfrmBase::DoAction(int code) {
    switch (code) {
        case acUpLoadData:
            return UpLoad();
        case acDownLoadData:
            return DownLoad();
        case acPackData:
            return PackStep(false);
        case acUnPackData:
            return PackStep(true);
        default:
            // Codes the base does not handle count as done, so a page that ignores a command still
            // reports success.
            return true;
    }
}

bool TfrmBase::UpLoad() {
    // Built outside the try block so the catch handler can reuse it.
    const QString status = UPLOAD_STRING + QuotedTitle();
    try {
        // Both calls go through the virtual dispatcher, so a page's own pack and pre-upload check
        // apply here.
        if (!PackData()) return false;
        if (!CheckBefoeUpLoad()) return false;
        const int blockSize = GetPackSize();
        return SendTableToDevice(Memory(), status, Command(0), blockSize);
    } catch (const std::exception& e) {
        return ReportError(QStringLiteral("UpLoad Error,"),
                           status + QLatin1Char(' ') + ERROR_STRING, e);
    }
}

bool TfrmBase::DownLoad() {
    const QString status = DOWNLOAD_STRING + QuotedTitle();
    try {
        // Receives into the table object's Memory, bounded by DownLoadLimit, then parses it
        // through the dispatcher's unpack.
        if (!ReceiveTableFromDevice(Table().Memory(), status, Command(1), DownLoadTimeOut,
                                    DownLoadLimit()))
            return false;
        return UnPackData();
    } catch (const std::exception& e) {
        return ReportError(QStringLiteral("DownLoad Error,"),
                           status + QLatin1Char(' ') + ERROR_STRING, e);
    }
}

bool TfrmBase::TableModified(TPageOption) const {
    // The base ignores which table is asked about and answers for the whole page.
    return Modified() || HasPendingEdit();
}

bool TfrmBase::Fail(const QString& reason) {
    // Returns false so that callers can end with `return Fail(...)`.
    m_lastError = reason;
    ShowStatus(true, reason);
    return false;
}

bool TfrmBase::ReportError(const QString& logPrefix, const QString& errorStatus,
                           const std::exception& e) {
    const QString message = ErrorMessage(e);
    WriteLog(logPrefix + message);
    return Fail(errorStatus + QLatin1Char(',') + message);
}

bool TfrmBase::PackStep(bool unpack) {
    const QString status = (unpack ? UnPack_STRING : Pack_STRING) + QuotedTitle();
    try {
        ShowStatus(false, status + QStringLiteral("..."));
        if (!unpack) {
            // Notices and table records are cleared before packing, so a failed pack leaves no
            // stale notices.
            m_packNotices.clear();
            Table().Clear();
        }
        const bool ok = unpack ? DoUnPackData() : DoPackData();
        if (!ok) return Fail(status + ERROR_STRING);
        // Notices are kept only after a pack that succeeded.
        if (!unpack) m_packNotices = PackNotices();
        return true;
    } catch (const std::exception& e) {
        return ReportError(unpack ? QStringLiteral("UnPack Error,") : QStringLiteral("Pack Error,"),
                           status + ERROR_STRING, e);
    }
}
