// Fuzz target for the HEIF reader (HEIC through libheif and libde265).
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velumo_fuzz::read_with("HEIF", data, size);
}
