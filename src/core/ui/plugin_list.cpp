#include "core/ui/plugin_list.h"

#include <algorithm>

namespace core {

std::vector<std::string> plugins_to_start(const std::vector<std::string>& entries,
                                          const StateList& enabled) {
    std::vector<std::string> start;
    for (const std::string& entry : entries)
        if (std::find(enabled.begin(), enabled.end(), entry) != enabled.end())
            start.push_back(entry);
    return start;
}

void set_plugin_enabled(StateList& enabled, std::string_view name, bool on) {
    if (on) {
        if (std::find(enabled.begin(), enabled.end(), name) == enabled.end())
            enabled.emplace_back(name);
    } else {
        std::erase(enabled, name);
    }
}

std::optional<bool> check_box_change(unsigned old_state, unsigned new_state) {
    if (old_state == 0) return std::nullopt;
    // The state image index sits in bits 12 to 15: 1 cleared, 2 ticked.
    switch ((new_state >> 12) & 0xF) {
        case 2:
            return true;
        case 1:
            return false;
        default:
            return std::nullopt;
    }
}

}  // namespace core
