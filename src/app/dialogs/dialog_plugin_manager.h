// The plug-in manager: the entries of the plug-in folder with a check box each; ticking or
// clearing one edits the list of enabled plug-ins, which takes effect at the next start.
#pragma once

#include <filesystem>

class App;

namespace dialogs::plugin_manager {

// Runs the dialog over `main` for the entries of `folder`; edits `main.state`'s plug-in list.
void show(App& main, const std::filesystem::path& folder);

}  // namespace dialogs::plugin_manager
