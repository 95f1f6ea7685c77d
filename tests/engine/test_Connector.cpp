/*
 * Unit tests of TConnector over a fake device link whose shared FakeLinkState counts opens and
 * closes, records each request and answers from a settable responder. SetUp gives the connector a
 * settings source that reads the fixture's settings, so a test may change them before opening. The
 * tests cover open and close bookkeeping, the HID defaults without settings, and how link error
 * texts are shortened by ConnectorErrorText. They also cover what each SendBuffer form hands to
 * the link and the 1024-byte limits on data and reply.
 */
#include "Connector.h"

#include <gtest/gtest.h>

#include "FakeDeviceLink.h"
#include "KelvorError.h"

namespace {

class ConnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_shared<FakeLinkState>();
        conn = MakeFakeConnector(state);
        // The lambda returns the settings member by value on each call, so a test body's changes
        // reach the next Open.
        conn->SetSettingsSource([this] { return settings; });
    }

    // The text of the KelvorError that f throws, or "<no error>".
    template <class F>
    QString errorOf(F f) {
        // Only that error type is caught; any other exception escapes and fails the test.
        try {
            f();
        } catch (const KelvorError& e) {
            return e.text();
        }
        return QStringLiteral("<no error>");
    }

    std::shared_ptr<FakeLinkState> state;
    std::unique_ptr<TConnector> conn;
    TConfigSnapshot settings;
};

TEST_F(ConnectorTest, StartsClosedWithFiveSecondWait) {
    EXPECT_FALSE(conn->Active());
    EXPECT_EQ(conn->DefaultWaitTimeOut(), 5000);
    EXPECT_EQ(state->openCount(), 0);
}

TEST_F(ConnectorTest, OpenHandsModeTextAndCancelToTheLinkOnce) {
    settings.ConnMode = cmEthernet;
    settings.RemoteHost = QStringLiteral("192.168.1.20");
    settings.RemotePort = 6001;
    int cancelAsked = 0;
    state->openHook = [&](const TCheckUserCancelCallBack& cancel) {
        ASSERT_TRUE(cancel);
        // Keeps the callback's result, -1 here, to show the link got the one set with
        // SetOnUserCanceld.
        cancelAsked = cancel();
    };
    conn->SetOnUserCanceld([] { return qint32(-1); });
    conn->Open();
    // A second Open on an active connector must not reach the link again.
    conn->Open();
    EXPECT_TRUE(conn->Active());
    EXPECT_EQ(state->openCount(), 1);
    EXPECT_EQ(state->lastMode, cmEthernet);
    // The connection text is the host, a tab and the port.
    EXPECT_EQ(state->lastConnText, QStringLiteral("192.168.1.20\t6001"));
    EXPECT_EQ(cancelAsked, -1);
}

TEST_F(ConnectorTest, WithoutSettingsTheUsbDefaultsAreUsed) {
    // No settings source is set here, so the HID mode and texts below are the fallback.
    auto plain = MakeFakeConnector(state);
    plain->Open();
    EXPECT_EQ(state->lastMode, cmHID);
    EXPECT_EQ(state->lastConnText, QStringLiteral("22352\t1155"));
}

TEST_F(ConnectorTest, FailedOpenRaisesTheLinkTextAndStaysClosed) {
    state->openResult = 0;
    state->openError = QStringLiteral("E3\tConnection refused by 127.0.0.1:9");
    // Only what follows the first tab of the link's text reaches the error.
    EXPECT_EQ(errorOf([&] { conn->Open(); }), QStringLiteral("Connection refused by 127.0.0.1:9"));
    EXPECT_FALSE(conn->Active());
}

TEST_F(ConnectorTest, CloseWhenClosedCallsNothing) {
    conn->Close();
    EXPECT_EQ(state->closeCount(), 0);
}

TEST_F(ConnectorTest, FailedCloseStillReleasesTheLink) {
    conn->Open();
    // A failing close still leaves the connector inactive, so the next Open starts a new link.
    state->closeResult = 0;
    state->closeError = QStringLiteral("E8\tDevice busy");
    EXPECT_EQ(errorOf([&] { conn->Close(); }), QStringLiteral("Device busy"));
    EXPECT_FALSE(conn->Active());
    // The next use opens afresh instead of failing on a dead link.
    conn->Open();
    EXPECT_EQ(state->openCount(), 2);
}

TEST_F(ConnectorTest, DestructorClosesAnOpenLink) {
    conn->Open();
    conn.reset();
    EXPECT_EQ(state->closeCount(), 1);
}

// Trimming comes first; then what follows the first tab is kept, later tabs included. Control
// characters at either end are dropped as well as spaces, as the last case shows.
TEST(ConnectorErrorTextTest, KeepsWhatFollowsTheFirstTab) {
    const struct {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"E7\tNo reply within 500 ms", "No reply within 500 ms"},
        {"  Port busy \r\n", "Port busy"},
        {"E1\tfirst\tsecond", "first\tsecond"},
        {"\tleading tab", "leading tab"},
        {"E9\t", "E9"},  // trimmed first: no tab left
        {"", ""},
        {"\x01\x02 text \x1f", "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectorErrorText(QString::fromLatin1(c.raw)), QString::fromLatin1(c.shown))
            << c.raw;
}

// Each form of SendBuffer ends in the same call; this shows what each hands on.
TEST_F(ConnectorTest, SendBufferFormsForwardParameterTimeOutAndData) {
    // Forms without a time-out take this default; the command-only form sends parameter 0 and no
    // data.
    conn->SetDefaultWaitTimeOut(2000);
    const QByteArray data("\x01\x02\x03", 3);
    QByteArray reply;
    conn->SendBuffer(0xA005, data, reply);
    conn->SendBuffer(0xA005, 7, data, reply);
    conn->SendBuffer(0xA005, 8, 10000, data, reply);
    // Pointer form with offset 0 and length 2: only the first two bytes go out.
    conn->SendBuffer(0xA005, 9, 300, data.constData(), 0, 2, reply);
    conn->SendBuffer(0xE0FF, 0, reply);
    const struct {
        quint16 command;
        qint32 param;
        int timeOut;
        QByteArray data;
    } expected[] = {
        {0xA005, 0, 2000, data},        {0xA005, 7, 2000, data},         {0xA005, 8, 10000, data},
        {0xA005, 9, 300, data.left(2)}, {0xE0FF, 0, 2000, QByteArray()},
    };
    const auto requests = state->requestsCopy();
    ASSERT_EQ(requests.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].command, expected[i].command) << i;
        EXPECT_EQ(requests[i].param, expected[i].param) << i;
        EXPECT_EQ(requests[i].timeOut, expected[i].timeOut) << i;
        EXPECT_EQ(requests[i].data, expected[i].data) << i;
    }
}

TEST_F(ConnectorTest, ReplyIsCutToTheReturnedLength) {
    // Covers an empty reply and one of exactly 1024 bytes; in each case the stale contents of
    // reply are replaced.
    for (int size : {0, 1, 28, 1024}) {
        state->responder = [size](const FakeLinkState::Request&) {
            return FakeLinkState::Answer{true, QByteArray(size, 'r'), {}, -1};
        };
        QByteArray reply("stale");
        conn->SendBuffer(0x6005, 0, reply);
        EXPECT_EQ(reply, QByteArray(size, 'r')) << size;
    }
}

TEST_F(ConnectorTest, ReplyLongerThanTheBufferIsAnError) {
    state->responder = [](const FakeLinkState::Request&) {
        // The link claims 1025 bytes though only 1024 fit one buffer.
        return FakeLinkState::Answer{true, QByteArray(1024, 'r'), {}, 1025};
    };
    QByteArray reply;
    EXPECT_NE(errorOf([&] { conn->SendBuffer(0x6005, 0, reply); }), QStringLiteral("<no error>"));
    // reply is left empty when the length is refused.
    EXPECT_TRUE(reply.isEmpty());
}

TEST_F(ConnectorTest, DataOverOneBufferIsRefusedBeforeTheLink) {
    QByteArray reply;
    // One byte over the buffer. Both the QByteArray form and the pointer form with length -1
    // refuse it before anything is sent, while 1024 bytes pass.
    const QByteArray big(1025, 'x');
    EXPECT_NE(errorOf([&] { conn->SendBuffer(0xA005, 0, 5000, big, reply); }),
              QStringLiteral("<no error>"));
    EXPECT_NE(errorOf([&] { conn->SendBuffer(0xA005, 0, 5000, big.constData(), 0, -1, reply); }),
              QStringLiteral("<no error>"));
    EXPECT_TRUE(state->requestsCopy().isEmpty());
    conn->SendBuffer(0xA005, 0, 5000, big.left(1024), reply);
    EXPECT_EQ(state->requestsCopy().size(), 1);
}

TEST_F(ConnectorTest, FailedSendRaisesTheLinkText) {
    state->responder = [](const FakeLinkState::Request&) {
        return FakeLinkState::Answer{false, {}, QStringLiteral("E7\tNo reply within 500 ms"), -1};
    };
    QByteArray reply("old");
    // The old contents of reply are cleared although the send fails.
    EXPECT_EQ(errorOf([&] { conn->SendBuffer(0xE0FF, 0, 500, QByteArray(), reply); }),
              QStringLiteral("No reply within 500 ms"));
    EXPECT_TRUE(reply.isEmpty());
}

}  // namespace
