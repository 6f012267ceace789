// The list of enabled plug-ins: which folder entries start, and how the plug-in manager's
// check boxes edit the list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/state.h"

namespace core {

// The entries of the plug-in folder, in the folder's order, that are named in `enabled`.
// Names in `enabled` without an entry are not an error: they stay in the list untouched.
std::vector<std::string> plugins_to_start(const std::vector<std::string>& entries,
                                          const StateList& enabled);

// Ticks (adds `name` unless it is there) or clears (removes every occurrence) a plug-in.
void set_plugin_enabled(StateList& enabled, std::string_view name, bool on);

// What a list view's item-state change means for a check box: nullopt when the row is being
// filled (old state 0) or the check box state image is neither ticked nor cleared; otherwise
// whether the box is now ticked.
std::optional<bool> check_box_change(unsigned old_state, unsigned new_state);

}  // namespace core
