// The Save dialog: the system's save-as dialog with an options panel below it that shows the
// options of the type chosen in its list, and the writing of the document with them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/document/save_document.h"

class App;

namespace dialogs::save {

struct Saved {
    std::filesystem::path path;
    std::string format;  // the chosen type's format name
};

// The file and options the user confirmed.
struct Chosen {
    std::filesystem::path path;
    core::SaveChoices choices;
};

// Runs the dialog over `main` for its document; nothing when the user cancelled.
std::optional<Chosen> choose(App& main);

// Runs the dialog over `main` for its document and writes the file. Nothing when the user
// cancelled; an exception (the reason in its text) when writing failed, in which case any file
// at the chosen path is as it was.
std::optional<Saved> show(App& main);

}  // namespace dialogs::save
