// Versions of the codec libraries linked into the image library.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace imaging {

// (library, version) pairs, in a fixed order, for diagnostics and the About box.
std::vector<std::pair<std::string, std::string>> codec_library_versions();

// Whether libheif was built with an AV1 encoder and decoder (AVIF support).
bool avif_can_encode();
bool avif_can_decode();
// Whether libheif can decode HEVC (libde265), which HEIC files need.
bool heic_can_decode();

}  // namespace imaging
