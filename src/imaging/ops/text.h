// Text drawn with a TrueType (or other FreeType-readable) font, grey anti-aliased.
//
// Layout: a line's top is its y, its baseline lies `ascender` below; lines follow each other
// every ascender - descender + 4 pixels (the font's full height plus a small gap, as common
// drawing libraries space multi-line text). Lines end at "\n"; a "\r" before it is dropped.
// Text is UTF-8; malformed bytes show as U+FFFD. Pen advances are whole pixels (hinted), with
// the font's kerning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// Bounds of text drawn at (0, 0): left <= x < right, top <= y < bottom. They cover every inked
// pixel and, horizontally, each line's advance from 0 (so trailing blanks count). Text without
// ink has top == bottom; empty text gives all zeros.
struct TextBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TextBox&) const = default;
};

// A font face at one pixel size. Owns its FreeType library instance, so fonts are independent;
// one font is used by one thread at a time (rendering changes the face's glyph slot).
class Font {
  public:
    // Throws Error when the file cannot be read or is not a font, or the size is not positive.
    static Font load(const std::filesystem::path& path, int pixel_size);
    static Font from_memory(std::vector<uint8_t> data, int pixel_size);

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    int pixel_size() const;
    int ascender() const;      // pixels above the baseline, >= 0
    int descender() const;     // pixels below the baseline, <= 0
    int line_spacing() const;  // ascender - descender + 4

    struct Face;  // FreeType state, private to text.cpp

  private:
    friend TextBox text_bbox(std::string_view, const Font&);
    friend void draw_text(Image&, int, int, std::string_view, const Font&, const Pixel&);

    explicit Font(std::unique_ptr<Face> face);
    std::unique_ptr<Face> face_;
};

// The bounds of `text` drawn at (0, 0) (see TextBox).
TextBox text_bbox(std::string_view text, const Font& font);

// Draws the text with its first line's top at y and its pen starting at x, clipped to the
// image. Coverage is blended into every band of 8-bit images ('L', 'LA', 'RGB', 'RGBA', 'CMYK',
// ...); in '1', 'P', 'PA' and the wide modes a pixel takes the fill where coverage reaches half.
void draw_text(Image& image, int x, int y, std::string_view text, const Font& font,
               const Pixel& fill);

}  // namespace imaging
