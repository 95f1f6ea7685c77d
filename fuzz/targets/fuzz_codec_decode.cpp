// One field of a register record: the type from the first byte, then the field's length,
// its decimals (any 32-bit number), the sign rule and the start, then the record's bytes.
// What decodes is encoded again into a field of the same length.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "ccEncode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    const auto type = TDCDataType(in.byte() % (dtHex + 1));
    const int length = in.byte();
    const int decimals = in.int32();
    const quint8 flags = in.byte();
    const int start = in.byte();
    const QByteArray record = in.rest();

    const TccEncode& codec = Encoder();
    const bool cardinal = flags & 1;
    int pos = start;
    bool ok = false;
    const Value value = (flags & 2)
                            ? codec.BufToDataArr(type, record, pos, length, decimals, &ok)
                            : codec.BufToData(type, record, pos, length, decimals, cardinal, &ok);
    if (!ok) return 0;
    QByteArray field(length, '\0');
    pos = 0;
    codec.DataToBuf(type, value, field, pos, length, decimals);
    pos = 0;
    codec.DataToBufArr(type, value, field, pos, length, decimals);
    return 0;
}
