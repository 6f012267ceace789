#include "winapp/menu.h"

#include <gtest/gtest.h>

#include "test_util.h"
#include "winapp/mainwin.h"

using winapp::MenuItems;
using winapp::MenuRow;

TEST(MenuShortcuts, CaptionsGiveAcceleratorEntries) {
    struct Case {
        const wchar_t* shortcut;
        BYTE flags;
        WORD key;
    };
    const Case cases[] = {
        {L"Ctrl+Shift+S", FCONTROL | FSHIFT, 'S'},
        {L"Alt+Enter", FALT, VK_RETURN},
        {L"Del", 0, VK_DELETE},
        {L"Plus", 0, VK_OEM_PLUS},
        {L"Ctrl+Minus", FCONTROL, VK_OEM_MINUS},
        {L"F1", 0, VK_F1},
        {L"F11", 0, VK_F11},
        {L"HOME", 0, VK_HOME},
        {L"Ctrl+0", FCONTROL, '0'},
    };
    for (const Case& c : cases) {
        MenuItems rows = {MenuRow{std::wstring(L"Item\t") + c.shortcut, {}, 12}};
        std::vector<ACCEL> accels;
        HMENU menu = CreatePopupMenu();
        winapp::handle_menu_items(menu, rows, &accels);
        ASSERT_EQ(accels.size(), 1u) << c.shortcut;
        EXPECT_EQ(accels[0].fVirt, c.flags) << c.shortcut;
        EXPECT_EQ(accels[0].key, c.key) << c.shortcut;
        EXPECT_EQ(accels[0].cmd, 12);
        DestroyMenu(menu);
    }
}

TEST(MenuShortcuts, TranslationChangesTheTextOnly) {
    MenuItems rows = {MenuRow{L"&Save as\tCtrl+Shift+S", {}, 7}, MenuRow{L"Delete\tDel", {}, 8}};
    winapp::MenuTranslationTable table = {
        {L"CTRL", L"Strg"}, {L"SHIFT", L"Umschalt"}, {L"DEL", L"Entf"}};
    std::vector<ACCEL> accels;
    HMENU menu = CreatePopupMenu();
    winapp::handle_menu_items(menu, rows, &accels, &table);
    EXPECT_EQ(rows[0]->caption, L"&Save as\tStrg+Umschalt+S");
    EXPECT_EQ(rows[1]->caption, L"Delete\tEntf");
    wchar_t text[64] = {};
    GetMenuStringW(menu, 7, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"&Save as\tStrg+Umschalt+S");
    ASSERT_EQ(accels.size(), 2u);
    EXPECT_EQ(accels[0].fVirt, FCONTROL | FSHIFT);
    EXPECT_EQ(accels[0].key, 'S');
    EXPECT_EQ(accels[1].key, VK_DELETE);
    DestroyMenu(menu);
}

TEST(MenuBuilding, FlagsSeparatorsAndSubmenus) {
    MenuItems rows = {
        MenuRow{L"Checked", {}, 1, L"CHECKED"},
        std::nullopt,
        MenuRow{L"Greyed", {}, 2, L"GRAYED"},
        MenuRow{L"-"},
        MenuRow{L"Sub", MenuItems{MenuRow{L"Inner", {}, 3}}, 50, L"CHECKED GRAYED"},
    };
    HMENU menu = CreatePopupMenu();
    winapp::handle_menu_items(menu, rows);
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(menu, 2, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_SEPARATOR);
    UINT sub_state = GetMenuState(menu, 4, MF_BYPOSITION);
    EXPECT_TRUE(sub_state & MF_GRAYED);
    EXPECT_FALSE(sub_state & MF_CHECKED);  // a submenu entry honours only GRAYED
    HMENU sub = GetSubMenu(menu, 4);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(GetMenuItemID(sub, 0), 3u);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    GetMenuItemInfoW(menu, 4, TRUE, &info);
    EXPECT_EQ(info.wID, 50u);
    DestroyMenu(menu);
}

TEST(MenuPopup, ClosedWithoutChoiceReturnsZeroAndChoiceReturnsItsId) {
    winapp::MainWin::Params params;
    params.width = 300;
    params.height = 200;
    winapp::MainWin win(params);
    win.show();
    SetForegroundWindow(win.hwnd);
    winapp::MenuDescription frames{
        {MenuRow{L"Frame 1", {}, 1, L"CHECKED"}, MenuRow{L"Frame 2", {}, 2}}};
    winapp::ScopedMenu menu = win.make_popup_menu(frames);
    const UINT flags = TPM_LEFTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY;
    {
        winapp_test::ModalDriver driver([] {
            EndMenu();
            return true;
        });
        EXPECT_EQ(win.show_popup_menu(menu.get(), 50, 50, flags), 0);
    }
    {
        // Down twice from the top selects the second item; Enter chooses it.
        int step = 0;
        winapp_test::ModalDriver driver([&] {
            HWND popup = FindWindowW(L"#32768", nullptr);
            if (!popup) return false;
            UINT key = step < 2 ? VK_DOWN : VK_RETURN;
            PostMessageW(popup, WM_KEYDOWN, key, 0);
            return ++step == 3;
        });
        EXPECT_EQ(win.show_popup_menu(menu.get(), 50, 50, flags), 2);
    }
}
