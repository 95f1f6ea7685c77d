/*
 * Tests ParseECRProp, which turns a fixed-length reply into a TECRProp, and ECRPropEquals, which
 * compares two of them. sampleReply and sampleProp hold the same data, one as bytes and one as
 * fields. expectSame checks each field in its own expectation, so a failure names the field that
 * differs. The parse tests cover the model and dining bytes, cleanup of the fiscal code, short and
 * long replies, a shared gEncode codec and buffers sized exactly to their length.
 */
#include "EcrProp.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ccEncode.h"

using testsupport::hex;

namespace {

// Fiscal code "KV01234567" with a zero byte inside, machine 32769, clerk 200, password
// 123456, 192.168.1.10, status 0x81, port 50000, MRX5, dining, 48 characters.
QByteArray sampleReply() {
    return hex(
        "4B 56 30 31 00 32 33 34 35 36 37  80 01  C8  00 01 E2 40  C0 A8 01 0A  81  C3 50"
        "05  01  30");
}

TECRProp sampleProp() {
    TECRProp p;
    p.FisCode = QStringLiteral("KV01234567");
    p.MachineID = 32769;
    p.ClerkID = 200;
    p.PassWord = 123456;
    p.EthernetIP = QStringLiteral("192.168.1.10");
    p.Port = 50000;
    p.Status = 0x81;
    p.MachineType = mtMRX5;
    p.DiningMode = true;
    p.LineBytes = 48;
    return p;
}

void expectSame(const TECRProp& a, const TECRProp& b) {
    EXPECT_EQ(a.FisCode, b.FisCode);
    EXPECT_EQ(a.MachineID, b.MachineID);
    EXPECT_EQ(a.ClerkID, b.ClerkID);
    EXPECT_EQ(a.PassWord, b.PassWord);
    EXPECT_EQ(a.EthernetIP, b.EthernetIP);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.Status, b.Status);
    EXPECT_EQ(a.MachineType, b.MachineType);
    EXPECT_EQ(a.DiningMode, b.DiningMode);
    EXPECT_EQ(a.LineBytes, b.LineBytes);
}

}  // namespace

TEST(ParseECRProp, ReadsEveryFieldUnsignedWhereItCounts) {
    const QByteArray reply = sampleReply();
    // The sample must be exactly the reply length, 28 bytes, because the later tests cut and patch
    // it at fixed offsets.
    ASSERT_EQ(reply.size(), ECRPropReplyLength);
    TECRProp p;
    QString error = QStringLiteral("untouched");
    ASSERT_TRUE(ParseECRProp(reply, p, &error));
    expectSame(p, sampleProp());
    // On success the error string is left as the caller set it, so only a failure writes a
    // message.
    EXPECT_EQ(error, QStringLiteral("untouched"));
}

TEST(ParseECRProp, ModelAndDiningBytes) {
    const struct {
        uchar model;
        uchar dining;
        TMachineType type;
        bool diningMode;
    } cases[] = {
        {0, 0, mtMRX1, false},    {1, 1, mtMRX1, true},        {2, 2, mtMRX2, false},
        {3, 0x81, mtMRX3, false}, {4, 1, mtMRX1, true},        {5, 0, mtMRX5, false},
        {0x82, 0, mtMRX1, false}, {0xFF, 0xFF, mtMRX1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.model) << " / " << int(c.dining));
        QByteArray reply = sampleReply();
        // Offset 25 is the model byte and offset 26 the dining byte. In these cases only a dining
        // byte of 1 sets DiningMode. Model bytes 0, 4, 0x82 and 0xFF all fall back to mtMRX1.
        reply[25] = char(c.model);
        reply[26] = char(c.dining);
        TECRProp p;
        ASSERT_TRUE(ParseECRProp(reply, p));
        EXPECT_EQ(p.MachineType, c.type);
        EXPECT_EQ(p.DiningMode, c.diningMode);
    }
}

TEST(ParseECRProp, FiscalCodeLosesZerosAndTrailingControls) {
    QByteArray reply = sampleReply();
    // This overwrites the 11-byte fiscal code. Zero bytes are dropped wherever they sit, and the
    // trailing run of spaces and control bytes is trimmed, so only "AB" is left.
    reply.replace(0, 11, hex("00 41 00 42 20 01 1F 00 20 20 20"));
    TECRProp p;
    ASSERT_TRUE(ParseECRProp(reply, p));
    EXPECT_EQ(p.FisCode, QStringLiteral("AB"));
}

TEST(ParseECRProp, ShortReplyIsRejectedAndChangesNothing) {
    // Each size is below 28. The reply is refused with the generic message, and the prop, seeded
    // with sample values, must come out unchanged.
    for (const int size : {0, 1, 11, 24, 25, 27}) {
        SCOPED_TRACE(size);
        const TECRProp before = sampleProp();
        TECRProp p = before;
        QString error;
        EXPECT_FALSE(ParseECRProp(sampleReply().left(size), p, &error));
        EXPECT_EQ(error, QStringLiteral("The data is invalid."));
        expectSame(p, before);
    }
}

TEST(ParseECRProp, LongerReplyReadsTheFirst28Bytes) {
    TECRProp p;
    // Three extra bytes after the 28 are ignored, so the parse reads only the fixed prefix.
    ASSERT_TRUE(ParseECRProp(sampleReply() + hex("01 02 03"), p));
    expectSame(p, sampleProp());
}

TEST(ParseECRProp, SharedCodecWithoutAdvancingStillParses) {
    TccEncode codec;
    codec.setIsinclen(false);
    // gEncode is a global. It is reset before ASSERT_TRUE, which returns from the test on failure,
    // so it can never be left pointing at the local codec.
    gEncode = &codec;
    TECRProp p;
    const bool ok = ParseECRProp(sampleReply(), p);
    gEncode = nullptr;
    ASSERT_TRUE(ok);
    expectSame(p, sampleProp());
}

TEST(ParseECRProp, EveryLengthStaysInsideTheReply) {
    // Exactly sized buffers, so the sanitizer sees any read past the end.
    const QByteArray sample = sampleReply() + hex("AA BB");
    for (int n = 0; n <= sample.size(); ++n) {
        // Each buffer is exactly n bytes and fromRawData wraps it without copying, so any read
        // past n lands outside the allocation. n runs from 0 to 30, and only 28 or more must
        // parse.
        std::unique_ptr<char[]> raw(new char[size_t(n)]);
        std::copy_n(sample.constData(), n, raw.get());
        TECRProp p;
        EXPECT_EQ(ParseECRProp(QByteArray::fromRawData(raw.get(), n), p), n >= 28) << n;
    }
}

TEST(ECRPropEquals, EveryFieldCounts) {
    const TECRProp base = sampleProp();
    EXPECT_TRUE(ECRPropEquals(base, base));
    // Each lambda changes exactly one field of a copy. Comparing in both argument orders shows
    // that every field takes part, whichever side holds the change.
    const std::function<void(TECRProp&)> changes[] = {
        [](TECRProp& p) { p.FisCode = QStringLiteral("kv01234567"); },
        [](TECRProp& p) { p.MachineID += 1; },
        [](TECRProp& p) { p.ClerkID += 1; },
        [](TECRProp& p) { p.PassWord += 1; },
        [](TECRProp& p) { p.EthernetIP = QStringLiteral("192.168.1.11"); },
        [](TECRProp& p) { p.Port += 1; },
        [](TECRProp& p) { p.Status += 1; },
        [](TECRProp& p) { p.MachineType = mtMRX3; },
        [](TECRProp& p) { p.DiningMode = false; },
        [](TECRProp& p) { p.LineBytes += 1; },
    };
    int i = 0;
    for (const auto& change : changes) {
        TECRProp other = base;
        change(other);
        EXPECT_FALSE(ECRPropEquals(base, other)) << "field " << i;
        EXPECT_FALSE(ECRPropEquals(other, base)) << "field " << i;
        ++i;
    }
}
