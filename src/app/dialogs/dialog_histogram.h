// The histogram dialog: a bar chart of the document's greyscale version or of one channel.
#pragma once

class App;

namespace dialogs::histogram {

// Runs the dialog over `main` for its document (nothing without one); it only reads it.
void show(App& main);

}  // namespace dialogs::histogram
