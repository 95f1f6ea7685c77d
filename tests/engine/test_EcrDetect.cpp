/*
 * Tests TEcrDetect, which runs a detection thread that repeatedly probes the register through a
 * fake connector, pacing itself with flags and intervals from fake settings. Probe results come
 * back as device-changed or disconnected handler calls, which must run on the application's main
 * thread. The log observer collects text from the detection thread under a mutex. Most tests drive
 * the thread by pumping main-thread events with PumpUntil until a counter or flag is reached.
 */
#include "EcrDetect.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "FakeDetectSettings.h"
#include "FakeDeviceLink.h"
#include "Logger.h"
#include "TestSupport.h"
#include "uDeviceTransfer.h"

namespace {

using namespace std::chrono_literals;

// Builds a 28-byte identity reply; the short-reply case below sends 24 bytes. The model byte
// decides lastProp.MachineType, so identity(5) yields mtMRX5.
QByteArray identity(quint8 model) {
    QByteArray r("KLV12345678", 11);
    r += QByteArray::fromHex("0007");      // machine id
    r += char(3);                          // clerk
    r += QByteArray::fromHex("00000000");  // password
    r += QByteArray::fromHex("C0A80114");  // 192.168.1.20
    r += char(0);                          // status
    r += QByteArray::fromHex("1771");      // port 6001
    r += char(model);
    r += char(1);   // dining
    r += char(32);  // line width
    return r;
}

class EcrDetectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    // registerAnswers is atomic because the responder runs on the detection thread while tests
    // flip it from the main thread.
    void SetUp() override {
        link = std::make_shared<FakeLinkState>();
        settings = std::make_shared<FakeSettingsState>();
        link->responder = [this](const FakeLinkState::Request&) {
            if (registerAnswers) return FakeLinkState::Answer{true, identity(5), {}, -1};
            return FakeLinkState::Answer{
                false, {}, QStringLiteral("E7\tNo reply within 500 ms"), -1};
        };
        SetLogObserver([this](const QString& text, int) {
            std::lock_guard guard(logLock);
            logged.append(text);
        });
    }
    // The detector is destroyed first, so its thread has stopped before the observer capturing
    // this is removed.
    void TearDown() override {
        detect.reset();
        SetLogObserver({});
    }

    // The handlers assert they run on the main thread, the only thread that writes lastProp,
    // changed and disconnected.
    void start() {
        detect = std::make_unique<TEcrDetect>(std::make_unique<FakeDetectSettings>(settings),
                                              MakeFakeConnector(link));
        detect->SetOnDeviceChanged([this](const TECRProp& prop) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            lastProp = prop;
            ++changed;
        });
        detect->SetOnDeviceDisConnected([this] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++disconnected;
        });
    }
    int probes() const { return int(link->requestsCopy().size()); }
    QStringList logCopy() {
        std::lock_guard guard(logLock);
        return logged;
    }

    std::shared_ptr<FakeLinkState> link;
    std::shared_ptr<FakeSettingsState> settings;
    std::unique_ptr<TEcrDetect> detect;
    std::atomic<bool> registerAnswers{true};
    TECRProp lastProp;
    int changed = 0;
    int disconnected = 0;
    std::mutex logLock;
    QStringList logged;
};

// NextDetectInterval adds 100 up to 30000 and leaves larger values as they are, so 30000 becomes
// 30100 while 30050 stays. Starting at 3000, 271 steps reach 3000 + 27100 = 30100.
TEST(DetectIntervalTest, GrowsByATenthOfASecondUpToAboutHalfAMinute) {
    const int cases[][2] = {{0, 100},       {3000, 3100},   {29900, 30000},
                            {30000, 30100}, {30100, 30100}, {30050, 30050}};
    for (const auto& c : cases) EXPECT_EQ(NextDetectInterval(c[0]), c[1]) << c[0];
    int pause = 3000;
    for (int i = 0; i < 271; ++i) pause = NextDetectInterval(pause);
    EXPECT_EQ(pause, 30100);
}

// gConnector points at the detector's connector while it lives and is null after destruction.
TEST_F(EcrDetectTest, PublishesItsConnectionWhileItLives) {
    start();
    EXPECT_EQ(gConnector, detect->Connector());
    detect.reset();
    EXPECT_EQ(gConnector, nullptr);
}

// Before Open, the thread keeps reading the manual-stop flag but never opens the link or probes.
TEST_F(EcrDetectTest, BeforeOpenItOnlyReadsTheFlags) {
    start();
    ASSERT_TRUE(PumpUntil([&] { return settings->manualStopedReads >= 4; }));
    EXPECT_EQ(probes(), 0);
    EXPECT_EQ(link->openCount(), 0);
    EXPECT_FALSE(detect->AutoCheck());
}

// With manual stop set beforehand, Open ends the thread without a probe or any handler call.
TEST_F(EcrDetectTest, ManualStopAtStartEndsTheThreadWithoutAProbe) {
    settings->manualStoped = true;
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return detect->Finished(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(probes(), 0);
    EXPECT_EQ(changed + disconnected, 0);
}

// After the flag is set, no probe is recorded during the next 100 ms.
TEST_F(EcrDetectTest, ManualStopWhileRunningEndsAtTheNextPass) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    settings->manualStoped = true;
    ASSERT_TRUE(PumpUntil([&] { return detect->Finished(); }));
    const int seen = probes();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probes(), seen);
}

// AutoCheck is switched off before counting, so the probe count stays fixed while compared. The
// interval starts at 20 and grows by 100 per answered probe, so three probes give 320. Each probe
// uses a 500 ms wait, and the link is opened once.
TEST_F(EcrDetectTest, AnsweredProbesReportTheIdentityAndLengthenThePause) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 3; }));
    detect->SetAutoCheck(false);
    QCoreApplication::processEvents();
    const int n = probes();
    // Every answered probe reports, also when nothing changed.
    EXPECT_EQ(changed, n);
    EXPECT_EQ(detect->Interval(), 20 + 100 * n);
    EXPECT_EQ(link->openCount(), 1);  // the link stays open between probes
    EXPECT_EQ(lastProp.FisCode, QStringLiteral("KLV12345678"));
    EXPECT_EQ(lastProp.MachineType, mtMRX5);
    EXPECT_EQ(lastProp.Port, 6001);
    EXPECT_EQ(detect->EcrProp().EthernetIP, QStringLiteral("192.168.1.20"));
    for (const auto& r : link->requestsCopy()) {
        EXPECT_EQ(r.command, EcrInfoCommand);
        EXPECT_EQ(r.param, 0);
        EXPECT_EQ(r.timeOut, 500);
        EXPECT_TRUE(r.data.isEmpty());
    }
    EXPECT_EQ(link->lastConnText, QStringLiteral("127.0.0.1\t6001"));
    EXPECT_EQ(link->lastMode, cmEthernet);
}

// A failed probe resets the interval to 20, closes the link, reports a disconnect and logs only
// the text after the tab. Switching back on reopens the link.
TEST_F(EcrDetectTest, FailedProbeFallsBackClosesReportsAndLogs) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    registerAnswers = false;
    ASSERT_TRUE(PumpUntil([&] { return disconnected >= 1; }));
    detect->SetAutoCheck(false);
    EXPECT_EQ(detect->Interval(), 20);
    EXPECT_FALSE(detect->Connector()->Active());
    EXPECT_GE(link->closeCount(), 1);
    EXPECT_TRUE(logCopy().contains(QStringLiteral("No reply within 500 ms")));
    // The next pass opens afresh and finds the register again.
    registerAnswers = true;
    const int opens = link->openCount();
    const int before = changed;
    detect->SetAutoCheck(true);
    ASSERT_TRUE(PumpUntil([&] { return changed > before; }));
    EXPECT_GT(link->openCount(), opens);
}

// SetUp runs again per case to give fresh link state. Waiting for two disconnects shows the
// failure repeats instead of stopping detection.
TEST_F(EcrDetectTest, ShortOrFailedRepliesAndOpensCountAsLostRegister) {
    const struct {
        const char* name;
        std::function<void(FakeLinkState&)> setUp;
        const char* logged;
    } cases[] = {
        {"short reply",
         [](FakeLinkState& s) {
             s.responder = [](const FakeLinkState::Request&) {
                 return FakeLinkState::Answer{true, QByteArray(24, 'x'), {}, -1};
             };
         },
         "The data is invalid."},
        {"open refused", [](FakeLinkState& s) { s.openResult = 0; }, "Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setUp(*link);
        disconnected = 0;
        start();
        detect->Open();
        ASSERT_TRUE(PumpUntil([&] { return disconnected >= 2; }));
        detect.reset();
        EXPECT_TRUE(logCopy().contains(QString::fromLatin1(c.logged)))
            << logCopy().join(u'|').toStdString();
    }
}

// The settings throw on a read and the close after the failed probe fails too. The thread must
// still be running after three disconnects, and it reports the register once it answers.
TEST_F(EcrDetectTest, FailuresInAPassNeverEndDetection) {
    settings->throwOnManualStoped = 2;
    link->closeResult = 0;  // closing after the failed probe fails too
    registerAnswers = false;
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return disconnected >= 3; }));
    EXPECT_FALSE(detect->Finished());
    registerAnswers = true;
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    EXPECT_TRUE(logCopy().contains(QStringLiteral("settings file unreadable")));
    EXPECT_TRUE(logCopy().contains(QStringLiteral("Close failed")));
}

// Switching off waits for the probe in flight, letting the main thread's events run
// meanwhile: here the event that lets the probe end.
TEST_F(EcrDetectTest, SwitchingOffWaitsForTheProbeInFlightOnly) {
    // The probe blocks until released, which only the queued main-thread call sets.
    // SetAutoCheck(false) can return only by running events while it waits; the guard bounds a
    // hang.
    std::atomic<bool> inProbe{false};
    std::atomic<bool> released{false};
    std::atomic<bool> probeDone{false};
    link->responder = [&](const FakeLinkState::Request&) {
        inProbe = true;
        QElapsedTimer guard;
        guard.start();
        while (!released && guard.elapsed() < testsupport::HangGuardMs)
            std::this_thread::sleep_for(1ms);
        probeDone = true;
        return FakeLinkState::Answer{true, identity(2), {}, -1};
    };
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return inProbe.load(); }));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { released = true; }, Qt::QueuedConnection);
    detect->SetAutoCheck(false);
    EXPECT_TRUE(released);
    EXPECT_TRUE(probeDone);
    EXPECT_EQ(detect->BusyCount(), 0);
    // From here the connection is the caller's alone.
    const int seen = probes();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(probes(), seen);
    // The event of that probe still reaches the main thread.
    EXPECT_TRUE(PumpUntil([&] { return changed >= 1; }));
}

TEST_F(EcrDetectTest, SwitchingOffRunsTheHandlersOfFinishedProbes) {
    // No events run while waiting, so the finished probe's handler call is still queued when
    // checking is switched off; changed equal to probes shows switching off delivered it.
    settings->checkInterval = testsupport::NeverMs;  // a probe after Open, then a long pause
    start();
    ASSERT_TRUE(PumpUntil([&] { return settings->manualStopedReads >= 1; }));
    detect->Open();
    // Wait without letting events run: the probe's event stays queued.
    for (int i = 0; i < testsupport::HangGuardMs / 10 && (probes() < 1 || detect->BusyCount() != 0);
         ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(probes(), 1);
    detect->SetAutoCheck(false);
    EXPECT_EQ(changed, probes());
}

// With a pause that would never end, only Open waking the thread lets the probe happen.
TEST_F(EcrDetectTest, OpenWakesAThreadInALongPause) {
    settings->checkInterval = testsupport::NeverMs;
    start();
    ASSERT_TRUE(PumpUntil([&] { return settings->manualStopedReads >= 1; }));
    detect->Open();
    EXPECT_TRUE(PumpUntil([&] { return changed >= 1; }));
}

// Close must leave the link inactive. After reopening, the new host and the 40 ms interval are
// used, and the interval grows by 100 per answered probe since then.
TEST_F(EcrDetectTest, OpenTakesFreshSettings) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    {
        std::lock_guard guard(settings->lock);
        settings->host = QStringLiteral("10.0.0.9");
    }
    settings->checkInterval = 40;
    detect->Close();
    EXPECT_FALSE(detect->Connector()->Active());
    const int before = probes();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return link->openCount() >= 2 && probes() > before; }));
    EXPECT_EQ(link->lastConnText, QStringLiteral("10.0.0.9\t6001"));
    // The pace starts again from the new interval (probes may already have lengthened it).
    detect->SetAutoCheck(false);
    EXPECT_EQ(detect->Interval(), 40 + 100 * (probes() - before));
}

// The pause and the connect attempt would each last far past the hang guard.
TEST_F(EcrDetectTest, StopsInAPauseOrAConnectAttempt) {
    // Three stops are tested: Terminate during the pause, Terminate during a connect attempt, and
    // the application going inactive during one. The open hook spins until its cancel callback
    // answers nonzero, and WaitFor must return within the hang guard.
    enum Where { InPause, InConnectTerminate, InConnectAppClosing };
    for (Where where : {InPause, InConnectTerminate, InConnectAppClosing}) {
        SCOPED_TRACE(where);
        SetUp();
        settings->checkInterval = testsupport::NeverMs;
        std::atomic<bool> connecting{false};
        if (where != InPause) {
            // A link that keeps trying until it is told to give up.
            link->openHook = [&](const TCheckUserCancelCallBack& cancel) {
                connecting = true;
                for (int i = 0; i < testsupport::NeverMs / 10 && cancel() == 0; ++i)
                    std::this_thread::sleep_for(10ms);
            };
            link->openResult = 0;
        }
        start();
        // Let the first pass (checking still off) reach its long pause, so Open wakes it.
        ASSERT_TRUE(PumpUntil([&] { return settings->manualStopedReads >= 1; }));
        // The short sleep lets the first pass enter its long pause before Open.
        std::this_thread::sleep_for(20ms);
        detect->Open();
        if (where == InPause)
            ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
        else
            ASSERT_TRUE(PumpUntil([&] { return connecting.load(); }));
        QElapsedTimer timer;
        timer.start();
        if (where == InConnectAppClosing)
            settings->appActive = false;
        else
            detect->Terminate();
        detect->WaitFor();
        EXPECT_LT(timer.elapsed(), testsupport::HangGuardMs);
        EXPECT_TRUE(detect->Finished());
        detect.reset();
    }
}

// With both handlers cleared, two probes pass and no handler runs.
TEST_F(EcrDetectTest, ClearedHandlersAreNotCalled) {
    start();
    detect->SetOnDeviceChanged({});
    detect->SetOnDeviceDisConnected({});
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return probes() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, 0);
}

// After Terminate and WaitFor, Open starts no probe within 50 ms.
TEST_F(EcrDetectTest, FinishedThreadIgnoresOpen) {
    start();
    detect->Terminate();
    detect->WaitFor();
    detect->Open();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(probes(), 0);
}

}  // namespace
