// The thumbnail of a picture file: a JPEG's embedded EXIF thumbnail when it is large enough and
// of the picture's proportions, else the JPEG decoded at a reduced scale, else the picture
// opened as the document would be; reduced to fit core::THUMBNAIL_BOX, transparency shown
// over a neutral grey. Any thread.
#pragma once

#include <filesystem>

#include "imaging/image.h"

// An 'RGB' image of core::thumbnail_size of the picture. Throws imaging::Error (or another
// std::exception) when the file cannot be read.
imaging::Image make_thumbnail(const std::filesystem::path& file);
