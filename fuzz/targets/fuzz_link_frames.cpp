// The frame reader over a byte stream that arrives in pieces (the first byte sets their
// size). Every frame it hands out must encode and decode again to the same frame.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    const int piece = in.byte() + 1;
    TFrameReader reader;
    TLinkFrame frame;
    while (!in.atEnd()) {
        reader.append(in.take(piece));
        while (reader.next(&frame)) checkRoundTrip(frame);
    }
    return 0;
}
