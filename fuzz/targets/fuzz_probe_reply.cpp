// The register's answer to the probe.
#include <cstddef>
#include <cstdint>

#include "EcrProp.h"
#include "FuzzSupport.h"
#include "ccsType.h"

// The parse result and error text are ignored; the target only exercises parsing of arbitrary
// reply bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    TECRProp prop;
    QString error;
    ParseECRProp(fuzz::TInput(data, size).rest(), prop, &error);
    return 0;
}
