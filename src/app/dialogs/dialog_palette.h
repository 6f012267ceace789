// The palette editor: the document's palette as a grid of swatches. A click selects an entry
// (so does holding the right mouse button over the image in the main window), a double click
// changes its colour, a right click marks or unmarks it as the transparent entry; Apply shows
// the edited palette in the main canvas and OK makes it the document's palette.
#pragma once

#include <windows.h>

class App;

namespace dialogs::palette {

// Does nothing without a document. Otherwise runs the editor and returns 1 after OK (the
// edited image is then the document and one undo entry), 0 after Cancel.
INT_PTR show(App& main);

}  // namespace dialogs::palette
