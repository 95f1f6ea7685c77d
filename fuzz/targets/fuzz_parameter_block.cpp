// The parameter block or one of its sub-tables, chosen by the first byte, parsed from the
// rest and packed again.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "uParameter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Setup();
    fuzz::TInput in(data, size);
    // poSystemFlags .. poOther, then poAllData for the whole block.
    constexpr int choices = poOther - poSystemFlags + 2;
    const int choice = in.byte() % choices;
    TParameter parameter;
    parameter.Page = choice == choices - 1 ? poAllData : TPageOption(poSystemFlags + choice);
    if (parameter.UnExecute(in.rest())) parameter.Execute();
    return 0;
}
