// Channels: splitting an image into bands, merging bands, reading one band, setting alpha.
#pragma once

#include <string_view>
#include <vector>

#include "imaging/image.h"

namespace imaging {

// Every band as its own image: 'L' for the bands of multi-band modes; a single-band image
// ('1', 'L', 'P', 'I', 'F', 'I;16') gives a copy of itself.
std::vector<Image> split(const Image& image);

// One image of `mode` from one single-band image per band, all of the same size. Bands are 'L'
// (or '1'); a single-band mode takes one image of its own mode. A 'PA' result gets a greyscale
// palette. Throws Error for a wrong count, size or band mode.
Image merge(Mode mode, const std::vector<const Image*>& bands);

// Band `index` (from 0) as an 'L' image; a single-band image gives a copy.
Image get_channel(const Image& image, int index);
// Band by its letter in the mode's name: "R", "G", "B", "A", "L", "P", "C", "M", "Y", "K",
// "X"; "Y", "Cb", "Cr" for 'YCbCr'; "H", "S", "V" for 'HSV'; "L", "A", "B" for 'LAB'.
Image get_channel(const Image& image, std::string_view name);

// The image with `alpha` (an 'L' or '1' image of the same size) as its alpha band: 'LA',
// 'RGBA' and 'PA' replace theirs, 'L' and '1' become 'LA', 'RGB' and 'RGBX' become 'RGBA',
// 'P' becomes 'PA' with its palette. Other modes: ModeError.
Image put_alpha(const Image& image, const Image& alpha);
// The same with one alpha value everywhere.
Image put_alpha(const Image& image, uint8_t alpha);

}  // namespace imaging
