// EXIF orientation: how a camera says its stored pixels are to be turned to stand upright
// (TIFF 6.0 tag 274, 1..8), read from an EXIF block, applied to an image, and written back as 1
// into the EXIF and XMP of a picture that is stored upright.
//
// The contract with readers: a reader puts the orientation its stored pixels still need into
// the info entry `orientation` (1..8) — note_exif_orientation does that from the `exif` entry.
// A reader whose library turns the picture itself (libheif applies the container's rotation
// and mirror, which take the place of the EXIF value) leaves the entry out, so that no picture
// is turned twice. turn_upright is the one step that turns a picture read that way.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/image.h"
#include "imaging/info.h"

namespace imaging {

inline constexpr uint16_t TAG_ORIENTATION = 0x0112;

// The Orientation of an EXIF block ("Exif\0\0" or a bare TIFF header): 1..8, or 1 when the
// block has none, has a value outside 1..8, or cannot be read.
int exif_orientation(std::span<const uint8_t> block);

// Sets `orientation` from the image's `exif` entry when that says 2..8; leaves it alone
// otherwise. Readers call it after storing the block.
void note_exif_orientation(Image& image);

// The orientation the image's pixels still need (`orientation`, 1 when absent or invalid, and
// 1 once turn_upright has turned them).
int pending_orientation(const Image& image);

// True for 5..8, whose upright picture has width and height swapped.
bool orientation_swaps_sides(int orientation);

// The picture that stored pixels with EXIF orientation `orientation` show upright: the same
// transposition as Pillow's ImageOps.exif_transpose. A copy for 1 and values outside 1..8.
Image turned_upright(const Image& image, int orientation);

// Turns the image upright in place when pending_orientation says 2..8, keeping its info,
// format and frames; `orientation` keeps the value read (Image Information shows it) and
// `auto_rotated` records that the pixels were turned. Returns whether it turned them.
bool turn_upright(Image& image);

// Whether turn_upright turned the picture.
bool was_turned_upright(const Image& image);

// Makes frame `index` current (Image::seek) and, with `upright`, turns it as its orientation
// says: a frame arrives as stored, whatever was done to the one before. A frame already
// current and turned is left as it is.
void seek_frame(Image& image, int index, bool upright);

// An EXIF block written for a picture stored upright at `width` x `height`: Orientation 1
// (where it had one), the pixel size fields of IFD0 and of the Exif IFD set to that size
// (where it had them), and, with `drop_thumbnail`, no thumbnail (IFD1). Throws Error when
// `block` cannot be read.
Bytes exif_for_upright(std::span<const uint8_t> block, int width, int height, bool drop_thumbnail);

// An XMP packet with its tiff:Orientation (attribute or element) set to 1, the rest as it is.
Bytes xmp_for_upright(std::span<const uint8_t> packet);

}  // namespace imaging
