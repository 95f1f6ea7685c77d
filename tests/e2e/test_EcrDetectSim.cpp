/*
 * Runs the register detector, TEcrDetect, against an ECR simulator that listens on a loopback TCP
 * port. The fixture starts a fresh simulator on a system-chosen port and points shared fake
 * settings at it. start() then builds the detector from those settings, with callbacks that record
 * the last reported device and count changes and disconnects; the tests wait on those counters
 * with PumpUntil. Faults added to the simulator (no reply, delay) drive the failure cases. The
 * simulator's transcript of commands shows which requests were probes and whether any two
 * overlapped.
 */
#include "EcrDetect.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "EcrSimulator.h"
#include "FakeDetectSettings.h"
#include "FakeProgress.h"
#include "TestSupport.h"
#include "uDeviceTransfer.h"

namespace {

using namespace std::chrono_literals;

// A fault limited to the probe command, so uploads and downloads in the same test pass untouched;
// callers add delayMs where the kind needs it.
TEcrFault probeFault(TEcrFault::Kind kind) {
    TEcrFault f;
    f.kind = kind;
    f.command = EcrInfoCommand;
    f.count = 0;  // every probe
    return f;
}

class DetectSimTest : public ::testing::Test {
protected:
    // The core application is ensured once for the suite, before any simulator or detector of a
    // test exists.
    static void SetUpTestSuite() { EnsureCoreApplication(); }

    void SetUp() override {
        sim = std::make_unique<TEcrSimulator>();
        QString error;
        // Port 0 lets the system pick a free port; the real one is read back and written into the
        // settings so the detector reaches this simulator.
        ASSERT_TRUE(sim->startTcp(0, &error)) << error.toStdString();
        port = sim->tcpPort();
        settings = std::make_shared<FakeSettingsState>();
        settings->setConnection(cmEthernet, QStringLiteral("127.0.0.1"), port);
    }
    // lastProp and the counters, which the detector's callbacks write, are declared after detect
    // and so would be destroyed before it; resetting here stops the detector while they still
    // exist.
    void TearDown() override { detect.reset(); }

    // Settings are read through the shared state, so a test changes interval or host before
    // calling this.
    void start() {
        detect = std::make_unique<TEcrDetect>(std::make_unique<FakeDetectSettings>(settings));
        // Long enough that a loaded machine never turns an answered probe into a lost one.
        detect->SetProbeTimeOut(1000);
        detect->SetOnDeviceChanged([this](const TECRProp& prop) {
            lastProp = prop;
            ++changed;
        });
        detect->SetOnDeviceDisConnected([this] { ++disconnected; });
    }
    // Counts the probes the simulator has logged since it started or since its transcript was last
    // cleared.
    int probesSeen() const {
        int n = 0;
        for (const auto& e : sim->transcript()) n += e.command == EcrInfoCommand;
        return n;
    }

    std::unique_ptr<TEcrSimulator> sim;
    quint16 port = 0;
    std::shared_ptr<FakeSettingsState> settings;
    std::unique_ptr<TEcrDetect> detect;
    TECRProp lastProp;
    int changed = 0;
    int disconnected = 0;
};

TEST_F(DetectSimTest, PauseGrowsWhileTheRegisterAnswersAndFallsBackWhenItStops) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 3; }));
    // Auto-check goes off before the counts are read, so no further probe changes them between the
    // two reads.
    detect->SetAutoCheck(false);
    const int answered = probesSeen();
    // The pause starts at 20 ms and each answered probe adds 100: after 3 answered probes it is 20
    // + 300 = 320.
    EXPECT_EQ(detect->Interval(), 20 + 100 * answered);
    EXPECT_EQ(lastProp.FisCode, sim->options().identity.fisCode);
    // The simulator's default model is reported as MRX2.
    EXPECT_EQ(lastProp.MachineType, mtMRX2);
    EXPECT_EQ(lastProp.Port, port);

    // From now on no probe is answered, so the next one is lost and a disconnect is reported.
    sim->addFault(probeFault(TEcrFault::fkNoReply));
    detect->SetAutoCheck(true);
    ASSERT_TRUE(PumpUntil([&] { return disconnected >= 1; }));
    detect->SetAutoCheck(false);
    // A lost register puts the pause back to its 20 ms start and closes the global link.
    EXPECT_EQ(detect->Interval(), 20);
    EXPECT_FALSE(gConnector->Active());

    // With the fault gone the register answers again and a new change must be reported.
    sim->clearFaults();
    const int before = changed;
    detect->SetAutoCheck(true);
    EXPECT_TRUE(PumpUntil([&] { return changed > before; }));
}

TEST_F(DetectSimTest, UnplugAndPlugAgain) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    // Destroying the simulator closes its port, so the next probe fails.
    sim.reset();  // unplugged
    ASSERT_TRUE(PumpUntil([&] { return disconnected >= 1; }));
    TEcrSimOptions other;
    other.identity.fisCode = QStringLiteral("KLV99999999");
    other.identity.model = 3;
    // Same port as before with a different identity, so the unchanged settings reach it and model
    // 3 must be reported as MRX3.
    sim = std::make_unique<TEcrSimulator>(other);
    ASSERT_TRUE(sim->startTcp(port));
    EXPECT_TRUE(PumpUntil([&] { return lastProp.FisCode == QStringLiteral("KLV99999999"); }));
    EXPECT_EQ(lastProp.MachineType, mtMRX3);
}

TEST_F(DetectSimTest, ManualStopEndsDetectionForGood) {
    start();
    detect->Open();
    ASSERT_TRUE(PumpUntil([&] { return changed >= 1; }));
    // The manual-stop flag in the settings must end detection.
    settings->manualStoped = true;
    ASSERT_TRUE(PumpUntil([&] { return detect->Finished(); }));
    const int seen = probesSeen();
    settings->manualStoped = false;
    // Opening again after detection finished must not probe: 100 ms with no new probe in the
    // transcript is the check.
    detect->Open();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probesSeen(), seen);
}

TEST_F(DetectSimTest, ShutdownInAPauseOrAConnectAttempt) {
    const struct {
        const char* name;
        const char* host;
        int interval;
    } cases[] = {
        {"long pause", "127.0.0.1", testsupport::NeverMs},
        // An address that does not answer: the connect gives up only when told to.
        {"connect attempt", "10.255.255.1", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The interval and connection are set before start() so the new detector uses them.
        settings->checkInterval = c.interval;
        // Only the loopback case reaches the simulator; the other aims at port 9 of an address
        // that does not answer.
        settings->setConnection(
            cmEthernet, QString::fromLatin1(c.host),
            QString::fromLatin1(c.host) == QStringLiteral("127.0.0.1") ? port : 9);
        start();
        detect->Open();
        // Gives the detector time to settle into its pause or its connect attempt before being
        // stopped.
        std::this_thread::sleep_for(200ms);
        QElapsedTimer timer;
        timer.start();
        // appActive off together with Terminate asks the detector to end; WaitFor blocks until it
        // has, and that wait is what the timer measures.
        settings->appActive = false;
        detect->Terminate();
        detect->WaitFor();
        detect.reset();
        // A guard: the pause lasts far past it; that a connect attempt gives up at the
        // link's next poll once told is the detection and link units' own check.
        EXPECT_LT(timer.elapsed(), testsupport::HangGuardMs);
        // Restored for the next case, which builds a new detector.
        settings->appActive = true;
    }
}

// Transfers switch detection off first; no probe may reach the register inside a transfer.
TEST_F(DetectSimTest, NoProbeInsideATransfer) {
    TEcrFault slowProbe = probeFault(TEcrFault::fkDelay);
    slowProbe.delayMs = 30;  // keep a probe in flight when the switch-off comes
    sim->addFault(slowProbe);
    // A 5 ms check interval keeps probes frequent, so one is often in flight when auto-check goes
    // off.
    settings->checkInterval = 5;
    start();
    FakeProgress progress;
    // 100 PLU records of 62 bytes.
    QByteArray plus(100 * 62, '\x11');
    for (int cycle = 0; cycle < 8; ++cycle) {
        detect->Open();  // wakes the thread: a probe starts now
        // Each cycle switches off 3 ms later than the last (0 to 21 ms), so the switch-off meets
        // the probe at different points.
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle * 3));
        // Once this returns, the test requires that no probe of the detector reaches the register,
        // even the one held 30 ms by the delay fault.
        detect->SetAutoCheck(false);
        // Only the requests of the transfer are checked, so its own probe must be the first entry.
        sim->clearTranscript();
        ASSERT_TRUE(ProbeDevice()) << progress.status.toStdString();
        ASSERT_TRUE(SendTableToDevice(plus, QStringLiteral("Upload"), 0xA005, 496));
        QByteArray back;
        ASSERT_TRUE(ReceiveTableFromDevice(back, QStringLiteral("Download"), 0x6006, 5000,
                                           DownloadByteLimit(poDepart, 56, sim->slotCount(0x06))));
        const auto entries = sim->transcript();
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_EQ(entries.first().command, EcrInfoCommand);  // the transfer's own probe
        for (qsizetype i = 1; i < entries.size(); ++i)
            EXPECT_NE(entries[i].command, EcrInfoCommand) << "cycle " << cycle << " entry " << i;
        detect->SetAutoCheck(true);
    }
    // At no point were two requests in flight at the simulator together.
    EXPECT_EQ(sim->overlapCount(), 0);
    // Detection did report the register, so probes did run between the transfers.
    EXPECT_GT(changed, 0);
}

}  // namespace
