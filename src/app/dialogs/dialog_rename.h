// The rename dialog: the new name of the document's file, checked before it is used.
#pragma once

#include <filesystem>
#include <optional>

class App;

namespace dialogs::rename {

// Runs the dialog over `main` for `file`, with its name typed in and all but the extension
// selected. On OK the new path (same folder) is returned: a name the rules refuse, or one that
// another file of the folder has, is answered with the reason and the dialog stays open.
std::optional<std::filesystem::path> show(App& main, const std::filesystem::path& file);

}  // namespace dialogs::rename
