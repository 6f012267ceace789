// Pixel modes: the table of names, bands and storage sizes.
#include "imaging/mode.h"

#include <array>
#include <string>

#include "imaging/error.h"

namespace imaging {
namespace {

constexpr std::array<ModeInfo, MODE_COUNT> MODES = {{
    {"1", 1, 1, false, false, true},
    {"L", 1, 1, false, false, true},
    {"P", 1, 1, false, true, true},
    {"LA", 2, 2, true, false, true},
    {"PA", 2, 2, true, true, true},
    {"RGB", 3, 3, false, false, true},
    {"RGBA", 4, 4, true, false, true},
    {"CMYK", 4, 4, false, false, true},
    {"I", 1, 4, false, false, false},
    {"F", 1, 4, false, false, false},
    {"I;16", 1, 2, false, false, false},
    {"YCbCr", 3, 3, false, false, false},
    {"HSV", 3, 3, false, false, false},
    {"LAB", 3, 3, false, false, false},
    {"RGBX", 4, 4, false, false, false},
}};

}  // namespace

const ModeInfo& mode_info(Mode mode) {
    return MODES[static_cast<size_t>(mode)];
}

std::optional<Mode> mode_from_name(std::string_view name) {
    for (size_t i = 0; i < MODES.size(); ++i)
        if (MODES[i].name == name) return static_cast<Mode>(i);
    return std::nullopt;
}

Mode parse_mode(std::string_view name) {
    if (auto mode = mode_from_name(name)) return *mode;
    throw Error("unknown mode " + std::string(name));
}

}  // namespace imaging
