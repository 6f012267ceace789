#include "app/view/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/view_test_util.h"
#include "core/ui/status_texts.h"
#include "core/view/selection_geometry.h"

using view_test::make_bitmap;
using view_test::Parent;

namespace {

LPARAM at(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// A main window with a canvas showing a bitmap, its selection and the gestures, recording
// what the main window is told.
struct Fixture {
    Fixture(int canvas_w, int canvas_h, int bmp_w, int bmp_h, double zoom = 1.0)
        : parent(canvas_w + 100, canvas_h + 100), canvas(&parent), selection(canvas) {
        // The real pointer stays out of the way: a window appearing under it would get mouse
        // moves of its own in the middle of a simulated drag.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        SetWindowPos(canvas.hwnd, nullptr, 0, 0, canvas_w, canvas_h, SWP_NOZORDER);
        canvas.load_hbitmap(make_bitmap(bmp_w, bmp_h), false, false, zoom);
        attach_selection_gestures(
            parent, canvas, selection, [this](const core::Rect& r) { rects.push_back(r); },
            [this](bool shown) { visibility.push_back(shown); });
    }
    HWND view() const { return canvas.static_->hwnd; }
    void left_drag(std::vector<core::Point> path) {
        SendMessageW(view(), WM_LBUTTONDOWN, MK_LBUTTON, at(path[0].x, path[0].y));
        for (size_t i = 1; i < path.size(); ++i)
            SendMessageW(view(), WM_MOUSEMOVE, MK_LBUTTON, at(path[i].x, path[i].y));
        SendMessageW(view(), WM_LBUTTONUP, 0, at(path.back().x, path.back().y));
    }
    void right_drag(std::vector<core::Point> path) {
        SendMessageW(view(), WM_RBUTTONDOWN, MK_RBUTTON, at(path[0].x, path[0].y));
        for (size_t i = 1; i < path.size(); ++i)
            SendMessageW(view(), WM_MOUSEMOVE, MK_RBUTTON, at(path[i].x, path[i].y));
        SendMessageW(view(), WM_RBUTTONUP, 0, at(path.back().x, path.back().y));
    }
    bool shown() const { return IsWindowVisible(selection.hwnd) != 0; }

    Parent parent;
    Canvas canvas;
    Selection selection;
    std::vector<core::Rect> rects;
    std::vector<bool> visibility;
};

}  // namespace

TEST(Selection, IsAHiddenChildOfTheViewWithAThreePixelFrame) {
    Fixture f(300, 200, 200, 100);
    wchar_t name[32] = {};
    GetClassNameW(f.selection.hwnd, name, 32);
    EXPECT_STREQ(name, L"Selection");
    EXPECT_EQ(GetParent(f.selection.hwnd), f.view());
    EXPECT_FALSE(f.shown());
    EXPECT_TRUE(GetWindowLongPtrW(f.selection.hwnd, GWL_STYLE) & WS_THICKFRAME);

    f.selection.set_rect({10, 20, 100, 50});
    EXPECT_EQ(f.selection.get_rect(), (core::Rect{10, 20, 100, 50}));
    // The client area lies 3 pixels inside on each side, whatever the system's border.
    RECT client{};
    GetClientRect(f.selection.hwnd, &client);
    MapWindowPoints(f.selection.hwnd, f.view(), reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(core::Rect::from_edges(client.left, client.top, client.right, client.bottom),
              (core::Rect{13, 23, 94, 44}));
}

TEST(Selection, RubberBandFollowsTheMouseAndStopsAtTheViewEdges) {
    struct Case {
        std::vector<core::Point> path;
        core::Rect expected;
    };
    // A 200 x 100 view; the band starts at (50, 40).
    const Case cases[] = {
        {{{50, 40}, {120, 90}}, {50, 40, 70, 50}},
        {{{50, 40}, {300, 300}}, {50, 40, 150, 60}},
        {{{50, 40}, {10, 5}}, {10, 5, 40, 35}},
        {{{50, 40}, {-20, -30}}, {0, 0, 50, 40}},
        {{{50, 40}, {20, 300}, {60, 50}}, {50, 40, 10, 10}},
    };
    for (const Case& c : cases) {
        Fixture f(300, 200, 200, 100);
        f.left_drag(c.path);
        EXPECT_TRUE(f.shown());
        EXPECT_EQ(f.selection.get_rect(), c.expected) << c.path[1].x << "," << c.path[1].y;
        ASSERT_FALSE(f.rects.empty());
        EXPECT_EQ(f.rects.back(), c.expected);
        EXPECT_EQ(f.visibility, std::vector<bool>{true});
        // The band is over: the view has the mouse back and moving draws nothing.
        EXPECT_NE(GetCapture(), f.view());
        SendMessageW(f.view(), WM_MOUSEMOVE, 0, at(199, 99));
        EXPECT_EQ(f.selection.get_rect(), c.expected);
    }
}

TEST(Selection, AClickHidesTheSelectionAndShowsNone) {
    Fixture f(300, 200, 200, 100);
    f.left_drag({{10, 10}, {60, 60}});
    ASSERT_TRUE(f.shown());
    f.left_drag({{100, 80}});
    EXPECT_FALSE(f.shown());
    EXPECT_EQ(f.visibility, (std::vector<bool>{true, false}));
    // A straight line has no area: still nothing shown.
    f.left_drag({{100, 80}, {150, 80}});
    EXPECT_FALSE(f.shown());
}

TEST(Selection, ALeftClickInsideDismissesIt) {
    Fixture f(300, 200, 200, 100);
    f.left_drag({{10, 10}, {60, 60}});
    SendMessageW(f.selection.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    EXPECT_FALSE(f.shown());
    EXPECT_FALSE(f.visibility.back());
}

TEST(Selection, StatusRectangleIsInImagePixelsAtTheCanvasZoom) {
    Fixture f(300, 200, 400, 200, 0.5);
    f.left_drag({{10, 20}, {110, 70}});
    ASSERT_FALSE(f.rects.empty());
    EXPECT_EQ(f.rects.back(), (core::Rect{10, 20, 100, 50}));
    EXPECT_EQ(core::selection_text(f.rects.back(), f.canvas.zoom()), "20, 40  200 x 100");
}

TEST(Selection, FollowsTheZoomToKeepCoveringTheSamePixels) {
    Fixture f(300, 200, 400, 200);
    f.selection.set_rect({100, 50, 200, 100});
    f.selection.show();
    f.canvas.zoom_in();
    EXPECT_EQ(f.selection.get_rect(), (core::Rect{120, 60, 240, 120}));
    EXPECT_DOUBLE_EQ(f.selection.zoom(), 1.2);
    // Hidden ones follow too.
    f.selection.show(SW_HIDE);
    f.canvas.zoom_out();
    EXPECT_EQ(f.selection.get_rect(), (core::Rect{100, 50, 200, 100}));
}

TEST(Selection, RightDragInsideMovesItWithinTheView) {
    struct Case {
        core::Point mouse;
        core::Point corner;
    };
    // Selection (20, 20, 50, 30) in a 200 x 100 view, gripped at (5, 5) of its client area,
    // which is (8, 8) from its outer corner: a move that keeps the mouse still keeps it still.
    const Case cases[] = {
        {{28, 28}, {20, 20}},
        {{100, 50}, {92, 42}},
        {{250, 200}, {150, 70}},
        {{-10, -10}, {0, 0}},
    };
    for (const Case& c : cases) {
        Fixture f(300, 200, 200, 100);
        f.selection.set_rect({20, 20, 50, 30});
        f.selection.show();
        SendMessageW(f.selection.hwnd, WM_RBUTTONDOWN, MK_RBUTTON, at(5, 5));
        EXPECT_EQ(GetCapture(), f.view());
        SendMessageW(f.view(), WM_MOUSEMOVE, MK_RBUTTON, at(c.mouse.x, c.mouse.y));
        EXPECT_EQ(f.selection.get_rect(), (core::Rect{c.corner.x, c.corner.y, 50, 30}));
        SendMessageW(f.view(), WM_RBUTTONUP, 0, at(c.mouse.x, c.mouse.y));
        SendMessageW(f.view(), WM_MOUSEMOVE, 0, at(60, 60));
        EXPECT_EQ(f.selection.get_rect(), (core::Rect{c.corner.x, c.corner.y, 50, 30}));
        EXPECT_TRUE(f.shown());
    }
}

TEST(Selection, SelectAllCoversTheView) {
    Fixture f(300, 200, 200, 100);
    f.selection.select_all();
    EXPECT_TRUE(f.shown());
    EXPECT_EQ(f.selection.get_rect(), (core::Rect{0, 0, 200, 100}));
    EXPECT_EQ(f.rects.back(), (core::Rect{0, 0, 200, 100}));
    // Again, after a dismissal: nothing moves, the rectangle is still reported.
    f.selection.show(SW_HIDE);
    f.rects.clear();
    f.selection.select_all();
    ASSERT_FALSE(f.rects.empty());
    EXPECT_EQ(f.rects.back(), (core::Rect{0, 0, 200, 100}));
}

TEST(ZoomToRectangle, RightDragZoomsTheMarkedAreaIntoView) {
    Fixture f(1000, 500, 1000, 500);
    f.right_drag({{0, 0}, {500, 250}});
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 2.0);
    EXPECT_DOUBLE_EQ(f.canvas.scroll_x(), -1.0);
    EXPECT_DOUBLE_EQ(f.canvas.scroll_y(), -1.0);
    EXPECT_FALSE(f.shown());
    EXPECT_FALSE(f.canvas.static_->has_message_callbacks(WM_RBUTTONUP));
    RECT r = view_test::rect_in_parent(f.view());
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 2000);
}

TEST(ZoomToRectangle, MarksInTheMiddleScrollThere) {
    // The bottom right quarter of a 400 x 200 view in a 400 x 200 canvas.
    Fixture f(400, 200, 400, 200);
    f.right_drag({{200, 100}, {400, 200}});
    EXPECT_DOUBLE_EQ(f.canvas.zoom(), 2.0);
    EXPECT_DOUBLE_EQ(f.canvas.scroll_x(), 1.0);
    EXPECT_DOUBLE_EQ(f.canvas.scroll_y(), 1.0);
}

TEST(ZoomToRectangle, NothingHappensWithoutAreaOrFreeTravel) {
    struct Case {
        std::vector<core::Point> path;
        bool shown_after;
    };
    const Case cases[] = {
        {{{100, 100}}, false},              // a click
        {{{0, 50}, {1000, 200}}, true},     // the whole width
        {{{100, 100}, {300, 100}}, false},  // no height
    };
    for (const Case& c : cases) {
        Fixture f(1000, 500, 1000, 500);
        f.right_drag(c.path);
        EXPECT_EQ(f.canvas.zoom(), 1.0);
        EXPECT_EQ(f.shown(), c.shown_after);
        EXPECT_NE(GetCapture(), f.view());
    }
}

TEST(Selection, LosingTheMouseEndsAGesture) {
    Fixture f(300, 200, 200, 100);
    SendMessageW(f.view(), WM_LBUTTONDOWN, MK_LBUTTON, at(10, 10));
    SendMessageW(f.view(), WM_MOUSEMOVE, MK_LBUTTON, at(60, 60));
    ASSERT_TRUE(f.canvas.static_->has_message_callbacks(WM_MOUSEMOVE));
    SetCapture(f.parent.hwnd);
    EXPECT_FALSE(f.canvas.static_->has_message_callbacks(WM_MOUSEMOVE));
    EXPECT_FALSE(f.canvas.static_->has_message_callbacks(WM_LBUTTONUP));
    ReleaseCapture();
    EXPECT_EQ(f.selection.get_rect(), (core::Rect{10, 10, 50, 50}));
}
