#include "winapp/scoped.h"

#include <gtest/gtest.h>

#include <utility>

#include "winapp/mainwin.h"

namespace {

bool alive(HGDIOBJ object) {
    return GetObjectType(object) != 0;
}

bool icon_alive(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    winapp::ScopedBitmap mask(info.hbmMask);
    winapp::ScopedBitmap color(info.hbmColor);
    return true;
}

HICON make_icon() {
    BYTE and_mask[32 * 4] = {};
    BYTE xor_mask[32 * 4] = {};
    return CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 1, and_mask, xor_mask);
}

}  // namespace

TEST(Scoped, OneOwnerDeletesOnceAndMovesHandOver) {
    HBITMAP raw = CreateBitmap(4, 4, 1, 32, nullptr);
    winapp::ScopedBitmap first(raw);
    winapp::ScopedBitmap second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(alive(raw));
    HBITMAP other = CreateBitmap(4, 4, 1, 32, nullptr);
    second.reset(other);
    EXPECT_FALSE(alive(raw));
    EXPECT_TRUE(alive(other));
    HBITMAP kept = second.release();
    EXPECT_FALSE(second);
    EXPECT_TRUE(alive(kept));
    DeleteObject(kept);
}

TEST(Scoped, SelectionsAndDrawingStateComeBack) {
    winapp::ScopedMemoryDC dc(nullptr);
    HGDIOBJ first_pen = GetCurrentObject(dc.get(), OBJ_PEN);
    winapp::ScopedPen pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    {
        winapp::ScopedSelect use(dc.get(), pen.get());
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), pen.get());
        // Selecting nothing changes nothing.
        winapp::ScopedSelect none(dc.get(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), pen.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), first_pen);

    SetTextColor(dc.get(), RGB(1, 2, 3));
    SetBkMode(dc.get(), OPAQUE);
    {
        winapp::ScopedSaveDC saved(dc.get());
        SetTextColor(dc.get(), RGB(9, 9, 9));
        SetBkMode(dc.get(), TRANSPARENT);
        SelectObject(dc.get(), pen.get());
    }
    EXPECT_EQ(GetTextColor(dc.get()), RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(dc.get()), OPAQUE);
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_PEN), first_pen);
}

TEST(Scoped, MissingRegistryKeyOpensAsEmpty) {
    EXPECT_FALSE(winapp::open_reg_key(HKEY_CURRENT_USER, L"Software\\Velumo no such key\\x"));
    const wchar_t* path = L"Software\\VelumoScopedTest";
    {
        winapp::ScopedRegKey created = winapp::create_reg_key(HKEY_CURRENT_USER, path);
        ASSERT_TRUE(created);
        EXPECT_TRUE(winapp::open_reg_key(HKEY_CURRENT_USER, path));
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

TEST(Scoped, MainWindowDestroysTheIconItWasGivenAfterTheWindow) {
    HICON icon = make_icon();
    ASSERT_TRUE(icon_alive(icon));
    {
        winapp::MainWin::Params p;
        p.hicon = icon;
        winapp::MainWin win(p);
        EXPECT_EQ(win.hicon, icon);
        EXPECT_TRUE(icon_alive(icon));
    }
    EXPECT_FALSE(icon_alive(icon));
}

TEST(Scoped, WindowKeepsALentFontAndDeletesItsOwn) {
    winapp::MainWin win(winapp::MainWin::Params{});
    winapp::ScopedFont lent(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                        DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial"));
    HFONT own = nullptr;
    {
        winapp::Window child([&] {
            winapp::Window::Params p;
            p.window_class = L"Static";
            p.parent_window = &win;
            return p;
        }());
        child.set_font(std::wstring(L"Arial"), 9);
        own = child.hfont;
        child.set_font(std::nullopt, 8, FW_DONTCARE, false, false, lent.get());
        EXPECT_FALSE(alive(own));
        EXPECT_EQ(child.hfont, lent.get());
        child.set_font(std::wstring(L"Arial"), 10);
        own = child.hfont;
        EXPECT_TRUE(alive(lent.get()));
    }
    EXPECT_FALSE(alive(own));
    EXPECT_TRUE(alive(lent.get()));
}
