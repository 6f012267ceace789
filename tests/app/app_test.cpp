#include "app/app.h"

#include <gtest/gtest.h>

#include "app/resources.h"

TEST(AppWindow, OpensTitledWithMenuAndIconAndClosesWithZero) {
    App app({});
    HWND hwnd = app.hwnd();
    ASSERT_NE(hwnd, nullptr);

    wchar_t title[64] = {};
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(title, L"Velumo");
    HMENU menu = GetMenu(hwnd);
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(GetMenuItemCount(menu), 2);
    EXPECT_NE(GetClassLongPtrW(hwnd, GCLP_HICON), 0u);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.hwnd(), nullptr);
}

TEST(AppWindow, ExitCommandEndsTheLoop) {
    App app({});
    PostMessageW(app.hwnd(), WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
    EXPECT_EQ(app.run(), 0);
}
