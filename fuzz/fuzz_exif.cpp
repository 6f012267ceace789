// Fuzz target for the EXIF reader and the text forms of its entries.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/error.h"
#include "imaging/metadata/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace imaging::exif;
    try {
        const ExifData exif = parse_exif(std::span(data, size));
        volatile size_t total = 0;
        for (IfdKind kind : {IfdKind::Ifd0, IfdKind::Exif, IfdKind::Gps, IfdKind::Interop,
                             IfdKind::Ifd1})
            for (const Entry& e : exif.ifd(kind))
                total = total + tag_label(kind, e.tag).size() + entry_text(e).size();
    } catch (const imaging::Error&) {
    }
    return 0;
}
