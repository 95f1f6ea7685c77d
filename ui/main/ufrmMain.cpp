/*
 * Builds and runs the main window. It has a ribbon made from ActionTable and GroupTable, a
 * navigation tree on the left, a panel that hosts one page at a time, and a status bar. The
 * constructor builds these parts, then FormCreate sizes the window, makes the pages, creates the
 * register detection and opens the configured machine type's template. Every move in the tree
 * passes through TVetoSelectionModel, which asks NoteTreeChanging, and so SaveCurrentPage, before
 * the next page is shown. Detection callbacks update the status panes and enable or disable the
 * download and upload actions. FormClose stops detection once, and FormDestroy then saves
 * captions, waits for detection and frees the pages.
 */
#include "ufrmMain.h"

#include <algorithm>
#include <numeric>

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EcrDetect.h"
#include "EcrProp.h"
#include "IniConfig.h"
#include "KelvorError.h"
#include "Logger.h"
#include "Ribbon.h"
#include "RibbonPanel.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"

// Points to the one main window. The constructor sets it and FormDestroy clears it if it still
// points there.
TfrmMain* frmMain = nullptr;

namespace {

const QString Section = QStringLiteral("frmMain");
const QColor TreeColor(98, 155, 141);
const QColor SelectedNodeColor(166, 202, 240);
// The window starts at this share of the screen: on a 1920 x 1080 screen that is 1536 x 864.
constexpr double ScreenShare = 0.8;

// The actions: name, default caption, picture, handler, and the keys that run it: the
// platform's standard key where it has one for the command, else a key of our own that no
// grid or cell editor uses (the README lists them).
struct ActionDesc {
    // The object name, which Action() looks up and which keys the action's caption in the captions
    // file.
    const char* name;
    const char* caption;
    const char* image;
    // The member function that runCommand calls when the action triggers.
    void (TfrmMain::*handler)();
    const char* key = nullptr;
    // UnknownKey means the command has no platform standard key.
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
};

// The table order becomes the order of m_actions, and so the order in which LoadIni and SaveIni
// walk the captions.
const ActionDesc ActionTable[] = {
    {"actImport", "Import", "ACTIMPORT", &TfrmMain::actImportExecute, "Ctrl+Shift+I"},
    {"actExport", "Export", "ACTEXPORT", &TfrmMain::actExportExecute, "Ctrl+Shift+E"},
    {"actRefresh", "Refresh", "ACTREFRESH", &TfrmMain::actRefreshExecute, nullptr,
     QKeySequence::Refresh},
    {"actSave", "Save", "ACTSAVE", &TfrmMain::actSaveExecute, nullptr, QKeySequence::Save},
    {"actDownLoad", "DownLoad", "ACTDOWNLOAD", &TfrmMain::actDownLoadExecute, "Alt+D"},
    {"actUpLoad", "UpLoad", "ACTUPLOAD", &TfrmMain::actUpLoadExecute, "Alt+U"},
    {"actSaveAllData", "Save All Data", "ACTSAVEALLDATA", &TfrmMain::actSaveAllDataExecute,
     "Ctrl+Shift+S"},
    {"actOpenAllData", "Open All Data", "ACTOPENALLDATA", &TfrmMain::actOpenAllDataExecute, nullptr,
     QKeySequence::Open},
    {"actSaveToSD", "Save To", "ACTSAVETOSD", &TfrmMain::actSaveToSDExecute, "Ctrl+Shift+T"},
    {"actFromSD", "Open From", "ACTFROMSD", &TfrmMain::actFromSDExecute, "Ctrl+Shift+F"},
    {"actSetMachine", "Machine Type", "ACTSETMACHINE", &TfrmMain::actSetMachineExecute,
     "Ctrl+Shift+M"},
    {"actSetting", "Setting", "ACTSETTING", &TfrmMain::actSettingExecute, "Ctrl+Shift+C"},
    {"actAbout", "About", "ACTABOUT", &TfrmMain::actAboutExecute, nullptr,
     QKeySequence::HelpContents},
    {"actClose", "Close", "ACTCLOSE", &TfrmMain::actCloseExecute, "Ctrl+Q", QKeySequence::Close},
};

// The keys of a command: its own first, then the platform's standard ones.
QList<QKeySequence> KeysOf(const ActionDesc& desc) {
    QList<QKeySequence> keys;
    // PortableText parses the fixed English key names regardless of the user's language.
    if (desc.key) keys << QKeySequence(QString::fromLatin1(desc.key), QKeySequence::PortableText);
    if (desc.standardKey != QKeySequence::UnknownKey)
        for (const QKeySequence& key : QKeySequence::keyBindings(desc.standardKey))
            if (!keys.contains(key)) keys << key;
    return keys;
}

// The ribbon's groups on the tab "Control", in order, and their buttons (button, action).
struct GroupDesc {
    const char* name;
    const char* caption;
    // Slots not listed in the table are value-initialised to null pairs, which buildRibbon skips.
    std::array<std::pair<const char*, const char*>, 4> buttons;  // unused ones null
};

// Buttons appear in table order. buildRibbon later appends the hidden Personalize button to
// barData.
const GroupDesc GroupTable[] = {
    {"barExcel", "Excel", {{{"barImport", "actImport"}, {"barExport", "actExport"}}}},
    {"barDataControl", "DataControl", {{{"btnRefresh", "actRefresh"}, {"btnSave", "actSave"}}}},
    {"barCommand", "Commands", {{{"btnDownLoad", "actDownLoad"}, {"btnUpLoad", "actUpLoad"}}}},
    {"barData",
     "Data",
     {{{"btnSaveAllData", "actSaveAllData"},
       {"btnOpenAllData", "actOpenAllData"},
       {"btnSaveToSD", "actSaveToSD"},
       {"btnFromSD", "actFromSD"}}}},
};

// The application menu: small buttons bound to these actions.
const char* const MenuActions[] = {"actSetMachine", "actSetting", "actAbout", "actClose"};

// The template of each machine type, below the program's folder.
const char* const TemplateFiles[] = {"Data/db.Qendal", "Data/db_MRX2.Qendal", "Data/db_MRX3.Qendal",
                                     "Data/db_MRX5.Qendal"};

// The refresh order of the pages.
const TPageOption RefreshOrder[] = {poPlu, poGroup, poAllData, poCustomer, poDepart, poLogo};

// The tab's name is also the key of its caption in the captions file.
const QString TabName = QStringLiteral("tbtControl");
// Each tree node stores its index into gNoteItems under this role.
constexpr int EntryRole = Qt::UserRole;

// The selected node on its own colour with black text; the others plain (no hover shade).
// The node the keyboard is on, while the tree has the focus, has a dotted frame.
class TNoteTreeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The copy drops the selected, hover and focus states, so the base paint draws none of the
        // style's highlight, hover shade or focus frame.
        QStyleOptionViewItem plain(option);
        plain.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
        // The selection colour is filled before the base paint, which then writes the text over it
        // in black.
        if (option.state & QStyle::State_Selected) {
            plain.palette.setColor(QPalette::Text, Qt::black);
            painter->fillRect(option.rect, SelectedNodeColor);
        }
        QStyledItemDelegate::paint(painter, plain, index);
        // The dotted frame follows the original focus state. It is drawn one pixel in from the
        // right and bottom edges, so it stays inside the item.
        if (option.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
            painter->restore();
        }
    }
};

}  // namespace

// The tree's selection with a veto: before the selection moves to another node the veto is
// asked once; a refusal keeps the selection (the rest of the same click is refused quietly).
class TVetoSelectionModel : public QItemSelectionModel {
public:
    using Veto = std::function<bool(const QModelIndex& target)>;

    using QItemSelectionModel::QItemSelectionModel;
    // The veto gets the column-0 index of the target row and returns false to refuse the move.
    void SetVeto(Veto veto) { m_veto = std::move(veto); }
    // While set, every change passes unasked (the tree is being filled).
    void SetBypass(bool bypass) {
        // m_at is forgotten in both directions, since after a refill its old index no longer names
        // an approved node.
        m_bypass = bypass;
        m_at = QPersistentModelIndex();
    }

    // All three overrides route through mayMoveTo, so mouse, keyboard and setCurrentItem moves
    // share one veto.
    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        if (mayMoveTo(index)) QItemSelectionModel::setCurrentIndex(index, command);
    }
    void select(const QModelIndex& index, SelectionFlags command) override {
        if (mayMoveTo(index)) QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection& selection, SelectionFlags command) override {
        // For a selection range, the first index decides. An empty selection, such as a clear,
        // always passes.
        const QModelIndexList indexes = selection.indexes();
        if (indexes.isEmpty() || mayMoveTo(indexes.first()))
            QItemSelectionModel::select(selection, command);
    }

private:
    bool mayMoveTo(const QModelIndex& index) {
        // An invalid index, meaning no current node, never asks the veto.
        if (m_bypass || !index.isValid()) return true;
        // Any column counts as its row, so the several calls one click makes are judged as one
        // move.
        const QModelIndex target = index.siblingAtColumn(0);
        if (target == m_at) return true;
        // One click makes several calls. Once refused, the same target is refused without asking
        // until the current event is over.
        if (target == m_refused) return false;
        if (m_veto && !m_veto(target)) {
            m_refused = target;
            // The zero-delay timer clears the refusal after control returns to the event loop, so
            // a later click on that node asks again.
            QTimer::singleShot(0, this, [this] { m_refused = QPersistentModelIndex(); });
            return false;
        }
        // The approved row is remembered, so the remaining calls of the same click pass without
        // asking.
        m_at = target;
        return true;
    }

    Veto m_veto;
    bool m_bypass = false;
    QPersistentModelIndex m_at;
    QPersistentModelIndex m_refused;
};

// makeDetect may be empty. createDetect then builds a plain TEcrDetect.
TfrmMain::TfrmMain(const TPageTable& pages, TMakeDetect makeDetect, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(Section);
    setWindowTitle(QStringLiteral("PC MANAGER"));
    // frmMain is set before the parts are built, so code run during FormCreate can already reach
    // the window through it.
    frmMain = this;
    buildActions();
    buildRibbon();
    buildClient();
    buildStatusBar();
    // FormCreate comes last because it uses the actions, ribbon, tree and status panes built
    // above.
    FormCreate(pages, makeDetect);
}

TfrmMain::~TfrmMain() {
    // FormDestroy returns early on a second call, so destruction after an explicit call does no
    // harm.
    FormDestroy();
}

// ---- building the window ----

void TfrmMain::buildActions() {
    for (const ActionDesc& desc : ActionTable) {
        auto* action = new QAction(QString::fromLatin1(desc.caption), this);
        action->setObjectName(QString::fromLatin1(desc.name));
        // Each icon comes from the PNG resource named in ActionTable, for example ACTIMPORT.
        action->setIcon(QIcon(LoadPngResource(QString::fromLatin1(desc.image))));
        action->setShortcuts(KeysOf(desc));
        connect(action, &QAction::triggered, this,
                [this, action, handler = desc.handler] { runCommand(action, handler); });
        m_actions.append(action);
    }
}

void TfrmMain::buildRibbon() {
    dxRibbon = new TRibbon(this);
    const int tab = dxRibbon->AddTab(TabName, QStringLiteral("Control"));
    for (const GroupDesc& desc : GroupTable) {
        TRibbonGroup* group = dxRibbon->AddGroup(tab, QString::fromLatin1(desc.name),
                                                 QString::fromLatin1(desc.caption));
        for (const auto& [button, action] : desc.buttons)
            if (button)
                group->AddLargeButton(QString::fromLatin1(button),
                                      Action(QString::fromLatin1(action)));
    }
    const QString personalize = QStringLiteral("Personalize");
    // barData comes from GroupTable. The button starts hidden, and dxRibbonMouseUp shows or hides
    // it.
    btnPersonalize = Group(QStringLiteral("barData"))
                         ->AddLargeButton(QStringLiteral("btnPersonalize"), personalize,
                                          QIcon(LoadPngResource(QStringLiteral("ACTPERSONALIZE"))));
    btnPersonalize->hide();
    QAction* setting = Action(QStringLiteral("actSetting"));
    // A click on Personalize triggers actSetting, so it runs that action's handler.
    connect(btnPersonalize, &QToolButton::clicked, setting, &QAction::trigger);
    for (const char* name : MenuActions) {
        QAction* action = Action(QString::fromLatin1(name));
        dxRibbon->AddMenuAction(action);
        // Keys of a QAction work only while it belongs to a visible widget, so each menu action is
        // also added to the window.
        addAction(action);  // its keys work while the menu is closed
    }
    connect(dxRibbon, &TRibbon::MouseUp, this, &TfrmMain::dxRibbonMouseUp);
    setMenuWidget(dxRibbon);
}

void TfrmMain::buildClient() {
    auto* client = new QWidget(this);
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* pnlLeft = new QWidget(client);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    // The tree keeps a fixed width, and the page panel takes the rest through its stretch of 1.
    pnlLeft->setFixedWidth(NoteTreeWidth);
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_noteTree = new QTreeWidget(pnlLeft);
    m_noteTree->setObjectName(QStringLiteral("NoteTree"));
    m_noteTree->setHeaderHidden(true);
    m_noteTree->setFrameShape(QFrame::NoFrame);
    m_noteTree->setIndentation(NoteTreeIndent);
    m_noteTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_noteTree->setItemDelegate(new TNoteTreeDelegate(m_noteTree));
    QPalette colours = m_noteTree->palette();
    colours.setColor(QPalette::Base, TreeColor);
    colours.setColor(QPalette::Window, TreeColor);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::Highlight, SelectedNodeColor);
    colours.setColor(QPalette::HighlightedText, Qt::black);
    m_noteTree->setPalette(colours);
    // This replaces the view's own selection model, so every change of the current node is subject
    // to the veto.
    m_treeSelection = new TVetoSelectionModel(m_noteTree->model(), m_noteTree);
    m_noteTree->setSelectionModel(m_treeSelection);
    // The veto maps the target back to its item and asks NoteTreeChanging, which saves the current
    // page before showing the next one.
    m_treeSelection->SetVeto([this](const QModelIndex& target) {
        return NoteTreeChanging(m_noteTree->itemFromIndex(target));
    });
    left->addWidget(m_noteTree);
    row->addWidget(pnlLeft);

    m_ownerPanel = new QWidget(client);
    m_ownerPanel->setObjectName(QStringLiteral("OwnerPanel"));
    auto* host = new QVBoxLayout(m_ownerPanel);
    host->setContentsMargins(0, 0, 0, 0);
    edtForcus = new QLineEdit(m_ownerPanel);
    edtForcus->setObjectName(QStringLiteral("edtForcus"));
    // The field is placed 1000 pixels above the panel so it is never visible. With NoFocus, only
    // code can give it the focus.
    edtForcus->setGeometry(0, -1000, 100, 20);  // never seen: a place for the focus
    edtForcus->setFocusPolicy(Qt::NoFocus);     // that only the commands put there
    row->addWidget(m_ownerPanel, 1);
    setCentralWidget(client);
}

void TfrmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    bar->setSizeGripEnabled(false);
    // The names follow the pane indices spConnect to spDataBase, which are also the indexes into
    // m_panes and StatusPaneWidths.
    const char* const names[] = {"spConnect", "spMachine", "spFicalCode", "spDataBase"};
    for (int i = 0; i < StatusPaneCount; ++i) {
        auto* pane = new QLabel(bar);
        pane->setObjectName(QString::fromLatin1(names[i]));
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        // Only the last pane, the database path, is left-aligned and stretches. The others keep
        // their widths from StatusPaneWidths.
        const bool last = i == spDataBase;
        pane->setAlignment(Qt::AlignVCenter | (last ? Qt::AlignLeft : Qt::AlignHCenter));
        if (last)  // a long path must not widen the window
            pane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        else
            pane->setFixedWidth(StatusPaneWidths[size_t(i)]);
        bar->addPermanentWidget(pane, last ? 1 : 0);
        m_panes[size_t(i)] = pane;
    }
    // The summary pane is added after the four fixed panes.
    buildSummaryPane();
}

// ---- creation, showing, closing ----

void TfrmMain::FormCreate(const TPageTable& pages, const TMakeDetect& makeDetect) {
    const QScreen* screen = this->screen();
    const QSize area = screen->size();
    resize(int(area.width() * ScreenShare), int(area.height() * ScreenShare));
    // Centres the window on its screen's geometry after the resize.
    move(screen->geometry().center() - rect().center());
    // Captions are loaded before the pages exist, so the pages are made with the loaded texts in
    // place.
    LoadIni();
    createPages(pages);
    // Every group is still in the ribbon here: the widest ribbon the window must hold.
    applyMinimumSize();
    // The Excel group stays hidden until a grid page is shown (see setGridGroupsVisible).
    Group(QStringLiteral("barExcel"))->hide();
    // The thread exists before any data is opened, so that a failed start leaves a window
    // whose commands and close find it.
    createDetect(makeDetect);
    try {
        // keepOpenCopy is true, so a template the data module already holds is not restored again.
        ApplyMachineType(ConfiguredMachineType(), true);
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
        // ApplyMachineType builds the tree only after its template opened, so on failure the tree
        // is built here to leave something to navigate.
        if (m_noteTree->topLevelItemCount() == 0) BuildNoteTree();
        // Picks the first child of the first group, or the group itself when it is empty, the same
        // node ApplyMachineType would pick.
        if (!m_noteTree->currentItem() && m_noteTree->topLevelItemCount() > 0) {
            QTreeWidgetItem* top = m_noteTree->topLevelItem(0);
            m_noteTree->setCurrentItem(top->childCount() > 0 ? top->child(0) : top);
        }
    }
}

void TfrmMain::createPages(const TPageTable& pages) {
    QStringList errors;
    // Each main page gets its hooks even when making the page fails. A page with no Make gives a
    // "Class T... not found" error.
    for (const TPageOption page : MainPages) {
        const TPageMaker& maker = pages[page];
        m_hooks[page] = maker.Hooks;
        QString error;
        try {
            if (maker.Make)
                m_pages[page] = maker.Make(&error);
            else
                error = QStringLiteral("Class T%1 not found").arg(MainPageName(page));
        } catch (...) {
            error = ErrorText(std::current_exception());
        }
        // A page left null, whether Make returned null or threw, is logged and stays null. The
        // loop goes on with the next page.
        if (!m_pages[page]) {
            WriteLog(error);
            errors << error;
            continue;
        }
        // Pages start hidden, and ShowPage later shows one at a time.
        m_pages[page]->hide();
    }
    // All failures are reported together in one message, one line each.
    if (!errors.isEmpty()) ShowError(errors.join(QLatin1Char('\n')));
}

void TfrmMain::applyMinimumSize() {
    // The page area holds the largest of the pages (each shown one at a time), beside the tree.
    QSize page;
    // The page size is the largest in each direction: pages of 600 x 400 and 500 x 450 give 600 x
    // 450.
    for (const auto& form : m_pages)
        if (form) page = page.expandedTo(form->minimumSizeHint());
    // The fixed pane widths are added to the minimums of the data and summary panes.
    const int statusPanes = std::accumulate(StatusPaneWidths.begin(), StatusPaneWidths.end(),
                                            MinDataPaneWidth + MinSummaryPaneWidth);
    const int width =
        std::max({dxRibbon->minimumSizeHint().width(), NoteTreeWidth + page.width(), statusPanes});
    // The height is the ribbon, plus the larger of the page height and MinTreeHeight, plus the
    // status bar.
    const int height = dxRibbon->sizeHint().height() + std::max(page.height(), MinTreeHeight) +
                       statusBar()->sizeHint().height();
    setMinimumSize(width, height);
}

void TfrmMain::createDetect(const TMakeDetect& makeDetect) {
    try {
        // If the factory throws, m_detect stays empty, and every later use of m_detect checks for
        // that.
        m_detect = makeDetect ? makeDetect() : std::make_unique<TEcrDetect>();
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
        return;
    }
    // gEcrDetect points at the owned object until FormDestroy resets it.
    gEcrDetect = m_detect.get();
    m_detect->SetOnDeviceChanged([this](const TECRProp& prop) { EcrDetectDeviceChanged(prop); });
    m_detect->SetOnDeviceDisConnected([this] { EcrDetectDeviceDisConnected(); });
    // The window is handed to detection only in FormShow, once it is on screen.
    m_detect->SetMainWindow(nullptr);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only, not when the window is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // The keyboard starts on the tables, not on the first of the ribbon's buttons.
    m_noteTree->setFocus();
    // ApplyConnSetting then closes and reopens detection with the current settings.
    if (m_detect) m_detect->SetMainWindow(this);
    ApplyConnSetting();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // While another command runs, closing is refused. A close started by actClose itself is let
    // through.
    if (m_busy.Busy() && m_busy.Name() != QLatin1String("actClose")) {
        event->ignore();
        refuseBusy();
        return;
    }
    // ConfirmReplaceData may keep the window open. Once FormClose has run, it is not asked again.
    if (!m_closed && !ConfirmReplaceData()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmMain::FormClose() {
    // Both closeEvent and FormDestroy call this, so it runs only once.
    if (m_closed) return;
    m_closed = true;
    if (m_detect) {
        // The callbacks are cleared before Terminate, so no report reaches a window that is
        // closing.
        m_detect->SetOnDeviceChanged({});
        m_detect->SetOnDeviceDisConnected({});
        m_detect->SetMainWindow(nullptr);
    }
    if (gIniConfig) gIniConfig->SetAppActive(false);
    // Terminate starts the stop, and FormDestroy later waits for it with WaitFor.
    if (m_detect) m_detect->Terminate();
}

void TfrmMain::FormDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    FormClose();
    // Captions are saved after closing but before the pages are freed.
    SaveIni();
    if (m_detect) {
        // Waiting before reset makes sure the detection has finished before its object is
        // destroyed.
        m_detect->WaitFor();
        m_detect.reset();  // empties gEcrDetect and gConnector
    }
    freePages();
    if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::freePages() {
    for (auto& page : m_pages) {
        if (!page) continue;
        // Each page gets its own FormDestroy before it is released.
        page->FormDestroy();
        page.reset();
    }
}

// ---- pages ----

void TfrmMain::ShowPage(TfrmBase* page) {
    // Only pages already placed in the panel are hidden here. Other pages are still hidden from
    // createPages.
    for (auto* form : m_ownerPanel->findChildren<TfrmBase*>(Qt::FindDirectChildrenOnly))
        form->hide();
    // A null page leaves the panel empty.
    if (!page) return;
    if (page->parentWidget() != m_ownerPanel) {
        // On first show the page is moved into the panel and its layout. Later shows reuse that
        // place.
        page->setParent(m_ownerPanel, Qt::Widget);  // borderless, inside the client area
        m_ownerPanel->layout()->addWidget(page);
    }
    page->show();
}

void TfrmMain::RefreshAllPages() {
    for (const TPageOption page : RefreshOrder) {
        TfrmBase* form = Page(page);
        // Missing pages are skipped. The first failed refresh throws with the actOpenAllData
        // caption, and later pages are not refreshed.
        if (form && !form->RefreshData())
            throw KelvorError(Action(QStringLiteral("actOpenAllData"))->text() + QLatin1Char(' ') +
                              ERROR_STRING);
    }
}

Tdm& TfrmMain::dataModule() {
    // It throws rather than returning null, so callers need no check.
    if (!dm) throw KelvorError(QStringLiteral("The data module is missing"));
    return *dm;
}

void TfrmMain::OpenAllDataFile(const QString& AFileName) {
    // If Restore throws, nothing after it runs, and the status pane and file name keep their old
    // values.
    dataModule().Restore(AFileName);
    SetStatusText(spDataBase, AFileName);
    if (gGlobal) gGlobal->FileNames.TavrinFile = AFileName;
    dataModule().DefaultAbsentWorkingFiles();
    RefreshAllPages();
}

QString TfrmMain::templateFile(TMachineType type) const {
    // Without gGlobal, the program folder plus '/' is the base path.
    const QString appPath = gGlobal ? gGlobal->AppPath() : ProgramFolder() + QLatin1Char('/');
    // Types outside mtMRX1 to mtMRX5 use mtMRX1's template.
    const int index = type >= mtMRX1 && type <= mtMRX5 ? int(type) : int(mtMRX1);
    return FindFileNoCase(appPath + QString::fromLatin1(TemplateFiles[index]));
}

void TfrmMain::ApplyMachineType(TMachineType type, bool keepOpenCopy) {
    const TMachineType old = gIniConfig ? gIniConfig->MachineType() : type;
    TfrmBase* parameter = Page(poAllData);
    const auto& setType = m_hooks[poAllData].SetMachineType;
    // The parameter page learns the type only when both the page and its hook exist.
    const auto handType = [&](TMachineType value) {
        if (parameter && setType) setType(*parameter, value);
    };
    const QString file = templateFile(type);
    // The page gets the new type before the restore. If the restore throws, the page gets the old
    // type back, the error is passed on, and the config, status and tree stay unchanged.
    handType(type);
    try {
        // With keepOpenCopy set, the restore is skipped only when the data module already holds
        // this very file, compared as absolute paths. An empty file name is always passed to
        // Restore.
        if (!keepOpenCopy || file.isEmpty() ||
            dataModule().RestoredFile() != QFileInfo(file).absoluteFilePath())
            dataModule().Restore(file);
    } catch (...) {
        handType(old);
        throw;
    }
    // The template is open: from here on the type is the data's.
    if (gIniConfig) gIniConfig->SetMachineType(type);
    SetStatusText(spDataBase, file);
    if (gGlobal) gGlobal->FileNames.TavrinFile = file;
    // A refresh failure is kept aside so the status, tree and selection still follow the new type.
    // It is rethrown at the end.
    std::exception_ptr refreshError;
    try {
        dataModule().DefaultAbsentWorkingFiles();
        RefreshAllPages();
    } catch (...) {
        refreshError = std::current_exception();
    }
    SetStatusText(spMachine, GetMachineCaption(type));
    BuildNoteTree();
    QTreeWidgetItem* top = m_noteTree->topLevelItem(0);
    // This selection passes through the veto. BuildNoteTree reset FCurPage to poNULL, so saving
    // passes and the first table's page is shown.
    if (top && top->childCount() > 0) m_noteTree->setCurrentItem(top->child(0));
    if (refreshError) std::rethrow_exception(refreshError);
}

// ---- navigation tree ----

void TfrmMain::BuildNoteTree() {
    // Bypass stops clearing and refilling the tree from asking the veto, which would save or
    // switch pages.
    m_treeSelection->SetBypass(true);
    m_noteTree->clear();
    // After a rebuild, no page is counted as current, so no edits are checked on the next move.
    FCurPage = poNULL;
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < gNoteItems.size(); ++i) {
        const TNoteItem& entry = gNoteItems.at(i);
        if (!entry.Visible) continue;
        QTreeWidgetItem* node = nullptr;
        // An entry with page poNULL starts a group, and later entries go under the last group.
        // Invisible entries, and entries before any group, are left out.
        if (entry.Page == poNULL) {
            node = group = new QTreeWidgetItem(m_noteTree);
            node->setFlags(node->flags() | Qt::ItemIsAutoTristate);
        } else if (group) {
            node = new QTreeWidgetItem(group);
        } else {
            continue;
        }
        node->setText(0, entry.Title);
        // Only the index is stored, so entryOf can check it against gNoteItems before use.
        node->setData(0, EntryRole, i);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
    }
    // Every node starts checked and expanded.
    for (QTreeWidgetItemIterator it(m_noteTree); *it; ++it) {
        (*it)->setCheckState(0, Qt::Checked);
        (*it)->setExpanded(true);
    }
    m_treeSelection->SetBypass(false);
}

int TfrmMain::entryOf(const QTreeWidgetItem* node) const {
    if (!node) return -1;
    bool ok = false;
    const int entry = node->data(0, EntryRole).toInt(&ok);
    // Missing or non-numeric data, or an index past the end, gives -1. For example, entry 5 with 5
    // items gives -1.
    return ok && entry >= 0 && entry < gNoteItems.size() ? entry : -1;
}

bool TfrmMain::NoteTreeChanging(QTreeWidgetItem* node) {
    // Before leaving a node, the current page must save. A failed save refuses the move. With no
    // current node, nothing is saved.
    if (entryOf(m_noteTree->currentItem()) != -1 && !SaveCurrentPage()) return false;
    const int entry = entryOf(node);
    // A target without a valid entry passes without changing the page.
    if (entry == -1) return true;
    FCurNoteItem = gNoteItems.at(entry);
    // A table node is checked again when chosen, so the shown table is always among
    // CheckedNoteItems.
    if (FCurNoteItem.Page != poNULL) node->setCheckState(0, Qt::Checked);
    showNoteItemPage(FCurNoteItem);
    return true;
}

void TfrmMain::showNoteItemPage(const TNoteItem& item) {
    // A group node leaves the page shown, and with it the page whose edits are checked.
    if (item.Page == poNULL) return;
    FCurPage = item.Page;
    TfrmBase* page = Page(item.Page);
    // Parameter tables share the poAllData page, and its ShowSubTable hook picks which table it
    // shows.
    if (IsParameterPage(item.Page) && page && m_hooks[poAllData].ShowSubTable)
        m_hooks[poAllData].ShowSubTable(*page, item.Page);
    ShowPage(page);
    // The Excel and DataControl groups are shown only for grid pages.
    setGridGroupsVisible(IsGridPage(item.Page));
}

void TfrmMain::showRefused(TPageOption table) {
    if (table == poNULL) return;
    for (QTreeWidgetItemIterator it(m_noteTree); *it; ++it) {
        const int entry = entryOf(*it);
        // Selects the first node of that table. The move itself goes through the veto.
        if (entry == -1 || gNoteItems.at(entry).Page != table) continue;
        m_noteTree->setCurrentItem(*it);
        break;
    }
    // The page is asked to focus the refused input only if the selection really reached that
    // table.
    if (FCurPage == table && Page(table)) Page(table)->FocusRefused();
}

void TfrmMain::setGridGroupsVisible(bool visible) {
    Group(QStringLiteral("barExcel"))->setVisible(visible);
    Group(QStringLiteral("barDataControl"))->setVisible(visible);
}

bool TfrmMain::SaveCurrentPage() {
    if (FCurPage == poNULL) return true;
    // A grid page must pass its CheckInputData hook before SaveData. Any other page is saved
    // through the shared poAllData page.
    if (IsGridPage(FCurPage)) {
        TfrmBase* page = Page(FCurPage);
        // A missing page counts as saved.
        if (!page) return true;
        const auto& checkInput = m_hooks[FCurPage].CheckInputData;
        if (checkInput && !checkInput(*page)) return false;
        return page->SaveData();
    }
    TfrmBase* parameter = Page(poAllData);
    return !parameter || parameter->SaveData();
}

QList<TNoteItem> TfrmMain::CheckedNoteItems() const {
    QList<TNoteItem> checked;
    for (QTreeWidgetItemIterator it(m_noteTree); *it; ++it) {
        const int entry = entryOf(*it);
        // Group nodes carry entries too. With auto-tristate, a group is Checked only when all its
        // children are.
        if (entry != -1 && (*it)->checkState(0) == Qt::Checked) checked << gNoteItems.at(entry);
    }
    return checked;
}

// ---- status, connection, detection ----

void TfrmMain::SetStatusText(int pane, const QString& text) {
    // Pane numbers outside 0 to StatusPaneCount-1 are ignored.
    if (pane >= 0 && pane < StatusPaneCount) m_panes[size_t(pane)]->setText(text);
}

QString TfrmMain::StatusText(int pane) const {
    return pane >= 0 && pane < StatusPaneCount ? m_panes[size_t(pane)]->text() : QString();
}

void TfrmMain::SetConnectState(int state) {
    m_connectState = state;
    // 0 means connected, and any other value means not connected.
    const bool connected = state == 0;
    Action(QStringLiteral("actDownLoad"))->setEnabled(connected);
    Action(QStringLiteral("actUpLoad"))->setEnabled(connected);
    showRegisterState();
}

void TfrmMain::ApplyConnSetting() {
    const TConfigSnapshot settings = gIniConfig ? gIniConfig->Snapshot() : TConfigSnapshot();
    // HID mode shows SConnUSB. Other modes show host:port through FormatText's %s and %d.
    SetStatusText(spConnect,
                  settings.ConnMode == cmHID
                      ? SConnUSB
                      : FormatText(QStringLiteral("%s:%d"), {Value(settings.RemoteHost),
                                                             Value(qint64(settings.RemotePort))}));
    SetConnectState(1);
    // The register last seen belongs to the old connection.
    FECRProp = TECRProp();
    if (!m_detect) return;
    try {
        m_detect->Close();
    } catch (...) {
        // The old link is gone all the same; detection must go on with the new settings.
        WriteLog(ErrorText(std::current_exception()));
    }
    // Reports of the old connection held by a running command are taken now, before Open starts
    // new ones.
    m_busy.TakeHeld();  // reports of the old connection, held by a command running
    m_detect->Open();
}

void TfrmMain::EcrDetectDeviceChanged(const TECRProp& AEcrProp) {
    Q_ASSERT(QThread::currentThread() == thread());
    // While a command holds reports, this one is kept by m_busy and nothing changes yet.
    if (m_busy.HoldDeviceChanged(AEcrProp)) return;
    // A register that answers again is shown again, the same one included.
    if (!ECRPropEquals(AEcrProp, FECRProp) || m_registerLost) {
        FECRProp = AEcrProp;
        SetStatusText(spFicalCode, FormatText(QStringLiteral("%s[%s]"),
                                              {Value(AEcrProp.FisCode),
                                               Value(GetMachineCaption(AEcrProp.MachineType))}));
    }
    m_registerLost = false;
    // Every report that gets this far marks the connection as up and enables download and upload.
    SetConnectState(0);
}

void TfrmMain::EcrDetectDeviceDisConnected() {
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_busy.HoldDisConnected()) return;
    // m_registerLost makes the next report of the same register show it again.
    m_registerLost = true;
    SetConnectState(1);
}

QString TfrmMain::GetMachineCaption(TMachineType AType) {
    return MachineTypeCaption(AType);
}

void TfrmMain::dxRibbonMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // A Personable value of 0 turns the toggle off.
    if (!gIniConfig || gIniConfig->Personable() == 0) return;
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    // Only a right-button release with both Ctrl and Alt held counts. Other modifiers held as well
    // do not prevent it.
    if (button != Qt::RightButton || (modifiers & both) != both) return;
    btnPersonalize->setVisible(btnPersonalize->isHidden());
}

// ---- captions ----

void TfrmMain::LoadIni() {
    // Each caption is read under Section, with the current text as the default.
    setWindowTitle(LoadCaption(Section, QStringLiteral("Caption"), windowTitle()));
    dxRibbon->SetTabCaption(0, LoadCaption(Section, TabName, dxRibbon->TabCaption(0)));
    for (QAction* action : m_actions) {
        action->setText(LoadCaption(Section, action->objectName(), action->text()));
        // The tooltip is rebuilt from the caption just loaded.
        action->setToolTip(ActionToolTip(*action));
    }
    LoadNoteItemTitles();
    LoadLanguageStrings();
}

void TfrmMain::SaveIni() {
    // Captions are written only when the language file lacks this section, so existing texts are
    // never overwritten.
    if (!gLangIni || LangSectionExists(Section)) return;
    SaveCaption(Section, QStringLiteral("Caption"), windowTitle());
    SaveCaption(Section, TabName, dxRibbon->TabCaption(0));
    for (QAction* action : m_actions) SaveCaption(Section, action->objectName(), action->text());
    SaveNoteItemTitles();
    SaveLanguageStrings();
}

// ---- parts ----

QAction* TfrmMain::Action(const QString& name) const {
    for (QAction* action : m_actions)
        if (action->objectName() == name) return action;
    // An unknown name throws rather than returning null.
    throw KelvorError(QStringLiteral("No action ") + name);
}

TRibbonGroup* TfrmMain::Group(const QString& name) const {
    // Searches the ribbon's descendants by object name, and gives null when none matches.
    return dxRibbon->findChild<TRibbonGroup*>(name);
}
