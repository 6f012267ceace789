// App: the commands that look at the document's values (histogram) and bend them (gradation
// curve).
#include "app/app.h"
#include "app/dialogs/dialog_gradation_curve.h"
#include "app/dialogs/dialog_histogram.h"

void App::action_histogram() {
    dialogs::histogram::show(*this);
}

void App::action_gradation_curve() {
    dialogs::gradation_curve::show(*this);
}
