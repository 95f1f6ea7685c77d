#include "LinkFrame.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace linkframe;
using testsupport::hex;

namespace {

TLinkFrame makeFrame(quint8 seq, quint16 command, qint32 parameter, const QByteArray& data,
                     quint8 kind = fkReply, quint16 status = 0) {
    TLinkFrame f;
    f.kind = kind;
    f.sequence = seq;
    f.command = command;
    f.parameter = parameter;
    f.timeoutOrStatus = status;
    f.data = data;
    return f;
}

QByteArray encoded(const TLinkFrame& f) {
    QByteArray out;
    EXPECT_TRUE(EncodeFrame(f, &out));
    return out;
}

void expectSame(const TLinkFrame& a, const TLinkFrame& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.command, b.command);
    EXPECT_EQ(a.parameter, b.parameter);
    EXPECT_EQ(a.timeoutOrStatus, b.timeoutOrStatus);
    EXPECT_EQ(a.data, b.data);
}

QList<TLinkFrame> readAll(TFrameReader& reader) {
    QList<TLinkFrame> frames;
    TLinkFrame f;
    while (reader.next(&f)) frames.append(f);
    return frames;
}

}  // namespace

TEST(LinkFrameTest, CrcIsCcittFalse) {
    const struct {
        QByteArray in;
        quint16 crc;
    } cases[] = {
        {QByteArray("123456789"), 0x29B1},  // the algorithm's check value
        {QByteArray(), 0xFFFF},
        {QByteArray(1, '\0'), 0xE1F0},
        {QByteArray("A"), 0xB915},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc16CcittFalse(c.in), c.crc) << c.in.toHex().constData();
}

TEST(LinkFrameTest, EncodesBigEndianFieldsAndCrcOverKindToData) {
    const QByteArray bytes =
        encoded(makeFrame(0x07, 0xA005, -2, QByteArray("\x01\x02", 2), fkRequest, 10000));
    const QByteArray head = hex("A5 5A 01 07 A0 05 FF FF FF FE 27 10 00 02 01 02");
    ASSERT_EQ(bytes.size(), head.size() + 2);
    EXPECT_EQ(bytes.left(head.size()), head);
    const quint16 crc = Crc16CcittFalse(bytes.mid(2, head.size() - 2));
    EXPECT_EQ(quint8(bytes[16]), crc >> 8);
    EXPECT_EQ(quint8(bytes[17]), crc & 0xFF);
}

TEST(LinkFrameTest, EncodeRefusesDataOverLimit) {
    QByteArray out("untouched");
    EXPECT_TRUE(EncodeFrame(makeFrame(1, 1, 0, QByteArray(MaxData, 'x')), &out));
    EXPECT_EQ(out.size(), MaxFrameSize);
    out = "untouched";
    EXPECT_FALSE(EncodeFrame(makeFrame(1, 1, 0, QByteArray(MaxData + 1, 'x')), &out));
    EXPECT_EQ(out, QByteArray("untouched"));
}

// Bytes arrive in arbitrary pieces: every split point of two frames gives both back whole.
TEST(LinkFrameTest, ReassemblesFramesSplitAtEveryByte) {
    const TLinkFrame first = makeFrame(1, 0x6005, 0, QByteArray(62, '\x11'));
    const TLinkFrame second = makeFrame(2, 0xE0FF, 7, QByteArray());
    const QByteArray stream = encoded(first) + encoded(second);
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        TFrameReader reader;
        reader.append(stream.left(cut));
        QList<TLinkFrame> frames = readAll(reader);
        reader.append(stream.mid(cut));
        frames += readAll(reader);
        ASSERT_EQ(frames.size(), 2) << "cut at " << cut;
        expectSame(frames[0], first);
        expectSame(frames[1], second);
        EXPECT_EQ(reader.droppedBytes(), 0);
        EXPECT_EQ(reader.pending(), 0);
    }
}

TEST(LinkFrameTest, FeedingOneByteAtATimeWorks) {
    const TLinkFrame f = makeFrame(9, 0x6003, 3, QByteArray(1024, '\xA5'));
    const QByteArray bytes = encoded(f);
    TFrameReader reader;
    TLinkFrame out;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        reader.append(bytes.constData() + i, 1);
        ASSERT_FALSE(reader.next(&out)) << i;
    }
    reader.append(bytes.right(1));
    ASSERT_TRUE(reader.next(&out));
    expectSame(out, f);
}

// What comes before a good frame is hunted through and dropped.
TEST(LinkFrameTest, HuntsPastJunkToTheNextFrame) {
    const TLinkFrame good = makeFrame(3, 0x6006, 1, QByteArray("dept", 4));
    QByteArray badCrc = encoded(makeFrame(2, 0x6006, 0, QByteArray("old", 3)));
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    QByteArray corruptData = encoded(makeFrame(2, 0x6006, 0, QByteArray("old", 3)));
    corruptData[15] = 'X';
    const struct {
        const char* name;
        QByteArray junk;
    } cases[] = {
        {"noise", hex("00 11 22 33 FF")},
        {"lone first magic byte", hex("A5")},
        {"magic bytes repeated", hex("A5 A5 A5 5A")},
        {"magic then wrong second byte", hex("A5 00 A5 01")},
        {"length over 1024", hex("A5 5A 02 03 60 06 00 00 00 01 00 00 04 01")},
        {"length 0xFFFF", hex("A5 5A 02 03 60 06 00 00 00 01 00 00 FF FF")},
        {"bad CRC", badCrc},
        {"corrupted data", corruptData},
    };
    for (const auto& c : cases) {
        TFrameReader reader;
        reader.append(c.junk + encoded(good));
        const QList<TLinkFrame> frames = readAll(reader);
        ASSERT_EQ(frames.size(), 1) << c.name;
        expectSame(frames[0], good);
        EXPECT_EQ(reader.droppedBytes(), c.junk.size()) << c.name;
    }
}

// Bytes that look like the start of a frame announcing more bytes than ever come must not
// hide a complete frame behind them, however the bytes arrive.
TEST(LinkFrameTest, PhantomHeaderDoesNotHideALaterFrame) {
    const TLinkFrame reply = makeFrame(4, 0xE0FF, 0, QByteArray(28, 'i'));
    const TLinkFrame other = makeFrame(5, 0x6005, 1, QByteArray("next", 4));
    // A header announcing 1000 bytes, and one cut before its length field.
    const QByteArray phantom = hex("A5 5A 02 04 E0 FF 00 00 00 00 00 00 03 E8");
    const QByteArray shortPhantom = hex("A5 5A 02 04 E0");
    const QByteArray outer = encoded(makeFrame(6, 0x6003, 0, QByteArray(20, 'o') + encoded(reply)));
    QByteArray badCrcFirst = encoded(reply);
    badCrcFirst[badCrcFirst.size() - 1] = char(badCrcFirst.back() ^ 1);
    const struct {
        const char* name;
        QByteArray stream;
        QList<TLinkFrame> frames;  // empty: the stream is one frame
        qsizetype dropped;
        bool wholeOnly = false;
    } cases[] = {
        {"phantom then reply", phantom + encoded(reply), {reply}, phantom.size()},
        {"junk, phantom, reply", hex("00 11") + phantom + encoded(reply), {reply}, 2 + 14},
        {"phantom inside a phantom", phantom + phantom + encoded(reply), {reply}, 28},
        {"header cut short, then reply", shortPhantom + encoded(reply), {reply}, 5},
        {"phantom, bad CRC, reply",
         phantom + badCrcFirst + encoded(reply),
         {reply},
         14 + badCrcFirst.size()},
        {"phantom, two replies", phantom + encoded(reply) + encoded(other), {reply, other}, 14},
        // A whole frame whose data holds a frame is still the frame that was sent. (Cut into
        // pieces it is ambiguous until its end: the inner frame, complete first, wins.)
        {"frame inside a frame's data", outer, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<TLinkFrame> expected = c.frames;
        if (expected.isEmpty()) {
            TLinkFrame whole;
            qsizetype used = 0;
            ASSERT_EQ(DecodeFrame(c.stream.constData(), c.stream.size(), &whole, &used), drFrame);
            expected = {whole};
        }
        for (const qsizetype piece : {c.stream.size(), qsizetype(7), qsizetype(1)}) {
            SCOPED_TRACE(piece);
            if (c.wholeOnly && piece != c.stream.size()) continue;
            TFrameReader reader;
            QList<TLinkFrame> frames;
            for (qsizetype at = 0; at < c.stream.size(); at += piece) {
                reader.append(c.stream.mid(at, piece));
                frames += readAll(reader);
            }
            // Whatever came in the end, the phantom may still be filled up: nothing more.
            reader.append(QByteArray(1100, '\0'));
            frames += readAll(reader);
            ASSERT_EQ(frames.size(), expected.size());
            for (qsizetype i = 0; i < frames.size(); ++i) expectSame(frames[i], expected[i]);
            if (piece == c.stream.size()) {
                EXPECT_EQ(reader.droppedBytes() - 1100, c.dropped);
            }
        }
    }
}

TEST(LinkFrameTest, DecodeReportsNeedMoreAndSkipDistances) {
    const QByteArray frame = encoded(makeFrame(1, 2, 3, QByteArray("abc", 3)));
    const struct {
        const char* name;
        QByteArray in;
        TDecodeResult result;
        qsizetype consumed;
    } cases[] = {
        {"empty", QByteArray(), drNeedMore, 0},
        {"first magic byte only", hex("A5"), drNeedMore, 0},
        {"header cut short", frame.left(HeaderSize - 1), drNeedMore, 0},
        {"data cut short", frame.left(frame.size() - 1), drNeedMore, 0},
        {"whole frame", frame, drFrame, frame.size()},
        {"junk up to next magic", hex("01 02 A5 5A"), drSkip, 2},
        {"junk without magic", hex("01 02 03"), drSkip, 3},
        {"over-long length", hex("A5 5A 02 00 00 00 00 00 00 00 00 00 04 01 A5"), drSkip, 14},
    };
    for (const auto& c : cases) {
        TLinkFrame f;
        qsizetype used = -1;
        EXPECT_EQ(DecodeFrame(c.in.constData(), c.in.size(), &f, &used), c.result) << c.name;
        EXPECT_EQ(used, c.consumed) << c.name;
    }
}

TEST(LinkFrameTest, ParameterAndStatusKeepTheirRange) {
    const qint32 params[] = {0, 1, -1, 0x7FFFFFFF, qint32(0x80000000)};
    for (qint32 p : params) {
        TFrameReader reader;
        reader.append(encoded(makeFrame(255, 0xFFFF, p, QByteArray(), fkReply, 0xFFFF)));
        TLinkFrame f;
        ASSERT_TRUE(reader.next(&f));
        EXPECT_EQ(f.parameter, p);
        EXPECT_EQ(f.command, 0xFFFF);
        EXPECT_EQ(f.timeoutOrStatus, 0xFFFF);
        EXPECT_EQ(f.sequence, 255);
    }
}

TEST(LinkFrameTest, ReportsCarryCountThenBytes) {
    const struct {
        int frameBytes;
        QList<int> counts;
    } cases[] = {
        {1, {1}}, {63, {63}}, {64, {63, 1}}, {126, {63, 63}}, {MaxFrameSize, {}},
    };
    for (const auto& c : cases) {
        QByteArray bytes(c.frameBytes, '\0');
        for (int i = 0; i < c.frameBytes; ++i) bytes[i] = char(i * 7);
        const QList<QByteArray> reports = SplitIntoReports(bytes);
        if (!c.counts.isEmpty()) {
            ASSERT_EQ(reports.size(), c.counts.size()) << c.frameBytes;
        }
        QByteArray back;
        for (qsizetype i = 0; i < reports.size(); ++i) {
            ASSERT_EQ(reports[i].size(), ReportSize);
            if (!c.counts.isEmpty()) {
                EXPECT_EQ(quint8(reports[i][0]), c.counts[i]);
            }
            const QByteArray unused = reports[i].mid(1 + quint8(reports[i][0]));
            EXPECT_EQ(unused, QByteArray(unused.size(), '\0'));
            ASSERT_TRUE(ReportPayloadBytes(reports[i].constData(), reports[i].size(), &back));
        }
        EXPECT_EQ(back, bytes) << c.frameBytes;
    }
}

TEST(LinkFrameTest, ReportWithBadCountIsRefused) {
    QByteArray report(ReportSize, 'x');
    const struct {
        const char* name;
        int count;
        qsizetype length;
    } cases[] = {
        {"count 0", 0, ReportSize},     {"count 64", 64, ReportSize},
        {"count 255", 255, ReportSize}, {"count past a short report", 10, 5},
        {"empty report", 1, 0},
    };
    for (const auto& c : cases) {
        report[0] = char(c.count);
        QByteArray out;
        EXPECT_FALSE(ReportPayloadBytes(report.constData(), c.length, &out)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
    }
}
