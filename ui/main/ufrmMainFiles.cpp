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

#include "KelvorError.h"
#include "SDCardBlocks.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uUtils.h"
#include "ufrmConnSetting.h"
#include "ufrmMachineType.h"
#include "ufrmMain.h"
#include "ufrmProgress.h"
#include "ufrmSelectSDCard.h"

namespace {

const QString AllDataFilter = QStringLiteral("All Data file|*.Qendal");
const QString AllDataExtension = QStringLiteral(".Qendal");
const QString ReplaceQuestion = QStringLiteral(
    "The data holds changes that are not saved in a data file.\n"
    "Save them to a data file first?");
const QString SaveFileFailed = QStringLiteral("Save File(%s) Fail!");
// The pages whose tables the SD-card file holds.
const QList<TPageOption> SDCardPages = {poPlu, poDepart, poGroup, poAllData};

// The name with its extension (from the last dot of the file name on) replaced.
QString WithExtension(const QString& name, const QString& extension) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? name.left(dot) : name) + extension;
}

// The folders the file dialogs remember, one per kind of file.
const QString AllDataKind = QStringLiteral("AllData");
const QString ExchangeKind = QStringLiteral("Exchange");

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

// The extension of the name from its last dot on ("" without one).
QString ExtensionOf(const QString& name) {
    const QString file = QFileInfo(name).fileName();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.mid(dot).toLower() : QString();
}

// An export's or import's file: the workbook entry of the filter (the first) writes .xls,
// the text entry (the second) .txt, any other entry text. A name that carries an extension
// keeps it, and .xls or .txt then decide the type whatever entry was selected; a saved name
// without one takes its entry's extension. Without a word from the dialog the entry is the
// one whose patterns match the name.
struct ExchangeFile {
    TFileType Type;
    QString Name;
};
ExchangeFile ExchangeFileOf(const TFileChoice& choice, const QString& filter, bool save) {
    const int entry =
        choice.FilterIndex > 0 ? choice.FilterIndex : FilterIndexOf(filter, choice.FileName);
    const QString own = ExtensionOf(choice.FileName);
    const QString xls = QStringLiteral(".xls"), txt = QStringLiteral(".txt");
    const TFileType type = own == xls   ? ftXlsFile
                           : own == txt ? ftTxtFile
                           : entry == 1 ? ftXlsFile
                                        : ftTxtFile;
    QString name = choice.FileName;
    if (save && own.isEmpty() && entry <= 2) name += entry == 1 ? xls : txt;
    return {type, name};
}

}  // namespace

// ---- the changed-data flag ----

bool TfrmMain::AnyPageModified(const QList<TPageOption>& pages) const {
    for (const TPageOption page : pages)
        if (Page(page) && (Page(page)->Modified() || Page(page)->HasPendingEdit())) return true;
    return false;
}

void TfrmMain::ClearModified(const QList<TPageOption>& pages) {
    for (const TPageOption page : pages)
        if (Page(page)) Page(page)->SetModified(false);
}

bool TfrmMain::ConfirmReplaceData(const QList<TPageOption>& pages, const QString& question) {
    if (!commitCellEditors(pages)) return false;
    if (!AnyPageModified(pages)) return true;
    switch (AskYesNoCancel(question.isEmpty() ? ReplaceQuestion : question)) {
        case paYes:
            return storePendingEdits(pages) && SaveAllData();
        case paNo:
            dropPendingEdits(pages);
            return true;
        default:
            return false;
    }
}

bool TfrmMain::commitCellEditors(const QList<TPageOption>& pages) {
    for (const TPageOption page : pages) {
        const auto& check = m_hooks[page].CheckInputData;
        if (Page(page) && check && !check(*Page(page))) return false;
    }
    return true;
}

bool TfrmMain::storePendingEdits(const QList<TPageOption>& pages) {
    for (const TPageOption page : pages)
        if (Page(page) && Page(page)->HasPendingEdit() && !Page(page)->SaveData()) return false;
    return true;
}

void TfrmMain::dropPendingEdits(const QList<TPageOption>& pages) {
    for (const TPageOption page : pages)
        if (Page(page) && Page(page)->HasPendingEdit()) Page(page)->CancelData();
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
    TFileQuestion question{Action(QStringLiteral("actSaveAllData"))->text(), AllDataFilter,
                           QString(), QString()};
    // The question below names the file really written (with its extension): asked once.
    question.DialogConfirmsOverwrite = false;
    question.Kind = AllDataKind;
    const QString chosen = PromptSaveFileName(question);
    if (chosen.isEmpty()) return false;
    const QString name = WithExtension(chosen, AllDataExtension);
    if (!ConfirmReplacingFile(name)) return false;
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
    showDoneSummary(QStringLiteral("actSaveAllData"), noteItemsOf(AllMainPages), false, name);
    return true;
}

void TfrmMain::WriteAllData(const QString& AFileName) {
    TfrmBase* parameter = Page(poAllData);
    const TfrmBase* logo = Page(poLogo);
    const TPageHooks& parameterHooks = m_hooks[poAllData];
    const TPageHooks& logoHooks = m_hooks[poLogo];
    if (!parameter || !logo || !parameterHooks.PackAllData || !logoHooks.LogoMemories)
        throw KelvorError(QStringLiteral("The parameter and logo pages are needed"));
    if (!parameterHooks.PackAllData(*parameter)) throw KelvorError(parameter->LastError());
    dataModule().WriteAllData(AFileName, parameter->Memory(), logoHooks.LogoMemories(*logo));
}

void TfrmMain::actSaveAllDataExecute() {
    SaveAllData();
}

void TfrmMain::actOpenAllDataExecute() {
    if (!ConfirmReplaceData()) return;
    const QString name =
        PromptOpenFileName({Action(QStringLiteral("actOpenAllData"))->text(), AllDataFilter,
                            QString(), QString(), true, AllDataKind});
    if (name.isEmpty()) return;
    try {
        OpenAllDataFile(name);
        ClearModified();
        showDoneSummary(QStringLiteral("actOpenAllData"), noteItemsOf(AllMainPages), false, name);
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
    TfrmBase* page = IsGridPage(FCurPage) ? Page(FCurPage) : Page(poAllData);
    if (page) page->RefreshData();
}

// ---- export and import ----

TfrmBase* TfrmMain::ShownGridPage() const {
    return IsGridPage(FCurPage) ? Page(FCurPage) : nullptr;
}

const TPageHooks& TfrmMain::ShownPageHooks() const {
    static const TPageHooks none;
    return MainPageOf(FCurPage) == poNULL ? none : m_hooks[FCurPage];
}

bool TfrmMain::AskExchangeFile(bool save, TFileType& AFileType, QString& AFileName) {
    const QString action =
        Action(save ? QStringLiteral("actExport") : QStringLiteral("actImport"))->text();
    const TFileQuestion question{action, Filter_String, QString(), QString(), true, ExchangeKind};
    const TFileChoice choice = save ? PromptSaveFile(question) : PromptOpenFile(question);
    if (choice.FileName.isEmpty()) return false;
    const ExchangeFile file = ExchangeFileOf(choice, Filter_String, save);
    // The dialog asked about the name chosen; a name with an extension added is asked here.
    if (save && file.Name != choice.FileName && !ConfirmReplacingFile(file.Name)) return false;
    AFileType = file.Type;
    AFileName = file.Name;
    return true;
}

void TfrmMain::actExportExecute() {
    if (!FocusHiddenEdit() || !SaveCurrentPage()) return;
    TfrmBase* page = ShownGridPage();
    TFileType type = ftXlsFile;
    QString name;
    if (!AskExchangeFile(true, type, name) || !page) return;
    if (const auto& save = ShownPageHooks().SaveToFile; save && save(*page, type, name))
        showDoneSummary(QStringLiteral("actExport"), noteItemsOf({FCurPage}), false, name);
}

void TfrmMain::actImportExecute() {
    TfrmBase* page = ShownGridPage();
    const auto& load = ShownPageHooks().LoadFromFile;
    // The import replaces the table shown.
    if (page && !ConfirmReplaceData({FCurPage})) return;
    TFileType type = ftXlsFile;
    QString name;
    if (!AskExchangeFile(false, type, name) || !page || !load) return;
    // Rows an import refused leave the ones it took: the table changed in any case.
    const bool loaded = load(*page, type, name);
    page->SetModified(true);
    if (loaded) showDoneSummary(QStringLiteral("actImport"), noteItemsOf({FCurPage}), false, name);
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

TfrmMain::TSDBlockPage TfrmMain::SDBlockPage(TMemoryType block) const {
    const TPageOption option = SDGridTableOf(block).Page;
    if (option != poNULL) return {Page(option), &TfrmBase::PackData, &TfrmBase::UnPackData};
    const TPageHooks& hooks = m_hooks[poAllData];
    if (!hooks.PackAllData || !hooks.UnPackAllData) return {};
    return {Page(poAllData), hooks.PackAllData, hooks.UnPackAllData};
}

QString TfrmMain::MissingSDBlockPage() const {
    for (int block = 0; block < MemoryTypeCount; ++block) {
        if (SDBlockPage(TMemoryType(block)).Page) continue;
        const QString name = SDGridTableOf(TMemoryType(block)).Name;
        return QStringLiteral("The %1 page is missing")
            .arg(name.isEmpty() ? QStringLiteral("parameter") : name);
    }
    return {};
}

void TfrmMain::actSaveToSDExecute() {
    // The card's file may hold another shop's tables: it is replaced only when agreed.
    if (!SelectCardForSave() || !SaveCurrentPage() || !ConfirmReplacingFile(SDFileName())) return;
    m_sentAsNotices.clear();
    TfrmProgress* progress = StartProgress(pkLoad, SaveSD_STRING);
    const QString failure = SaveSD_STRING + QLatin1Char(' ') + ERROR_STRING;
    if (const QString missing = MissingSDBlockPage(); !missing.isEmpty()) {
        progress->SetStatus(true, failure + QStringLiteral(", ") + missing);
        return;
    }
    TMemories blocks;
    for (int block = 0; block < MemoryTypeCount; ++block) {
        const TSDBlockPage at = SDBlockPage(TMemoryType(block));
        if (!at.Pack(*at.Page)) {
            showRefused(SDGridTableOf(TMemoryType(block)).Page);
            return;
        }
        blocks[size_t(block)] = at.Page->Memory();
        gatherSentAsNotices(*at.Page);
    }
    QString error;
    try {
        if (!dataModule().WriteSDCard(SDFileName(), blocks, &error) && error.isEmpty())
            error = QStringLiteral("?");
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    if (!error.isEmpty()) {
        progress->SetStatus(true, failure + QLatin1Char(',') + error);
        return;
    }
    endWithSentAsNotices(progress);
    showDoneSummary(QStringLiteral("actSaveToSD"), noteItemsOf(SDCardPages), false, SDFileName());
}

void TfrmMain::actFromSDExecute() {
    if (!SelectCardForOpen()) return;
    const QList<TPageOption>& replaced = SDCardPages;
    if (!ConfirmReplaceData(replaced)) return;
    TfrmProgress* progress = StartProgress(pkLoad, OpenSD_STRING);
    const QString failure = OpenSD_STRING + QLatin1Char(' ') + ERROR_STRING;
    TMemories blocks;
    QString error = MissingSDBlockPage();
    bool read = false;
    try {
        // The whole file is checked before any table changes.
        read = error.isEmpty() && dataModule().ReadSDCard(SDFileName(), blocks, &error);
    } catch (...) {
        error = ErrorText(std::current_exception());
    }
    if (!read) {
        progress->SetStatus(true, failure + QStringLiteral(", ") + error);
        return;
    }
    if (!ApplySDBlocks(blocks)) return;
    ClearModified(replaced);
    EndProgress(progress);
    showDoneSummary(QStringLiteral("actFromSD"), noteItemsOf(replaced), false, SDFileName());
}

bool TfrmMain::ApplySDBlocks(const TMemories& blocks) {
    bool applied = false;
    try {
        applied =
            dataModule().ApplySDBlocks(blocks, [this](TMemoryType block, const QByteArray& bytes) {
                const TSDBlockPage at = SDBlockPage(block);
                at.Page->SetMemory(bytes);
                return at.UnPack(*at.Page);
            });
    } catch (...) {
        GetProgressForm()->SetStatus(true, ErrorText(std::current_exception()));
    }
    if (applied) return true;
    // Every table is as it was: the grid pages show it again.
    for (int block = 0; block < MemoryTypeCount; ++block)
        if (SDGridTableOf(TMemoryType(block)).Page != poNULL)
            SDBlockPage(TMemoryType(block)).Page->RefreshData();
    return false;
}

// ---- dialogs ----

void TfrmMain::actSetMachineExecute() {
    chooseMachineType(std::nullopt);
}

void TfrmMain::chooseMachineType(std::optional<TMachineType> preselect) {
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
        this, preselect);
}

void TfrmMain::actSettingExecute() {
    if (!TfrmConnSetting::ShowConnSetting(this)) return;
    FECRProp = TECRProp();
    ApplyConnSetting();
}
