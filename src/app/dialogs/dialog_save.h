// The Save dialog: the system's save-as dialog with an options panel below it that shows the
// options of the type chosen in its list, and the writing of the document with them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class App;

namespace dialogs::save {

struct Saved {
    std::filesystem::path path;
    std::string format;  // the chosen type's format name
};

// Runs the dialog over `main` for its document and writes the file. Nothing when the user
// cancelled; an exception (the reason in its text) when writing failed, in which case any file
// at the chosen path is as it was.
std::optional<Saved> show(App& main);

}  // namespace dialogs::save
