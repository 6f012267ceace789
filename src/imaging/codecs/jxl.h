// What the JPEG XL codec offers beyond the registry: whether a JPEG file can be stored in a
// JPEG XL file losslessly, from its DCT coefficients, so that the original bytes come back.
#pragma once

#include <cstdint>
#include <span>

namespace imaging {

// True when libjxl takes these bytes of a JPEG file for lossless recompression with the data
// to rebuild the file exactly (Huffman-coded baseline and progressive JPEGs of one or three
// components; not arithmetic-coded, CMYK or 12-bit ones). Parses the whole file, encodes
// nothing.
bool jxl_can_recompress_jpeg(std::span<const uint8_t> jpeg);

}  // namespace imaging
