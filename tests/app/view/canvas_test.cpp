#include "app/view/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "app/view_test_util.h"
#include "winapp/test_util.h"

using view_test::EventLog;
using view_test::make_bitmap;
using view_test::Parent;

namespace {

// A canvas of a given outer size in a shown parent.
struct Fixture {
    explicit Fixture(int width, int height, bool drag = false)
        : parent(width + 100, height + 100), canvas(&parent, 0, CANVAS_DEFAULT_BGCOLOR, drag) {
        SetWindowPos(canvas.hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Parent parent;
    Canvas canvas;
};

RECT view_rect(const Canvas& c) {
    return view_test::rect_in_parent(c.static_->hwnd);
}

bool bar_shown(const Canvas& c, int bar) {
    LONG_PTR style = GetWindowLongPtrW(c.hwnd, GWL_STYLE);
    return (style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

SCROLLINFO bar_info(const Canvas& c, int bar) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(c.hwnd, bar, &si);
    return si;
}

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

}  // namespace

TEST(Canvas, StartsEmptyWithHiddenViewAndBars) {
    Fixture f(200, 100);
    EXPECT_EQ(class_of(f.canvas.hwnd), L"Canvas");
    EXPECT_EQ(class_of(f.canvas.static_->hwnd), L"MyStatic");
    EXPECT_EQ(GetParent(f.canvas.static_->hwnd), f.canvas.hwnd);
    EXPECT_TRUE(GetWindowLongPtrW(f.canvas.hwnd, GWL_EXSTYLE) & WS_EX_COMPOSITED);
    EXPECT_TRUE(GetWindowLongPtrW(f.canvas.hwnd, GWL_STYLE) & WS_CLIPCHILDREN);
    EXPECT_FALSE(IsWindowVisible(f.canvas.static_->hwnd));
    EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
    EXPECT_FALSE(bar_shown(f.canvas, SB_VERT));
    EXPECT_FALSE(f.canvas.initialized());
    EXPECT_EQ(f.canvas.zoom(), 1.0);
    EXPECT_EQ(f.canvas.static_->h_bitmap(), nullptr);
    // The class background is the default grey.
    LOGBRUSH lb{};
    GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(f.canvas.hwnd, GCLP_HBRBACKGROUND)),
               sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, CANVAS_DEFAULT_BGCOLOR);
}

TEST(Canvas, CentresAFittingImageRoundingHalfToEven) {
    struct Case {
        int canvas_w, canvas_h, bmp_w, bmp_h;
        int x, y;
    };
    const Case cases[] = {
        {105, 107, 100, 100, 2, 4},  // 5 free give 2, 7 free give 4
        {100, 60, 100, 50, 0, 5},    // exactly as wide: at 0
        {300, 200, 20, 10, 140, 95},
    };
    for (const Case& c : cases) {
        Fixture f(c.canvas_w, c.canvas_h);
        f.canvas.load_hbitmap(make_bitmap(c.bmp_w, c.bmp_h));
        RECT r = view_rect(f.canvas);
        EXPECT_EQ(r.left, c.x) << c.canvas_w;
        EXPECT_EQ(r.top, c.y) << c.canvas_h;
        EXPECT_EQ(r.right - r.left, c.bmp_w);
        EXPECT_EQ(r.bottom - r.top, c.bmp_h);
        EXPECT_TRUE(IsWindowVisible(f.canvas.static_->hwnd));
        EXPECT_EQ(f.canvas.scroll_max_x_px(), 0);
        EXPECT_EQ(f.canvas.scroll_max_y_px(), 0);
    }
}

TEST(Canvas, ZoomToFitShrinksButNeverEnlarges) {
    struct Case {
        int canvas_w, canvas_h, bmp_w, bmp_h;
        double zoom;
        int view_w, view_h;
    };
    const Case cases[] = {
        {400, 400, 100, 50, 1.0, 100, 50},
        {400, 300, 1000, 500, 0.4, 400, 200},
    };
    for (const Case& c : cases) {
        Fixture f(c.canvas_w, c.canvas_h);
        EventLog zooms(f.canvas, EVENT_CANVAS_ZOOM_CHANGED);
        f.canvas.load_hbitmap(make_bitmap(c.bmp_w, c.bmp_h), true);
        EXPECT_DOUBLE_EQ(f.canvas.zoom(), c.zoom);
        ASSERT_EQ(zooms.values.size(), 1u);
        EXPECT_DOUBLE_EQ(zooms.values[0], c.zoom);
        RECT r = view_rect(f.canvas);
        EXPECT_EQ(r.right - r.left, c.view_w);
        EXPECT_EQ(r.bottom - r.top, c.view_h);
        EXPECT_EQ(f.canvas.static_->img_width(), c.bmp_w);
        EXPECT_EQ(f.canvas.static_->img_height(), c.bmp_h);
        EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
        EXPECT_FALSE(bar_shown(f.canvas, SB_VERT));
    }
}

TEST(Canvas, ScrollBarsShowExactlyWhenTheImageExceedsTheOuterSize) {
    struct Case {
        int bmp_w, bmp_h;
        bool horz, vert;
    };
    const Case cases[] = {
        {200, 100, false, false},
        {201, 100, true, false},
        {200, 101, false, true},
        {300, 250, true, true},
    };
    for (const Case& c : cases) {
        Fixture f(200, 100);
        f.canvas.load_hbitmap(make_bitmap(c.bmp_w, c.bmp_h));
        EXPECT_EQ(bar_shown(f.canvas, SB_HORZ), c.horz) << c.bmp_w << "x" << c.bmp_h;
        EXPECT_EQ(bar_shown(f.canvas, SB_VERT), c.vert) << c.bmp_w << "x" << c.bmp_h;
        SCROLLINFO h = bar_info(f.canvas, SB_HORZ);
        EXPECT_EQ(h.nMax, c.bmp_w);
        EXPECT_EQ(h.nPage, 201u);
        EXPECT_EQ(f.canvas.scroll_max_x_px(), c.bmp_w - 200);
        EXPECT_EQ(f.canvas.scroll_max_y_px(), c.bmp_h - 100);
        // Centred: the view lies half its excess to the left, the bar at that offset.
        RECT r = view_rect(f.canvas);
        EXPECT_EQ(h.nPos, -r.left);
        EXPECT_EQ(bar_info(f.canvas, SB_VERT).nPos, -r.top);
    }
}

TEST(Canvas, ScrollRequestsMoveByPageLineOrThumbAndEmitOncePerMove) {
    // 300 high in 100: the vertical maximum is 200 and the centred view starts at offset 100.
    struct Case {
        WORD request;
        WORD thumb;
        int offset;  // expected offset afterwards; 100 means no move, and no event
    };
    const Case cases[] = {
        {SB_PAGEDOWN, 0, 150},        {SB_PAGEUP, 0, 50},        {SB_LINEDOWN, 0, 105},
        {SB_LINEUP, 0, 95},           {SB_THUMBTRACK, 170, 170}, {SB_THUMBPOSITION, 400, 200},
        {SB_ENDSCROLL, 30, 100},      {SB_THUMBTRACK, 0, 100},  // 0 ignored at offset 100
        {SB_THUMBPOSITION, 100, 100},
    };
    for (const Case& c : cases) {
        Fixture f(100, 100);
        f.canvas.load_hbitmap(make_bitmap(100, 300));
        EventLog v(f.canvas, EVENT_CANVAS_VSCROLLED);
        EventLog h(f.canvas, EVENT_CANVAS_HSCROLLED);
        EXPECT_EQ(f.canvas.send_message(WM_VSCROLL, MAKEWPARAM(c.request, c.thumb)), 0);
        EXPECT_EQ(view_rect(f.canvas).top, -c.offset) << c.request << " " << c.thumb;
        EXPECT_EQ(bar_info(f.canvas, SB_VERT).nPos, c.offset);
        EXPECT_TRUE(h.values.empty());
        if (c.offset == 100) {
            EXPECT_TRUE(v.values.empty()) << c.request;
        } else {
            ASSERT_EQ(v.values.size(), 1u) << c.request;
            EXPECT_DOUBLE_EQ(v.values[0], 2.0 * c.offset / 200 - 1);
            EXPECT_DOUBLE_EQ(f.canvas.scroll_y(), v.values[0]);
        }
    }
}

TEST(Canvas, ThumbAtZeroIsTakenOnlyNearTheStart) {
    for (int start : {5, 6}) {
        Fixture f(100, 100);
        f.canvas.load_hbitmap(make_bitmap(300, 100));
        f.canvas.send_message(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, start));
        EventLog h(f.canvas, EVENT_CANVAS_HSCROLLED);
        f.canvas.send_message(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0));
        EXPECT_EQ(h.values.size(), start == 5 ? 1u : 0u);
        EXPECT_EQ(view_rect(f.canvas).left, start == 5 ? 0 : -start);
    }
}

TEST(Canvas, WheelOnTheParentPagesOnlyWhenTheImageIsTallerThanTheCanvas) {
    Fixture f(100, 100);
    f.canvas.load_hbitmap(make_bitmap(100, 300));
    EventLog v(f.canvas, EVENT_CANVAS_VSCROLLED);
    f.parent.send_message(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(view_rect(f.canvas).top, -150);
    // The size of the delta does not matter: one page per message.
    f.parent.send_message(WM_MOUSEWHEEL, MAKEWPARAM(0, 360), 0);
    EXPECT_EQ(view_rect(f.canvas).top, -100);
    EXPECT_EQ(v.values.size(), 2u);

    f.canvas.load_hbitmap(make_bitmap(300, 100));
    v.values.clear();
    f.parent.send_message(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_TRUE(v.values.empty());
}

TEST(Canvas, ScrollPositionIsKeptAcrossZoomAndResetWhereTheImageFits) {
    Fixture f(100, 100);
    f.canvas.load_hbitmap(make_bitmap(200, 200));
    f.canvas.hscroll_to(-1);
    f.canvas.vscroll_to(1);
    EXPECT_EQ(view_rect(f.canvas).left, 0);
    EXPECT_EQ(view_rect(f.canvas).top, -100);
    f.canvas.set_zoom(2);
    RECT r = view_rect(f.canvas);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -300);
    EXPECT_EQ(r.right - r.left, 400);
    // Zoomed out until it fits: centred, the positions back to 0.
    f.canvas.set_zoom(0.25);
    EXPECT_EQ(f.canvas.scroll_x(), 0.0);
    EXPECT_EQ(f.canvas.scroll_y(), 0.0);
    EXPECT_EQ(view_rect(f.canvas).left, 25);
}

TEST(Canvas, ZoomStepsEmitTheNewZoom) {
    Fixture f(100, 100);
    f.canvas.load_hbitmap(make_bitmap(100, 100));
    EventLog zooms(f.canvas, EVENT_CANVAS_ZOOM_CHANGED);
    f.canvas.zoom_in();
    f.canvas.zoom_in();
    f.canvas.zoom_in();
    EXPECT_NEAR(f.canvas.zoom(), 1.728, 1e-12);
    EXPECT_EQ(f.canvas.img_width(), 172);
    f.canvas.zoom_out();
    EXPECT_NEAR(f.canvas.zoom(), 1.44, 1e-12);
    f.canvas.zoom_original_size();
    EXPECT_EQ(f.canvas.zoom(), 1.0);
    ASSERT_EQ(zooms.values.size(), 5u);
    EXPECT_NEAR(zooms.values[2], 1.728, 1e-12);
    EXPECT_EQ(zooms.values[4], 1.0);

    // Down to nothing and back.
    for (int i = 0; i < 30; ++i)
        f.canvas.zoom_out();
    RECT r = view_rect(f.canvas);
    EXPECT_EQ(r.right - r.left, 0);
    for (int i = 0; i < 30; ++i)
        f.canvas.zoom_in();
    r = view_rect(f.canvas);
    EXPECT_EQ(r.right - r.left, 100);
}

TEST(Canvas, UpdateKeepsZoomAndScrollAndOwnsTheBitmaps) {
    Fixture f(100, 100);
    // Before any load, an update is a load with the same zoom_to_fit.
    DisplayBitmap first_bitmap = make_bitmap(400, 200);
    HBITMAP first = first_bitmap.get();
    f.canvas.update_hbitmap(std::move(first_bitmap), true);
    EXPECT_TRUE(f.canvas.initialized());
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 0.25);
    EXPECT_EQ(f.canvas.static_->h_bitmap(), first);

    f.canvas.set_zoom(1);
    f.canvas.hscroll_to(0.5);
    EventLog zooms(f.canvas, EVENT_CANVAS_ZOOM_CHANGED);
    const RECT before = view_rect(f.canvas);
    DisplayBitmap second_bitmap = make_bitmap(400, 200, RGB(0, 0, 255));
    HBITMAP second = second_bitmap.get();
    f.canvas.update_hbitmap(std::move(second_bitmap), true);
    // The bitmap let go of is deleted once the window has painted, when its timer comes.
    winapp_test::pump(2000, [&] { return !view_test::gdi_object_alive(first); });
    EXPECT_FALSE(view_test::gdi_object_alive(first));
    EXPECT_EQ(f.canvas.static_->h_bitmap(), second);
    EXPECT_EQ(f.canvas.zoom(), 1.0);
    EXPECT_EQ(f.canvas.scroll_x(), 0.5);
    const RECT after = view_rect(f.canvas);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_TRUE(zooms.values.empty());

    // A load does not reset the scroll position either.
    DisplayBitmap third_bitmap = make_bitmap(400, 200);
    HBITMAP third = third_bitmap.get();
    f.canvas.load_hbitmap(std::move(third_bitmap), false, true);
    EXPECT_EQ(f.canvas.scroll_x(), 0.5);
    // Without a message in between, only the last one let go of waits: the one before goes
    // at once, so loads in a row never pile up bitmaps.
    DisplayBitmap fourth_bitmap = make_bitmap(400, 200);
    HBITMAP fourth = fourth_bitmap.get();
    f.canvas.load_hbitmap(std::move(fourth_bitmap), false, true);
    EXPECT_FALSE(view_test::gdi_object_alive(second));
    EXPECT_TRUE(view_test::gdi_object_alive(third));
    winapp_test::pump(2000, [&] { return !view_test::gdi_object_alive(third); });
    EXPECT_FALSE(view_test::gdi_object_alive(third));

    f.canvas.clear();
    EXPECT_FALSE(view_test::gdi_object_alive(fourth));
}

TEST(Canvas, ClearReturnsToTheEmptyState) {
    Fixture f(100, 100);
    f.canvas.load_hbitmap(make_bitmap(300, 300), false, false, 2.0);
    f.canvas.hscroll_to(1);
    EXPECT_TRUE(bar_shown(f.canvas, SB_HORZ));
    EventLog zooms(f.canvas, EVENT_CANVAS_ZOOM_CHANGED);
    f.canvas.clear();
    ASSERT_EQ(zooms.values.size(), 1u);
    EXPECT_EQ(zooms.values[0], 1.0);
    EXPECT_EQ(f.canvas.zoom(), 1.0);
    EXPECT_EQ(f.canvas.scroll_x(), 0.0);
    EXPECT_FALSE(f.canvas.initialized());
    EXPECT_EQ(f.canvas.static_->h_bitmap(), nullptr);
    EXPECT_FALSE(IsWindowVisible(f.canvas.static_->hwnd));
    EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
    EXPECT_FALSE(bar_shown(f.canvas, SB_VERT));
    // Resizing an empty canvas lays nothing out.
    SetWindowPos(f.canvas.hwnd, nullptr, 0, 0, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
}

TEST(Canvas, ResizingLaysOutAgain) {
    Fixture f(100, 100);
    f.canvas.load_hbitmap(make_bitmap(150, 80));
    EXPECT_TRUE(bar_shown(f.canvas, SB_HORZ));
    SetWindowPos(f.canvas.hwnd, nullptr, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
    EXPECT_EQ(view_rect(f.canvas).left, 25);
    EXPECT_EQ(view_rect(f.canvas).top, 10);
}

// Paints the canvas (through the view's own WM_PAINT) and copies its top-left 100 x 100
// pixels into `out`.
static void paint_into(Canvas& canvas, winapp_test::MemoryCanvas& out) {
    RedrawWindow(canvas.hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    winapp_test::pump(100);
    HDC screen = GetDC(canvas.hwnd);
    BitBlt(out.dc(), 0, 0, 100, 100, screen, 0, 0, SRCCOPY);
    ReleaseDC(canvas.hwnd, screen);
}

TEST(Canvas, PaintsTheBitmapStretchedOverTheView) {
    Fixture f(100, 100);
    // Left half red, right half blue, shown at zoom 2: 40 x 20 at (30, 40).
    f.canvas.load_hbitmap(
        make_bitmap(20, 10, [](int x, int) { return x < 10 ? RGB(255, 0, 0) : RGB(0, 0, 255); }),
        false, false, 2.0);
    winapp_test::MemoryCanvas out(100, 100);
    paint_into(f.canvas, out);
    EXPECT_EQ(out.pixel(40, 50), RGB(255, 0, 0));
    EXPECT_EQ(out.pixel(60, 50), RGB(0, 0, 255));
    EXPECT_EQ(out.pixel(10, 10), CANVAS_DEFAULT_BGCOLOR);
}

TEST(Canvas, PaintsAShrunkBitmapTheRightWayUp) {
    // Top half red, bottom half blue, shown at zoom 0.25 (the view paints a reduced copy of a
    // top-down section; a bottom-up one is stretched as it is): both must look the same.
    auto red_over_blue = [](int, int y) { return y < 100 ? RGB(255, 0, 0) : RGB(0, 0, 255); };
    for (bool top_down : {true, false}) {
        SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
        Fixture f(100, 100);
        DisplayBitmap bitmap = make_bitmap(320, 200, red_over_blue);
        if (!top_down) {
            // The same picture in a bottom-up section.
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = 320;
            bi.bmiHeader.biHeight = 200;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            bi.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            winapp::ScopedBitmap up(
                CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
            winapp::ScopedMemoryDC dc(nullptr);
            GetDIBits(dc.get(), bitmap.get(), 0, 200, bits, &bi, DIB_RGB_COLORS);
            bitmap = {std::move(up), RowOrder::bottom_up};
        }
        f.canvas.load_hbitmap(std::move(bitmap), false, false, 0.25);  // 80 x 50 at (10, 25)
        winapp_test::MemoryCanvas out(100, 100);
        paint_into(f.canvas, out);
        EXPECT_EQ(out.pixel(50, 30), RGB(255, 0, 0));
        EXPECT_EQ(out.pixel(50, 70), RGB(0, 0, 255));
    }
}

TEST(Canvas, SetBgcolorReplacesTheSharedBrush) {
    Fixture f(100, 100);
    Canvas other(&f.parent);
    f.canvas.set_bgcolor(RGB(1, 2, 3));
    LOGBRUSH lb{};
    GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(other.hwnd, GCLP_HBRBACKGROUND)),
               sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
    f.canvas.set_bgcolor(CANVAS_DEFAULT_BGCOLOR);
}

TEST(CanvasDrag, DraggingPansAndStopsAtTheEdges) {
    Fixture f(100, 100, true);
    f.canvas.load_hbitmap(make_bitmap(300, 300));
    EXPECT_FALSE(bar_shown(f.canvas, SB_HORZ));
    EXPECT_FALSE(bar_shown(f.canvas, SB_VERT));
    EXPECT_EQ(f.canvas.static_->send_message(WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    EventLog h(f.canvas, EVENT_CANVAS_HSCROLLED);
    EventLog v(f.canvas, EVENT_CANVAS_VSCROLLED);

    // Centred: offsets 100, 100 of 200.
    f.canvas.send_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(GetCapture(), f.canvas.hwnd);
    f.canvas.send_message(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 20));
    EXPECT_EQ(view_rect(f.canvas).left, -140);
    EXPECT_EQ(view_rect(f.canvas).top, -130);
    ASSERT_EQ(h.values.size(), 1u);
    EXPECT_DOUBLE_EQ(h.values[0], 0.4);
    EXPECT_DOUBLE_EQ(v.values[0], 0.3);
    // Past the edges (negative coordinates arrive as signed 16-bit values).
    f.canvas.send_message(WM_MOUSEMOVE, MK_LBUTTON,
                          MAKELPARAM(static_cast<WORD>(-500), static_cast<WORD>(900)));
    EXPECT_EQ(view_rect(f.canvas).left, -200);
    EXPECT_EQ(view_rect(f.canvas).top, 0);
    f.canvas.send_message(WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
    EXPECT_NE(GetCapture(), f.canvas.hwnd);
    // The drag is over: moving does nothing.
    f.canvas.send_message(WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    EXPECT_EQ(view_rect(f.canvas).left, -200);
    EXPECT_EQ(h.values.size(), 2u);
}

TEST(CanvasDrag, LosingTheMouseEndsTheDrag) {
    Fixture f(100, 100, true);
    f.canvas.load_hbitmap(make_bitmap(300, 300));
    f.canvas.send_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    ASSERT_TRUE(f.canvas.has_message_callbacks(WM_MOUSEMOVE));
    SetCapture(f.parent.hwnd);
    EXPECT_FALSE(f.canvas.has_message_callbacks(WM_MOUSEMOVE));
    ReleaseCapture();
    f.canvas.send_message(WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(view_rect(f.canvas).left, -100);
}

TEST(CanvasDrag, APressOnAFittingImageStartsNoDrag) {
    Fixture f(100, 100, true);
    f.canvas.load_hbitmap(make_bitmap(100, 100));
    f.canvas.send_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_NE(GetCapture(), f.canvas.hwnd);
    EXPECT_FALSE(f.canvas.has_message_callbacks(WM_MOUSEMOVE));
}

TEST(CanvasDrag, TwoConnectedCanvasesFollowEachOtherWithoutEcho) {
    Parent parent(500, 300);
    Canvas a(&parent, 0, CANVAS_DEFAULT_BGCOLOR, true);
    Canvas b(&parent, 0, CANVAS_DEFAULT_BGCOLOR, true);
    SetWindowPos(a.hwnd, nullptr, 0, 0, 100, 100, SWP_NOZORDER);
    SetWindowPos(b.hwnd, nullptr, 150, 0, 100, 100, SWP_NOZORDER);
    a.load_hbitmap(make_bitmap(300, 300));
    b.load_hbitmap(make_bitmap(300, 300));
    auto follow = [](Canvas& from, Canvas& to) {
        from.connect(EVENT_CANVAS_HSCROLLED,
                     [&to](const winapp::EventArgs& e) { to.hscroll_to(std::get<double>(e[0])); });
        from.connect(EVENT_CANVAS_VSCROLLED,
                     [&to](const winapp::EventArgs& e) { to.vscroll_to(std::get<double>(e[0])); });
    };
    follow(a, b);
    follow(b, a);
    EventLog ah(a, EVENT_CANVAS_HSCROLLED);
    EventLog bh(b, EVENT_CANVAS_HSCROLLED);

    a.send_message(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    a.send_message(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(0, 30));
    a.send_message(WM_LBUTTONUP, 0, MAKELPARAM(0, 30));
    EXPECT_EQ(ah.values.size(), 1u);
    EXPECT_TRUE(bh.values.empty());
    EXPECT_DOUBLE_EQ(b.scroll_x(), a.scroll_x());
    EXPECT_DOUBLE_EQ(b.scroll_y(), a.scroll_y());
    EXPECT_EQ(view_test::rect_in_parent(b.static_->hwnd).left, -150);
    EXPECT_EQ(view_test::rect_in_parent(b.static_->hwnd).top, -120);
}
