#include "LinkFrame.h"

#include <random>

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

namespace {

// The reply to PLU download block 3 (321 bytes) whose data holds, at offset 100, a whole
// 21-byte frame with the same sequence, command and parameter: a record block may hold any
// bytes.
struct TReplyHoldingAFrame {
    TLinkFrame inner = makeFrame(4, 0x6005, 3, QByteArray("inner", 5));
    TLinkFrame outer;
    QByteArray stream;
    qsizetype innerEnd = 0;  // stream offset just after the inner frame

    TReplyHoldingAFrame() {
        const QByteArray innerBytes = encoded(inner);
        QByteArray data(305, '\x11');
        data.replace(100, innerBytes.size(), innerBytes);
        outer = makeFrame(4, 0x6005, 3, data);
        stream = encoded(outer);
        innerEnd = HeaderSize + 100 + innerBytes.size();
    }
};

// Feeds the pieces one after the other, reading after each, with no pause between them.
QList<TLinkFrame> readInPieces(TFrameReader& reader, const QByteArray& stream,
                               const QList<qsizetype>& cuts) {
    QList<TLinkFrame> frames;
    qsizetype from = 0;
    for (const qsizetype cut : cuts + QList<qsizetype>{stream.size()}) {
        reader.append(stream.mid(from, cut - from));
        frames += readAll(reader);
        from = cut;
    }
    return frames;
}

void expectSameList(const QList<TLinkFrame>& got, const QList<TLinkFrame>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) expectSame(got[i], expected[i]);
}

}  // namespace

// The issue of a reply whose data holds a frame: however the reply arrives, as long as its
// pieces follow each other without a pause, the reply is what is read.
TEST(LinkFrameTest, FrameInsideAReplysDataIsReadAsTheReplyInAnyPieces) {
    const TReplyHoldingAFrame r;
    ASSERT_EQ(r.stream.size(), 321);
    ASSERT_EQ(r.innerEnd, 135);
    for (qsizetype cut = 0; cut <= r.stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        TFrameReader reader;
        expectSameList(readInPieces(reader, r.stream, {cut}), {r.outer});
        EXPECT_EQ(reader.pending(), 0);
    }
    // Byte by byte, and in HID-sized pieces.
    for (const qsizetype piece : {qsizetype(1), qsizetype(ReportPayload)}) {
        QList<qsizetype> cuts;
        for (qsizetype at = piece; at < r.stream.size(); at += piece) cuts.append(at);
        TFrameReader reader;
        expectSameList(readInPieces(reader, r.stream, cuts), {r.outer});
    }
}

// Any mix of frames, junk, frames inside data and headers that never complete reads the same
// in one piece as in any pieces, and never gives up a front while bytes keep coming.
TEST(LinkFrameTest, SameFramesWhateverPiecesTheStreamArrivesIn) {
    const TReplyHoldingAFrame r;
    const QByteArray phantom = hex("A5 5A 02 04 E0 FF 00 00 00 00 00 00 03 E8");
    const TLinkFrame probe = makeFrame(5, 0xE0FF, 0, QByteArray(28, 'i'));
    QByteArray badCrc = encoded(probe);
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 1);
    const QByteArray stream = hex("00 A5 11") + r.stream + badCrc + encoded(probe) +
                              hex("A5 5A 02") + phantom + encoded(probe);
    TFrameReader whole;
    whole.append(stream);
    const QList<TLinkFrame> once = readAll(whole);
    // Up to the phantom: the reply (not its inner frame) and the probe after the bad CRC.
    expectSameList(once, {r.outer, probe});
    std::mt19937 random(2026);
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        QList<qsizetype> cuts;
        for (qsizetype at = 0;;) {
            at += 1 + qsizetype(random() % 80);
            if (at >= stream.size()) break;
            cuts.append(at);
        }
        TFrameReader reader;
        expectSameList(readInPieces(reader, stream, cuts), once);
        EXPECT_EQ(reader.pending(), whole.pending());
        EXPECT_EQ(reader.droppedBytes(), whole.droppedBytes());
    }
}

// A header that announces more bytes than ever come holds what follows only until the line
// goes quiet; then the first whole frame behind it is handed out, in one piece or many.
TEST(LinkFrameTest, QuietLineGivesUpAHeaderThatNeverCompletes) {
    const TLinkFrame reply = makeFrame(4, 0xE0FF, 0, QByteArray(28, 'i'));
    const TLinkFrame other = makeFrame(5, 0x6005, 1, QByteArray("next", 4));
    // A header announcing 1000 bytes, and one cut before its length field.
    const QByteArray phantom = hex("A5 5A 02 04 E0 FF 00 00 00 00 00 00 03 E8");
    const QByteArray shortPhantom = hex("A5 5A 02 04 E0");
    QByteArray badCrcFirst = encoded(reply);
    badCrcFirst[badCrcFirst.size() - 1] = char(badCrcFirst.back() ^ 1);
    const struct {
        const char* name;
        QByteArray stream;
        QList<TLinkFrame> frames;
        qsizetype dropped;
        qsizetype beforeQuiet;  // frames handed out while bytes came
    } cases[] = {
        {"phantom then reply", phantom + encoded(reply), {reply}, phantom.size(), 0},
        {"junk, phantom, reply", hex("00 11") + phantom + encoded(reply), {reply}, 2 + 14, 0},
        {"phantom inside a phantom", phantom + phantom + encoded(reply), {reply}, 28, 0},
        // The reply's first bytes complete that header (N = 0) and fail its CRC.
        {"header cut short, then reply", shortPhantom + encoded(reply), {reply}, 5, 1},
        {"phantom, bad CRC, reply",
         phantom + badCrcFirst + encoded(reply),
         {reply},
         14 + badCrcFirst.size(),
         0},
        {"phantom, two replies",
         phantom + encoded(reply) + encoded(other),
         {reply, other},
         14,
         0},
        {"reply, phantom, reply",
         encoded(other) + phantom + encoded(reply),
         {other, reply},
         14,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const qsizetype piece : {c.stream.size(), qsizetype(7), qsizetype(1)}) {
            SCOPED_TRACE(piece);
            QList<qsizetype> cuts;
            for (qsizetype at = piece; at < c.stream.size(); at += piece) cuts.append(at);
            TFrameReader reader;
            QList<TLinkFrame> frames = readInPieces(reader, c.stream, cuts);
            EXPECT_EQ(frames.size(), c.beforeQuiet) << "a front given up while bytes came";
            reader.lineQuiet();
            frames += readAll(reader);
            expectSameList(frames, c.frames);
            EXPECT_EQ(reader.droppedBytes(), c.dropped);
            // Whatever comes next, the phantom may not be filled up: it is gone.
            reader.append(QByteArray(1100, '\0'));
            EXPECT_TRUE(readAll(reader).isEmpty());
        }
    }
}

// On a quiet line a front with nothing whole behind it keeps waiting (a register that pauses
// inside a reply), and the quiet ends with the next bytes: a reply that pauses longer than the
// quiet interval just after a frame inside its data is read as that inner frame.
TEST(LinkFrameTest, QuietLineKeepsAFrontWithNothingWholeBehindIt) {
    const TReplyHoldingAFrame r;
    TFrameReader reader;
    reader.append(r.stream.left(r.innerEnd - 1));
    reader.lineQuiet();
    EXPECT_TRUE(readAll(reader).isEmpty());
    reader.append(r.stream.mid(r.innerEnd - 1, 1));
    EXPECT_TRUE(readAll(reader).isEmpty()) << "the quiet ended with the byte that came";
    reader.append(r.stream.mid(r.innerEnd));
    expectSameList(readAll(reader), {r.outer});

    TFrameReader paused;
    paused.append(r.stream.left(r.innerEnd));
    paused.lineQuiet();
    expectSameList(readAll(paused), {r.inner});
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
