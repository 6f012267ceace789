// Fuzz target for the JPEG reader, and for the reduced decode of the quick preview (which keeps
// only a window of a progressive file's coefficients).
#include "fuzz_reader.h"
#include "imaging/codecs/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // First: it sets the pixel budget, which the reduced decode checks too.
    velumo_fuzz::read_with("JPEG", data, size);
    try {
        // The reduction comes from the data, so every scale is reached.
        const int denominator = 1 << (size % 4);
        volatile int width =
            imaging::decode_jpeg_reduced(std::span<const uint8_t>(data, size), denominator)
                .image.width();
        (void)width;
    } catch (const std::exception&) {
    }
    return 0;
}
