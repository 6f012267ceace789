// Whole files by std::filesystem::path (so wide Windows paths never reach a codec or font
// library): reading into memory and replacing without a half-written state.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "imaging/info.h"

namespace imaging {

// A file's name as error messages give it (UTF-8).
std::string display_name(const std::filesystem::path& path);

// Whole file into memory; Error("cannot open file: NAME") when it cannot be read.
Bytes read_file(const std::filesystem::path& path);

// Writes `data` to a temporary file beside `path`, then renames it over `path`. On failure the
// temporary is removed and any existing file at `path` is left as it was. A read-only file at
// `path` is not replaced.
void replace_file(const std::filesystem::path& path, std::span<const uint8_t> data);

}  // namespace imaging
