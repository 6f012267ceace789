// Reading the main window's state from tests: status texts, menu states, commands sent as a
// menu or accelerator would send them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "app/app.h"

namespace app_test {

inline std::wstring status(const App& app, int part) {
    wchar_t text[256] = {};
    app.statusbar->send_message(SB_GETTEXTW, static_cast<WPARAM>(part),
                                reinterpret_cast<LPARAM>(text));
    return text;
}

inline bool menu_enabled(const App& app, int id) {
    return (GetMenuState(app.hmenu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) == 0;
}

inline void command(App& app, int id) {
    app.send_message(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

}  // namespace app_test
