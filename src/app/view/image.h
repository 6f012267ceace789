// Images and Windows bitmaps: the display bitmap made from the document, images read back
// from bitmaps (clipboard), plain text rendered as an image, and the colour-value helpers.
#pragma once

#include <windows.h>

#include <atomic>
#include <string_view>

#include "core/bpp.h"
#include "core/colorref.h"
#include "core/document/open_document.h"
#include "imaging/image.h"
#include "winapp/scoped.h"

// The colour that transparent pixels are shown against. The main window sets it from the
// `bg_color` setting at start and whenever the window colour changes.
extern imaging::Rgb BG_COLOR;

using core::CR_TO_RGB;
using core::get_bpp;
using core::RGB_TO_CR;

// In which order a DIB section's memory holds the rows of its picture. GDI does not tell:
// GetObject reports the height of either kind as positive.
enum class RowOrder { top_down, bottom_up };

// A bitmap on its way from the code that makes it to the view that shows it: the owner of the
// handle, and the row order of its memory, which the view needs to read the pixels directly.
struct DisplayBitmap {
    winapp::ScopedBitmap handle;
    RowOrder rows = RowOrder::top_down;
    // The picture already reduced to the size it is expected to be shown at, made where time
    // was to spare (a picture decoded ahead); the view takes it when that size comes.
    winapp::ScopedBitmap reduced;
    int reduced_width = 0;
    int reduced_height = 0;

    HBITMAP get() const { return handle.get(); }
    explicit operator bool() const { return static_cast<bool>(handle); }
};

// Whether pictures with a colour profile are shown converted to the monitor's profile. The
// main window sets it from the `color_management` setting at start and when it is toggled.
extern std::atomic<bool> COLOR_MANAGEMENT;
// Files are opened upright as their EXIF orientation says (the `auto_rotate` setting), read by
// the threads that open files ahead.
extern std::atomic<bool> AUTO_ROTATE;
// The monitor's ICC profile as the system names it for the screen, read on first use; empty
// when there is none, which the conversion takes for sRGB.
const imaging::Bytes& monitor_profile();

// The display bitmap of `img` (any document mode): a top-down 24-bit DIB section with
// transparent pixels composited over BG_COLOR and, with COLOR_MANAGEMENT on, the colours of a
// picture with a colour profile converted to the monitor's, for the canvas to take over. Throws
// imaging::Error when the image cannot be shown (too large for a bitmap).
DisplayBitmap image_to_hbitmap(const imaging::Image& img);
// The same over another background colour; safe to call from any thread.
DisplayBitmap image_to_hbitmap(const imaging::Image& img, imaging::Rgb background);

// The memory of a display bitmap made before its picture is decoded: the section created and
// every page of it touched on a thread with time to spare, so that the conversion after the
// decode only writes pixels (first touches of fresh memory cost more than the writing).
struct DisplaySection {
    winapp::ScopedBitmap handle;
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
};
// A section for a picture of `width` x `height`, as image_to_hbitmap makes it, with its pages
// touched when `touch_pages`. Throws imaging::OutOfMemory when it cannot be made.
DisplaySection make_display_section(int width, int height, bool touch_pages = false);
// image_to_hbitmap into `ahead` when it was made for the picture's size, else into a new
// section; safe to call from any thread.
DisplayBitmap image_to_hbitmap(const imaging::Image& img, imaging::Rgb background,
                               DisplaySection&& ahead);

// The pixels of a bitmap as an opaque 'RGB' image of its size; any alpha is dropped.
imaging::Image hbitmap_to_image(HBITMAP h_bitmap);

// `text` (UTF-8; lines end with "\n", tabs count as three blanks) drawn in black on white in a
// monospaced font at 14 pixels, with a 10-pixel margin: an 'L' image. The font is the system's
// "consola.ttf"; where that file is missing (Wine, older Windows) the TrueType data of an
// installed monospaced font is taken instead. Throws imaging::Error when no font is found.
imaging::Image text_to_image(std::string_view text);
// The font of text_to_image, loaded on first use from whichever thread asks; one thread at a
// time draws with it.
const imaging::Font& text_font();
// How the program reads a text file: bytes in the ANSI code page, drawn with text_font.
core::TextReading text_reading();

// The palette index (or, for 'L' and 'LA', the grey value) that shows a COLORREF best.
int get_closest_palette_color(COLORREF colorref, const imaging::Image& img);
