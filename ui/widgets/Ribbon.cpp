/*
 * Builds a tabbed command bar: a header row with an application button that opens a menu and a tab
 * bar, and below it a stack of pages that hold groups of large buttons. The tab bar's current
 * index drives the page stack, so tab i shows page i only while AddTab keeps adding one page and
 * one tab together. Each group lays its buttons out in a row above a caption label, and the style
 * sheet reaches them by type and object name. The keyboard reaches the menu through an F10
 * shortcut and through an application-wide event filter that tracks Alt pressed and released
 * alone. Both paths end in OpenApplicationMenu.
 */
#include "Ribbon.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The "Blue" look: pale blue tab area, groups framed by a light line, captions under them.
const char RibbonStyle[] = R"(
TRibbon { background: #dfe9f5; border-bottom: 1px solid #9ebbdc; }
TRibbon QTabBar::tab { background: transparent; border: 1px solid transparent;
  padding: 3px 16px; margin-top: 2px; color: #15428b; }
TRibbon QTabBar::tab:selected { background: #eef4fb; border: 1px solid #9ebbdc;
  border-bottom-color: #eef4fb; border-top-left-radius: 3px; border-top-right-radius: 3px; }
TRibbon QStackedWidget { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
  stop:0 #eef4fb, stop:1 #d5e3f3); border-top: 1px solid #9ebbdc; }
TRibbonGroup { background: transparent; border-right: 1px solid #b4cbe6; }
TRibbonGroup QLabel#groupCaption { color: #3e6aaa; background: #c9daf0; padding: 1px; }
TRibbonGroup QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 2px;
  color: #15428b; background: transparent; }
TRibbonGroup QToolButton:focus { border: 1px dashed #15428b; background: #f4f8fd; }
TRibbonGroup QToolButton:hover { border-color: #e3c26a; background: #fbe7a3; }
TRibbonGroup QToolButton:pressed { border-color: #c29b3c; background: #f8cf6c; }
TRibbonGroup QToolButton:disabled { color: #8d9db2; }
QToolButton#appButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,
  stop:0 #3f7fcf, stop:1 #1d5aa8); color: white; font-weight: bold; border: 1px solid #174a8b;
  border-radius: 3px; padding: 3px 14px; margin: 2px 6px 0 4px; }
QToolButton#appButton:focus { border: 1px dashed white; }
QToolButton#appButton::menu-indicator { image: none; width: 0; }
)";

// A button the keyboard presses with Enter as well as with Space (a button with a menu opens
// it), as a push button does.
class TKeyButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Enter counts only with no modifier other than the keypad flag, because the numeric keypad's
    // Enter carries KeypadModifier. click() stands in for a whole press and release. Every other
    // key, Space included, is left to QToolButton.
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

// A large button: as wide as its caption under its picture needs, and never narrower, so
// that buttons neither overlap nor cut their captions when the window is small.
class TRibbonButton : public TKeyButton {
public:
    using TKeyButton::TKeyButton;
    // The floor for the width in pixels. For example, a caption hint 40 wide becomes 58, and one
    // 70 wide stays 70.
    static constexpr int MinimumWidth = 58;
    QSize sizeHint() const override {
        const QSize hint = TKeyButton::sizeHint();
        return {std::max(hint.width(), MinimumWidth), hint.height()};
    }
    // The minimum equals the hint, so with the Minimum horizontal policy set in addButton a layout
    // can widen a button but never squeeze it below what its caption needs.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

// ---- TRibbonGroup ----

TRibbonGroup::TRibbonGroup(const QString& name, const QString& caption, QWidget* parent)
    : QFrame(parent) {
    // The group is a column: a row of buttons that takes all spare height (stretch 1), with the
    // caption under it at its natural height.
    setObjectName(name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(3, 3, 3, 0);
    column->setSpacing(2);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    column->addLayout(m_row, 1);
    m_caption = new QLabel(caption, this);
    // The name is matched by the QLabel#groupCaption rule of the ribbon's style sheet.
    m_caption->setObjectName(QStringLiteral("groupCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    column->addWidget(m_caption);
}

QString TRibbonGroup::Caption() const {
    return m_caption->text();
}

// Holds the setup shared by both AddLargeButton overloads. The button is a child of the group,
// picture size ButtonImageSize square, and fills the row's height (Expanding). m_buttons keeps the
// order of addition for Buttons().
QToolButton* TRibbonGroup::addButton(const QString& name) {
    auto* button = new TRibbonButton(this);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(TRibbon::ButtonImageSize, TRibbon::ButtonImageSize));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_row->addWidget(button);
    m_buttons.append(button);
    return button;
}

QToolButton* TRibbonGroup::AddLargeButton(const QString& name, QAction* action) {
    QToolButton* button = addButton(name);
    button->setDefaultAction(action);
    return button;
}

QToolButton* TRibbonGroup::AddLargeButton(const QString& name, const QString& caption,
                                          const QIcon& icon) {
    QToolButton* button = addButton(name);
    button->setText(caption);
    // The caption doubles as the hint, because there is no action to supply one.
    button->setToolTip(caption);
    button->setIcon(icon);
    return button;
}

// ---- TRibbon ----

TRibbon::TRibbon(QWidget* parent) : QFrame(parent) {
    // This name is used as it stands; the style sheet selects the ribbon by type, not by this
    // name.
    setObjectName(QStringLiteral("dxRibbon"));
    // The sheet set here reaches every descendant, so groups and buttons added later take the same
    // look.
    setStyleSheet(QString::fromLatin1(RibbonStyle));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    // A TKeyButton, so Enter opens the menu just as Space does.
    m_appButton = new TKeyButton(this);
    m_appButton->setObjectName(QStringLiteral("appButton"));
    m_appButton->setText(QStringLiteral("\u2630"));
    m_appMenu = new QMenu(this);
    m_appMenu->setObjectName(QStringLiteral("dxBarMenu"));
    m_appButton->setMenu(m_appMenu);
    // InstantPopup makes any press open the menu, with no separate arrow part to aim at.
    m_appButton->setPopupMode(QToolButton::InstantPopup);
    // Bottom alignment keeps the button and the tabs on the line where the pages begin.
    header->addWidget(m_appButton, 0, Qt::AlignBottom);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(false);
    // Tabs are only as wide as their captions, and the stretch added next pushes the header's
    // contents to the left.
    m_tabs->setExpanding(false);
    header->addWidget(m_tabs, 0, Qt::AlignBottom);
    header->addStretch(1);
    column->addLayout(header);

    m_pages = new QStackedWidget(this);
    // A fixed height of 32 + 62 = 94 pixels, so the ribbon keeps one height whatever the selected
    // tab holds.
    m_pages->setFixedHeight(ButtonImageSize + 62);
    column->addWidget(m_pages);
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // WindowShortcut makes F10 work while any widget of the ribbon's window has the focus.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &TRibbon::OpenApplicationMenu);
    // Filtering the whole application lets the ribbon see an Alt press or release wherever the
    // focus is; inMyActiveWindow narrows this to the ribbon's own window.
    qApp->installEventFilter(this);
}

void TRibbon::AddMenuAction(QAction* action) {
    m_appMenu->addAction(action);
}

void TRibbon::OpenApplicationMenu() {
    // Does nothing when the menu is already open, so F10 or Alt pressed again does not reopen it.
    // It also does nothing while the button is hidden or disabled.
    if (m_appMenu->isVisible() || !m_appButton->isVisible() || !m_appButton->isEnabled()) return;
    // The menu drops from the button's bottom-left corner, mapped to screen coordinates.
    m_appMenu->popup(m_appButton->mapToGlobal(QPoint(0, m_appButton->height())));
    const QList<QAction*> entries = m_appMenu->actions();
    // Picks the first entry that can be used. If every entry is disabled, hidden or a separator,
    // the menu opens with no active entry.
    const auto first = std::find_if(entries.begin(), entries.end(), [](const QAction* entry) {
        return entry->isEnabled() && entry->isVisible() && !entry->isSeparator();
    });
    if (first != entries.end()) m_appMenu->setActiveAction(*first);
}

// False for objects that are not widgets, for widgets of another top-level window, and while the
// ribbon's window is not the active one.
bool TRibbon::inMyActiveWindow(const QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->window() == window() && window()->isActiveWindow();
}

bool TRibbon::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            // Every key ends an Alt alone; Alt itself starts one in this window. A key goes to
            // the window first, then to the widget with the focus: it is judged there.
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Auto-repeat is skipped, so holding Alt down keeps a pending Alt alone. Alt's own
            // press may carry AltModifier, so that bit is masked; Ctrl+Alt then still gives false.
            if (!watched->isWidgetType() || key->isAutoRepeat()) break;
            m_altAlone = key->key() == Qt::Key_Alt &&
                         (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier &&
                         inMyActiveWindow(watched);
            break;
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if (!watched->isWidgetType() || key->key() != Qt::Key_Alt || key->isAutoRepeat() ||
                !m_altAlone)
                break;
            // Cleared before anything else: the same release is filtered again for the focus
            // widget, and that second pass must find no Alt alone and open nothing a second time.
            m_altAlone = false;
            if (inMyActiveWindow(watched))  // after the release is delivered
                QMetaObject::invokeMethod(this, &TRibbon::OpenApplicationMenu,
                                          Qt::QueuedConnection);
            break;
        }
        // A click, or the window losing activation (as with Alt+Tab), cancels a pending Alt, so
        // releasing Alt afterwards opens no menu.
        case QEvent::MouseButtonPress:
        case QEvent::WindowDeactivate:
            m_altAlone = false;
            break;
        default:
            break;
    }
    // The filter only watches and never consumes: every event goes on to its target.
    return QFrame::eventFilter(watched, event);
}

int TRibbon::AddTab(const QString& name, const QString& caption) {
    // Each page gets a row ending in a stretch, so groups inserted before it pack to the left.
    auto* page = new QWidget(m_pages);
    page->setObjectName(name);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    row->addStretch(1);
    // The page goes into the stack before the tab is added, because adding the first tab emits
    // currentChanged(0), and page 0 must already exist at that point.
    m_pages->addWidget(page);
    return m_tabs->addTab(caption);
}

int TRibbon::TabCount() const {
    return m_tabs->count();
}

QString TRibbon::TabCaption(int index) const {
    // An index outside the tabs gives an empty string.
    return m_tabs->tabText(index);
}

void TRibbon::SetTabCaption(int index, const QString& caption) {
    m_tabs->setTabText(index, caption);
}

// The tab must be an index returned by AddTab. For example, a new page's row holds only the
// stretch (count 1), so the first group goes in at 0 and the second at 1.
TRibbonGroup* TRibbon::AddGroup(int tab, const QString& name, const QString& caption) {
    QWidget* page = m_pages->widget(tab);
    auto* group = new TRibbonGroup(name, caption, page);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    row->insertWidget(row->count() - 1, group);  // before the closing stretch
    return group;
}

QList<TRibbonGroup*> TRibbon::Groups(int tab) const {
    // Only direct children are listed, which are the groups themselves and not the buttons inside
    // them.
    return m_pages->widget(tab)->findChildren<TRibbonGroup*>(Qt::FindDirectChildrenOnly);
}

// The shortcut is the action's first one. For example, caption "Save" with Ctrl+S gives "Save
// (Ctrl+S)" where the platform writes the key that way; with no shortcut the result is the caption
// alone.
QString ActionToolTip(const QAction& action) {
    const QString caption = action.iconText();
    const QKeySequence key = action.shortcut();
    if (key.isEmpty()) return caption;
    return QStringLiteral("%1 (%2)").arg(caption, key.toString(QKeySequence::NativeText));
}

void TRibbon::mouseReleaseEvent(QMouseEvent* event) {
    // Reported before the base handling, for any mouse button.
    Q_EMIT MouseUp(event->button(), event->modifiers());
    QFrame::mouseReleaseEvent(event);
}
