// The picture sizes that the HEVC decoder configurations ('hvcC' properties) of a HEIF file
// declare in their sequence parameter sets. libde265 allocates for the size a stream's SPS
// gives (up to 65535 x 65535), whatever the image's 'ispe' says, and a grid's tiles are not
// images the reader is shown: so the reader checks these sizes itself before decoding.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace imaging::codec {

// (width, height) of every SPS found in the 'hvcC' properties of the file's top-level 'meta'
// box. Configurations it cannot read are left out: they give libde265 nothing to decode either.
std::vector<std::pair<uint32_t, uint32_t>> hevc_picture_sizes(std::span<const uint8_t> file);

}  // namespace imaging::codec
