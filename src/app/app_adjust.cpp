// App: the adjustments with a live preview (parametric filters, colour balance).
#include "app/app.h"

#include "app/dialogs/dialog_color_balance.h"
#include "app/dialogs/dialog_filter.h"
#include "core/adjust/color_balance.h"
#include "core/adjust/param_filter.h"

void App::action_filter_param(int command) {
    dialogs::filter::show(*this, command, [this](core::ParamFilter filter, int pos) {
        run_edit(
            [=](const imaging::Image& img) { return core::apply_param_filter(img, filter, pos); });
    });
}

void App::action_color_balance() {
    dialogs::color_balance::show(*this, [this](const core::BalancePositions& positions) {
        run_edit(
            [=](const imaging::Image& img) { return core::apply_color_balance(img, positions); });
    });
}
