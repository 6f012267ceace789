// Frame and size popup menus.
#include "core/view/frame_menu.h"

#include <algorithm>

namespace core {

std::vector<int> frame_menu_frames(int count, int current) {
    std::vector<int> frames;
    if (count < 2) return frames;
    if (count <= MAX_ITEMS) {
        for (int i = 0; i < count; ++i)
            frames.push_back(i);
        return frames;
    }
    const int step = count / MAX_ITEMS;
    for (int i = 0; i < count - 1; i += step)
        frames.push_back(i);
    frames.push_back(count - 1);
    if (current >= 0 && current < count &&
        !std::binary_search(frames.begin(), frames.end(), current))
        frames.insert(std::upper_bound(frames.begin(), frames.end(), current), current);
    return frames;
}

std::vector<PopupItem> frame_menu(int count, int current) {
    std::vector<PopupItem> items;
    for (int frame : frame_menu_frames(count, current))
        items.push_back({std::to_string(frame + 1), frame + 1, frame == current});
    return items;
}

std::vector<PopupItem> ico_size_menu(std::span<const Size> sizes_sorted, int current) {
    std::vector<PopupItem> items;
    int id = 1;
    for (Size s : sizes_sorted) {
        items.push_back(
            {std::to_string(s.width) + " x " + std::to_string(s.height), id, id - 1 == current});
        ++id;
    }
    return items;
}

std::vector<PopupItem> icns_size_menu(std::span<const IcnsSize> sizes, int size_index) {
    std::vector<PopupItem> items;
    int id = 1;
    for (const IcnsSize& s : sizes) {
        items.push_back({"@" + std::to_string(s.scale) + " x " + std::to_string(s.width) + " x " +
                             std::to_string(s.height),
                         id, id - 1 == size_index});
        ++id;
    }
    return items;
}

}  // namespace core
