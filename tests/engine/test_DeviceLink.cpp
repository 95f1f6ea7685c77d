/*
 * Tests for TDeviceLink. The first group runs one parameterised fixture against the simulator over
 * TCP, a pseudo-terminal and a HID report socket, and checks replies, refusals, late replies and
 * disconnects. Further groups inject simulator faults over TCP, feed hand-built byte streams
 * through ScriptedTransport and PacedTransport to check which replies the link accepts, and
 * exercise argument checks, connection texts, serial helpers, descriptor release and connect
 * time-outs. Every exchange goes through send(), which turns DevSendBuffer's result plus
 * lastError() into a TReply. Each error is checked by its "E<code>\t" prefix rather than its full
 * text.
 */
#include "DeviceLink.h"

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "EcrSimulator.h"
#include "LinkHid.h"
#include "LinkSerial.h"
#include "LinkTcp.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using linkframe::TLinkFrame;

namespace {

constexpr quint16 kProbe = 0xE0FF;
constexpr quint16 kPluUp = 0xA005;
constexpr quint16 kPluDown = 0x6005;

// Outcome of one DevSendBuffer call: result is the reply length when non-negative, negative on
// failure, and error holds lastError() in either case.
struct TReply {
    int result = 0;
    QByteArray bytes;
    QString error;
    // True only when the call failed and the error text begins with "E<code>" followed by a tab,
    // so a leTimeout check does not match a longer code that shares its leading digits.
    bool failedWith(int code) const {
        return result < 0 && error.startsWith(QStringLiteral("E%1\t").arg(code));
    }
};

// Sends one command with optional data, starting at offset 0, into a buffer of the link's full
// reply capacity. It keeps only the first result bytes, so a reply of 28 bytes gives a 28-byte
// array.
TReply send(TDeviceLink& link, quint16 command, qint32 parameter, int timeoutMs,
            const QByteArray& data = QByteArray()) {
    QByteArray buffer(TDeviceLink::ReplyCapacity, '\0');
    TReply r;
    r.result = link.DevSendBuffer(command, parameter, timeoutMs, data.constData(), 0,
                                  int(data.size()), buffer.data());
    if (r.result >= 0) r.bytes = buffer.left(r.result);
    r.error = link.lastError();
    return r;
}

// Connection text for mode 1: address and port separated by a tab, as DevOpen and
// ParseTcpConnection expect.
QString tcpText(quint16 port) {
    return QStringLiteral("127.0.0.1\t%1").arg(port);
}

// Counts the entries in /proc/self/fd. The count also includes the directory's own entries and the
// descriptor opendir holds, but that offset is the same on every call, so it cancels when
// comparing before and after.
int openFdCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

// Deterministic test bytes: byte i is (i*31 + seed) mod 256, so size 3 with seed 1 gives 1, 32,
// 63. A different seed gives a different block of the same size.
QByteArray pattern(int size, int seed = 1) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

}  // namespace

// ---- The link over each transport against the simulator -------------------------------------

enum TTransportKind { tkTcp, tkPty, tkHid };

class DeviceLinkTransportTest : public ::testing::TestWithParam<TTransportKind> {
protected:
    // The simulator echoes, so data sent up with kPluUp comes back with kPluDown. Its fixed
    // identity lets each probe check the first 11 reply bytes. A failed open aborts the test and
    // prints the link's error.
    void SetUp() override {
        TEcrSimOptions options;
        options.echo = true;
        options.identity.fisCode = QStringLiteral("ABC12345678");
        sim = std::make_unique<TEcrSimulator>(options);
        ASSERT_EQ(open(), 1) << qPrintable(link.lastError());
    }

    // Returns DevOpen's result, or 0 if the simulator side could not be started. Mode 0 is the
    // pseudo-terminal with a baud rate, 1 is TCP and 2 is HID.
    int open() {
        switch (GetParam()) {
            case tkTcp:
                if (!sim->startTcp()) return 0;
                return link.DevOpen(-1, 1, tcpText(sim->tcpPort()), nullptr);
            case tkPty:
                if (!sim->startPty()) return 0;
                return link.DevOpen(-1, 0, sim->ptyName() + QStringLiteral("\t115200"), nullptr);
            case tkHid: {
                const int fd = sim->openHidPeer();
                // Replaces the device lookup with a report channel on the simulator's socket, so
                // mode 2 runs without real USB hardware; the product and vendor arguments are
                // ignored.
                link.setHidOpener(
                    [fd](quint16, quint16, TLinkFailure*) { return MakeSocketReportChannel(fd); });
                return link.DevOpen(-1, 2, QStringLiteral("22352\t1155"), nullptr);
            }
        }
        return 0;
    }

    std::unique_ptr<TEcrSimulator> sim;
    TDeviceLink link;
};

TEST_P(DeviceLinkTransportTest, ProbeReturnsTheIdentity) {
    const TReply r = send(link, kProbe, 0, 1000);
    ASSERT_EQ(r.result, 28) << qPrintable(r.error);
    EXPECT_EQ(r.bytes.left(11), QByteArray("ABC12345678"));
}

// Largest frames both ways: 1024 bytes up, 1024 bytes back (17 HID reports each).
TEST_P(DeviceLinkTransportTest, LargestBlocksTravelBothWays) {
    const QByteArray block = pattern(1024, 5);
    // 1024 bytes go up with block 0 and come back in one kPluDown reply; block 1 then has nothing
    // left, so its reply is empty.
    ASSERT_EQ(send(link, kPluUp, 0, 1000, block).result, 0);
    const TReply r = send(link, kPluDown, 0, 1000);
    ASSERT_EQ(r.result, 1024) << qPrintable(r.error);
    EXPECT_EQ(r.bytes, block);
    EXPECT_EQ(send(link, kPluDown, 1, 1000).result, 0);  // empty reply ends a download
}

TEST_P(DeviceLinkTransportTest, RefusalFailsWithTheRegistersText) {
    TEcrFault f;
    f.kind = TEcrFault::fkRefuse;
    f.status = 7;
    // Non-ASCII text checks that the register's message reaches lastError unchanged after the tab.
    f.text = QStringLiteral("Παράδειγμα: memory full");
    sim->addFault(f);
    const TReply r = send(link, kPluUp, 0, 1000, pattern(62));
    EXPECT_TRUE(r.failedWith(leRefused)) << qPrintable(r.error);
    EXPECT_EQ(r.error.section(QLatin1Char('\t'), 1), f.text);
    EXPECT_EQ(send(link, kProbe, 0, 1000).result, 28);  // the link goes on
}

// A reply that comes after its time-out is never taken for the next command's.
TEST_P(DeviceLinkTransportTest, LateReplyIsNotTakenForTheNextCommand) {
    // Stores 496 bytes first so that kPluDown has something to answer with.
    ASSERT_EQ(send(link, kPluUp, 0, 1000, pattern(496)).result, 0);
    TEcrFault slow;
    slow.kind = TEcrFault::fkDelay;
    slow.command = kPluDown;
    slow.delayMs = 150;
    sim->addFault(slow);
    // The download reply leaves 150 ms after the request, well past the 40 ms time-out, so it is
    // still in flight when the probe below is sent.
    EXPECT_TRUE(send(link, kPluDown, 0, 40).failedWith(leTimeout));
    // The probe's own reply comes after the late download reply has arrived.
    TEcrFault slower = slow;
    slower.command = kProbe;
    slower.delayMs = 250;
    sim->addFault(slower);
    // Timeline: the stale download reply lands about 110 ms into this wait and the probe reply at
    // about 250 ms. The link must skip the first because its command and sequence do not match.
    const TReply probe = send(link, kProbe, 0, 2000);
    ASSERT_EQ(probe.result, 28) << qPrintable(probe.error);
    EXPECT_EQ(probe.bytes.left(11), QByteArray("ABC12345678"));
    // And one that arrived while nobody waited is discarded before the next request.
    sim->addFault(slow);
    // This time nothing waits when the late reply lands; the 250 ms sleep lets it arrive, and the
    // probe's request must drop it as pending input.
    EXPECT_TRUE(send(link, kPluDown, 0, 40).failedWith(leTimeout));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(send(link, kProbe, 0, 1000).result, 28);
}

// A register that goes away: sockets report the lost link, a terminal just falls silent.
TEST_P(DeviceLinkTransportTest, DisconnectIsReported) {
    TEcrFault gone;
    gone.kind = TEcrFault::fkDisconnect;
    gone.afterFrames = 1;
    sim->addFault(gone);
    ASSERT_EQ(send(link, kProbe, 0, 1000).result, 28);
    // Indexed by transport kind: TCP and HID see the peer close, while the pseudo-terminal only
    // stops answering and so times out.
    const int expected[] = {leLinkLost, leTimeout, leLinkLost};
    // A lost link ends the wait as soon as it is seen; the silent terminal waits it out.
    const int waitMs = GetParam() == tkPty ? 100 : testsupport::HangGuardMs;
    for (int i = 0; i < 2; ++i) {
        const TReply r = send(link, kPluUp, 0, waitMs, pattern(62));
        // Only the second attempt may also fail at the write, because by then the link may already
        // know the peer is gone.
        EXPECT_TRUE(r.failedWith(expected[GetParam()]) || (i > 0 && r.failedWith(leWriteFailed)))
            << i << ": " << qPrintable(r.error);
    }
}

// Gives each instance a readable suffix; the array order must match TTransportKind.
std::string transportName(const ::testing::TestParamInfo<TTransportKind>& info) {
    static const char* const names[] = {"Tcp", "Pty", "Hid"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Transports, DeviceLinkTransportTest,
                         ::testing::Values(tkTcp, tkPty, tkHid), transportName);

// ---- Faults of the register, over TCP --------------------------------------------------------

class DeviceLinkFaultTest : public ::testing::Test {
protected:
    // Every fault case shares one TCP link, so each case must leave it usable for the next.
    void SetUp() override {
        ASSERT_TRUE(sim.startTcp());
        ASSERT_EQ(link.DevOpen(-1, 1, tcpText(sim.tcpPort()), nullptr), 1);
    }
    // Builds a fault of one kind with every other field left at its default.
    TEcrFault fault(TEcrFault::Kind kind) {
        TEcrFault f;
        f.kind = kind;
        return f;
    }

    TEcrSimulator sim;
    TDeviceLink link;
};

TEST_F(DeviceLinkFaultTest, EachFaultGivesItsOutcome) {
    TEcrFault shortDelay = fault(TEcrFault::fkDelay);
    shortDelay.delayMs = 30;
    // Ten times the time-out of the cases that must time out.
    TEcrFault longDelay = fault(TEcrFault::fkDelay);
    longDelay.delayMs = 4000;
    TEcrFault refuse = fault(TEcrFault::fkRefuse);
    refuse.text = QStringLiteral("Not now");
    TEcrFault junkWithMagic = fault(TEcrFault::fkGarbage);
    // Garbage that contains a byte sequence meant to look like a frame start, so the reader must
    // resynchronise past a false start.
    junkWithMagic.garbage = QByteArray("\xA5\x5A\x02\x01", 4);
    const struct {
        const char* name;
        TEcrFault fault;
        int result;  // >= 0 reply length, < 0 minus the error code
    } cases[] = {
        {"delay within time-out", shortDelay, 28},
        {"delay past time-out", longDelay, -leTimeout},
        {"no reply", fault(TEcrFault::fkNoReply), -leTimeout},
        {"refusal", refuse, -leRefused},
        {"garbage before the frame", fault(TEcrFault::fkGarbage), 28},
        {"garbage holding a magic", junkWithMagic, 28},
        {"bad CRC", fault(TEcrFault::fkBadCrc), -leTimeout},
    };
    for (const auto& c : cases) {
        sim.clearFaults();
        sim.addFault(c.fault);
        // A reply that comes is waited for as long as the hang guard allows.
        const int waitMs = c.result == -leTimeout ? 400 : testsupport::HangGuardMs;
        const TReply r = send(link, kProbe, 0, waitMs);
        if (c.result >= 0) {
            EXPECT_EQ(r.result, c.result) << c.name << ": " << qPrintable(r.error);
        } else {
            EXPECT_TRUE(r.failedWith(-c.result)) << c.name << ": " << qPrintable(r.error);
        }
        // Clearing before the follow-up probe keeps the fault from hitting that probe too; the
        // probe proves the case left no stale bytes that would spoil the next exchange.
        sim.clearFaults();
        // Past a late reply, which the simulator sends before it reads the next request.
        EXPECT_EQ(send(link, kProbe, 0, testsupport::HangGuardMs).result, 28)
            << c.name << " spoils the link";
    }
}

TEST_F(DeviceLinkFaultTest, DisconnectLosesTheLinkUntilReopened) {
    TEcrFault f = fault(TEcrFault::fkDisconnect);
    // The simulator answers two frames and then drops the connection, so the third probe sees the
    // loss.
    f.afterFrames = 2;
    sim.addFault(f);
    EXPECT_EQ(send(link, kProbe, 0, 1000).result, 28);
    EXPECT_EQ(send(link, kProbe, 0, 1000).result, 28);
    const TReply lost = send(link, kProbe, 0, 1000);
    EXPECT_TRUE(lost.failedWith(leLinkLost)) << qPrintable(lost.error);
    // Writing to a closed socket fails the call; it never raises SIGPIPE.
    for (int i = 0; i < 3; ++i) {
        const TReply again = send(link, kPluUp, 0, 200, pattern(496));
        EXPECT_TRUE(again.failedWith(leLinkLost) || again.failedWith(leWriteFailed))
            << qPrintable(again.error);
    }
    sim.clearFaults();
    // Reopening with the same text is the only way back after a loss; the probe then succeeds
    // again.
    ASSERT_EQ(link.DevOpen(-1, 1, tcpText(sim.tcpPort()), nullptr), 1);
    EXPECT_EQ(send(link, kProbe, 0, 1000).result, 28);
}

// The reply comes far past the hang guard: the time-out does not wait for it.
TEST_F(DeviceLinkFaultTest, TimeOutRunsFromTheWrite) {
    TEcrFault f = fault(TEcrFault::fkDelay);
    // A delay that never ends, so only the link's own time-out can end the wait.
    f.delayMs = testsupport::NeverMs;
    sim.addFault(f);
    const auto start = std::chrono::steady_clock::now();
    const TReply r = send(link, kProbe, 0, 60);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.failedWith(leTimeout));
    // The full text is checked: code 7, a tab, and the time-out in milliseconds.
    EXPECT_EQ(r.error, QStringLiteral("E7\tNo reply within 60 ms"));
    EXPECT_GE(took, 60ms);
    // The wait must end soon after 60 ms, not when the hang guard runs out.
    EXPECT_LT(took, std::chrono::milliseconds(testsupport::HangGuardMs));
}

TEST_F(DeviceLinkFaultTest, RequestCarriesTimeOutCappedAt65535) {
    const struct {
        int timeoutMs;
        int carried;
    } cases[] = {{500, 500}, {65535, 65535}, {100000, 65535}, {-5, 0}};
    // Replies are not checked here; only the requests the simulator logged matter.
    for (const auto& c : cases) send(link, kProbe, 0, c.timeoutMs);
    ASSERT_TRUE(sim.waitForRequests(int(std::size(cases)), testsupport::HangGuardMs));
    const QList<TEcrTranscriptEntry> log = sim.transcript();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(log[i].timeoutMs, cases[i].carried) << cases[i].timeoutMs;
        if (i > 0) {
            // Each request takes the next sequence number, wrapping at 256 because of the quint8
            // cast.
            EXPECT_EQ(log[i].sequence, quint8(log[i - 1].sequence + 1));
        }
    }
}

// ---- Replies that must not be taken, through a scripted byte channel -------------------------

namespace {

// Answers each request with bytes the test builds from it; holds `pending` until discarded.
class ScriptedTransport : public ILinkTransport {
public:
    using Responder = std::function<QByteArray(const TLinkFrame& request)>;
    // pending starts out in the inbox, as bytes already waiting on the line before the first
    // request.
    ScriptedTransport(Responder responder, QByteArray pending)
        : m_responder(std::move(responder)), m_inbox(std::move(pending)) {}

    // The link calls this before a request; clearing the inbox is what drops pending bytes.
    void discardInput() override { m_inbox.clear(); }
    // Decodes the first whole frame in the written bytes and queues the responder's answer after
    // whatever is still in the inbox. Writing never fails.
    bool writeAll(const QByteArray& bytes, TLinkFailure*) override {
        linkframe::TFrameReader reader;
        reader.append(bytes);
        TLinkFrame request;
        if (reader.next(&request)) m_inbox += m_responder(request);
        return true;
    }
    // Sleeps for the full wait only when nothing is queued, otherwise hands over everything at
    // once, so an empty responder makes every read take its full wait.
    bool readSome(QByteArray* into, int waitMs, TLinkFailure*) override {
        if (m_inbox.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        into->append(m_inbox);
        m_inbox.clear();
        return true;
    }
    int quietIntervalMs() const override { return kScriptedQuietMs; }
    static constexpr int kScriptedQuietMs = 50;

private:
    Responder m_responder;
    QByteArray m_inbox;
};

// Answers each request with pieces of bytes that arrive one after the other, each `pauseMs`
// after the one before (the first at once), as a serial line or HID hands them over.
class PacedTransport : public ILinkTransport {
public:
    using Responder = std::function<QList<QByteArray>(const TLinkFrame& request)>;
    // pauseMs spaces the pieces apart; quietMs is what quietIntervalMs reports to the link.
    PacedTransport(Responder responder, int pauseMs, int quietMs)
        : m_responder(std::move(responder)), m_pause(pauseMs), m_quietMs(quietMs) {}

    void discardInput() override { m_pieces.clear(); }
    // Every write replaces the queued pieces with the responder's answer and makes the first piece
    // due at once.
    bool writeAll(const QByteArray& bytes, TLinkFailure*) override {
        linkframe::TFrameReader reader;
        reader.append(bytes);
        TLinkFrame request;
        if (reader.next(&request)) m_pieces = m_responder(request);
        m_due = std::chrono::steady_clock::now();
        return true;
    }
    // Returns at most one piece per call. If nothing is queued, or the next piece is due after
    // this wait ends, it sleeps the whole wait and returns nothing. Otherwise it waits until the
    // piece is due, returns it, and schedules the next one pauseMs later.
    bool readSome(QByteArray* into, int waitMs, TLinkFailure*) override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        if (m_pieces.isEmpty() || m_due > until) {
            std::this_thread::sleep_until(until);
            return true;
        }
        std::this_thread::sleep_until(m_due);
        into->append(m_pieces.takeFirst());
        m_due = std::chrono::steady_clock::now() + m_pause;
        return true;
    }
    int quietIntervalMs() const override { return m_quietMs; }

private:
    Responder m_responder;
    std::chrono::milliseconds m_pause;
    int m_quietMs;
    QList<QByteArray> m_pieces;
    std::chrono::steady_clock::time_point m_due;
};

// Encodes a reply that copies the request's sequence, command and parameter, with the status in
// the field a request uses for its time-out.
QByteArray replyTo(const TLinkFrame& req, const QByteArray& data, quint16 status = 0) {
    TLinkFrame f = req;
    f.kind = linkframe::fkReply;
    f.timeoutOrStatus = status;
    f.data = data;
    QByteArray out;
    linkframe::EncodeFrame(f, &out);
    return out;
}

// The header of a reply announcing 1000 data bytes that never come.
QByteArray phantomHeader(const TLinkFrame& req) {
    // Only the header is kept, so the link sees a length of 1000 and then whatever follows.
    return replyTo(req, QByteArray(1000, 'p')).left(linkframe::HeaderSize);
}

// A well-formed 1024-byte reply whose length bytes are patched and whose tail is padded to match,
// so the link must reject a length above its capacity.
QByteArray overLongReply(const TLinkFrame& req) {
    QByteArray out = replyTo(req, QByteArray(1024, 'x'));
    out[12] = char(0x07);  // N = 2000
    out[13] = char(0xD0);
    out.append(QByteArray(2000 - 1024, 'y'));
    return out;
}

}  // namespace

// Each responder puts a decoy ahead of the reply that matches; within 100 ms the link must skip
// the decoy and return "right".
TEST(DeviceLinkReplyTest, OnlyTheMatchingReplyIsTaken) {
    using R = ScriptedTransport::Responder;
    const R mismatches[] = {
        [](const TLinkFrame& q) {  // earlier sequence, then the right one
            TLinkFrame old = q;
            // Sequence minus one, as a reply to the previous request that came late.
            old.sequence = quint8(q.sequence - 1);
            return replyTo(old, "late") + replyTo(q, "right");
        },
        [](const TLinkFrame& q) {  // our own request echoed back first
            QByteArray echo;
            linkframe::EncodeFrame(q, &echo);
            return echo + replyTo(q, "right");
        },
        [](const TLinkFrame& q) {  // another command's reply first
            TLinkFrame other = q;
            other.command = 0x6006;
            return replyTo(other, "other") + replyTo(q, "right");
        },
        [](const TLinkFrame& q) {  // another block's reply first
            TLinkFrame other = q;
            other.parameter = q.parameter + 1;
            return replyTo(other, "other") + replyTo(q, "right");
        },
        [](const TLinkFrame& q) { return overLongReply(q) + replyTo(q, "right"); },
        [](const TLinkFrame& q) {  // a header announcing more bytes than come in time
            // A header promising 7 bytes ("phantom") is followed straight away by a whole reply,
            // so its supposed data and check bytes come from the next frame.
            return replyTo(q, "phantom").left(linkframe::HeaderSize) + replyTo(q, "right");
        },
        [](const TLinkFrame& q) { return phantomHeader(q) + replyTo(q, "right"); },
    };
    for (size_t i = 0; i < std::size(mismatches); ++i) {
        TDeviceLink link;
        // A fresh link per case, so the decoy of one case cannot affect the next.
        link.openTransport(std::make_unique<ScriptedTransport>(mismatches[i], QByteArray()),
                           nullptr);
        const TReply r = send(link, kPluDown, 3, 100);
        EXPECT_EQ(r.bytes, QByteArray("right")) << i << " " << qPrintable(r.error);
    }
}

// A reply whose data holds a whole frame, arriving in two pieces split just after that inner
// frame, is the reply, whether the inner frame matches the request or not, and whether the
// pieces come back to back or with a pause shorter than the line's quiet interval.
TEST(DeviceLinkReplyTest, FrameInsideAReplyArrivingInPiecesIsNotTaken) {
    const int quietMs = 100;
    // Block 3 matches the request's parameter and block 4 does not, so both a matching and a
    // non-matching inner frame are tried.
    for (const qint32 innerBlock : {3, 4}) {
        for (const int pauseMs : {0, 20}) {
            SCOPED_TRACE(testing::Message()
                         << "inner block " << innerBlock << ", pause " << pauseMs);
            auto pieces = [innerBlock](const TLinkFrame& q) {
                TLinkFrame inner = q;
                inner.parameter = innerBlock;
                const QByteArray innerBytes = replyTo(inner, "inner");
                QByteArray data = pattern(305);
                data.replace(100, innerBytes.size(), innerBytes);
                const QByteArray reply = replyTo(q, data);
                // The cut falls right after the inner frame: header, 100 pattern bytes, then the
                // inner frame. The first piece therefore ends on the end of a valid frame.
                const qsizetype cut = linkframe::HeaderSize + 100 + innerBytes.size();
                return QList<QByteArray>{reply.left(cut), reply.mid(cut)};
            };
            TDeviceLink link;
            link.openTransport(std::make_unique<PacedTransport>(pieces, pauseMs, quietMs), nullptr);
            const TReply r = send(link, kPluDown, 3, 2000);
            // The whole 305-byte outer reply is returned, not the inner frame; its first 100 bytes
            // are still the untouched pattern.
            ASSERT_EQ(r.result, 305) << qPrintable(r.error);
            EXPECT_EQ(r.bytes.left(100), pattern(305).left(100));
        }
    }
}

// A header that never completes holds the reply behind it only until the line has been quiet
// for its interval, not until the time-out (far past the hang guard); one that came in pieces
// too.
TEST(DeviceLinkReplyTest, HeaderThatNeverCompletesGivesWayOnceTheLineIsQuiet) {
    const int quietMs = 60;
    for (const int pauseMs : {0, 10}) {
        SCOPED_TRACE(pauseMs);
        auto pieces = [](const TLinkFrame& q) {
            const QByteArray bytes = phantomHeader(q) + replyTo(q, "right");
            // Split at bytes 9 and 29, so both the phantom header and the real reply after it
            // arrive in parts.
            return QList<QByteArray>{bytes.left(9), bytes.mid(9, 20), bytes.mid(29)};
        };
        TDeviceLink link;
        link.openTransport(std::make_unique<PacedTransport>(pieces, pauseMs, quietMs), nullptr);
        const auto start = std::chrono::steady_clock::now();
        // The time-out never ends on its own, so only the quiet interval can release the header.
        const TReply r = send(link, kPluDown, 3, testsupport::NeverMs);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(r.bytes, QByteArray("right")) << qPrintable(r.error);
        // The last piece arrives after two pauses and the line must then stay quiet for quietMs;
        // with a pause of 10 that is at least 60 + 20 = 80 ms.
        EXPECT_GE(took, std::chrono::milliseconds(quietMs + 2 * pauseMs));
        EXPECT_LT(took, std::chrono::milliseconds(testsupport::HangGuardMs));
    }
}

// A reply complete before the time-out is taken even when the quiet interval would end later.
TEST(DeviceLinkReplyTest, TimeOutGivesUpAHeaderThatNeverCompletes) {
    auto pieces = [](const TLinkFrame& q) {
        return QList<QByteArray>{phantomHeader(q) + replyTo(q, "right")};
    };
    TDeviceLink link;
    // A quiet interval of 5000 ms is far past the 150 ms time-out, so here the quiet interval
    // cannot be what frees the reply.
    link.openTransport(std::make_unique<PacedTransport>(pieces, 0, 5000), nullptr);
    EXPECT_EQ(send(link, kPluDown, 3, 150).bytes, QByteArray("right"));
}

TEST(DeviceLinkReplyTest, RepliesThatNeverMatchTimeOut) {
    using R = ScriptedTransport::Responder;
    const R never[] = {
        [](const TLinkFrame& q) {
            TLinkFrame other = q;
            // Sequence plus one, a number the request never had.
            other.sequence = quint8(q.sequence + 1);
            return replyTo(other, "x");
        },
        [](const TLinkFrame& q) { return overLongReply(q); },
        [](const TLinkFrame& q) {
            QByteArray bad = replyTo(q, "x");
            // One bit near the end is flipped so that the frame check fails.
            bad[bad.size() - 2] = char(bad[bad.size() - 2] ^ 0x10);
            return bad;
        },
        [](const TLinkFrame&) { return QByteArray(); },
    };
    for (size_t i = 0; i < std::size(never); ++i) {
        TDeviceLink link;
        link.openTransport(std::make_unique<ScriptedTransport>(never[i], QByteArray()), nullptr);
        EXPECT_TRUE(send(link, kPluDown, 0, 30).failedWith(leTimeout)) << i;
    }
}

TEST(DeviceLinkReplyTest, InputPendingBeforeTheRequestIsDiscarded) {
    // A reply that looks like the answer to the coming request (sequence 1) is already waiting.
    TLinkFrame forged;
    // The link's first request uses sequence 1, so this stale frame looks exactly like its answer.
    forged.sequence = 1;
    forged.command = kPluDown;
    const QByteArray stale = replyTo(forged, "stale");
    TDeviceLink link;
    link.openTransport(std::make_unique<ScriptedTransport>(
                           [](const TLinkFrame& q) { return replyTo(q, "fresh"); }, stale),
                       nullptr);
    // "fresh" comes back only because discardInput cleared the stale frame before the request went
    // out.
    EXPECT_EQ(send(link, kPluDown, 0, 100).bytes, QByteArray("fresh"));
}

TEST(DeviceLinkReplyTest, LargestReplyFillsTheBufferExactly) {
    TDeviceLink link;
    link.openTransport(
        std::make_unique<ScriptedTransport>(
            [](const TLinkFrame& q) { return replyTo(q, pattern(1024)); }, QByteArray()),
        nullptr);
    // 16 guard bytes past the capacity show that the link writes exactly 1024 bytes and nothing
    // beyond.
    QByteArray buffer(TDeviceLink::ReplyCapacity + 16, '\x77');
    EXPECT_EQ(link.DevSendBuffer(kPluDown, 0, 100, nullptr, 0, 0, buffer.data()), 1024);
    EXPECT_EQ(buffer.left(1024), pattern(1024));
    EXPECT_EQ(buffer.mid(1024), QByteArray(16, '\x77'));
}

TEST(DeviceLinkReplyTest, RefusalWithoutTextNamesTheCommand) {
    TDeviceLink link;
    link.openTransport(
        std::make_unique<ScriptedTransport>(
            [](const TLinkFrame& q) { return replyTo(q, QByteArray(), 9); }, QByteArray()),
        nullptr);
    // Status 9 with empty data makes a refusal with no text, so the error must name the command in
    // lowercase hex.
    const TReply r = send(link, 0xA01E, 0, 100);
    EXPECT_TRUE(r.failedWith(leRefused));
    EXPECT_TRUE(r.error.contains(QStringLiteral("0xa01e"))) << qPrintable(r.error);
}

// USB HID: a reply whose reports all came before the channel failed is handed over first; the
// failure follows at the next read, as on a byte stream.
TEST(DeviceLinkReplyTest, HidReplyBeforeTheChannelFailsIsDelivered) {
    TLinkFrame request;
    request.sequence = 1;
    request.command = kPluDown;
    const QByteArray reply = replyTo(request, pattern(200));
    {
        int pair[2];
        // Sequenced packets keep each 64-byte report whole, as the reports of a HID device are.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        auto transport = MakeHidTransport(MakeSocketReportChannel(pair[0]));
        for (const QByteArray& report : linkframe::SplitIntoReports(reply))
            ASSERT_EQ(::send(pair[1], report.constData(), size_t(report.size()), 0), 64);
        ::close(pair[1]);  // the register goes away right after its answer
        QByteArray got;
        TLinkFailure failure;
        // The first read hands over the whole reply even though the peer has already closed.
        ASSERT_TRUE(transport->readSome(&got, 100, &failure)) << qPrintable(failure.text);
        EXPECT_EQ(got, reply);
        got.clear();
        // Only the next read reports the closed peer, with nothing added to the buffer.
        EXPECT_FALSE(transport->readSome(&got, 100, &failure));
        EXPECT_EQ(failure.code, leLinkLost);
        EXPECT_TRUE(got.isEmpty());
    }
    // The same through the link, with the register answering from its own thread.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    TDeviceLink link;
    link.openTransport(MakeHidTransport(MakeSocketReportChannel(pair[0])), nullptr);
    // Plays the register: reads reports until a whole request is decoded, answers with 200 bytes,
    // then closes. MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
    std::thread ecr([fd = pair[1]] {
        linkframe::TFrameReader reader;
        TLinkFrame q;
        char report[linkframe::ReportSize];
        while (!reader.next(&q)) {
            const ssize_t n = ::recv(fd, report, sizeof(report), 0);
            if (n <= 0) break;
            QByteArray bytes;
            linkframe::ReportPayloadBytes(report, n, &bytes);
            reader.append(bytes);
        }
        for (const QByteArray& r : linkframe::SplitIntoReports(replyTo(q, pattern(200))))
            ::send(fd, r.constData(), size_t(r.size()), MSG_NOSIGNAL);
        ::close(fd);
    });
    // The reply must arrive even though the register closes right after sending it.
    const TReply r = send(link, kPluDown, 0, 2000);
    ecr.join();
    EXPECT_EQ(r.bytes, pattern(200)) << qPrintable(r.error);
    // The register is gone, so the next call fails either while waiting or at the write.
    const TReply after = send(link, kPluDown, 1, 200);
    EXPECT_TRUE(after.failedWith(leLinkLost) || after.failedWith(leWriteFailed))
        << qPrintable(after.error);
}

// The wait for a reply asks whether to go on between its polls and gives up at the first no.
TEST(DeviceLinkReplyTest, CancelEndsTheWait) {
    TDeviceLink link;
    int asked = 0;
    link.openTransport(std::make_unique<ScriptedTransport>(
                           [](const TLinkFrame&) { return QByteArray(); }, QByteArray()),
                       [&asked] { return ++asked >= 3 ? -1 : 0; });
    // With no reply and a time-out that never ends, only cancelling can end this wait.
    const TReply r = send(link, kProbe, 0, testsupport::NeverMs);
    EXPECT_TRUE(r.failedWith(leCancelled)) << qPrintable(r.error);
    EXPECT_EQ(asked, 3);
}

// ---- Calls, connection texts and the lifetime of the link ------------------------------------

TEST(DeviceLinkCallTest, SendWithoutOpenLinkOrWithBadLengthFails) {
    TDeviceLink link;
    // Before any open the call fails with leNotOpen and no transport is touched.
    EXPECT_TRUE(send(link, kProbe, 0, 100).failedWith(leNotOpen));
    link.openTransport(std::make_unique<ScriptedTransport>(
                           [](const TLinkFrame& q) { return replyTo(q, "ok"); }, QByteArray()),
                       nullptr);
    // The lengths below are rejected before anything is written, so this buffer only receives an
    // error.
    char reply[TDeviceLink::ReplyCapacity];
    const QByteArray big(1025, 'x');
    const struct {
        const char* name;
        const char* data;
        int length;
    } cases[] = {
        {"1025 bytes", big.constData(), 1025},
        {"negative length", big.constData(), -1},
        {"length without data", nullptr, 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link.DevSendBuffer(kPluUp, 0, 100, c.data, 0, c.length, reply), -1) << c.name;
        // Each invalid length fails with code 11 before any request is sent.
        EXPECT_TRUE(link.lastError().startsWith(QStringLiteral("E11\t"))) << c.name;
    }
    // Exactly 1024 bytes is accepted; the scripted answer "ok" gives a length of 2.
    EXPECT_EQ(link.DevSendBuffer(kPluUp, 0, 100, big.constData(), 0, 1024, reply), 2);
}

TEST(DeviceLinkCallTest, LastErrorIsUtf16WithByteCount) {
    TDeviceLink link;
    // Leaves an error from a send on a link that was never opened.
    send(link, kProbe, 0, 100);
    char16_t buffer[TDeviceLink::ErrorCapacity];
    // Returns the text's size in bytes, two per UTF-16 unit, so it is halved to get the character
    // count.
    const int bytes = link.DevGetLastError(buffer);
    const QString text = QString::fromUtf16(buffer, bytes / 2);
    EXPECT_EQ(text, QStringLiteral("E6\tThe link is not open"));
    EXPECT_EQ(bytes, text.size() * 2);
}

TEST(DeviceLinkCallTest, BadConnectionTextsFailToOpen) {
    // A plain file stands in for a device that exists but is not a terminal.
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("not-a-tty"));
    QFile(plainFile).open(QIODevice::WriteOnly);
    const struct {
        quint8 mode;
        QString text;
        int code;
    } cases[] = {
        {1, QStringLiteral("localhost\t80"), leBadConnection},
        {1, QStringLiteral("127.0.0.1\t0"), leBadConnection},
        {1, QStringLiteral("127.0.0.1\t65536"), leBadConnection},
        {1, QStringLiteral("127.0.0.1"), leBadConnection},
        {1, QStringLiteral("127.0.0.1\tx"), leBadConnection},
        {1, QStringLiteral("300.1.1.1\t80"), leBadConnection},
        {0, QStringLiteral("ttyS0\t12345"), leBadConnection},
        {0, QStringLiteral("\t9600"), leBadConnection},
        {0, plainFile + QStringLiteral("\t9600"), leBadConnection},
        {0, dir.filePath(QStringLiteral("missing")) + QStringLiteral("\t9600"), leOpenFailed},
        {2, QStringLiteral("abc\t1155"), leBadConnection},
        {2, QStringLiteral("22352\t70000"), leBadConnection},
        {3, QStringLiteral("x"), leBadMode},
    };
    for (const auto& c : cases) {
        TDeviceLink link;
        EXPECT_EQ(link.DevOpen(-1, c.mode, c.text, nullptr), 0) << qPrintable(c.text);
        EXPECT_TRUE(link.lastError().startsWith(QStringLiteral("E%1\t").arg(c.code)))
            << qPrintable(c.text) << " -> " << qPrintable(link.lastError());
        // A failed open leaves the link closed.
        EXPECT_FALSE(link.isOpen());
    }
}

TEST(DeviceLinkCallTest, ConnectionTextsParse) {
    QString device;
    int baud = 0;
    TLinkFailure failure;
    ASSERT_TRUE(ParseSerialConnection(QStringLiteral("ttyUSB0\t9600"), &device, &baud, &failure));
    // A bare device name gets the /dev/ prefix; a full path is kept as written.
    EXPECT_EQ(device, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(baud, 9600);
    ASSERT_TRUE(
        ParseSerialConnection(QStringLiteral("/dev/pts/3\t115200"), &device, &baud, &failure));
    EXPECT_EQ(device, QStringLiteral("/dev/pts/3"));
    quint16 product = 0, vendor = 0;
    // Both HID fields empty give the default product and vendor numbers.
    ASSERT_TRUE(ParseHidConnection(QStringLiteral("\t"), &product, &vendor, &failure));
    EXPECT_EQ(product, 22352);
    EXPECT_EQ(vendor, 1155);
    ASSERT_TRUE(ParseHidConnection(QStringLiteral("1\t2"), &product, &vendor, &failure));
    EXPECT_EQ(product, 1);
    EXPECT_EQ(vendor, 2);
    QString address;
    quint16 port = 0;
    // An IPv6 literal is accepted, and 65535 is the highest valid port.
    ASSERT_TRUE(ParseTcpConnection(QStringLiteral("::1\t65535"), &address, &port, &failure));
    EXPECT_EQ(address, QStringLiteral("::1"));
    EXPECT_EQ(port, 65535);
}

TEST(DeviceLinkCallTest, SerialPortsAreTheTerminalLinesThatExistSorted) {
    QTemporaryDir dev;
    // Only the ttyS, ttyUSB and ttyACM names are expected; tty0, ttyAMA0, null and the folder are
    // left out.
    for (const char* name :
         {"ttyS2", "ttyS10", "ttyUSB0", "ttyACM1", "tty0", "ttyAMA0", "null", "ttyS0"})
        QFile(dev.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    QDir().mkdir(dev.filePath(QStringLiteral("ttyUSBdir")));  // a folder is no line
    const QString d = dev.path() + QLatin1Char('/');
    // Sorting is plain string order, so ttyS10 comes before ttyS2.
    EXPECT_EQ(SerialPortNames(dev.path()),
              (QStringList{d + QStringLiteral("ttyACM1"), d + QStringLiteral("ttyS0"),
                           d + QStringLiteral("ttyS10"), d + QStringLiteral("ttyS2"),
                           d + QStringLiteral("ttyUSB0")}));
    // A missing directory gives an empty list, not an error.
    EXPECT_TRUE(SerialPortNames(dev.filePath(QStringLiteral("missing"))).isEmpty());
}

// Root opens everything, so a root test run tries the open as "nobody" in a child process.
// A serial line counts as quiet after five character times, never sooner than 30 ms (a USB
// adapter hands its bytes over every 16 ms or so).
TEST(DeviceLinkCallTest, SerialQuietIntervalFollowsTheBaudRate) {
    // A pseudo-terminal slave is a real terminal, so OpenSerialLink can set every baud rate
    // without hardware.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString device = QString::fromLocal8Bit(::ptsname(master));
    const struct {
        int baud;
        int quietMs;
    } cases[] = {{300, 167}, {1200, 42}, {2400, 30}, {9600, 30}, {115200, 30}};
    for (const auto& c : cases) {
        TLinkFailure failure;
        const auto link = OpenSerialLink(device, c.baud, &failure);
        ASSERT_TRUE(link) << qPrintable(failure.text);
        EXPECT_EQ(link->quietIntervalMs(), c.quietMs) << c.baud;
    }
    ::close(master);
}

TEST(DeviceLinkCallTest, SerialOpenWithoutPermissionSaysDialout) {
    QTemporaryDir dir;
    // The directory stays enterable for anyone, so only the file's own permissions block the open.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString path = dir.filePath(QStringLiteral("ttyLocked"));
    QFile(path).open(QIODevice::WriteOnly);
    // The file has no permissions at all, so opening it fails for anyone but root.
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Passes only if the open fails with code 5 and the message mentions the dialout group.
    const auto attempt = [&path] {
        TDeviceLink link;
        return link.DevOpen(-1, 0, path + QStringLiteral("\t9600"), nullptr) == 0 &&
               link.lastError().startsWith(QStringLiteral("E5\t")) &&
               link.lastError().contains(QStringLiteral("dialout"));
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(attempt());
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Drops the group before the user, because after setuid a process is no longer allowed to
        // change its group.
        const bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && attempt();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DeviceLinkCallTest, CloseAlwaysReleasesTheLink) {
    TEcrSimulator sim;
    ASSERT_TRUE(sim.startTcp());
    ASSERT_TRUE(sim.startPty());
    const QString texts[] = {tcpText(sim.tcpPort()), sim.ptyName() + QStringLiteral("\t9600")};
    // Measured after the simulator has started, so its own descriptors are already counted.
    const int before = openFdCount();
    for (int round = 0; round < 20; ++round) {
        TDeviceLink link;
        ASSERT_EQ(link.DevOpen(-1, 1, texts[0], nullptr), 1);
        ASSERT_EQ(link.DevOpen(-1, 0, texts[1], nullptr), 1);  // reopening closes the first
        ASSERT_EQ(send(link, kProbe, 0, 1000).result, 28);
        // DevClose returns nonzero both times, including on a link that is already closed.
        EXPECT_NE(link.DevClose(), 0);
        EXPECT_FALSE(link.isOpen());
        EXPECT_NE(link.DevClose(), 0);  // closing twice is harmless
        // Leaves the link open so that the destructor has something to close.
        ASSERT_EQ(link.DevOpen(-1, 1, texts[0], nullptr), 1);
    }  // the destructor closes the last one
    // The simulator in this process closes its ends as it notices.
    for (int i = 0; i < testsupport::HangGuardMs / 10 && openFdCount() > before; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(openFdCount(), before);
}

// ---- Connecting --------------------------------------------------------------------------------

namespace {

// A listener whose queue is full: further connects stay pending.
struct TFullListener {
    // Listening socket on a loopback port chosen by the kernel; the clients keep its queue full.
    int listener = -1;
    std::vector<int> clients;
    quint16 port = 0;
    TFullListener() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(listener, 0);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), len);
            clients.push_back(c);
        }
        std::this_thread::sleep_for(20ms);
    }
    // Closes the clients before the listener.
    ~TFullListener() {
        for (int c : clients) ::close(c);
        ::close(listener);
    }
};

}  // namespace

// A connect that the register never accepts asks whether to go on between its polls and
// gives up at the first no, long before its limit.
TEST(DeviceLinkConnectTest, CancelDuringConnectGivesUpAtTheNextPoll) {
    TFullListener full;
    int asked = 0;
    TDeviceLink link;
    // The callback answers false and then true, so the connect gives up at its second poll.
    const int opened = link.DevOpen(-1, 1, tcpText(full.port), [&asked] { return ++asked >= 2; });
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(link.lastError().startsWith(QStringLiteral("E4\t")))
        << qPrintable(link.lastError());
    // Exactly two polls, so the wait ended at the first true and did not run on to the connect
    // limit.
    EXPECT_EQ(asked, 2);
}

// The connect gives up at its limit: no sooner, and after no more polls than fit in it (a
// busy machine makes fewer).
TEST(DeviceLinkConnectTest, ConnectGivesUpAfterItsLimit) {
    TFullListener full;
    TLinkFailure failure;
    int polls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The last argument sets a 200 ms limit; the poll callback always says go on, so only the
    // limit ends the connect.
    EXPECT_EQ(OpenTcpLink(
                  QStringLiteral("127.0.0.1"), full.port,
                  [&polls] {
                      ++polls;
                      return 0;
                  },
                  &failure, 200),
              nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    // Allows one poll per 100 ms of the limit plus two.
    EXPECT_LE(polls, 200 / 100 + 2);
    EXPECT_EQ(failure.code, leOpenFailed);
    EXPECT_EQ(failure.text,
              QStringLiteral("No connection to 127.0.0.1:%1 within 200 ms").arg(full.port));
}

TEST(DeviceLinkConnectTest, RefusedConnectFailsAtOnce) {
    quint16 port = 0;
    {
        // The simulator is destroyed at the end of this block, so its port is closed when the link
        // connects.
        TEcrSimulator sim;  // a port that was free a moment ago
        ASSERT_TRUE(sim.startTcp());
        port = sim.tcpPort();
    }
    TDeviceLink link;
    // Nothing is listening, so the connect is refused at once with code 3.
    EXPECT_EQ(link.DevOpen(-1, 1, tcpText(port), nullptr), 0);
    EXPECT_TRUE(link.lastError().startsWith(QStringLiteral("E3\t")))
        << qPrintable(link.lastError());
}
