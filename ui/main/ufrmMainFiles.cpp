// The main window's commands on data: the whole-data file, the SD-card file, export and import
// of the grid table shown, refresh and save of the page shown, and the machine-type and
// connection dialogs. Data with changes that are in no data file yet is replaced only after
// the operator agreed.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include "DbClassRegistry.h"
#include "KelvorError.h"
#include "Logger.h"
#include "SafeFile.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"
#include "ufrmConnSetting.h"
#include "ufrmLogo.h"
#include "ufrmMachineType.h"
#include "ufrmMain.h"
#include "ufrmParameter.h"
#include "ufrmProgress.h"
#include "ufrmSelectSDCard.h"
#include "ufrmSingle.h"

namespace {

const QString AllDataFilter = QStringLiteral("All Data file|*.Qendal");
const QString AllDataExtension = QStringLiteral(".Qendal");
const QString ReplaceQuestion = QStringLiteral(
    "The data holds changes that are not saved in a data file.\n"
    "Save them to a data file first?");
const QString OverwriteQuestion = QStringLiteral("%s already exists.\nDo you want to replace it?");
const QString SaveFileFailed = QStringLiteral("Save File(%s) Fail!");

// The blocks of the SD-card file: the page and the working table of each grid block.
struct TSDBlock {
    TMemoryType Block;
    TMainPage Page;
    TDbTable Table;
    const char* Name;
};
const TSDBlock SDGridBlocks[] = {
    {mtPLU, mpPLU, tbPLU, "PLU"},
    {mtDep, mpDepartment, tbDepartment, "department"},
    {mtGroup, mpGroup, tbGroup, "group"},
};

// The name with its extension (from the last dot of the file name on) replaced.
QString WithExtension(const QString& name, const QString& extension) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? name.left(dot) : name) + extension;
}

// The 1-based entry of the filter that names the file (its patterns match the file name);
// the first entry when none does, as a dialog shows its first entry unless told otherwise.
int FilterIndexOf(const QString& filter, const QString& fileName) {
    const QList<TFileFilterEntry> entries = ParseFileFilter(filter);
    const QString name = QFileInfo(fileName).fileName();
    for (int i = 0; i < entries.size(); ++i)
        for (const QString& pattern : entries[i].Patterns)
            if (QRegularExpression::fromWildcard(pattern, Qt::CaseInsensitive)
                    .match(name)
                    .hasMatch())
                return i + 1;
    return 1;
}

// The status line of the progress window: where a page says why an operation failed.
QString ProgressStatusText() {
    const auto* status = GetProgressForm()->findChild<QLineEdit*>(QStringLiteral("bedtStatus"));
    return status ? status->text() : QString();
}

void WriteWorkingFile(const QString& fileName, const QByteArray& bytes) {
    if (fileName.isEmpty()) return;
    QString error;
    if (!SaveFileSafely(fileName, bytes, &error)) throw KelvorError(error);
}

}  // namespace

// ---- the changed-data flag ----

bool TfrmMain::AnyPageModified(const QList<TMainPage>& pages) const {
    for (const TMainPage page : pages)
        if (Page(page) && Page(page)->Modified()) return true;
    return false;
}

void TfrmMain::ClearModified(const QList<TMainPage>& pages) {
    for (const TMainPage page : pages)
        if (Page(page)) Page(page)->SetModified(false);
}

bool TfrmMain::ConfirmReplaceData(const QList<TMainPage>& pages) {
    if (!AnyPageModified(pages)) return true;
    switch (AskYesNoCancel(ReplaceQuestion)) {
        case paYes:
            return SaveAllData();
        case paNo:
            return true;
        default:
            return false;
    }
}

bool TfrmMain::FocusHiddenEdit() {
    edtForcus->setFocus(Qt::OtherFocusReason);
    // An editor of a page that keeps the focus has refused its value.
    const QWidget* focus = QApplication::focusWidget();
    return !focus || focus == edtForcus || !m_ownerPanel->isAncestorOf(focus);
}

// ---- whole-data files ----

bool TfrmMain::SaveAllData() {
    if (!FocusHiddenEdit() || !SaveCurrentPage()) return false;
    const QString chosen = PromptSaveFileName(
        {Action(QStringLiteral("actSaveAllData"))->text(), AllDataFilter, QString(), QString()});
    if (chosen.isEmpty()) return false;
    const QString name = WithExtension(chosen, AllDataExtension);
    if (QFileInfo::exists(name) &&
        !ConfirmYesNo(FormatText(OverwriteQuestion, {Value(QDir::toNativeSeparators(name))})))
        return false;
    try {
        WriteAllData(name);
    } catch (...) {
        ShowError(FormatText(SaveFileFailed, {Value(name)}) + QLatin1Char('\n') +
                  ErrorText(std::current_exception()));
        return false;
    }
    SetStatusText(spDataBase, name);
    if (gGlobal) gGlobal->FileNames.TavrinFile = name;
    ClearModified();
    return true;
}

void TfrmMain::WriteAllData(const QString& AFileName) {
    auto* parameter = qobject_cast<TfrmParameter*>(Page(mpParameter));
    auto* logo = qobject_cast<TfrmLogo*>(Page(mpLogo));
    if (!parameter || !logo)
        throw KelvorError(QStringLiteral("The parameter and logo pages are needed"));
    if (!parameter->PackAllData()) throw KelvorError(ProgressStatusText());
    const QByteArray block = parameter->Memory();
    const std::array<QByteArray, TfrmLogo::LogoCount> logos = {logo->Memory1(), logo->Memory2(),
                                                               logo->Memory3(), logo->Memory4()};
    Tdm& module = dataModule();
    module.Back(AFileName, block, logos[0], logos[1], logos[2], logos[3]);
    // The working copy follows the file it now matches, without reading the file back.
    const TFileNames& files = module.FileNames();
    WriteWorkingFile(files.ParameterFile, block);
    const QString logoFiles[] = {files.LogoFile, files.LogoFile1, files.LogoFile2, files.LogoFile3};
    for (size_t i = 0; i < logos.size(); ++i) WriteWorkingFile(logoFiles[i], logos[i]);
}

void TfrmMain::actSaveAllDataExecute() {
    SaveAllData();
}

void TfrmMain::actOpenAllDataExecute() {
    if (!ConfirmReplaceData()) return;
    const QString name = PromptOpenFileName(
        {Action(QStringLiteral("actOpenAllData"))->text(), AllDataFilter, QString(), QString()});
    if (name.isEmpty()) return;
    try {
        OpenAllDataFile(name);
        ClearModified();
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
    }
}

// ---- the page shown ----

void TfrmMain::actSaveExecute() {
    if (FocusHiddenEdit()) SaveCurrentPage();
}

void TfrmMain::actRefreshExecute() {
    if (FCurPage == poNULL) return;
    TfrmBase* page = IsGridPage(FCurPage) ? pageOf(FCurPage) : Page(mpParameter);
    if (page) page->RefreshData();
}

// ---- export and import ----

TfrmSingle* TfrmMain::ShownGridPage() const {
    return IsGridPage(FCurPage) ? qobject_cast<TfrmSingle*>(pageOf(FCurPage)) : nullptr;
}

bool TfrmMain::AskExchangeFile(bool save, TFileType& AFileType, QString& AFileName) {
    const QString action =
        Action(save ? QStringLiteral("actExport") : QStringLiteral("actImport"))->text();
    const TFileQuestion question{action, Filter_String, QString(), QString()};
    const QString chosen = save ? PromptSaveFileName(question) : PromptOpenFileName(question);
    if (chosen.isEmpty()) return false;
    switch (FilterIndexOf(Filter_String, chosen)) {
        case 1:
            AFileType = ftXlsFile;
            AFileName = WithExtension(chosen, QStringLiteral(".xls"));
            break;
        case 2:
            AFileType = ftTxtFile;
            AFileName = WithExtension(chosen, QStringLiteral(".txt"));
            break;
        default:
            AFileType = ftTxtFile;
            AFileName = chosen;
    }
    return true;
}

void TfrmMain::actExportExecute() {
    if (!FocusHiddenEdit() || !SaveCurrentPage()) return;
    TfrmSingle* page = ShownGridPage();
    TFileType type = ftXlsFile;
    QString name;
    if (!AskExchangeFile(true, type, name) || !page) return;
    page->SaveToFile(type, name);
}

void TfrmMain::actImportExecute() {
    TfrmSingle* page = ShownGridPage();
    TFileType type = ftXlsFile;
    QString name;
    if (!AskExchangeFile(false, type, name) || !page) return;
    // Rows an import refused leave the ones it took: the table changed in any case.
    page->LoadFromFile(type, name, true);
    page->SetModified(true);
}

// ---- the SD card ----

bool TfrmMain::SelectCardForOpen() {
    QStringList holding;
    for (const QString& root : GetRemovableDrives())
        if (QFileInfo::exists(SDCardFileName(root))) holding << root;
    QString root;
    if (holding.isEmpty()) {
        ShowInformation(INPUT_SDCARD_STRING);
        return false;
    }
    root = holding.size() == 1 ? holding.first() : TfrmSelectSDCard::SelectSDCard(this);
    if (root.isEmpty()) return false;
    if (gGlobal) gGlobal->SetSDFile(SDCardFileName(root));
    return true;
}

bool TfrmMain::SelectCardForSave() {
    const QStringList roots = GetRemovableDrives();
    QStringList holding;
    for (const QString& root : roots)
        if (QFileInfo::exists(SDCardFileName(root))) holding << root;
    if (roots.isEmpty()) {
        ShowInformation(INPUT_SDCARD_STRING);
        return false;
    }
    QString root = roots.size() == 1     ? roots.first()
                   : holding.size() == 1 ? holding.first()
                                         : TfrmSelectSDCard::SelectSDCard(this);
    if (root.isEmpty()) return false;
    if (gGlobal) gGlobal->SetSDFile(SDCardFileName(root));
    return true;
}

QString TfrmMain::SDFileName() const {
    return gGlobal ? gGlobal->SDFile() : QString();
}

void TfrmMain::actSaveToSDExecute() {
    if (!SelectCardForSave() || !SaveCurrentPage()) return;
    auto* parameter = qobject_cast<TfrmParameter*>(Page(mpParameter));
    TfrmProgress* progress = StartProgress(pkLoad, SaveSD_STRING);
    const QString failure = SaveSD_STRING + QLatin1Char(' ') + ERROR_STRING;
    TMemories blocks;
    for (const TSDBlock& block : SDGridBlocks) {
        TfrmBase* page = Page(block.Page);
        if (!page) {
            progress->SetStatus(true, failure);
            return;
        }
        if (!page->PackData()) return;
        blocks[block.Block] = page->Memory();
    }
    if (!parameter) {
        progress->SetStatus(true, failure);
        return;
    }
    if (!parameter->PackAllData()) return;
    blocks[mtParameter] = parameter->Memory();
    QString error;
    try {
        if (!dataModule().SaveToSDFile(SDFileName(), blocks, &error) && error.isEmpty())
            error = QStringLiteral("?");
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    if (!error.isEmpty()) {
        progress->SetStatus(true, failure + QLatin1Char(',') + error);
        return;
    }
    EndProgress(progress);
}

QString TfrmMain::CheckSDBlocks(const TMemories& blocks) const {
    for (const TSDBlock& block : SDGridBlocks) {
        const TfrmBase* page = Page(block.Page);
        if (!page || !page->DBClass())
            return QStringLiteral("The %1 page is missing").arg(QLatin1String(block.Name));
        const std::unique_ptr<TDbClass> record = CreateDbClass(page->DBClass()->ClassName());
        const int length = record->DbLength();
        const QByteArray& bytes = blocks[block.Block];
        const qint64 count = length > 0 ? bytes.size() / length : 0;
        if (length <= 0 || bytes.size() % length != 0 || count > record->DbCount())
            return QStringLiteral(
                       "The %1 block of the file does not fit the %2: it holds %3 "
                       "bytes, the table %4 records of %5 bytes")
                .arg(QLatin1String(block.Name), GetMachineCaption(record->MachineType()))
                .arg(bytes.size())
                .arg(record->DbCount())
                .arg(length);
        for (qint64 i = 0; i < count; ++i) {
            const QByteArray one = bytes.mid(i * length, length);
            if (!record->CheckDataIsAllFF(one) && !record->UnExecute(one))
                return QStringLiteral("Record %1 of the %2 block cannot be read")
                    .arg(i + 1)
                    .arg(QLatin1String(block.Name));
        }
    }
    const TfrmBase* parameter = Page(mpParameter);
    if (!parameter || !parameter->DBClass()) return QStringLiteral("The parameter page is missing");
    const std::unique_ptr<TDbClass> made = CreateDbClass(parameter->DBClass()->ClassName());
    auto* check = dynamic_cast<TParameter*>(made.get());
    if (!check) return QStringLiteral("The parameter page is missing");
    check->setMachineType(parameter->DBClass()->MachineType());
    check->Page = poAllData;
    if (!check->UnExecuteStream(blocks[mtParameter]))
        return QStringLiteral("The parameter block of the file cannot be read");
    return {};
}

void TfrmMain::actFromSDExecute() {
    if (!SelectCardForOpen()) return;
    if (!ConfirmReplaceData({mpPLU, mpDepartment, mpGroup, mpParameter})) return;
    auto* parameter = qobject_cast<TfrmParameter*>(Page(mpParameter));
    TfrmProgress* progress = StartProgress(pkLoad, OpenSD_STRING);
    const QString failure = OpenSD_STRING + QLatin1Char(' ') + ERROR_STRING;
    TMemories blocks;
    QString error;
    try {
        // The whole file is checked before any table changes.
        if (!dataModule().OpenFromSDFile(SDFileName(), blocks, &error)) {
            progress->SetStatus(true, failure + QStringLiteral(", ") + error);
            return;
        }
        error = parameter ? CheckSDBlocks(blocks) : QStringLiteral("The parameter page is missing");
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    if (!error.isEmpty()) {
        progress->SetStatus(true, failure + QStringLiteral(", ") + error);
        return;
    }
    if (!ApplySDBlocks(blocks, *parameter)) return;
    ClearModified({mpPLU, mpDepartment, mpGroup, mpParameter});
    EndProgress(progress);
}

bool TfrmMain::ApplySDBlocks(const TMemories& blocks, TfrmParameter& parameter) {
    // The tables as they were, to put back when a later block fails or Cancel is pressed.
    std::vector<std::pair<const TSDBlock*, QList<QList<Value>>>> applied;
    const auto putBack = [&] {
        for (auto& [block, rows] : applied) {
            for (QList<Value>& row : rows) row.removeFirst();  // the key is given anew
            try {
                dataModule().StoreTable(block->Table, rows);
            } catch (...) {
                WriteLog(ErrorText(std::current_exception()));
            }
            Page(block->Page)->RefreshData();
        }
    };
    for (const TSDBlock& block : SDGridBlocks) {
        TfrmBase* page = Page(block.Page);
        QList<QList<Value>> before = dataModule().LoadTable(block.Table);
        page->SetMemory(blocks[block.Block]);
        bool done = false;
        try {
            done = page->UnPackData();
        } catch (...) {
            GetProgressForm()->SetStatus(true, ErrorText(std::current_exception()));
        }
        if (!done) {
            putBack();
            return false;
        }
        applied.emplace_back(&block, std::move(before));
    }
    parameter.SetMemory(blocks[mtParameter]);
    if (!parameter.UnPackAllData()) {
        putBack();
        return false;
    }
    return true;
}

// ---- dialogs ----

void TfrmMain::actSetMachineExecute() {
    TfrmMachineType::ShowMachineType(
        [this](TMachineType type) {
            if (!ConfirmReplaceData()) return false;
            try {
                ApplyMachineType(type);
            } catch (...) {
                ShowError(ErrorText(std::current_exception()));
                return false;
            }
            ClearModified();
            return true;
        },
        this);
}

void TfrmMain::actSettingExecute() {
    if (!TfrmConnSetting::ShowConnSetting(this)) return;
    FECRProp = TECRProp();
    ApplyConnSetting();
}
