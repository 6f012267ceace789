// Tag names of the TIFF 6.0 and EXIF 2.32 tag lists, the EXIF GPS list and the EXIF
// interoperability list, looked up by tag number.
#pragma once

#include <cstdint>
#include <string_view>

namespace imaging::exif {

// Empty when the list has no such tag.
std::string_view tiff_exif_tag_name(uint16_t tag);
std::string_view gps_tag_name(uint16_t tag);
std::string_view interop_tag_name(uint16_t tag);

}  // namespace imaging::exif
