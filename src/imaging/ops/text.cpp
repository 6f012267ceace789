// Text layout and rendering through FreeType.
#include "imaging/ops/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "imaging/file_io.h"
#include "imaging/ops/point_internal.h"

namespace imaging {

struct Font::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<uint8_t> data;  // FreeType reads memory fonts in place: keep them alive
    int pixel_size = 0;
    int ascender = 0;
    int descender = 0;

    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

std::string ft_reason(FT_Error error) {
    switch (error) {
        case FT_Err_Unknown_File_Format:
            return "not a font file";
        case FT_Err_Invalid_File_Format:
            return "broken font file";
        case FT_Err_Out_Of_Memory:
            return "out of memory";
        case FT_Err_Invalid_Pixel_Size:
            return "size not available in this font";
        default:
            // 0x50..0x5F: reading past the data or a table that does not fit it.
            if (error >= 0x50 && error <= 0x5F) return "broken font file";
            return "FreeType error " + std::to_string(error);
    }
}

// One code point from UTF-8; malformed, overlong or surrogate sequences give U+FFFD and
// consume one byte, so decoding always advances.
char32_t next_code_point(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = b0 >= 0xF0 ? 4 : (b0 >= 0xE0 ? 3 : (b0 >= 0xC0 ? 2 : 0));
    if (len == 0 || b0 > 0xF4 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < MIN[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A rendered glyph as 8-bit coverage, placed relative to the pen and baseline.
struct GlyphView {
    int left = 0, top = 0;  // of the bitmap, in image coordinates
    int width = 0, rows = 0;
    int pitch = 0;
    const uint8_t* buffer = nullptr;
    bool mono = false;

    uint8_t coverage(int x, int y) const {
        const uint8_t* row = buffer + static_cast<ptrdiff_t>(y) * pitch;
        if (mono) return (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        return row[x];
    }
};

// Walks the glyphs of every line, calling visit(glyph) for each inked one and line_end(pen_x)
// at the end of each non-empty line. Coordinates relative to (x, y) as the line's top-left.
template <class Visit, class LineEnd>
void layout(std::string_view text, Font::Face& f, int64_t x, int64_t y, Visit&& visit,
            LineEnd&& line_end) {
    const bool kerning = FT_HAS_KERNING(f.face);
    const int spacing = f.ascender - f.descender + 4;
    int64_t line_top = y;
    for (std::string_view line : split_lines(text)) {
        int64_t pen = x;
        FT_UInt previous = 0;
        for (size_t i = 0; i < line.size();) {
            const FT_UInt index = FT_Get_Char_Index(f.face, next_code_point(line, i));
            if (kerning && previous && index) {
                FT_Vector delta;
                if (!FT_Get_Kerning(f.face, previous, index, FT_KERNING_DEFAULT, &delta))
                    pen += delta.x >> 6;
            }
            previous = index;
            // A glyph that fails to load or render is skipped, like a missing one.
            if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT)) continue;
            FT_GlyphSlot slot = f.face->glyph;
            if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
                FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
                continue;
            const FT_Bitmap& bm = slot->bitmap;
            if (bm.width > 0 && bm.rows > 0 &&
                (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO)) {
                GlyphView g;
                g.left = static_cast<int>(
                    std::clamp<int64_t>(pen + slot->bitmap_left, INT_MIN / 2, INT_MAX / 2));
                g.top = static_cast<int>(std::clamp<int64_t>(
                    line_top + f.ascender - slot->bitmap_top, INT_MIN / 2, INT_MAX / 2));
                g.width = static_cast<int>(bm.width);
                g.rows = static_cast<int>(bm.rows);
                g.pitch = bm.pitch;
                g.buffer = bm.pitch >= 0 ? bm.buffer : bm.buffer - bm.pitch * (g.rows - 1);
                g.mono = bm.pixel_mode == FT_PIXEL_MODE_MONO;
                visit(g);
            }
            pen += (slot->advance.x + 32) >> 6;
        }
        if (!line.empty()) line_end(pen);
        line_top += spacing;
    }
}

void require_size(int pixel_size) {
    if (pixel_size < 1 || pixel_size > 10000)
        throw Error("font: size " + std::to_string(pixel_size) + " outside 1..10000 pixels");
}

}  // namespace

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

Font Font::from_memory(std::vector<uint8_t> data, int pixel_size) {
    require_size(pixel_size);
    auto f = std::make_unique<Face>();
    f->data = std::move(data);
    if (FT_Error e = FT_Init_FreeType(&f->library))
        throw Error("font: cannot start FreeType: " + ft_reason(e));
    if (FT_Error e = FT_New_Memory_Face(f->library, f->data.data(),
                                        static_cast<FT_Long>(f->data.size()), 0, &f->face))
        throw Error("font: " + ft_reason(e));
    if (FT_Error e = FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixel_size)))
        throw Error("font: " + ft_reason(e));
    f->pixel_size = pixel_size;
    const FT_Size_Metrics& m = f->face->size->metrics;
    // 26.6 fixed point; round the ascender up and the descender down so no ink is cut off.
    f->ascender = static_cast<int>((m.ascender + 63) >> 6);
    f->descender = static_cast<int>(m.descender >> 6);
    f->descender = std::min(f->descender, 0);
    f->ascender = std::max(f->ascender, 0);
    return Font(std::move(f));
}

Font Font::load(const std::filesystem::path& path, int pixel_size) {
    require_size(pixel_size);
    std::vector<uint8_t> data;
    try {
        data = read_file(path);
    } catch (const Error& e) {
        throw Error(std::string("font: ") + e.what());
    }
    return from_memory(std::move(data), pixel_size);
}

int Font::pixel_size() const {
    return face_->pixel_size;
}
int Font::ascender() const {
    return face_->ascender;
}
int Font::descender() const {
    return face_->descender;
}
int Font::line_spacing() const {
    return face_->ascender - face_->descender + 4;
}

TextBox text_bbox(std::string_view text, const Font& font) {
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    bool any_line = false, any_ink = false;
    layout(
        text, *font.face_, 0, 0,
        [&](const GlyphView& g) {
            any_ink = true;
            left = std::min<int64_t>(left, g.left);
            right = std::max<int64_t>(right, int64_t{g.left} + g.width);
            top = std::min<int64_t>(top, g.top);
            bottom = std::max<int64_t>(bottom, int64_t{g.top} + g.rows);
        },
        [&](int64_t pen) {
            any_line = true;
            left = std::min<int64_t>(left, 0);
            right = std::max<int64_t>(right, pen);
        });
    if (!any_line) return {};
    if (!any_ink) top = bottom = 0;
    auto clamp = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
    };
    return {clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

void draw_text(Image& image, int x, int y, std::string_view text, const Font& font,
               const Pixel& fill) {
    const Image one = Image::filled(image.mode(), 1, 1, fill);
    const int n = image.pixel_size();
    std::array<uint8_t, 4> ink{};
    std::memcpy(ink.data(), one.data(), n);
    const Mode m = image.mode();
    const bool blend = n == image.bands() && !mode_info(m).has_palette && m != Mode::One;
    layout(
        text, *font.face_, x, y,
        [&](const GlyphView& g) {
            // int64: a glyph may sit far outside the image.
            const int64_t top = g.top, left = g.left;
            const int gy0 = static_cast<int>(std::clamp<int64_t>(-top, 0, g.rows));
            const int gy1 = static_cast<int>(std::clamp<int64_t>(image.height() - top, 0, g.rows));
            const int gx0 = static_cast<int>(std::clamp<int64_t>(-left, 0, g.width));
            const int gx1 = static_cast<int>(std::clamp<int64_t>(image.width() - left, 0, g.width));
            for (int gy = gy0; gy < gy1; ++gy) {
                uint8_t* row = image.row(static_cast<int>(top + gy));
                for (int gx = gx0; gx < gx1; ++gx) {
                    const uint32_t c = g.coverage(gx, gy);
                    if (!c) continue;
                    uint8_t* p = row + static_cast<size_t>(left + gx) * n;
                    if (!blend) {
                        if (c >= 128) std::memcpy(p, ink.data(), n);
                        continue;
                    }
                    for (int b = 0; b < n; ++b)
                        p[b] = static_cast<uint8_t>(detail::div255(p[b] * (255 - c) + ink[b] * c));
                }
            }
        },
        [](int64_t) {});
}

}  // namespace imaging
