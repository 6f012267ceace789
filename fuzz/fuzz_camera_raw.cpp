// Fuzz target for the camera raw reader (LibRaw): the full development and the embedded
// preview of the same input.
#include "fuzz_reader.h"
#include "imaging/codecs/camera_raw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velumo_fuzz::read_with(imaging::CAMERA_RAW_FORMAT, data, size);
    try {
        if (auto preview = imaging::camera_raw_preview(std::span(data, size))) {
            volatile unsigned sum = 0;
            const imaging::Image& image = preview->image;
            for (size_t k = 0; k < image.byte_size(); k += 61)
                sum = sum + image.data()[k];
        }
    } catch (const imaging::Error&) {
    }
    return 0;
}
