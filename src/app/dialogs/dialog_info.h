// The image information dialog: the document's properties and metadata in a two-column list
// that can be copied to the clipboard as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/formats/image_info.h"

class App;

namespace dialogs::image_info {

// The list's rows for `main`'s document, its file asked for size and time now.
std::vector<core::InfoRow> document_rows(const App& main);

// Runs the dialog over `main` for its document (nothing without one); it only reads it.
void show(App& main);

// Puts `text` on the clipboard as Unicode text; false when the clipboard could not be had.
bool copy_text_to_clipboard(const std::wstring& text);

}  // namespace dialogs::image_info
