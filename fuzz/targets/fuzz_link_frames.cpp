// The frame reader over a byte stream that arrives in pieces. The first four bytes seed the
// choice of the pieces (their largest size from the fifth byte) and of the pauses after them
// (how often from the sixth); the rest is the stream. Properties:
// - every frame handed out encodes and decodes again to the same frame;
// - in any pieces that follow each other without a pause, the reader hands out exactly the
//   frames it hands out when the stream arrives in one piece, and keeps as many bytes;
// - once the line goes quiet at the end, it has handed out exactly the frames a plain search
//   finds: from the end of the last frame, the first offset at which a whole valid frame lies
//   (a header that never completes hides nothing then);
// - with pauses after some pieces, it hands out what the rule gives for the bytes that had
//   come at each pause.
#include <cstddef>
#include <cstdint>
#include <random>

#include "FuzzSupport.h"
#include "LinkFrame.h"

using namespace linkframe;

namespace {

bool sameFrame(const TLinkFrame& a, const TLinkFrame& b) {
    return a.kind == b.kind && a.sequence == b.sequence && a.command == b.command &&
           a.parameter == b.parameter && a.timeoutOrStatus == b.timeoutOrStatus && a.data == b.data;
}

bool sameFrames(const QList<TLinkFrame>& a, const QList<TLinkFrame>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameFrame(a[i], b[i])) return false;
    return true;
}

void checkRoundTrip(const TLinkFrame& frame) {
    QByteArray bytes;
    fuzz::Check(EncodeFrame(frame, &bytes), "a decoded frame encodes");
    TLinkFrame again;
    qsizetype consumed = 0;
    fuzz::Check(DecodeFrame(bytes.constData(), bytes.size(), &again, &consumed) == drFrame &&
                    consumed == bytes.size() && sameFrame(frame, again),
                "a decoded frame decodes again to itself");
}

// One piece of the stream, and whether the line goes quiet after it.
struct TPiece {
    qsizetype end;
    bool quietAfter;
};

QList<TLinkFrame> readAll(TFrameReader& reader) {
    QList<TLinkFrame> frames;
    TLinkFrame frame;
    while (reader.next(&frame)) {
        checkRoundTrip(frame);
        frames.append(frame);
    }
    return frames;
}

QList<TLinkFrame> feed(TFrameReader& reader, const QByteArray& stream,
                       const QList<TPiece>& pieces) {
    QList<TLinkFrame> frames;
    qsizetype from = 0;
    for (const TPiece& piece : pieces) {
        reader.append(stream.mid(from, piece.end - from));
        from = piece.end;
        frames += readAll(reader);
        if (!piece.quietAfter) continue;
        reader.lineQuiet();
        frames += readAll(reader);
    }
    return frames;
}

// The rule written plainly over the bytes that have come: frames from the front; a front
// still short of bytes holds everything, unless the line is quiet, when the first whole
// frame behind it is taken.
QList<TLinkFrame> framesByTheRule(const QByteArray& stream, const QList<TPiece>& pieces) {
    QList<TLinkFrame> found;
    qsizetype at = 0;
    for (const TPiece& piece : pieces) {
        const char* data = stream.constData();
        for (bool moved = true; moved && at < piece.end;) {
            TLinkFrame frame;
            qsizetype used = 0;
            const TDecodeResult r = DecodeFrame(data + at, piece.end - at, &frame, &used);
            moved = r != drNeedMore;
            if (r == drFrame) found.append(frame);
            at += used;
            for (qsizetype behind = at + 1;
                 !moved && piece.quietAfter && behind + HeaderSize + CrcSize <= piece.end;
                 ++behind) {
                if (quint8(data[behind]) != Magic0 || quint8(data[behind + 1]) != Magic1 ||
                    DecodeFrame(data + behind, piece.end - behind, &frame, &used) != drFrame)
                    continue;
                found.append(frame);
                at = behind + used;
                moved = true;
            }
        }
    }
    return found;
}

QList<TLinkFrame> framesFoundBySearch(const QByteArray& stream) {
    QList<TLinkFrame> found;
    for (qsizetype at = 0; at < stream.size(); ++at) {
        TLinkFrame frame;
        qsizetype consumed = 0;
        if (DecodeFrame(stream.constData() + at, stream.size() - at, &frame, &consumed) != drFrame)
            continue;
        found.append(frame);
        at += consumed - 1;
    }
    return found;
}

// Each look behind a stalled front on a quiet line reads up to a frame's length; pauses come
// at least this many bytes apart, as on a real line, where a pause outlasts many characters.
constexpr qsizetype MinBytesBetweenPauses = 64;

QList<TPiece> choosePieces(qsizetype size, quint32 seed, int largest, int quietOneIn) {
    std::minstd_rand random(seed);
    QList<TPiece> pieces;
    qsizetype lastPause = 0;
    for (qsizetype end = 0; end < size;) {
        end = qMin(size, end + 1 + qsizetype(random() % quint32(largest)));
        const bool pause = quietOneIn > 0 && random() % quint32(quietOneIn) == 0 &&
                           end - lastPause >= MinBytesBetweenPauses;
        if (pause) lastPause = end;
        pieces.append({end, pause});
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    const quint32 seed = quint32(in.int32());
    const int largest = in.byte() + 1;
    const int quietOneIn = in.byte() % 16;
    const QByteArray stream = in.rest();

    TFrameReader once;
    const QList<TLinkFrame> whole = feed(once, stream, {{stream.size(), false}});

    QList<TPiece> pieces = choosePieces(stream.size(), seed, largest, 0);
    TFrameReader inPieces;
    fuzz::Check(sameFrames(feed(inPieces, stream, pieces), whole) &&
                    inPieces.pending() == once.pending() &&
                    inPieces.droppedBytes() == once.droppedBytes(),
                "pieces without a pause read as the stream in one piece");
    inPieces.lineQuiet();
    once.lineQuiet();
    fuzz::Check(sameFrames(whole + readAll(inPieces), framesFoundBySearch(stream)) &&
                    sameFrames(whole + readAll(once), framesFoundBySearch(stream)),
                "on a quiet line the reader hands out every whole frame a search finds");

    if (quietOneIn == 0) return 0;
    pieces = choosePieces(stream.size(), seed, largest, quietOneIn);
    TFrameReader paused;
    fuzz::Check(sameFrames(feed(paused, stream, pieces), framesByTheRule(stream, pieces)),
                "a front gives way to a frame behind it only when the line went quiet");
    return 0;
}
