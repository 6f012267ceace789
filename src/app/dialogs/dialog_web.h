// Export for the web: the document beside its encoded form in one of five web formats, with
// the encoded size, and OK writing the file in the format of the current tab.
#pragma once

class App;

namespace dialogs::web {

// Runs the dialog over the main window; the document is never changed.
void show(App& main);

}  // namespace dialogs::web
