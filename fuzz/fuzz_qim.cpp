// Fuzz target for the program's own QIM reader.
#include "core/formats/program_codecs.h"
#include "fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        core::register_program_codecs();
        return true;
    }();
    (void)registered;
    return velumo_fuzz::read_with("QIM", data, size);
}
