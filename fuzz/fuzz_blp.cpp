// Fuzz target for the BLP reader.
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velumo_fuzz::read_with("BLP", data, size);
}
