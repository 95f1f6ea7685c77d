#include "ufrmProgress.h"

#include <algorithm>
#include <mutex>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "Captions.h"
#include "Panel.h"
#include "PlatformLook.h"
#include "uLangStrings.h"

namespace {

TfrmProgress* frmProgress = nullptr;

constexpr int StatusHeight = 57;
constexpr int ProgressHeight = 41;
constexpr int BottomHeight = 62;
// The list below the status, when there is one.
constexpr int DetailsHeight = 220;
constexpr int DetailsMargin = 28;
// Right edges of the right-aligned captions.
constexpr int PackCaptionRight = 138;
constexpr int SizeCaptionRight = 252;
TPanel* makePanel(QWidget* parent, const char* name) {
    auto* panel = new TPanel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A navy counter in the serif face.
QLabel* makeCounter(QWidget* parent, const char* name, int x, int y) {
    QLabel* label = makeLabel(parent, name, QStringLiteral("0"));
    label->setFont(PlatformFont(QStringLiteral("Times New Roman"), 15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PlatformColor(clNavy));
    label->setPalette(palette);
    label->move(x, y);
    // Wide enough for any count, so that a new number never resizes it.
    label->resize(label->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648")) + 4,
                  label->sizeHint().height());
    return label;
}

void setNumber(QLabel* label, int value) {
    label->setText(QString::number(value));
}

void placeRightAligned(QLabel* label, int right, int y) {
    label->adjustSize();
    label->move(std::max(0, right - label->width()), y);
}

}  // namespace

TfrmProgress::TfrmProgress()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint) {
    FormCreate();
}

TfrmProgress::~TfrmProgress() {
    // FormDestroy
    SaveIni();
    if (frmProgress == this) frmProgress = nullptr;
    if (GetProgress() == this) SetProgress(nullptr);
}

void TfrmProgress::FormCreate() {
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setModal(false);
    setFont(PlatformFont(QStringLiteral("Arial Unicode MS"), 15));

    pnlClient = makePanel(this, "pnlClient");
    pnlStatus = makePanel(pnlClient, "pnlStatus");
    bedtStatus = new QLineEdit(pnlStatus);
    bedtStatus->setObjectName(QStringLiteral("bedtStatus"));
    bedtStatus->setGeometry(28, 20, 501, 45);
    bedtStatus->setReadOnly(true);
    bedtStatus->setFrame(false);
    bedtStatus->setFocusPolicy(Qt::NoFocus);
    QPalette statusPalette = bedtStatus->palette();
    statusPalette.setColor(QPalette::Base, PlatformColor(clBtnFace));
    statusPalette.setColor(QPalette::Text, PlatformColor(clBlue));
    bedtStatus->setPalette(statusPalette);

    pnlPackage = makePanel(pnlClient, "pnlPackage");
    lbTotalPack = makeLabel(pnlPackage, "lbTotalPack", QStringLiteral("Total Package:"));
    lbTotal = makeCounter(pnlPackage, "lbTotal", 143, 14);
    lbCurPack = makeLabel(pnlPackage, "lbCurPack", QStringLiteral("Current Package:"));
    lbCurrent = makeCounter(pnlPackage, "lbCurrent", 143, 46);
    lblSize = makeLabel(pnlPackage, "lblSize", QStringLiteral("Sze:"));
    lbSize = makeCounter(pnlPackage, "lbSize", 258, 46);

    pnlProgress = makePanel(pnlClient, "pnlProgress");
    Gauge = new QProgressBar(pnlProgress);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setGeometry(24, 13, 505, 20);
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
    Gauge->setTextVisible(true);
    Gauge->setAlignment(Qt::AlignCenter);
    QPalette gaugePalette = Gauge->palette();
    gaugePalette.setColor(QPalette::Highlight, PlatformColor(clSkyBlue));
    gaugePalette.setColor(QPalette::HighlightedText, PlatformColor(clBlack));
    Gauge->setPalette(gaugePalette);

    memDetails = new QPlainTextEdit(pnlClient);
    memDetails->setObjectName(QStringLiteral("memDetails"));
    memDetails->setReadOnly(true);
    memDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    memDetails->hide();

    pnlBottom = makePanel(this, "pnlBottom");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(218, 6, 120, 50);
    btnCancel->setFont(PlatformFont(QStringLiteral("MS Sans Serif"), 13));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);

    m_ownClock.start();
    SetClock({});
    m_pendingPosition.setSingleShot(true);
    connect(&m_pendingPosition, &QTimer::timeout, this, &TfrmProgress::showHeldBack);

    LoadIni();
    btnCancel->setText(Cancel_String);
    SetProgKind(pkLoad);
    SetProgress(this);
}

void TfrmProgress::LoadIni() {
    LoadCaptions(this);
    placeLabels();
}

void TfrmProgress::SaveIni() {
    btnCancel->setText(Cancel_String);  // the button's caption, not the one after the work
    SaveCaptions(this);
}

void TfrmProgress::placeLabels() {
    placeRightAligned(lbTotalPack, PackCaptionRight, 14);
    placeRightAligned(lbCurPack, PackCaptionRight, 46);
    placeRightAligned(lblSize, SizeCaptionRight, 46);
}

void TfrmProgress::SetStatus(bool Error, const QString& str) {
    if (FWorkStatus == wsClose) return;
    setWindowTitle(Error ? ERROR_STRING : str);
    bedtStatus->setText(str);
    bedtStatus->setCursorPosition(0);
    QPalette palette = bedtStatus->palette();
    palette.setColor(QPalette::Text, PlatformColor(Error ? clRed : clBlue));
    bedtStatus->setPalette(palette);
    // The caption reaches the window system at once; a paint of the line left to the event
    // loop would come later, and a quick run of tables would show an older table below it.
    if (bedtStatus->isVisible()) bedtStatus->repaint();
    if (Error) QApplication::beep();
    FWorkStatus = Error ? wsError : wsRight;
    updateGauge();
    // The position where the work stopped, beside its status.
    if (m_pendingPosition.isActive()) showPosition();
}

void TfrmProgress::SetMaximum(int value) {
    FMaximum = std::max(0, value);
    FCurPos = 0;
    setNumber(lbTotal, FMaximum);
    updateGauge();
    showPosition();
    // A new count: its first reports show at once.
    m_positionShown = NotShown;
    m_sizeShown = NotShown;
}

void TfrmProgress::updateGauge() {
    // An empty range is the bar's busy animation.
    const bool moving = m_working && FMaximum == 0 && FWorkStatus == wsRight;
    Gauge->setRange(0, moving ? 0 : std::max(1, FMaximum));
}

void TfrmProgress::SetCurPos(int value) {
    FCurPos = value;
    const bool last = FMaximum != 0 && value >= FMaximum;
    if (last || m_positionShown == NotShown) {
        showPosition();
        return;
    }
    // A report held back already shows when its timer fires: no need to read the clock for
    // every record meanwhile.
    if (m_pendingPosition.isActive()) return;
    const qint64 due = m_positionShown + PositionIntervalMs;
    if (m_now() >= due)
        showPosition();
    else
        holdBack(due);
}

void TfrmProgress::holdBack(qint64 due) {
    m_pendingDue = due;
    m_pendingPosition.start(int(std::clamp<qint64>(due - m_now(), 1, PositionIntervalMs)));
}

void TfrmProgress::showHeldBack() {
    // The timer only wakes the window up: the clock says whether the report is due.
    if (m_now() >= m_pendingDue)
        showPosition();
    else
        holdBack(m_pendingDue);
}

void TfrmProgress::SetClock(std::function<qint64()> now) {
    m_now = now ? std::move(now) : [this] { return m_ownClock.elapsed(); };
    m_positionShown = NotShown;
    m_sizeShown = NotShown;
}

void TfrmProgress::showPosition() {
    m_pendingPosition.stop();
    // The size shows with the position: once its first report after a new count has shown,
    // both follow at the same pace.
    m_positionShown = m_now();
    if (m_sizeShown != NotShown) m_sizeShown = m_positionShown;
    setNumber(lbCurrent, FCurPos);
    setNumber(lbSize, fDataSize);
    // The gauge paints itself at once, but only when its bar or percentage changes.
    Gauge->setValue(FMaximum != 0 ? std::clamp(FCurPos, 0, FMaximum) : 0);
}

void TfrmProgress::SetDataSize(int value) {
    fDataSize = value;
    // A download reports its size with every block: it follows as the position does.
    if (m_sizeShown != NotShown && m_pendingPosition.isActive()) return;
    const qint64 now = m_now();
    if (m_sizeShown == NotShown || now >= m_sizeShown + PositionIntervalMs) {
        m_sizeShown = now;
        setNumber(lbSize, value);
    } else {
        holdBack(m_sizeShown + PositionIntervalMs);
    }
}

void TfrmProgress::InitData() {
    SetDataSize(0);
    SetMaximum(0);
    bedtStatus->clear();
}

void TfrmProgress::SetProgKind(TProgKind kind) {
    FWorkStatus = wsRight;
    FProgKind = kind;
    m_working = true;
    btnCancel->setText(Cancel_String);
    pnlPackage->setVisible(kind != pkOnlyProg);
    memDetails->clear();
    memDetails->hide();
    m_outerHeight = kind == pkOnlyProg ? ShortHeight : FullHeight;
    applyHeight();
    updateGauge();
}

void TfrmProgress::ShowDetails(const QStringList& lines) {
    memDetails->setPlainText(lines.join(QLatin1Char('\n')));
    if (memDetails->isHidden()) {
        memDetails->show();
        m_outerHeight += DetailsHeight;
        applyHeight();
    }
}

void TfrmProgress::WorkDone() {
    if (m_pendingPosition.isActive()) showPosition();
    m_working = false;
    updateGauge();
    // Nothing is left to cancel: the button only closes the window.
    btnCancel->setText(Close_String);
}

QStringList TfrmProgress::Details() const {
    if (memDetails->isHidden()) return {};
    return memDetails->toPlainText().split(QLatin1Char('\n'));
}

void TfrmProgress::ProcessEvents() {
    if (m_inEvents) return;
    m_inEvents = true;
    QCoreApplication::processEvents();
    m_inEvents = false;
}

void TfrmProgress::applyHeight() {
    // The heights include the window frame; before the window is shown the frame is not
    // known yet, and showing it applies the height again.
    const int frame = frameGeometry().height() - geometry().height();
    setFixedSize(FormWidth, m_outerHeight - std::max(0, frame));
    arrange();
}

void TfrmProgress::arrange() {
    const int w = width(), h = height();
    pnlBottom->setGeometry(0, h - BottomHeight, w, BottomHeight);
    pnlClient->setGeometry(0, 0, w, h - BottomHeight);
    const int ch = pnlClient->height();
    pnlStatus->setGeometry(0, 0, w, StatusHeight);
    const int details = memDetails->isHidden() ? 0 : DetailsHeight;
    memDetails->setGeometry(DetailsMargin, StatusHeight, w - 2 * DetailsMargin, details - 8);
    pnlProgress->setGeometry(0, ch - ProgressHeight, w, ProgressHeight);
    pnlPackage->setGeometry(0, StatusHeight + details, w,
                            std::max(0, ch - StatusHeight - details - ProgressHeight));
}

void TfrmProgress::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    applyHeight();
    // Centred on the program's main window when there is one, else on the screen.
    QWidget* main = QApplication::activeWindow();
    const QRect area = main && main != this ? main->frameGeometry()
                       : screen()           ? screen()->availableGeometry()
                                            : QRect();
    if (!area.isEmpty()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfrmProgress::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    arrange();
}

void TfrmProgress::btnCancelClick() {
    FWorkStatus = wsClose;
    updateGauge();
    hide();
}

void TfrmProgress::reject() {
    // Escape is the Cancel button.
    btnCancelClick();
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
    // Closing the window from outside (the window manager) cancels like the button; a close
    // by the program only hides it.
    // (QDialog's own handling would reject, which is Cancel here.)
    if (event->spontaneous()) {
        FWorkStatus = wsClose;
        updateGauge();
    }
    QWidget::closeEvent(event);
}

TfrmProgress* GetProgressForm() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (!frmProgress) {
        frmProgress = new TfrmProgress();
        static const bool freedAtExit = (qAddPostRoutine(FreeProgressForm), true);
        Q_UNUSED(freedAtExit);
    }
    return frmProgress;
}

TfrmProgress* StartProgress(TProgKind kind, const QString& action) {
    TfrmProgress* progress = GetProgressForm();
    progress->SetProgKind(kind);
    progress->InitData();
    progress->SetStatus(false, action);
    if (!progress->isVisible()) progress->show();
    progress->repaint();
    progress->ProcessEvents();
    return progress;
}

void EndProgress(TfrmProgress* progress) {
    progress->showPosition();  // where the work ended, should the window show again
    progress->hide();
    progress->repaint();
    progress->ProcessEvents();
}

void FreeProgressForm() {
    delete frmProgress;
    frmProgress = nullptr;
}
