/*
 * Builds and runs the caption panel of a borderless form, with free-placed children and no layout.
 * The constructor creates three flat buttons, four text labels filled from the compiled-in version
 * block, and two picture labels. ArrangeControls positions them from the panel's width, and runs
 * again on every resize. Button clicks come in through their clicked signal, and label or picture
 * clicks through the event filter; all of them meet in ChildClick, which acts on the window and
 * then emits FlatClick. A press on the panel, on the title or on the company logo starts a move,
 * done by the window system where it can and otherwise by following mouse moves until the release.
 * The filter also watches the window so that the maximise glyph follows its state.
 */
#include "RibbonPanel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include "Captions.h"
#include "KelvorError.h"
#include "Version.h"
#include "uUtils.h"

namespace {

// Button size in pixels, used by ArrangeControls to line the buttons up from the right edge.
// LabelMargin is the gap between the text labels and the right edge.
constexpr int ButtonWidth = 60;
constexpr int ButtonHeight = 40;
constexpr int LabelMargin = 10;
// Off the panel: where the maximise button goes when the window has none.
constexpr int HiddenLeft = -100;

// The font of a child: a copy of the panel's font that keeps its own values, so that a later
// change of the panel's font does not reach it.
QFont ownCopy(QFont font, int pointSize, bool bold) {
    // Points become pixels at four thirds; for example, 13 becomes 52 / 3 = 17 pixels in integer
    // division. A size of 0 keeps the panel's own size.
    if (pointSize > 0) font.setPixelSize(pointSize * 4 / 3);
    font.setBold(bold);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

}  // namespace

void ReadVersionInfo(const QString& fileName, TFileVersion& version) {
    const QFileInfo file(fileName);
    // A missing file and any file other than the running program both return early, leaving every
    // field as it was.
    if (!file.exists()) return;
    // Only the running program has a version block: the build writes it into the program.
    const QFileInfo self(QCoreApplication::applicationFilePath());
    // Canonical paths are compared, so a relative path or a link to the running program still
    // matches. Existence was checked first because the canonical path of a missing file is empty.
    if (file.canonicalFilePath() != self.canonicalFilePath()) return;
    namespace v = kelvor::version;
    version.CompanyName = QString::fromUtf8(v::CompanyName);
    version.FileDescription = QString::fromUtf8(v::FileDescription);
    version.FileVersion = QString::fromUtf8(v::FileVersion);
    version.InternalName = QString::fromUtf8(v::InternalName);
    version.LegalCopyright = QString::fromUtf8(v::LegalCopyright);
    version.LegalTradeMarks = QString::fromUtf8(v::LegalTradeMarks);
    version.OriginalFileName = QString::fromUtf8(v::OriginalFileName);
    version.ProductName = QString::fromUtf8(v::ProductName);
    version.ProductVersion = QString::fromUtf8(v::ProductVersion);
    version.Comments = QString::fromUtf8(v::Comments);
}

void ReadVersionInfo(TFileVersion& version) {
    ReadVersionInfo(QCoreApplication::applicationFilePath(), version);
}

QPixmap LoadPngResource(const QString& name) {
    // For example, "MIN" becomes ":/kelvor/images/MIN.png".
    const QPixmap picture(QStringLiteral(":/kelvor/images/%1.png").arg(name));
    // A null picture, whether missing or unreadable, throws. The constructor's button glyphs
    // therefore make a missing resource fail the whole panel.
    if (picture.isNull()) throw KelvorError(QStringLiteral("Resource %1 not found").arg(name));
    return picture;
}

bool DragFormByCaption(QWidget* window) {
    // False when there is no window, when it has no native window yet, or when the platform
    // refuses the move.
    QWindow* handle = window ? window->windowHandle() : nullptr;
    return handle && handle->startSystemMove();
}

TRibbonPanel::TRibbonPanel(QWidget* parent) : TBackGroundPanel(parent) {
    setObjectName(QStringLiteral("RibbonPanel"));
    // The labels and buttons are the panel's parts, not captions of the form.
    setProperty(OwnsChildCaptions, true);
    // The title label shows the caption instead (see CaptionChanged).
    SetShowCaption(false);
    setFont(PlatformFont(QStringLiteral("Arial Unicode MS"), 15));
    SetProgressiveSColor(0xA8C4BD);
    SetProgressiveEColor(0x96B8B0);
    FMinimize = makeButton("MinimizeButton", 0xCBCBCD, 0xDEDEE2, "MIN");
    FMaximize = makeButton("MaximizeButton", 0xCBCBCD, 0xDEDEE2, "MAX");
    FSystemMenu = makeButton("SystemMenuButton", 0x0000FF, 0x9191F8, "CLOSE");
    // Bold at 13 points, which is 17 pixels. The title spans the width it has now, and
    // ArrangeControls widens it later.
    FTitle = makeLabel("TitleLabel", ownCopy(font(), 13, true));
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setGeometry(0, 0, width(), 20);
    // Size 0 keeps the panel's size; only the weight differs between the name and the other two
    // labels.
    FAppName = makeLabel("APPNameLabel", ownCopy(font(), 0, true));
    FVersion = makeLabel("VersionLabel", ownCopy(font(), 0, false));
    FCopyright = makeLabel("CopyrightLabel", ownCopy(font(), 0, false));
    // Runs before ArrangeControls: the text labels are sized to their texts, and that width is
    // what right-aligns them.
    readVersion();
    FLogo = makeImage("ImAPP", QRect(10, 10, 50, 50));
    FCompanyLogo = makeImage("ImCompany", QRect(100, 50, 200, 50));
    // The buttons and labels lie over the logos, as they were placed after them.
    for (QWidget* w : {static_cast<QWidget*>(FTitle), static_cast<QWidget*>(FMinimize),
                       static_cast<QWidget*>(FMaximize), static_cast<QWidget*>(FSystemMenu),
                       static_cast<QWidget*>(FAppName), static_cast<QWidget*>(FVersion),
                       static_cast<QWidget*>(FCopyright)})
        w->raise();
    SetTextColor(clWindowText);
    // All three buttons start shown, and the arrangement that follows places them.
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    ArrangeControls();
}

TFlatButton* TRibbonPanel::makeButton(const char* name, TColor over, TColor down,
                                      const char* glyph) {
    auto* button = new TFlatButton(this);
    button->setObjectName(QString::fromLatin1(name));
    // The button sits at the origin with the fixed size until ArrangeControls moves it.
    button->setGeometry(0, 0, ButtonWidth, ButtonHeight);
    button->SetMouseOverBackColor(over);
    button->SetMouseDownBackColor(down);
    button->SetGlyph(LoadPngResource(QString::fromLatin1(glyph)));
    // The lambda passes the button itself as the sender, which ChildClick compares against its
    // members.
    connect(button, &TFlatButton::clicked, this, [this, button] { ChildClick(button); });
    return button;
}

QLabel* TRibbonPanel::makeLabel(const char* name, const QFont& font) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    // A translucent background lets the panel's own background show behind the text.
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The filter gives the panel this label's presses and releases, which it turns into clicks and
    // drags.
    label->installEventFilter(this);
    return label;
}

QLabel* TRibbonPanel::makeImage(const char* name, const QRect& bounds) {
    auto* image = new QLabel(this);
    image->setObjectName(QString::fromLatin1(name));
    image->setAlignment(Qt::AlignCenter);
    // The bounds hold until a picture is set, since showPicture resizes the label to the picture.
    image->setGeometry(bounds);
    image->installEventFilter(this);
    return image;
}

void TRibbonPanel::readVersion() {
    TFileVersion version;
    ReadVersionInfo(version);
    FAppName->setText(version.ProductName);
    FVersion->setText(FormatText(QStringLiteral("Version V%s"), {Value(version.FileVersion)}));
    FCopyright->setText(version.LegalCopyright);
    // Each label is shrunk or grown to its text so that ArrangeControls can align its right edge
    // by width.
    for (QLabel* label : {FAppName, FVersion, FCopyright}) label->adjustSize();
}

void TRibbonPanel::SetTextColor(TColor color) {
    m_textColor = color;
    // The colour is stored for TextColor() and applied as WindowText to the four text labels; the
    // picture labels are not touched.
    for (QLabel* label : {FAppName, FTitle, FCopyright, FVersion}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, PlatformColor(color));
        label->setPalette(palette);
    }
    repaint();
}

QPixmap TRibbonPanel::Logo() const {
    // Null when no picture has been set.
    return FLogo->pixmap();
}

void TRibbonPanel::SetLogo(const QPixmap& logo) {
    showPicture(FLogo, logo);
}

bool TRibbonPanel::LogoVisible() const {
    // Reads isHidden, not isVisible, so the answer is the setting even before the panel is on
    // screen.
    return !FLogo->isHidden();
}

void TRibbonPanel::SetLogoVisible(bool visible) {
    FLogo->setVisible(visible);
    repaint();
}

QPixmap TRibbonPanel::CompanyLogo() const {
    return FCompanyLogo->pixmap();
}

void TRibbonPanel::SetCompanyLogo(const QPixmap& logo) {
    showPicture(FCompanyLogo, logo);
}

// A logo label takes its own copy of the picture and the picture's size.
void TRibbonPanel::showPicture(QLabel* label, const QPixmap& picture) {
    label->setPixmap(picture.copy());
    // A null picture keeps the label's current size. The size ignores the device pixel ratio: a
    // 200 x 100 picture at ratio 2 gives a 100 x 50 label.
    if (!picture.isNull()) label->resize(picture.deviceIndependentSize().toSize());
    repaint();
}

bool TRibbonPanel::CompanyLogoVisible() const {
    return !FCompanyLogo->isHidden();
}

void TRibbonPanel::SetCompanyLogoVisible(bool visible) {
    FCompanyLogo->setVisible(visible);
    repaint();
}

void TRibbonPanel::SetBorderIcons(TBorderIcons icons) {
    // The stored set decides in ArrangeControls whether the maximise button takes a slot. biHelp
    // has no button of its own.
    m_borderIcons = icons;
    FMinimize->setVisible(icons.testFlag(biMinimize));
    FMaximize->setVisible(icons.testFlag(biMaximize));
    FSystemMenu->setVisible(icons.testFlag(biSystemMenu));
    repaint();
}

void TRibbonPanel::ArrangeControls() {
    // The close button keeps its place at the right edge even when hidden.
    const int w = width();
    // For example, at width 800 the close button lands at 740, maximise at 680 and minimise at
    // 620; with no maximise, that button goes to -100 and minimise takes 680.
    FSystemMenu->move(w - FSystemMenu->width(), 0);
    if (m_borderIcons.testFlag(biMaximize)) {
        FMaximize->move(FSystemMenu->x() - FMaximize->width(), 0);
        FMinimize->move(FMaximize->x() - FMinimize->width(), 0);
    } else {
        FMaximize->move(HiddenLeft, 0);
        FMinimize->move(FSystemMenu->x() - FMinimize->width(), 0);
    }
    FTitle->setGeometry(0, 0, w, FTitle->height());
    FAppName->move(w - FAppName->width() - LabelMargin,
                   FSystemMenu->y() + FSystemMenu->height() + 5);
    FVersion->move(w - FVersion->width() - LabelMargin, FAppName->y() + FAppName->height() + 2);
    FCopyright->move(w - FCopyright->width() - LabelMargin, FVersion->y() + FVersion->height() + 2);
}

void TRibbonPanel::resizeEvent(QResizeEvent* event) {
    TBackGroundPanel::resizeEvent(event);
    ArrangeControls();
}

void TRibbonPanel::CaptionChanged() {
    TBackGroundPanel::CaptionChanged();
    // The title label is where the panel shows its caption.
    FTitle->setText(Caption());
}

void TRibbonPanel::ChildClick(QObject* sender) {
    QWidget* form = window();
    // Window commands act only on a visible window, but FlatClick is still emitted below.
    if (form && form->isVisible()) {
        if (sender == FMinimize) {
            form->showMinimized();
        } else if (sender == FMaximize) {
            if (form->windowState().testFlag(Qt::WindowMaximized))
                form->showNormal();
            else
                form->showMaximized();
            // The glyph is updated at once here, and the window-state filter updates it again
            // later.
            showWindowState();
        } else if (sender == FSystemMenu) {
            form->close();
        }
    }
    // The title has no entry, so a click on it emits nothing.
    const QPair<QObject*, TSenderOption> options[] = {
        {FMinimize, soMinimize}, {FMaximize, soMaxmize},       {FSystemMenu, soSystem},
        {FAppName, soAppName},   {FVersion, soVersion},        {FCopyright, soCopyright},
        {FLogo, soAPPLogo},      {FCompanyLogo, soCompanyLogo}};
    for (const auto& [child, option] : options)
        if (child == sender) Q_EMIT FlatClick(option, sender);
}

void TRibbonPanel::ChildMouseDown(QPoint globalPos) {
    // The window system moves the window when it can; otherwise the panel follows the mouse
    // until the button is released.
    if (DragFormByCaption(window())) return;
    // The press point and the window's position are kept, and each move offsets the window from
    // them.
    m_dragging = true;
    m_dragStart = globalPos;
    m_windowStart = window()->pos();
}

void TRibbonPanel::dragTo(const QMouseEvent* event) {
    if (!m_dragging) return;
    // A release that never reached the panel ends the drag at the next move.
    if (event->buttons() == Qt::NoButton) return endDrag();
    // For example, with the window starting at (100,100) and the press at (500,10), the mouse at
    // (530,40) moves the window to (130,130).
    window()->move(m_windowStart + (event->globalPosition().toPoint() - m_dragStart));
}

void TRibbonPanel::endDrag() {
    m_dragging = false;
}

void TRibbonPanel::mousePressEvent(QMouseEvent* event) {
    TBackGroundPanel::mousePressEvent(event);
    // Only the left button on the panel itself starts a move; the base handling runs first.
    if (event->button() == Qt::LeftButton) ChildMouseDown(event->globalPosition().toPoint());
}

void TRibbonPanel::mouseMoveEvent(QMouseEvent* event) {
    TBackGroundPanel::mouseMoveEvent(event);
    dragTo(event);
}

void TRibbonPanel::mouseReleaseEvent(QMouseEvent* event) {
    TBackGroundPanel::mouseReleaseEvent(event);
    endDrag();
}

void TRibbonPanel::showWindowState() {
    // The maximise button offers what a click would do: restore a maximised window, maximise
    // any other. It follows the window however its state changed.
    const bool maximized = window()->windowState().testFlag(Qt::WindowMaximized);
    // Nothing is reloaded when the glyph already matches. The flag starts false, which matches the
    // "MAX" glyph set in the constructor.
    if (maximized == m_showsRestore) return;
    m_showsRestore = maximized;
    FMaximize->SetGlyph(
        LoadPngResource(maximized ? QStringLiteral("RESTORE") : QStringLiteral("MAX")));
}

void TRibbonPanel::showEvent(QShowEvent* event) {
    TBackGroundPanel::showEvent(event);
    // The panel's window can change when it is reparented, so the filter moves from the old window
    // to the new one. QPointer turns a destroyed old window into null.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    showWindowState();
}

bool TRibbonPanel::eventFilter(QObject* watched, QEvent* event) {
    // The window is not a child of the panel, so after this check it falls through to the base
    // filter.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) showWindowState();
    auto* child = qobject_cast<QWidget*>(watched);
    // Only direct children get through, which here means the labels and pictures that installed
    // this filter.
    if (!child || child->parentWidget() != this)
        return TBackGroundPanel::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A double click counts as a press, so a fast second click on a label still counts as
            // a click.
            m_pressedOn = child;
            // The title and the company logo move the window with any button.
            if (child == FTitle || child == FCompanyLogo)
                ChildMouseDown(mouse->globalPosition().toPoint());
            // Taken here: a press on a logo or a text label must not reach the panel, whose
            // own press would move the window.
            return true;
        }
        case QEvent::MouseMove:
            dragTo(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            endDrag();
            // A click needs the left button released over the same child it was pressed on. For
            // example, a press on the version label followed by a release outside it clicks
            // nothing.
            const bool click = m_pressedOn == child && mouse->button() == Qt::LeftButton &&
                               child->rect().contains(mouse->position().toPoint());
            m_pressedOn = nullptr;
            if (click) ChildClick(child);
            break;
        }
        default:
            break;
    }
    return TBackGroundPanel::eventFilter(watched, event);
}
