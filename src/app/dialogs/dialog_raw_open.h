// The raw import dialog: how to read a file of bare pixel data (size, header, depth, layout).
#pragma once

#include <filesystem>
#include <optional>

#include "imaging/image.h"

class App;

namespace dialogs::raw_open {

// Proposes a layout from the file's length, lets the user confirm or change it, and returns
// the decoded image; nothing when the user cancels. Wrong settings are told and keep the
// dialog open.
std::optional<imaging::Image> show(App& main, const std::filesystem::path& filename);

}  // namespace dialogs::raw_open
