// The new-image dialog: size, resolution and background colour of a blank image that becomes
// the document.
#pragma once

class App;

namespace dialogs::new_image {

// Runs the dialog over `main`. On OK the blank image becomes the document through
// load_image, without asking about unsaved changes again: the New command has asked before
// the dialog opened. A background colour chosen in the dialog is kept in the settings
// (`bgcolor_new`), also when the dialog is cancelled.
void show(App& main);

}  // namespace dialogs::new_image
