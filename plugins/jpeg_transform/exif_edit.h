// The parts of a lossless JPEG transform that need no codec: the EXIF orientation of a file,
// resetting it with the thumbnail dropped, and composing transforms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jpeg_transform {

// The transforms, numbered as libjpeg-turbo's JXFORM_CODE (see lossless.h).
enum class Op { none, flip_h, flip_v, transpose, transverse, rot_90, rot_180, rot_270 };

// `first`, then `second`.
Op compose(Op first, Op second);

// The transform that shows a picture with EXIF orientation `orientation` (1..8) upright; none
// for 1 and for values outside 1..8.
Op upright_op(int orientation);

// The EXIF orientation of a JPEG file (the first APP1 "Exif" segment before the image data):
// 1..8, or 1 when there is none or it cannot be read.
int jpeg_exif_orientation(const uint8_t* jpeg, size_t size);

// In an APP1 payload starting "Exif\0\0": sets the orientation to 1 where there is one and
// unlinks the thumbnail (its pixels would no longer match the picture). Returns the payload's
// length, unchanged: the thumbnail's bytes stay but nothing points to them. A payload that is
// not EXIF or is damaged is left as it is.
size_t exif_reset_orientation(uint8_t* data, size_t size);

// In an XMP payload: an orientation of the tiff namespace (attribute or element) set to 1,
// the same length, so that readers that look there agree with EXIF.
void xmp_reset_orientation(uint8_t* data, size_t size);

}  // namespace jpeg_transform
