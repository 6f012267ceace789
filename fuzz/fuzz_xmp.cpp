// Fuzz target for the XMP reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/error.h"
#include "imaging/metadata/xmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const imaging::InfoMap map = imaging::xmp::parse_xmp(std::span(data, size));
        volatile size_t n = imaging::InfoValue(map).to_string().size();
        (void)n;
    } catch (const imaging::Error&) {
    }
    return 0;
}
