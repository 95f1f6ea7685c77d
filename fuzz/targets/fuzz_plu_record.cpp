// A price look-up record, parsed and packed again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "uGridRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::RecordRoundTrip<TPLU>(fuzz::TInput(data, size).rest());
    return 0;
}
