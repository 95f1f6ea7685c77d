#pragma once

#include <atomic>
#include <functional>

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include "IProgress.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TPanel;

// Which panels the progress window shows: the package counters for every kind but
// pkOnlyProg (imports and exports).
enum TProgKind { pkPack, pkLoad, pkImExport, pkOnlyProg };

// The one progress window: a status line, the total and current package, the byte count, a
// gauge and Cancel. It carries the work status that every transfer and record loop reads;
// Cancel, or an error shown here, stops them. Modeless and always on top; made hidden by the
// first GetProgressForm and kept until FreeProgressForm. It is the engine's progress in use
// while it exists. Main thread only.
class TfrmProgress : public QDialog, public IProgress {
    Q_OBJECT

public:
    // Outer heights (frame included) of the two layouts.
    static constexpr int FullHeight = 259;
    static constexpr int ShortHeight = 200;
    static constexpr int FormWidth = 572;
    // How often at most the position follows a loop's reports.
    static constexpr int PositionsPerSecond = 30;
    static constexpr int PositionIntervalMs = 1000 / PositionsPerSecond;

    // Caption := ERROR_STRING on an error, else the text; the text in red (error, with a beep)
    // or blue; work status wsError or wsRight. Ignored after Cancel until the next ProgKind.
    void SetStatus(bool Error, const QString& str) override;
    // The package count (negative counts as 0); resets the current package and the gauge.
    void SetMaximum(int value) override;
    // The current package; the gauge follows only while the count is not 0.
    void SetCurPos(int value) override;
    void SetDataSize(int value) override;
    TWorkStatus WorkStatus() const override { return FWorkStatus; }
    void SetWorkStatus(TWorkStatus status) { FWorkStatus = status; }
    // Lets pending events run (a click on Cancel among them); a call from inside an event
    // handler that this call runs returns at once.
    void ProcessEvents() override;

    // Resets the work status to wsRight and lays the window out for the kind.
    void SetProgKind(TProgKind kind);
    TProgKind ProgKind() const { return FProgKind; }
    // Counters, byte count and gauge to 0 and an empty status line; visibility and work
    // status stay as they are.
    void InitData();
    // A list the operator reads after the work (the rows an import refused, the texts sent
    // with "?"): one entry a line, scrollable, below the status; the window grows to hold it
    // and stays until it is closed. The next ProgKind takes the list away.
    void ShowDetails(const QStringList& lines);
    // The command that reported here has ended (the window may stay with its last words): a
    // gauge that only showed movement stops, and the button reads Close_String in place of
    // Cancel_String. The next ProgKind starts the next piece of work.
    void WorkDone();
    QStringList Details() const;
    // The clock that paces the position's reports: milliseconds from any fixed start. The
    // window keeps its own monotonic clock until one is given (tests give theirs); an empty
    // one gives the window's own back.
    void SetClock(std::function<qint64()> now);
    void LoadIni();
    void SaveIni();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    friend TfrmProgress* GetProgressForm();
    TfrmProgress();
    ~TfrmProgress() override;

    void FormCreate();
    void btnCancelClick();
    void arrange();
    void applyHeight();
    void placeLabels();
    // The current package and the gauge show the present position, the size label the data
    // size. A loop reports every record or block, but they follow at most PositionsPerSecond
    // times a second, besides the first report after a new count and the last one.
    void showPosition();
    // A report held back shows at `due` on the clock; the timer wakes up to look.
    void holdBack(qint64 due);
    void showHeldBack();
    // While the total is not known (0) and the work goes on, the gauge shows that it moves.
    void updateGauge();

    int FMaximum = 0;
    int FCurPos = 0;
    int fDataSize = 0;
    // Read by a transfer while its block waits for the register, possibly on another thread.
    std::atomic<TWorkStatus> FWorkStatus{wsRight};
    TProgKind FProgKind = pkLoad;
    int m_outerHeight = FullHeight;
    bool m_inEvents = false;
    QElapsedTimer m_ownClock;
    std::function<qint64()> m_now;
    static constexpr qint64 NotShown = -1;  // the next report shows at once
    qint64 m_positionShown = NotShown;      // when the position was last shown
    qint64 m_sizeShown = NotShown;          // the same for the data size
    qint64 m_pendingDue = 0;                // when a report held back is due
    QTimer m_pendingPosition;               // shows a report held back (position and size)
    bool m_working = true;

    TPanel* pnlClient;
    TPanel* pnlStatus;
    QLineEdit* bedtStatus;
    TPanel* pnlPackage;
    QLabel* lbTotalPack;
    QLabel* lbTotal;
    QLabel* lbCurPack;
    QLabel* lbCurrent;
    QLabel* lblSize;
    QLabel* lbSize;
    TPanel* pnlProgress;
    QProgressBar* Gauge;
    QPlainTextEdit* memDetails;
    TPanel* pnlBottom;
    QPushButton* btnCancel;

    friend void FreeProgressForm();
    friend void EndProgress(TfrmProgress* progress);
};

// The progress window, made hidden on the first call (one instance for the program).
TfrmProgress* GetProgressForm();
// The window readied for a piece of work: laid out for the kind, emptied, the action as its
// status, shown (when it is not already), painted, and pending events run.
TfrmProgress* StartProgress(TProgKind kind, const QString& action);
// The work is done: the window hidden and painted, pending events run.
void EndProgress(TfrmProgress* progress);
// Frees the window (its captions are saved first). The program calls it before the language
// data goes; it also runs when the application object is destroyed.
void FreeProgressForm();
