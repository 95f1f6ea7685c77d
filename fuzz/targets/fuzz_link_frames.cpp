// The frame reader over a byte stream that arrives in pieces (the first byte sets their
// size). Every frame it hands out must encode and decode again to the same frame. When the
// stream arrives in one piece, the reader must hand out exactly the frames a plain search
// finds: from the end of the last frame, the first offset at which a whole valid frame lies.
// A header that announces more bytes than follow must not hide a complete frame after it.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "LinkFrame.h"

using namespace linkframe;

namespace {

bool sameFrame(const TLinkFrame& a, const TLinkFrame& b) {
    return a.kind == b.kind && a.sequence == b.sequence && a.command == b.command &&
           a.parameter == b.parameter && a.timeoutOrStatus == b.timeoutOrStatus && a.data == b.data;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    const int piece = in.byte() + 1;
    const QByteArray stream = in.rest();
    TFrameReader reader;
    TLinkFrame frame;
    QList<TLinkFrame> delivered;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        reader.append(stream.mid(at, piece));
        while (reader.next(&frame)) {
            checkRoundTrip(frame);
            delivered.append(frame);
        }
    }
    if (stream.size() > piece) return 0;
    const QList<TLinkFrame> expected = framesFoundBySearch(stream);
    bool same = delivered.size() == expected.size();
    for (qsizetype i = 0; same && i < delivered.size(); ++i)
        same = sameFrame(delivered[i], expected[i]);
    fuzz::Check(same, "the reader hands out every complete frame a search finds");
    return 0;
}
