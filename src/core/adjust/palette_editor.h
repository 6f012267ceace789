// The palette editor's computation: the entries as COLORREFs, the transparent entry kept in
// `transparency` and `transcolor` while the palette shows the background there, the grid of
// swatches, the pick from the image, and the palette an imported file gives the document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "imaging/image.h"

namespace core {

// Entries as COLORREF values (r + 256 g + 65536 b) and back.
std::vector<uint32_t> palette_colorrefs(const imaging::Palette& palette);
imaging::Palette palette_from_colorrefs(std::span<const uint32_t> colorrefs);

// The transparent entry of a palette image: its `transparency` entry when that is an index of
// its palette, else -1.
int transparent_index(const imaging::Image& img);
// The image's palette with the true colour (`transcolor`) back at the transparent index: the
// colours the image's files hold, rather than the background shown there.
imaging::Palette true_palette(const imaging::Image& img);

// What the editor changes: the true colours of all entries and the transparent index (-1 for
// none).
struct PaletteEdit {
    std::vector<uint32_t> palette;
    int trans = -1;
};

// The editor's start from the document's image.
PaletteEdit start_palette_edit(const imaging::Image& img);
// Whether an entry may be marked transparent: only a 'P' image shows and writes its
// transparency through the palette; a 'PA' image has its alpha band for that.
bool can_mark_transparent(const imaging::Image& img);
// The right-click rule: the transparent entry loses its mark, any other entry takes it.
void toggle_transparent(PaletteEdit& edit, int index);
// The palette Apply shows: the edited colours, the transparent entry in the background colour.
imaging::Palette preview_palette(const PaletteEdit& edit, uint32_t bg_color);
// OK: the preview palette into `img`, with `transparency` and `transcolor` (the entry's true
// colour) for a transparent entry, and neither without one.
void confirm_palette_edit(imaging::Image& img, const PaletteEdit& edit, uint32_t bg_color);

// A copy of `img` with an imported palette. Pixels must not name entries past the palette, so
// a shorter palette is padded with black up to the highest index in use (black is what the
// display showed for such pixels). A transparent entry keeps its mark: the file's colour
// there becomes `transcolor` and the entry shows `bg_color`; a mark on an entry the palette no
// longer has, and no pixel uses, is dropped.
imaging::Image image_with_palette(const imaging::Image& img, imaging::Palette palette,
                                  uint32_t bg_color);
// The highest palette index the pixels use (0 for an image without pixels).
int highest_index_used(const imaging::Image& img);

// The swatch grid, in the grid control's client pixels: entry i sits in column i mod 16 and
// row i div 16, its 16-pixel swatch at (5 + 20 column, 5 + 20 row); the selection frame takes
// 3 pixels around it.
inline constexpr int PALETTE_GRID_COLUMNS = 16;
inline constexpr int PALETTE_GRID_PITCH = 20;
inline constexpr int PALETTE_GRID_MARGIN = 5;
inline constexpr int PALETTE_SWATCH_SIZE = 16;

Point swatch_corner(int index);
// The entry whose grid cell holds `point`, or -1: a point left or right of the columns, above
// the first row or past the last entry hits nothing.
int swatch_at(Point point, int count);
// The client size that shows `count` entries with the same margin on every side.
Size palette_grid_size(int count);

// The image pixel under the cursor for the pick with the right mouse button: the cursor's
// offset in the bitmap view (`view`, screen pixels) divided by the zoom and truncated. Nothing
// when the cursor is over the dialog (`dialog`), outside `visible` (the part of the view the
// canvas shows: a zoomed view reaches under the toolbar and status bar), or off the image.
std::optional<Point> picked_pixel(Point cursor, const Rect& view, const Rect& visible,
                                  const Rect& dialog, double zoom, Size image);
// Where the editor goes so that it hides none of the owner window (screen pixels): right of
// it, else left of it, top edges level as far as the work area allows; nothing when neither
// side has room.
std::optional<Point> place_beside(const Rect& owner, Size dialog, const Rect& work_area);

// The palette index of the pixel at `at` ('P' and 'PA'), or -1 when it names no entry.
int palette_index_at(const imaging::Image& img, Point at);

// "Index: {index}" and "Value: RGB({r}, {g}, {b})".
std::string palette_index_text(int index);
std::string palette_value_text(uint32_t colorref);

}  // namespace core
