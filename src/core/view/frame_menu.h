// The popup menu of the status bar's frame part: the frames to offer in a long animation, and
// the size menus of icon files.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/formats/image_sizes.h"
#include "core/geometry.h"

namespace core {

// Up to this many frames a menu offers every frame; beyond, it offers a sample of about this
// many, so the menu fits on the screen.
inline constexpr int MAX_ITEMS = 21;

// One item of a popup menu. Identifiers are positions + 1, so 0 stays "dismissed".
struct PopupItem {
    std::string caption;
    int id = 0;
    bool checked = false;
    bool operator==(const PopupItem&) const = default;
};

// The 0-based frames to offer, ascending: every frame up to MAX_ITEMS frames; otherwise the
// frames 0, step, 2 step, ... below count - 1 (step = count / MAX_ITEMS rounded down), the last
// frame, and the current frame if it is not among them. Empty for fewer than two frames.
std::vector<int> frame_menu_frames(int count, int current);

// One item per offered frame: caption and identifier frame + 1, the current one checked.
// Picking identifier k goes to frame k - 1.
std::vector<PopupItem> frame_menu(int count, int current);

// ICO: one item "{w} x {h}" per entry of the sorted sizes, the one at `current` checked.
std::vector<PopupItem> ico_size_menu(std::span<const Size> sizes_sorted, int current);
// ICNS: one item "@{scale} x {w} x {h}" per entry in list order, the one at `size_index`
// checked.
std::vector<PopupItem> icns_size_menu(std::span<const IcnsSize> sizes, int size_index);

}  // namespace core
