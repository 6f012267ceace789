// A JPEG file rotated or flipped in place, losslessly, with its metadata.
#pragma once

#include <string>

#include "exif_edit.h"

namespace jpeg_transform {

enum class Outcome { done, needs_trim, failed };

struct Result {
    Outcome outcome = Outcome::failed;
    std::wstring error;  // why it failed
};

// Applies `op` to the picture as it is shown upright (its EXIF orientation first), writes the
// result with the orientation set to 1, and replaces the file by way of a temporary file
// beside it: on any failure the file is left as it was. When the edges are not whole blocks
// nothing is written unless `allow_trim`, which cuts the partial blocks off.
Result transform_file(const std::wstring& path, Op op, bool allow_trim);

// Replaces the file's contents by `size` bytes at `data`: written to a new file in the same
// folder, flushed, then renamed over it. A read-only file is refused. Empty on success, else
// the reason; the file is unchanged then.
std::wstring replace_file(const std::wstring& path, const unsigned char* data, size_t size);

}  // namespace jpeg_transform
