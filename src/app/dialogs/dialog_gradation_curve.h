// The gradation curve dialog: a tone curve bent with the mouse, previewed on the document in
// the main canvas, applied to all channels or one.
#pragma once

class App;

namespace dialogs::gradation_curve {

// Runs the dialog over `main` for its document (nothing without one). OK makes the curve's
// result the document as one undoable edit; Cancel shows the document as it was.
void show(App& main);

}  // namespace dialogs::gradation_curve
