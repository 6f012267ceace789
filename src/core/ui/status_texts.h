// The texts of the window title and the status bar's parts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/geometry.h"
#include "imaging/image.h"

namespace core {

// "{filename} - Velumo" (the full path), "Memory Image - Velumo" for a document without file
// name, "Velumo" without a document. UTF-8.
std::string window_title(bool has_document, const std::filesystem::path& filename);

// " {width} x {height} x {bpp} BPP" with a leading blank; bpp as get_bpp gives it.
std::string infos_text(const imaging::Image& img);

// "{x}, {y}  {w} x {h}" (two blanks before the size): the selection, given in view
// coordinates, in image pixels at `zoom`.
std::string selection_text(const Rect& selection, double zoom);

// "{n} / {count}" for the frame or icon size at 0-based `index`, shown counted from 1.
std::string frames_text(int index, int count);
// "- / {count}" while an animation plays.
std::string playing_frames_text(int count);

// "{percent} %", percent = 100 x zoom rounded to the nearest integer.
std::string zoom_text(double zoom);

// What status part 0 says while a command works on a worker: "{verb} {name}…", the name
// being the command's menu item without its mnemonic ampersands, its shortcut (after a tab)
// and its trailing dots ("&Gaussian Blur...\tCtrl+G" gives "Gaussian Blur"). The verb alone
// with the ellipsis for an empty name.
std::string running_text(std::string_view verb, std::string_view menu_item);

}  // namespace core
