// Reduced decoding of JPEG pictures: a quick, small version of a large photo to show while the
// whole picture is still being decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/image.h"

namespace imaging {

struct JpegPreview {
    Image image;     // the reduced picture: 'L', 'RGB' or 'CMYK' as the full one will be
    int full_width;  // the size of the picture the preview stands for
    int full_height;
};

// The size stored in a JPEG's header, whether its scans are progressive (a progressive
// file's first scans hold one value per 8 x 8 block: the picture at 1/8 of its size), and the
// EXIF orientation of its stored pixels (1..8; orientation.h). Throws Error when `data` is not
// a readable JPEG.
struct JpegSize {
    int width;
    int height;
    bool progressive = false;
    int orientation = 1;
};
JpegSize jpeg_size(std::span<const uint8_t> data);

// The JPEG decoded at 1/`denominator` of its size (1, 2, 4 or 8; libjpeg shrinks while it
// decodes, so the smaller the faster). A progressive file is taken from its first scans only,
// those that bring every component's average colour of each block, smoothed across blocks
// (at 1/8, where a block is one pixel, not): a soft picture that costs a small part of the
// full decode. Of the metadata only the colour
// profile (`icc_profile`) and the EXIF block (`exif`, with `orientation`) are kept. Throws
// Error for damaged data.
JpegPreview decode_jpeg_reduced(std::span<const uint8_t> data, int denominator);

// The same, read from the file as far as they need: the segments they skip are sought over,
// so a photo's header and first scans come without reading all of it. Both throw Error when
// the file cannot be opened, too.
JpegSize jpeg_size(const std::filesystem::path& file);
JpegPreview decode_jpeg_reduced(const std::filesystem::path& file, int denominator);

// A JPEG file's header size and its EXIF block (the APP1 segment's data from "Exif\0\0" on;
// empty when there is none), read from the file as far as the first scan: what a thumbnail
// needs to know whether the embedded one will do. Throws Error as jpeg_size does.
struct JpegHeader {
    JpegSize size;
    Bytes exif;
};
JpegHeader jpeg_header(const std::filesystem::path& file);

}  // namespace imaging
