// The palette editor's rules and geometry, and the palette an imported file gives the image.
#include "core/adjust/palette_editor.h"

#include <algorithm>

#include "core/colorref.h"

namespace core {
namespace {

bool has_palette(const imaging::Image& img) {
    return img.mode() == imaging::Mode::P || img.mode() == imaging::Mode::PA;
}

// `transcolor` as three channel values, when it is one.
std::optional<imaging::Rgb> transcolor(const imaging::Image& img) {
    const imaging::InfoValue* value = img.info_get("transcolor");
    if (!value || !value->is_list()) return std::nullopt;
    const imaging::InfoList& list = value->as_list();
    if (list.size() != 3) return std::nullopt;
    uint8_t c[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        if (!list[i].is_int() || list[i].as_int() < 0 || list[i].as_int() > 255)
            return std::nullopt;
        c[i] = static_cast<uint8_t>(list[i].as_int());
    }
    return imaging::Rgb{c[0], c[1], c[2]};
}

void set_entry(imaging::Palette& palette, int index, imaging::Rgb colour) {
    const size_t at = 3 * static_cast<size_t>(index);
    palette.rgb[at] = colour.r;
    palette.rgb[at + 1] = colour.g;
    palette.rgb[at + 2] = colour.b;
}

}  // namespace

std::vector<uint32_t> palette_colorrefs(const imaging::Palette& palette) {
    std::vector<uint32_t> out(static_cast<size_t>(palette.size()));
    for (int i = 0; i < palette.size(); ++i) {
        const auto c = palette.at(i);
        out[static_cast<size_t>(i)] = RGB_TO_CR(c[0], c[1], c[2]);
    }
    return out;
}

imaging::Palette palette_from_colorrefs(std::span<const uint32_t> colorrefs) {
    imaging::Palette palette;
    palette.rgb.resize(3 * colorrefs.size());
    for (size_t i = 0; i < colorrefs.size(); ++i)
        set_entry(palette, static_cast<int>(i), CR_TO_RGB(colorrefs[i]));
    return palette;
}

int transparent_index(const imaging::Image& img) {
    if (img.mode() != imaging::Mode::P) return -1;
    const imaging::InfoValue* value = img.info_get("transparency");
    if (!value || !value->is_int()) return -1;
    const int64_t index = value->as_int();
    return index >= 0 && index < img.palette().size() ? static_cast<int>(index) : -1;
}

imaging::Palette true_palette(const imaging::Image& img) {
    imaging::Palette palette = img.palette();
    const int trans = transparent_index(img);
    if (trans >= 0)
        if (std::optional<imaging::Rgb> colour = transcolor(img))
            set_entry(palette, trans, *colour);
    return palette;
}

PaletteEdit start_palette_edit(const imaging::Image& img) {
    return {palette_colorrefs(true_palette(img)), transparent_index(img)};
}

bool can_mark_transparent(const imaging::Image& img) {
    return img.mode() == imaging::Mode::P;
}

void toggle_transparent(PaletteEdit& edit, int index) {
    edit.trans = edit.trans == index ? -1 : index;
}

imaging::Palette preview_palette(const PaletteEdit& edit, uint32_t bg_color) {
    imaging::Palette palette = palette_from_colorrefs(edit.palette);
    if (edit.trans >= 0 && edit.trans < palette.size())
        set_entry(palette, edit.trans, CR_TO_RGB(bg_color));
    return palette;
}

void confirm_palette_edit(imaging::Image& img, const PaletteEdit& edit, uint32_t bg_color) {
    img.set_palette(preview_palette(edit, bg_color));
    if (edit.trans >= 0 && edit.trans < static_cast<int>(edit.palette.size())) {
        const imaging::Rgb c = CR_TO_RGB(edit.palette[static_cast<size_t>(edit.trans)]);
        img.info_set("transparency", edit.trans);
        img.info_set("transcolor", imaging::InfoValue::ints({c.r, c.g, c.b}));
    } else {
        img.info_erase("transparency");
        img.info_erase("transcolor");
    }
}

int highest_index_used(const imaging::Image& img) {
    const size_t step = static_cast<size_t>(img.pixel_size());
    const size_t width = static_cast<size_t>(img.width());
    uint8_t highest = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* row = img.row(y);
        if (step == 1) {
            for (size_t x = 0; x < width; ++x)
                highest = std::max(highest, row[x]);
        } else {
            for (size_t x = 0; x < width; ++x)
                highest = std::max(highest, row[step * x]);
        }
    }
    return highest;
}

imaging::Image image_with_palette(const imaging::Image& img, imaging::Palette palette,
                                  uint32_t bg_color) {
    imaging::Image out = img.copy();
    if (!has_palette(img)) return out;
    const int needed = highest_index_used(img) + 1;
    if (palette.size() < needed) palette.rgb.resize(3 * static_cast<size_t>(needed), 0);
    const imaging::InfoValue* mark = img.info_get("transparency");
    if (img.mode() == imaging::Mode::P && mark && mark->is_int() && mark->as_int() >= 0) {
        const int64_t trans = mark->as_int();
        if (trans < palette.size()) {
            const auto c = palette.at(static_cast<int>(trans));
            out.info_set("transcolor", imaging::InfoValue::ints({c[0], c[1], c[2]}));
            set_entry(palette, static_cast<int>(trans), CR_TO_RGB(bg_color));
        } else {
            out.info_erase("transparency");
            out.info_erase("transcolor");
        }
    }
    out.set_palette(std::move(palette));
    return out;
}

Point swatch_corner(int index) {
    return {PALETTE_GRID_MARGIN + PALETTE_GRID_PITCH * (index % PALETTE_GRID_COLUMNS),
            PALETTE_GRID_MARGIN + PALETTE_GRID_PITCH * (index / PALETTE_GRID_COLUMNS)};
}

int swatch_at(Point point, int count) {
    if (point.x < PALETTE_GRID_MARGIN || point.y < PALETTE_GRID_MARGIN) return -1;
    const int column = (point.x - PALETTE_GRID_MARGIN) / PALETTE_GRID_PITCH;
    const int row = (point.y - PALETTE_GRID_MARGIN) / PALETTE_GRID_PITCH;
    // No palette has more than 16 rows; the bound also keeps far points from overflowing.
    if (column >= PALETTE_GRID_COLUMNS || row >= 256 / PALETTE_GRID_COLUMNS) return -1;
    const int index = row * PALETTE_GRID_COLUMNS + column;
    return index < count ? index : -1;
}

Size palette_grid_size(int count) {
    const int rows = std::max(1, (count + PALETTE_GRID_COLUMNS - 1) / PALETTE_GRID_COLUMNS);
    const int gap = PALETTE_GRID_PITCH - PALETTE_SWATCH_SIZE;
    return {2 * PALETTE_GRID_MARGIN + PALETTE_GRID_COLUMNS * PALETTE_GRID_PITCH - gap,
            2 * PALETTE_GRID_MARGIN + rows * PALETTE_GRID_PITCH - gap};
}

std::optional<Point> picked_pixel(Point cursor, const Rect& view, const Rect& visible,
                                  const Rect& dialog, double zoom, Size image) {
    auto inside = [](Point p, const Rect& r) {
        return p.x >= r.x && p.x < r.right() && p.y >= r.y && p.y < r.bottom();
    };
    if (inside(cursor, dialog) || !inside(cursor, view) || !inside(cursor, visible) || !(zoom > 0))
        return std::nullopt;
    const int x = static_cast<int>((cursor.x - view.x) / zoom);
    const int y = static_cast<int>((cursor.y - view.y) / zoom);
    if (x >= image.width || y >= image.height) return std::nullopt;
    return Point{x, y};
}

std::optional<Point> place_beside(const Rect& owner, Size dialog, const Rect& work_area) {
    const int y = std::max(work_area.y, std::min(owner.y, work_area.bottom() - dialog.height));
    if (owner.right() + dialog.width <= work_area.right()) return Point{owner.right(), y};
    if (owner.x - dialog.width >= work_area.x) return Point{owner.x - dialog.width, y};
    return std::nullopt;
}

int palette_index_at(const imaging::Image& img, Point at) {
    if (!has_palette(img) || at.x < 0 || at.y < 0 || at.x >= img.width() || at.y >= img.height())
        return -1;
    const int index = img.row(at.y)[static_cast<size_t>(img.pixel_size()) * at.x];
    return index < img.palette().size() ? index : -1;
}

std::string palette_index_text(int index) {
    return "Index: " + std::to_string(index);
}

std::string palette_value_text(uint32_t colorref) {
    const imaging::Rgb c = CR_TO_RGB(colorref);
    return "Value: RGB(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
           std::to_string(c.b) + ")";
}

}  // namespace core
