/*
 * Tests for the progress window. The window is one shared object returned by GetProgressForm, and
 * it also serves as the engine's IProgress. A table of operation sequences applies each operation
 * and then checks everything the window shows: caption, status and its colour, counters, gauge,
 * height, visibility and work status. Further tests cover the details list, the busy gauge,
 * cancelling a running transfer and repaint throttling, timed through an injected clock. They also
 * cover the synchronous status repaint, non-nesting event processing, and captions read from and
 * saved to the language file.
 */
#include "ufrmProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Connector.h"
#include "FakeDeviceLink.h"
#include "LangFile.h"
#include "PlatformLook.h"
#include "UiTestSupport.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"

namespace {

// One kind per window call the case tables can make. Cancel clicks the button and Hide closes the
// window.
enum OpKind { Kind, Init, Ok, Err, Cancel, Max, Pos, Size, Show, Hide };

struct Op {
    OpKind kind;
    // Used by Kind (as a TProgKind), Max, Pos and Size.
    int number = 0;
    // Status text for Ok and Err.
    const char* text = "";
};

// What the window shows after an operation.
struct Shown {
    // Expected window title.
    const char* caption;
    const char* status;
    // True when the status text should be painted in the platform's red, false for blue.
    bool red;
    const char* total;
    const char* current;
    const char* size;
    const char* gauge;  // the gauge's own text (its percentage; none while it only moves)
    // Gauge value after clamping, which can differ from the current label. For example, position 9
    // against a maximum of 5 shows the label 9 and the gauge 5.
    int gaugeValue;
    // Frame height, TfrmProgress::FullHeight or ShortHeight.
    int height;
    bool visible;
    TWorkStatus work;
};

// An operation and the complete state expected right after it.
struct Step {
    Op op;
    Shown shown;
};

struct Case {
    const char* name;
    QList<Step> steps;
};

class ProgressTest : public ::testing::Test {
protected:
    // The window is shared by all tests, so each test starts by hiding it and resetting it to a
    // load with no data and an empty, non-error status.
    void SetUp() override {
        form = GetProgressForm();
        form->hide();
        form->SetProgKind(pkLoad);
        form->InitData();
        form->SetStatus(false, QString());
    }
    // Clearing the clock matters because the clock lambdas capture a test's local variable, which
    // is gone after the test.
    void TearDown() override {
        form->hide();
        form->SetClock({});
    }

    template <typename T>
    T* child(const char* name) {
        // A missing child is reported by name, and the null result then fails the caller's use.
        T* c = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    void run(const Op& op) {
        const QString text = QString::fromUtf8(op.text);
        switch (op.kind) {
            case Kind:
                form->SetProgKind(TProgKind(op.number));
                break;
            case Init:
                form->InitData();
                break;
            case Ok:
                form->SetStatus(false, text);
                break;
            case Err:
                form->SetStatus(true, text);
                break;
            case Cancel:
                QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
                break;
            case Max:
                form->SetMaximum(op.number);
                break;
            case Pos:
                form->SetCurPos(op.number);
                break;
            case Size:
                form->SetDataSize(op.number);
                break;
            case Show:
                uitest::ShowAndWait(form);
                break;
            case Hide:
                form->close();
                break;
        }
    }

    void expectShown(const Shown& e, const std::string& where) {
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(e.caption)) << where;
        auto* status = child<QLineEdit>("bedtStatus");
        EXPECT_EQ(status->text(), QString::fromUtf8(e.status)) << where;
        // The expected colour goes through PlatformColor, so the check holds whatever the platform
        // maps red and blue to.
        EXPECT_EQ(status->palette().color(QPalette::Text), PlatformColor(e.red ? clRed : clBlue))
            << where;
        EXPECT_EQ(child<QLabel>("lbTotal")->text(), QLatin1String(e.total)) << where;
        EXPECT_EQ(child<QLabel>("lbCurrent")->text(), QLatin1String(e.current)) << where;
        EXPECT_EQ(child<QLabel>("lbSize")->text(), QLatin1String(e.size)) << where;
        auto* gauge = child<QProgressBar>("Gauge");
        EXPECT_EQ(gauge->text(), QLatin1String(e.gauge)) << where;
        EXPECT_EQ(gauge->value(), e.gaugeValue) << where;
        EXPECT_EQ(form->frameGeometry().height(), e.height) << where;
        EXPECT_EQ(form->isVisible(), e.visible) << where;
        EXPECT_EQ(form->WorkStatus(), e.work) << where;
    }

    TfrmProgress* form = nullptr;
};

constexpr int Full = TfrmProgress::FullHeight;
constexpr int Short = TfrmProgress::ShortHeight;

TEST_F(ProgressTest, OperationSequencesShowWhatTheyShould) {
    // Worked numbers: a maximum of 4 at position 1 shows 25%, and 10 at 3 shows 30%. A maximum of
    // 0 or below shows total 0, leaves the gauge without a percentage and resets the current
    // position. An error sets the title to "Error". After Cancel, statuses are ignored, and
    // InitData clears counters but keeps wsClose until the next SetProgKind.
    const Case cases[] = {
        {"upload with Greek status",
         {{{Kind, pkLoad}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}},
          {{Init}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}},
          {{Ok, 0, "Αποστολή \"PLU\""},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "0", "0", "0", "", 0, Full, false,
            wsRight}},
          {{Show},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "0", "0", "0", "", 0, Full, true,
            wsRight}},
          {{Max, 4},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "4", "0", "0", "0%", 0, Full, true,
            wsRight}},
          {{Size, 1984},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "4", "0", "1984", "0%", 0, Full, true,
            wsRight}},
          {{Pos, 1},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "4", "1", "1984", "25%", 1, Full, true,
            wsRight}},
          {{Pos, 4},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "4", "4", "1984", "100%", 4, Full, true,
            wsRight}},
          {{Hide},
           {"Αποστολή \"PLU\"", "Αποστολή \"PLU\"", false, "4", "4", "1984", "100%", 4, Full, false,
            wsRight}}}},
        {"error then normal status",
         {{{Err, 0, "E10 Memory full"},
           {"Error", "E10 Memory full", true, "0", "0", "0", "0%", 0, Full, false, wsError}},
          {{Err, 0, "Again"},
           {"Error", "Again", true, "0", "0", "0", "0%", 0, Full, false, wsError}},
          {{Ok, 0, "Download"},
           {"Download", "Download", false, "0", "0", "0", "", 0, Full, false, wsRight}},
          {{Ok, 0, ""}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}}}},
        {"cancel ignores status until the next kind",
         {{{Show}, {"", "", false, "0", "0", "0", "", 0, Full, true, wsRight}},
          {{Max, 10}, {"", "", false, "10", "0", "0", "0%", 0, Full, true, wsRight}},
          {{Pos, 3}, {"", "", false, "10", "3", "0", "30%", 3, Full, true, wsRight}},
          {{Cancel}, {"", "", false, "10", "3", "0", "30%", 3, Full, false, wsClose}},
          {{Ok, 0, "late"}, {"", "", false, "10", "3", "0", "30%", 3, Full, false, wsClose}},
          {{Err, 0, "late error"}, {"", "", false, "10", "3", "0", "30%", 3, Full, false, wsClose}},
          {{Init}, {"", "", false, "0", "0", "0", "0%", 0, Full, false, wsClose}},
          {{Kind, pkLoad}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}},
          {{Ok, 0, "again"},
           {"again", "again", false, "0", "0", "0", "", 0, Full, false, wsRight}}}},
        {"negative maximum and positions",
         {{{Max, -5}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}},
          {{Pos, 3}, {"", "", false, "0", "3", "0", "", 0, Full, false, wsRight}},
          {{Max, 5}, {"", "", false, "5", "0", "0", "0%", 0, Full, false, wsRight}},
          {{Pos, -2}, {"", "", false, "5", "-2", "0", "0%", 0, Full, false, wsRight}},
          {{Pos, 9}, {"", "", false, "5", "9", "0", "100%", 5, Full, false, wsRight}},
          {{Max, 0}, {"", "", false, "0", "0", "0", "", 0, Full, false, wsRight}}}},
        {"import layout is shorter",
         {{{Kind, pkOnlyProg}, {"", "", false, "0", "0", "0", "", 0, Short, false, wsRight}},
          {{Show}, {"", "", false, "0", "0", "0", "", 0, Short, true, wsRight}},
          {{Kind, pkPack}, {"", "", false, "0", "0", "0", "", 0, Full, true, wsRight}},
          {{Kind, pkImExport}, {"", "", false, "0", "0", "0", "", 0, Full, true, wsRight}},
          {{Kind, pkOnlyProg}, {"", "", false, "0", "0", "0", "", 0, Short, true, wsRight}}}},
        {"error status survives InitData",
         {{{Err, 0, "broken"},
           {"Error", "broken", true, "0", "0", "0", "0%", 0, Full, false, wsError}},
          {{Init}, {"Error", "", true, "0", "0", "0", "0%", 0, Full, false, wsError}}}},
    };
    for (const Case& c : cases) {
        // The fixture's SetUp is called again for every case, because the shared window carries
        // state from the previous case.
        SetUp();
        int n = 0;
        for (const Step& step : c.steps) {
            run(step.op);
            expectShown(step.shown, std::string(c.name) + ", step " + std::to_string(++n));
        }
    }
}

TEST_F(ProgressTest, PackageCountersShowOnlyOutsideImports) {
    auto* package = child<QWidget>("pnlPackage");
    // The package counters are hidden only for pkOnlyProg. The status, progress and bottom panels
    // stay shown for every kind.
    for (const auto& [kind, shown] : {std::pair{pkPack, true}, std::pair{pkLoad, true},
                                      std::pair{pkImExport, true}, std::pair{pkOnlyProg, false}}) {
        form->SetProgKind(kind);
        EXPECT_EQ(!package->isHidden(), shown) << kind;
        for (const char* name : {"pnlStatus", "pnlProgress", "pnlBottom"})
            EXPECT_FALSE(child<QWidget>(name)->isHidden()) << name;
    }
}

// A list read after the work: below the status, scrollable, the window taller until the next
// piece of work lays it out again.
TEST_F(ProgressTest, DetailsListGrowsTheWindowUntilTheNextKind) {
    form->SetProgKind(pkOnlyProg);
    uitest::ShowAndWait(form);
    form->SetMaximum(41);  // as an import leaves it: every line of the source read
    form->SetCurPos(41);
    form->SetStatus(true, QStringLiteral("Import Error, 1 row imported, 40 refused"));
    QStringList lines;
    for (int i = 1; i <= 40; ++i) lines << QStringLiteral("Line %1: PLU No. in [1-5]").arg(i);
    form->ShowDetails(lines);
    auto* list = child<QPlainTextEdit>("memDetails");
    // The list shows the lines exactly as given, cannot be edited, and grows the window well past
    // its short height.
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isReadOnly());
    EXPECT_EQ(form->Details(), lines);
    EXPECT_GT(form->frameGeometry().height(), Short + 200);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);  // more lines than it shows
    // Nothing overlaps: the list ends above the gauge.
    const QRect gauge(child<QWidget>("Gauge")->mapTo(form, QPoint()),
                      child<QWidget>("Gauge")->size());
    EXPECT_LT(list->mapTo(form, QPoint(0, list->height())).y(), gauge.top());
    uitest::Render(form, QStringLiteral("progress-import-errors"));
    form->SetProgKind(pkLoad);
    // Choosing the next kind hides and clears the list and returns the window to its full height.
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(form->Details().isEmpty());
    EXPECT_EQ(form->frameGeometry().height(), Full);
}

// While the total is unknown the gauge moves, until the command that reported ends: a window
// left open with its last words shows no work going on.
TEST_F(ProgressTest, AGaugeThatOnlyMovedStopsWhenTheWorkIsDone) {
    auto* gauge = child<QProgressBar>("Gauge");
    form->SetProgKind(pkLoad);
    form->InitData();
    // A maximum of 0 makes the QProgressBar show a busy indicator instead of a percentage.
    EXPECT_EQ(gauge->maximum(), 0);  // moving
    // WorkDone gives the gauge a real range again, so a finished window shows 0% instead of a bar
    // that keeps moving.
    form->WorkDone();
    EXPECT_GT(gauge->maximum(), 0);
    EXPECT_EQ(gauge->text(), QStringLiteral("0%"));
    // A new kind makes the gauge busy again until a maximum is set.
    form->SetProgKind(pkLoad);
    EXPECT_EQ(gauge->maximum(), 0);
    form->SetMaximum(4);
    EXPECT_EQ(gauge->maximum(), 4);
}

TEST_F(ProgressTest, OneWindowThatIsTheEnginesProgress) {
    EXPECT_EQ(GetProgressForm(), form);
    // The form is the engine's progress object itself, not a wrapper around it.
    EXPECT_EQ(GetProgress(), static_cast<IProgress*>(form));
    EXPECT_EQ(form->objectName(), QStringLiteral("frmProgress"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->width(), TfrmProgress::FormWidth);
    // Every panel and label the form is built from must be there under its name, because other
    // tests and the language file find them by name.
    for (const char* name : {"pnlClient", "pnlStatus", "bedtStatus", "pnlPackage", "lbTotalPack",
                             "lbTotal", "lbCurPack", "lbCurrent", "lblSize", "lbSize",
                             "pnlProgress", "Gauge", "pnlBottom", "btnCancel"})
        EXPECT_NE(form->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(ProgressTest, EscapeIsCancel) {
    uitest::ShowAndWait(form);
    form->activateWindow();
    // Escape does the same as clicking Cancel: work status wsClose and the window hidden.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(form->WorkStatus(), wsClose);
    EXPECT_FALSE(form->isVisible());
}

// The engine's own transfer reports on the window; a click on Cancel, handled while the
// transfer lets events run, stops it after the block in flight.
TEST_F(ProgressTest, CancelStopsAnEngineTransfer) {
    auto state = std::make_shared<FakeLinkState>();
    auto conn = MakeFakeConnector(state);
    gConnector = conn.get();
    conn->Open();
    auto* cancel = child<QPushButton>("btnCancel");
    // The click is queued with a zero timer on the button. It then runs when the transfer lets
    // events run, not inside the responder, the same as a real click during a transfer.
    state->responder = [cancel](const FakeLinkState::Request& r) {
        if (r.param == 2)
            QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        return FakeLinkState::Answer();
    };
    form->SetProgKind(pkLoad);
    form->InitData();
    uitest::ShowAndWait(form);
    EXPECT_FALSE(
        SendTableToDevice(QByteArray(4960, 'p'), QStringLiteral("Upload \"PLU\" "), 0xA005, 496));
    gConnector = nullptr;
    // The click lands while block 2 is out; block 3 still goes before the check.
    EXPECT_EQ(state->requestsCopy().size(), 4);
    EXPECT_EQ(form->WorkStatus(), wsClose);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(child<QLabel>("lbTotal")->text(), QStringLiteral("10"));
    EXPECT_EQ(child<QLabel>("lbSize")->text(), QStringLiteral("4960"));
    // The status keeps the caption the transfer set, and the cancel writes no text of its own.
    EXPECT_EQ(child<QLineEdit>("bedtStatus")->text(), QStringLiteral("Upload \"PLU\" "));
}

namespace {
// Counts the paints of the widgets it filters.
struct PaintCounter : QObject {
    int paints = 0;
    // Counts paint events and returns false, so every paint still reaches the widget.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};
}  // namespace

// A loop reports every record: the gauge paints no more than a few dozen times a second of
// the window's clock and the counters keep their size. A position held back shows once its
// time has come; the last one shows at once.
TEST_F(ProgressTest, ALoopOfReportsPaintsTheGaugeAFewTimesASecond) {
    uitest::ShowAndWait(form);
    qint64 now = 0;
    // The window measures time only through this clock, so the test controls how many milliseconds
    // pass.
    form->SetClock([&now] { return now; });
    auto* gauge = child<QProgressBar>("Gauge");
    auto* current = child<QLabel>("lbCurrent");
    PaintCounter counter;
    gauge->installEventFilter(&counter);
    // The label's geometry is kept, to check that counters with more digits do not change the
    // layout.
    const QRect counterGeometry = current->geometry();
    // A second of the clock over the loop, the events run 2,000 times in it.
    constexpr int Records = 100000;
    form->SetMaximum(Records);
    for (int i = 1; i < Records; ++i) {
        form->SetCurPos(i);
        // One millisecond per 100 records gives about 999 ms over the loop. The paint bound below
        // is that time divided by the interval, plus 3.
        if (i % 100 == 0) ++now;
        if (i % 50 == 0) form->ProcessEvents();
    }
    EXPECT_LE(counter.paints, now / TfrmProgress::PositionIntervalMs + 3) << now << " ms";
    EXPECT_EQ(current->geometry(), counterGeometry);
    // Advancing the clock by one interval lets the held-back position 99999 be shown the next time
    // events run.
    now += TfrmProgress::PositionIntervalMs;
    // A guard against a hang only: the window looks again within its interval.
    QTRY_COMPARE_WITH_TIMEOUT(current->text(), QStringLiteral("99999"), 30000);
    EXPECT_EQ(gauge->value(), Records - 1);
    // The final position equals the maximum, so it is shown at once as 100000 and 100%.
    form->SetCurPos(Records);
    EXPECT_EQ(current->text(), QStringLiteral("100000"));
    EXPECT_EQ(gauge->text(), QStringLiteral("100%"));
    gauge->removeEventFilter(&counter);
}

// A download reports its size with every block, its total unknown: the size label paints no
// more than a few dozen times a second of the window's clock, and the last size shows when
// the work is done.
TEST_F(ProgressTest, ADownloadsSizeReportsPaintTheLabelAFewTimesASecond) {
    uitest::ShowAndWait(form);
    qint64 now = 0;
    form->SetClock([&now] { return now; });
    auto* size = child<QLabel>("lbSize");
    PaintCounter counter;
    size->installEventFilter(&counter);
    // Two seconds of the clock over 20,000 blocks, the events run after each.
    constexpr int Blocks = 20000;
    // Size 0 and maximum 0 give an unknown total with a busy gauge, the way a download starts.
    form->SetDataSize(0);
    form->SetMaximum(0);
    for (int i = 1; i <= Blocks; ++i) {
        form->SetDataSize(i * 496);
        form->SetCurPos(i);
        // One millisecond per ten blocks gives 2000 ms over the 20,000 blocks.
        if (i % 10 == 0) ++now;
        form->ProcessEvents();
    }
    EXPECT_LE(counter.paints, now / TfrmProgress::PositionIntervalMs + 3) << now << " ms";
    // At least two paints, so the throttled label does still update during the loop.
    EXPECT_GE(counter.paints, 2);
    form->WorkDone();
    // After WorkDone the last size, 20,000 × 496 = 9,920,000, and the last block count are both
    // shown.
    EXPECT_EQ(size->text(), QString::number(Blocks * 496));
    EXPECT_EQ(child<QLabel>("lbCurrent")->text(), QString::number(Blocks));
    size->removeEventFilter(&counter);
}

namespace {
// The text a line edit had at each of its paints.
struct TextPaints : QObject {
    QStringList texts;
    // Records the text at every paint. The static_cast assumes the filter is installed only on
    // QLineEdit objects.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) texts << static_cast<QLineEdit*>(watched)->text();
        return false;
    }
};
}  // namespace

// The caption reaches the window system as it is set; the status line below it is painted at
// once as well, so that a quick run of tables never shows one table in the title and an
// earlier one in the line.
TEST_F(ProgressTest, TheStatusLineIsPaintedTogetherWithTheCaption) {
    uitest::ShowAndWait(form);
    // Waits until the window is mapped, because an unmapped window gets no paint events to record.
    QTRY_VERIFY(form->testAttribute(Qt::WA_Mapped));  // its expose delivered
    auto* status = child<QLineEdit>("bedtStatus");
    TextPaints paints;
    status->installEventFilter(&paints);
    for (const char* table : {"Download \"ReportServer\" ", "Download \"PrintSpeed\" "}) {
        form->SetStatus(false, QString::fromUtf8(table));
        // A paint already happened during SetStatus, and its text matches the new title. This
        // shows the line is repainted at once rather than on a later event pass.
        ASSERT_FALSE(paints.texts.isEmpty()) << table;
        EXPECT_EQ(paints.texts.last(), form->windowTitle());
    }
    status->removeEventFilter(&paints);
}

// A handler that runs inside ProcessEvents and calls it again does not nest a second loop.
TEST_F(ProgressTest, ProcessEventsDoesNotNest) {
    int depth = 0, deepest = 0, runs = 0;
    // The first run queues a second run and calls ProcessEvents from inside the outer call. If
    // that inner call ran the queued handler, depth would reach 2.
    std::function<void()> handler = [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        if (++runs == 1) {
            QTimer::singleShot(0, form, handler);
            form->ProcessEvents();
        }
        --depth;
    };
    QTimer::singleShot(0, form, handler);
    form->ProcessEvents();
    const int deepestInside = deepest;
    // After the outer call returns, a real wait lets the queued second run happen, so runs reaches
    // 2.
    QTest::qWait(20);
    EXPECT_EQ(deepestInside, 1);
    EXPECT_EQ(runs, 2);
}

// Each test makes the window afresh over its own language data.
class ProgressCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Freeing the window makes the next GetProgressForm build it again, reading this test's
        // language data.
        FreeProgressForm();
        gLangIni = &lang;
    }
    void TearDown() override {
        FreeProgressForm();
        gLangIni = nullptr;
        // Restores the default Cancel text so that later tests see English captions.
        Cancel_String = QStringLiteral("Cancel");
    }
    TLangFile lang;
};

TEST_F(ProgressCaptionsTest, CaptionsComeFromItsSectionAndCancelFromTheLanguageString) {
    lang.LoadFromData(QStringLiteral("[frmProgress]\nCaption=Πρόοδος\nlbTotalPack=Σύνολο:\n"
                                     "lbCurPack=Τρέχον:\nlblSize=Μέγεθος:\nbtnCancel=Stop\n"
                                     "bedtStatus=never\nGauge=never\n")
                          .toUtf8());
    // Cancel_String is set before the window is built, and it takes priority over the section's
    // btnCancel key.
    Cancel_String = QStringLiteral("Άκυρο");
    TfrmProgress* form = GetProgressForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Πρόοδος"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lbTotalPack"))->text(),
              QStringLiteral("Σύνολο:"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblSize"))->text(),
              QStringLiteral("Μέγεθος:"));
    // Cancel_String wins over the section's own key; the text field takes no key.
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(),
              QStringLiteral("Άκυρο"));
    // The status line and gauge ignore their keys, so their texts stay as set from code.
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("bedtStatus"))->text(), QString());
    // The translated captions still end where the counters begin.
    auto* caption = form->findChild<QLabel*>(QStringLiteral("lbCurPack"));
    // Whatever the caption's length, the label ends at x = 138, where the counters begin.
    EXPECT_EQ(caption->geometry().right() + 1, 138);
}

TEST_F(ProgressCaptionsTest, DefaultsAreTheEnglishCaptionsAndAreSavedWhenTheSectionIsMissing) {
    TfrmProgress* form = GetProgressForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Progress"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lbTotalPack"))->text(),
              QStringLiteral("Total Package:"));
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lbCurPack"))->text(),
              QStringLiteral("Current Package:"));
    // "Sze:" is the default caption exactly as the window has it.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("lblSize"))->text(), QStringLiteral("Sze:"));
    form->SetStatus(false, QStringLiteral("Upload"));
    // Freeing the window writes its captions into the empty section. The title at that moment,
    // "Upload", is saved as Caption, and the status line is not saved.
    FreeProgressForm();
    const QString s = QStringLiteral("frmProgress");
    EXPECT_EQ(lang.ReadString(s, QStringLiteral("lbCurPack"), QString()),
              QStringLiteral("Current Package:"));
    EXPECT_EQ(lang.ReadString(s, QStringLiteral("btnCancel"), QString()), QStringLiteral("Cancel"));
    EXPECT_EQ(lang.ReadString(s, QStringLiteral("Caption"), QString()), QStringLiteral("Upload"));
    EXPECT_EQ(lang.ReadString(s, QStringLiteral("bedtStatus"), QStringLiteral("none")),
              QStringLiteral("none"));
}

// A plain TEST with no fixture, so the shared window is left as the earlier tests made it. It is
// set up fully here and hidden at the end.
TEST(ProgressRendering, BothKindsRenderWithGreekText) {
    TfrmProgress* form = GetProgressForm();
    form->SetProgKind(pkLoad);
    form->InitData();
    form->SetStatus(false, QStringLiteral("Αποστολή \"Είδη (PLU)\" — μπλοκ 3"));
    form->SetMaximum(12);
    form->SetDataSize(5952);
    form->SetCurPos(3);
    uitest::ShowAndWait(form);
    uitest::Render(form, QStringLiteral("progress-load"));
    form->SetStatus(true, QStringLiteral("Σφάλμα: E7 Καμία απάντηση σε 500 ms"));
    uitest::Render(form, QStringLiteral("progress-load-error"));
    form->SetProgKind(pkOnlyProg);
    form->InitData();
    form->SetStatus(false, QStringLiteral("Εισαγωγή Τμήματα"));
    form->SetMaximum(32);
    form->SetCurPos(20);
    uitest::Render(form, QStringLiteral("progress-import"));
    form->hide();
}

}  // namespace
