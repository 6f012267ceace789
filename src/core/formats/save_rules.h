// Writable formats and the pixel-mode rules applied before writing: which mode an image must be
// converted to for a target format. Shared by the Save command and velumo-convert.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "imaging/mode.h"

namespace core {

struct SaveFormat {
    std::string_view name;
    std::span<const std::string_view> patterns;  // "*.png", ...
    bool has_options;                            // the Save dialog shows an options panel
};

// Every writable format, in ascending order of name; a row's 1-based position is the Save
// dialog's filter index.
std::span<const SaveFormat> formats_save();
// The row of a format name, or nullptr.
const SaveFormat* find_save_format(std::string_view name);
// 1-based filter index of a format, 0 when it is not in the table.
int save_filter_index(std::string_view name);
// The name the type list shows for a format: its own, or the one users know it by ("JPEG XL").
std::string_view save_format_label(std::string_view name);

// Format lists of the mode rules.
extern const std::span<const std::string_view> BPP1_ONLY;
extern const std::span<const std::string_view> P_ONLY;
extern const std::span<const std::string_view> NO_CMYK;
extern const std::span<const std::string_view> NO_RGBA;
extern const std::span<const std::string_view> NO_LA;
extern const std::span<const std::string_view> NO_L;
extern const std::span<const std::string_view> NO_P;
extern const std::span<const std::string_view> NO_BPP1;
extern const std::span<const std::string_view> OK_PA;

// The mode an image of `mode` must be converted to before it is written as `format` (the first
// rule that applies), or nullopt when it can be written as it is.
std::optional<imaging::Mode> save_mode_for(std::string_view format, imaging::Mode mode);

}  // namespace core
