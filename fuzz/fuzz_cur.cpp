// Fuzz target for the cursor reader, with the AND mask it hands to the program.
#include "core/formats/cur.h"
#include "core/formats/program_codecs.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        core::register_program_codecs();
        return true;
    }();
    (void)registered;
    velumo_fuzz::read_with("CUR", data, size);
    try {
        imaging::Image cursor = core::cur::_open(std::span(data, size));
        std::optional<imaging::Image> mask = core::cur::and_bitmap_from_info(cursor);
        if (mask && (mask->width() != cursor.width() || mask->height() != cursor.height()))
            __builtin_trap();  // the program puts the mask in as alpha: sizes must agree
    } catch (const imaging::Error&) {
    }
    return 0;
}
