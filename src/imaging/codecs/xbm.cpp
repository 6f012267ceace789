// XBM (X11 bitmap): C source text with the width, height and bytes of a bitmap, 8 pixels a
// byte with the leftmost pixel in the lowest bit, rows padded to whole bytes. Read and written
// as '1' with a set bit read as white, as Pillow reads and writes these files (X itself draws
// set bits in the foreground colour). The optional hot spot becomes `hotspot`.
#include <cctype>
#include <cstring>
#include <string>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"

namespace imaging::codec {
namespace {

bool accept_xbm(std::span<const uint8_t> h) {
    std::string_view text(reinterpret_cast<const char*>(h.data()), std::min<size_t>(h.size(), 256));
    size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text.substr(at).starts_with("#define") &&
           text.find("_width") != std::string_view::npos;
}

// The number after "#define <name><suffix>", or -1.
int64_t define_value(std::string_view text, std::string_view suffix) {
    size_t at = 0;
    while ((at = text.find("#define", at)) != std::string_view::npos) {
        at += 7;
        size_t name = text.find_first_not_of(" \t", at);
        size_t end = text.find_first_of(" \t\r\n", name);
        if (name == std::string_view::npos || end == std::string_view::npos) return -1;
        if (text.substr(name, end - name).ends_with(suffix)) {
            size_t digits = text.find_first_not_of(" \t", end);
            int64_t v = 0;
            bool any = false;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' &&
                   v < (1 << 24)) {
                v = v * 10 + (text[digits++] - '0');
                any = true;
            }
            return any ? v : -1;
        }
    }
    return -1;
}

Image open_xbm(std::shared_ptr<const Bytes> file) {
    std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    const int64_t w = define_value(text, "_width"), h = define_value(text, "_height");
    if (w <= 0 || h <= 0) throw Error("bad XBM header");
    check_pixel_budget(w, h);
    size_t at = text.find('{');
    if (at == std::string_view::npos) throw Error("truncated XBM data");
    ++at;
    const size_t row_bytes = (static_cast<size_t>(w) + 7) / 8;
    // Every byte of the picture is written as "0x" and at least one digit.
    check_encoded_size(checked_mul(row_bytes, static_cast<size_t>(h), 3), text.size() - at,
                       "truncated XBM data");
    Image image(Mode::One, static_cast<int>(w), static_cast<int>(h));
    for (int y = 0; y < h; ++y)
        for (size_t b = 0; b < row_bytes; ++b) {
            while (at + 1 < text.size() && !(text[at] == '0' && (text[at + 1] | 0x20) == 'x'))
                ++at;
            if (at + 1 >= text.size()) throw Error("truncated XBM data");
            at += 2;
            unsigned v = 0;
            int digits = 0;
            while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) &&
                   digits < 4) {
                const char c =
                    static_cast<char>(std::tolower(static_cast<unsigned char>(text[at++])));
                v = v * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
                ++digits;
            }
            if (digits == 0) throw Error("bad XBM data");
            uint8_t* dst = image.row(y);
            for (int k = 0; k < 8; ++k) {
                const size_t x = b * 8 + k;
                if (x < static_cast<size_t>(w)) dst[x] = (v >> k) & 1 ? 255 : 0;
            }
        }
    const int64_t hx = define_value(text, "_x_hot"), hy = define_value(text, "_y_hot");
    if (hx >= 0 && hy >= 0) image.info_set("hotspot", InfoValue::ints({hx, hy}));
    return image;
}

void write_xbm(const Image& image, Bytes& out, const SaveOptions& options) {
    require_mode(image, {Mode::One}, "XBM");
    std::string text = "#define im_width " + std::to_string(image.width()) +
                       "\n#define im_height " + std::to_string(image.height()) + "\n";
    if (const InfoValue* hot = options.get("hotspot"); hot && hot->is_list()) {
        auto xy = hot->as_ints();
        if (xy.size() == 2)
            text += "#define im_x_hot " + std::to_string(xy[0]) + "\n#define im_y_hot " +
                    std::to_string(xy[1]) + "\n";
    }
    text += "static char im_bits[] = {\n";
    static const char HEX[] = "0123456789abcdef";
    const size_t row_bytes = (static_cast<size_t>(image.width()) + 7) / 8;
    size_t count = 0;
    const size_t total = checked_mul(row_bytes, image.height());
    for (int y = 0; y < image.height(); ++y)
        for (size_t b = 0; b < row_bytes; ++b) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k) {
                const size_t x = b * 8 + k;
                if (x < static_cast<size_t>(image.width()) && image.row(y)[x]) v |= 1u << k;
            }
            text += "0x";
            text += HEX[v >> 4];
            text += HEX[v & 15];
            ++count;
            if (count < total) text += count % 12 == 0 ? ",\n" : ",";
        }
    text += "\n};\n";
    put_text(out, text);
}

}  // namespace

void register_xbm() {
    register_reader({"XBM", accept_xbm, open_xbm});
    register_writer("XBM", write_xbm);
    register_extensions("XBM", {".xbm"});
}

}  // namespace imaging::codec
