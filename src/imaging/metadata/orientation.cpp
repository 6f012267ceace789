// EXIF orientation: read, applied, and written back as 1.
#include "imaging/metadata/orientation.h"

#include <algorithm>
#include <string_view>

#include "imaging/error.h"
#include "imaging/metadata/exif.h"
#include "imaging/ops/transpose.h"

namespace imaging {
namespace {

constexpr char ORIENTATION_KEY[] = "orientation";
constexpr char TURNED_KEY[] = "auto_rotated";

bool valid(int64_t orientation) {
    return orientation >= 1 && orientation <= 8;
}

// Sets the first value of a size entry, widening a SHORT that cannot hold it.
void set_size(exif::Entry& e, int value) {
    if (e.ints.empty()) return;
    if (e.type == exif::Type::Short && value > 0xFFFF) e.type = exif::Type::Long;
    if (e.type != exif::Type::Short && e.type != exif::Type::Long) return;
    e.ints.assign(1, value);
    e.count = 1;
}

void set_sizes(std::vector<exif::Entry>& ifd, uint16_t width_tag, uint16_t height_tag, int width,
               int height) {
    for (exif::Entry& e : ifd) {
        if (e.tag == width_tag) set_size(e, width);
        if (e.tag == height_tag) set_size(e, height);
    }
}

}  // namespace

int exif_orientation(std::span<const uint8_t> block) {
    try {
        const exif::ExifData data = exif::parse_exif(block);
        const exif::Entry* e = data.find(exif::IfdKind::Ifd0, TAG_ORIENTATION);
        if (!e || e->ints.empty() || !valid(e->ints[0])) return 1;
        return static_cast<int>(e->ints[0]);
    } catch (const Error&) {
        return 1;
    }
}

void note_exif_orientation(Image& image) {
    const InfoValue* exif = image.info_get("exif");
    if (!exif || !exif->is_bytes()) return;
    const int orientation = exif_orientation(exif->as_bytes());
    if (orientation != 1) image.info_set(ORIENTATION_KEY, orientation);
}

int pending_orientation(const Image& image) {
    if (was_turned_upright(image)) return 1;
    const InfoValue* v = image.info_get(ORIENTATION_KEY);
    if (!v || !v->is_int() || !valid(v->as_int())) return 1;
    return static_cast<int>(v->as_int());
}

bool orientation_swaps_sides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

Image turned_upright(const Image& image, int orientation) {
    switch (orientation) {
        case 2:
            return transpose(image, Transpose::FLIP_LEFT_RIGHT);
        case 3:
            return transpose(image, Transpose::ROTATE_180);
        case 4:
            return transpose(image, Transpose::FLIP_TOP_BOTTOM);
        case 5:
            return transpose(image, Transpose::TRANSPOSE);
        case 6:
            return transpose(image, Transpose::ROTATE_270);
        case 7:
            return transpose(image, Transpose::TRANSVERSE);
        case 8:
            return transpose(image, Transpose::ROTATE_90);
        default:
            return image.copy();
    }
}

bool turn_upright(Image& image) {
    const int orientation = pending_orientation(image);
    if (orientation == 1) return false;
    Image upright = turned_upright(image, orientation);
    // The pixels change; what the file said about them, its format and its frames stay.
    image.swap_pixels(upright);
    image.info_set(TURNED_KEY, 1);
    return true;
}

bool was_turned_upright(const Image& image) {
    const InfoValue* v = image.info_get(TURNED_KEY);
    return v && v->is_int() && v->as_int() != 0;
}

void seek_frame(Image& image, int index, bool upright) {
    if (index != image.frame_index()) {
        image.seek(index);
        image.info_erase(TURNED_KEY);
    }
    if (upright) turn_upright(image);
}

Bytes exif_for_upright(std::span<const uint8_t> block, int width, int height, bool drop_thumbnail) {
    exif::ExifData data = exif::parse_exif(block);
    for (exif::Entry& e : data.ifd0)
        if (e.tag == TAG_ORIENTATION && e.type == exif::Type::Short) {
            e.ints.assign(1, 1);
            e.count = 1;
        }
    set_sizes(data.ifd0, 0x0100, 0x0101, width, height);     // ImageWidth, ImageLength
    set_sizes(data.exif, 0xA002, 0xA003, width, height);     // PixelX/YDimension
    set_sizes(data.interop, 0x1001, 0x1002, width, height);  // RelatedImageWidth/Length
    if (drop_thumbnail) {
        data.ifd1.clear();
        data.thumbnail.clear();
    }
    return exif::build_exif(data);
}

Bytes xmp_for_upright(std::span<const uint8_t> packet) {
    std::string text(packet.begin(), packet.end());
    static constexpr std::string_view NAME = "tiff:Orientation";
    for (size_t at = text.find(NAME); at != std::string::npos; at = text.find(NAME, at + 1)) {
        size_t value = at + NAME.size();
        // An attribute (tiff:Orientation="6") or an element (<tiff:Orientation>6<...>); the
        // closing tag of an element has no value after it.
        if (at > 0 && text[at - 1] == '/') continue;
        while (value < text.size() && (text[value] == ' ' || text[value] == '\t'))
            ++value;
        if (value < text.size() && text[value] == '=') {
            ++value;
            while (value < text.size() && (text[value] == ' ' || text[value] == '\t'))
                ++value;
            if (value >= text.size() || (text[value] != '"' && text[value] != '\'')) continue;
            ++value;
        } else if (value < text.size() && text[value] == '>') {
            ++value;
        } else {
            continue;
        }
        size_t end = value;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == value) continue;
        text.replace(value, end - value, "1");
    }
    return Bytes(text.begin(), text.end());
}

}  // namespace imaging
