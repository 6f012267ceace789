// Pictures on the clipboard as other programs put them there and read them: which of the
// offered formats Paste takes, and the packed device-independent bitmaps of CF_DIB and
// CF_DIBV5 (a BITMAPINFOHEADER, BITMAPV4HEADER or BITMAPV5HEADER, masks, then the rows), read
// with their alpha and written with it, so that transparency survives a trip through other
// programs. The registered "PNG" format is a PNG file, read and written by the image library.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/image.h"

namespace core {

// What the clipboard holds, as far as Paste cares.
struct ClipboardOffer {
    bool png = false;     // the registered format "PNG" (browsers, editors)
    bool dibv5 = false;   // CF_DIBV5, offered or synthesised by the system
    bool bitmap = false;  // CF_BITMAP (or CF_DIB)
    bool files = false;   // CF_HDROP: files copied in Explorer
    bool text = false;    // CF_UNICODETEXT
};

enum class PasteFormat { none, png, dibv5, bitmap, files, text };

// Paste takes the richest picture first: a PNG file (alpha and all), a DIBV5 (alpha where its
// writer gave it), the bitmap; then a copied file, opened as a dropped one is; then text,
// rendered as a picture.
PasteFormat choose_paste_format(const ClipboardOffer& offer);

// The picture of a packed DIB of 24 or 32 bits per pixel, uncompressed or with bit fields, rows
// bottom-up or top-down. A 32-bit DIB gives 'RGBA' when its header names an alpha mask (V4 and
// V5 headers) and some pixel is not fully transparent (a DIB whose alpha bytes are all zero was
// written by a program that does not use them), else 'RGB'. Throws imaging::Error for other
// depths and compressions (the caller lets the system convert those), for a picture over the
// pixel budget, and for data shorter than its header says, before allocating for the picture.
imaging::Image image_from_dib(std::span<const uint8_t> dib);

// A CF_DIBV5 packed DIB of `image` (converted to 'RGBA' first when it is of another mode): a
// BITMAPV5HEADER with bit fields for 8-bit B, G, R and alpha, sRGB, rows bottom-up, straight
// (not premultiplied) alpha.
imaging::Bytes dibv5_from_image(const imaging::Image& image);

}  // namespace core
