// Fuzz target for the JPEG XL reader.
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velumo_fuzz::read_with("JXL", data, size);
}
