// Fuzz target for the IM reader.
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velumo_fuzz::read_with("IM", data, size);
}
