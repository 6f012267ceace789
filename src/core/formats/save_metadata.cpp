// What a written file carries of the document's metadata.
#include "core/formats/save_metadata.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/error.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/orientation.h"

namespace core {
namespace {

struct Carriers {
    std::string_view format;
    bool exif, xmp, icc;
};

// The metadata each writer takes; a format missing here takes none.
constexpr std::array<Carriers, 6> CARRIERS{{
    {"AVIF", true, true, true},
    {"JPEG", true, true, true},
    {"JXL", true, true, true},
    {"PNG", true, true, true},
    {"TIFF", true, true, true},
    {"WEBP", true, true, true},
}};

const imaging::Bytes* info_bytes(const imaging::Image& img, std::string_view key) {
    const imaging::InfoValue* v = img.info_get(key);
    if (!v || !v->is_bytes() || v->as_bytes().empty()) return nullptr;
    return &v->as_bytes();
}

// The XMP packet whichever way the reader stored it.
std::optional<imaging::Bytes> xmp_packet(const imaging::Image& img) {
    const imaging::InfoValue* v = img.info_get("xmp");
    if (!v) return std::nullopt;
    if (v->is_bytes() && !v->as_bytes().empty()) return v->as_bytes();
    if (v->is_text() && !v->as_text().empty())
        return imaging::Bytes(v->as_text().begin(), v->as_text().end());
    return std::nullopt;
}

}  // namespace

MetadataPlan metadata_plan(const PictureOrigin& origin, std::string_view target_format) {
    MetadataPlan plan;
    if (origin.format.empty()) return plan;
    for (const Carriers& c : CARRIERS) {
        if (c.format != target_format) continue;
        plan.exif = c.exif;
        plan.thumbnail = c.exif && !origin.edited;
        plan.xmp = c.xmp;
        plan.icc = c.icc;
    }
    return plan;
}

bool profile_fits_mode(std::span<const uint8_t> icc, imaging::Mode mode) {
    // The header's data colour space, bytes 16 to 19 (ICC.1, 7.2.6).
    if (icc.size() < 128) return false;
    const std::string_view space(reinterpret_cast<const char*>(icc.data()) + 16, 4);
    switch (mode) {
        case imaging::Mode::RGB:
        case imaging::Mode::RGBA:
        case imaging::Mode::P:
        case imaging::Mode::PA:
            return space == "RGB ";
        case imaging::Mode::L:
        case imaging::Mode::LA:
        case imaging::Mode::One:
        case imaging::Mode::I16:
            return space == "GRAY";
        case imaging::Mode::CMYK:
            return space == "CMYK";
        default:
            return false;
    }
}

void add_metadata_options(imaging::SaveOptions& options, const imaging::Image& doc,
                          const imaging::Image& written, const MetadataPlan& plan) {
    options.erase("exif");
    options.erase("xmp");
    options.set("icc_profile", imaging::Bytes{});
    if (plan.exif)
        if (const imaging::Bytes* exif = info_bytes(doc, "exif")) {
            try {
                options.set("exif", imaging::exif_for_upright(*exif, written.width(),
                                                              written.height(), !plan.thumbnail));
            } catch (const imaging::Error&) {
                // A block no reader can make sense of is not passed on.
            }
        }
    if (plan.xmp)
        if (std::optional<imaging::Bytes> xmp = xmp_packet(doc))
            options.set("xmp", imaging::xmp_for_upright(*xmp));
    if (plan.icc)
        if (const imaging::Bytes* icc = info_bytes(doc, "icc_profile");
            icc && profile_fits_mode(*icc, written.mode()))
            options.set("icc_profile", *icc);
}

imaging::Bytes exif_without_private_details(std::span<const uint8_t> block) {
    using imaging::exif::Entry;
    imaging::exif::ExifData data = imaging::exif::parse_exif(block);
    data.gps.clear();
    auto is_private = [](const Entry& e) {
        switch (e.tag) {
            case 0x927C:  // MakerNote
            case 0xA430:  // CameraOwnerName
            case 0xA431:  // BodySerialNumber
            case 0xA435:  // LensSerialNumber
            case 0xC62F:  // CameraSerialNumber (DNG)
                return true;
            default:
                return false;
        }
    };
    std::erase_if(data.ifd0, is_private);
    std::erase_if(data.exif, is_private);
    return imaging::exif::build_exif(data);
}

}  // namespace core
