// The parametric filter dialog: one slider for one of the eight filters, previewed live on a
// reduced copy of the document.
#pragma once

#include <windows.h>

#include <functional>

#include "core/adjust/param_filter.h"

class App;

namespace dialogs::filter {

// Receives the filter and the confirmed slider position (0..1000), only when that is not the
// filter's default.
using Callback = std::function<void(core::ParamFilter filter, int pos)>;

// Runs the dialog of the filter of menu command `filter_idm` (IDM_FILTER_PARAM_...) over the
// main window's document and calls `callback` once on OK. Returns 1 after OK, 0 after Cancel
// or closing (and without a document or for an unknown command).
INT_PTR show(App& main, int filter_idm, const Callback& callback);

}  // namespace dialogs::filter
