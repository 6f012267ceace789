// Reading the main window's state from tests: status texts, menu states, commands sent as a
// menu or accelerator would send them.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

// The command as a menu sends it, and when it handed a job to the worker (an edit of a large
// picture), that job's result applied, so that the test goes on from it.
inline void command(App& app, int id) {
    app.send_message(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    app.finish_job();
}

// Dialog tests: the settings start and end empty; a document is opened with a history of that
// one state, and a dialog that must change nothing is checked against it.
class DocumentTest : public ::testing::Test {
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velumo"); }

    void open(App& app, imaging::ImagePtr img) {
        app.load_image(std::move(img));
        ASSERT_EQ(app.doc.undo_stack.size(), 1u);
    }
    void expect_unchanged(const App& app, const imaging::ImagePtr& before) {
        EXPECT_EQ(app.doc.img, before);
        EXPECT_EQ(app.doc.undo_stack.size(), 1u);
        EXPECT_FALSE(app.doc.undo_stack.can_undo());
    }
};

}  // namespace app_test
