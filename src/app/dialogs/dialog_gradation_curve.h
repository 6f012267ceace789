// The gradation curve dialog: a tone curve bent with the mouse, previewed on the document in
// the main canvas, applied to all channels or one.
#pragma once

#include "imaging/image.h"
#include "imaging/ops/point.h"

class App;
class Canvas;

namespace dialogs::gradation_curve {

// The curve on `input` shown in `canvas` (which shows an image of input's size). The first
// change makes a display bitmap; later ones rewrite that bitmap's pixels where they lie, since
// a photo's bitmap is tens of megabytes and a curve drag changes it many times.
class CurvePreview {
  public:
    CurvePreview(Canvas& canvas, const imaging::Image& input) : canvas_(canvas), input_(input) {}
    void show(const imaging::Lut& table, int channel);

  private:
    Canvas& canvas_;
    const imaging::Image& input_;
};

// Runs the dialog over `main` for its document (nothing without one). OK makes the curve's
// result the document as one undoable edit; Cancel shows the document as it was.
void show(App& main);

}  // namespace dialogs::gradation_curve
