// Decisions applied to an image read from a file before it becomes the document: which mode it
// is brought to, the BMP fourth byte that is no alpha, and the transparent palette entry. The
// conversions themselves are the image library's; these say when and to what.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "imaging/image.h"

namespace core {

// The last path component's text from its last dot on, lower-cased (".png"); empty without a
// dot. ASCII letters only are folded, which covers every extension the program acts on.
std::string file_extension(const std::filesystem::path& path);

// A shell shortcut to follow before reading: the path ends in ".lnk" in any letter case.
bool is_shortcut(const std::filesystem::path& path);

// The mode an image read in `mode` must be converted to before it can be the document: 'L'
// for the numeric modes 'I' and 'F', 'RGB' for any other mode outside MODE_TO_BPP ('I;16',
// 'YCbCr', 'HSV', 'LAB', ...), nullopt for a document mode.
std::optional<imaging::Mode> document_mode_for(imaging::Mode mode);

// A 32-bit BMP read as 'RGBA' whose fourth bytes hold one value over the whole image carries
// no transparency (most writers leave the byte 0): it becomes 'RGB' so it is not shown
// invisible.
bool is_opaque_bmp_rgba(const imaging::Image& img);

// For a 'P' image whose `transparency` is an index into its palette: that entry's colour is
// kept as `transcolor` (R, G, B) and replaced by `background`, so that transparent pixels show
// the window colour without compositing. Returns whether it did. Any other form of
// `transparency` (per-entry alpha bytes, an index past the palette) leaves the image alone.
bool substitute_transparent_entry(imaging::Image& img, imaging::Rgb background);

}  // namespace core
