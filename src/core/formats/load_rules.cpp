// Decisions applied to an image read from a file before it becomes the document.
#include "core/formats/load_rules.h"

#include "core/constants.h"

namespace core {

std::string file_extension(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    const size_t dot = name.rfind(u8'.');
    if (dot == std::u8string::npos) return {};
    std::string ext(name.begin() + static_cast<std::ptrdiff_t>(dot), name.end());
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool is_shortcut(const std::filesystem::path& path) {
    return file_extension(path) == ".lnk";
}

std::optional<imaging::Mode> document_mode_for(imaging::Mode mode) {
    if (is_document_mode(mode)) return std::nullopt;
    if (mode == imaging::Mode::I || mode == imaging::Mode::F) return imaging::Mode::L;
    return imaging::Mode::RGB;
}

bool is_opaque_bmp_rgba(const imaging::Image& img) {
    if (img.mode() != imaging::Mode::RGBA || img.format() != "BMP" || img.empty()) return false;
    const uint8_t first = img.row(0)[3];
    const size_t width = static_cast<size_t>(img.width());
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* row = img.row(y);
        // An OR of differences per row instead of an early exit per pixel keeps the inner
        // loop vectorisable.
        uint8_t diff = 0;
        for (size_t x = 0; x < width; ++x)
            diff |= static_cast<uint8_t>(row[4 * x + 3] ^ first);
        if (diff) return false;
    }
    return true;
}

bool substitute_transparent_entry(imaging::Image& img, imaging::Rgb background) {
    if (img.mode() != imaging::Mode::P) return false;
    const imaging::InfoValue* t = img.info_get("transparency");
    if (!t || !t->is_int()) return false;
    const int64_t index = t->as_int();
    imaging::Palette palette = img.palette();
    if (index < 0 || index >= palette.size()) return false;
    const auto old = palette.at(static_cast<int>(index));
    img.info_set("transcolor", imaging::InfoValue::ints({old[0], old[1], old[2]}));
    const size_t at = 3 * static_cast<size_t>(index);
    palette.rgb[at] = background.r;
    palette.rgb[at + 1] = background.g;
    palette.rgb[at + 2] = background.b;
    img.set_palette(std::move(palette));
    return true;
}

}  // namespace core
