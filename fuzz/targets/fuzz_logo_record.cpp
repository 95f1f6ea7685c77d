// A logo record (print flag and a bitmap file), parsed and packed again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "uLogo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::RecordRoundTrip<TLogo>(fuzz::TInput(data, size).rest());
    return 0;
}
