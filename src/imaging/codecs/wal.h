// WAL (Quake II wall textures): no signature, so the program reads ".wal" files through this
// reader directly instead of through content detection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "imaging/image.h"

namespace imaging {

// The first (full-size) mip level as a 'P' image with the Quake II palette; info "name" and
// "next_name" hold the texture's name and the name of the next texture of its animation.
Image open_wal(const std::filesystem::path& path);
Image open_wal(std::span<const uint8_t> data);

}  // namespace imaging
