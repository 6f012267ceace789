// StatusBar: right-aligned part layout and dark painting.
#include "winapp/controls/statusbar.h"

#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace winapp {

namespace {

// Room around a part's text at 96 DPI: the part's borders and the control's text inset.
constexpr int PART_TEXT_MARGIN = 12;

}  // namespace

StatusBar::StatusBar(Params params) : Window(params.window(STATUSCLASSNAMEW)) {
    if (params.parts.size() > 1) set_parts(params.parts, params.right_aligned);
    RECT rc{};
    send_message(SB_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    height = rc.bottom;
    if (parent_window && parent_window->is_dark) apply_theme(true);
}

std::vector<int> StatusBar::right_aligned_edges(const std::vector<int>& widths, int width) {
    std::vector<int> edges(widths.size());
    if (widths.empty()) return edges;
    // Part i ends where the widths of all parts after it begin.
    int after = 0;
    edges.back() = -1;
    for (size_t i = widths.size() - 1; i-- > 0;) {
        after += widths[i + 1];
        edges[i] = width - after;
    }
    return edges;
}

void StatusBar::send_parts(const std::vector<int>& edges) {
    send_message(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

void StatusBar::set_parts(const std::vector<int>& new_parts, bool right_aligned) {
    parts = new_parts;
    texts_.clear();
    parts_right_aligned = right_aligned && parts.size() >= 2;
    if (parts.size() < 2) {
        send_parts({-1});
        return;
    }
    if (parts_right_aligned) {
        RECT rc{};
        if (parent_window) GetWindowRect(parent_window->hwnd, &rc);
        send_parts(right_aligned_edges(parts, rc.right - rc.left));
    } else {
        std::vector<int> edges = parts;
        edges.back() = -1;
        send_parts(edges);
    }
}

void StatusBar::set_text(const std::wstring& text, int part) {
    const auto index = static_cast<size_t>(part < 0 ? 0 : part);
    const bool cached = part >= 0 && part < 256;
    if (cached && index < texts_.size() && texts_[index] == text) return;
    if (parts_right_aligned && part > 0 && static_cast<size_t>(part) < parts.size() &&
        !text.empty()) {
        const int needed = text_width(text);
        if (needed > parts[part]) {
            parts[part] = needed;
            RECT rc{};
            GetClientRect(hwnd, &rc);
            right_align_parts(rc.right);
        }
    }
    send_message(SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
    if (!cached) return;
    if (index >= texts_.size()) texts_.resize(index + 1);
    texts_[index] = text;
}

int StatusBar::scale_for_dpi(int pixels) const {
    return MulDiv(pixels, window_dpi(hwnd), 96);
}

int StatusBar::text_width(const std::wstring& text) const {
    auto font = reinterpret_cast<HFONT>(send_message(WM_GETFONT));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    ScopedDC dc(nullptr);
    ScopedSelect select(dc.get(), font);
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    return extent.cx + scale_for_dpi(PART_TEXT_MARGIN);
}

void StatusBar::set_icon(HICON icon, int part) {
    send_message(SB_SETICON, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(icon));
}

void StatusBar::right_align_parts(int width) {
    send_parts(right_aligned_edges(parts, width));
}

void StatusBar::update_size(int width) {
    send_message(WM_SIZE, 0, 0);
    if (parts_right_aligned) right_align_parts(width);
}

void StatusBar::apply_theme(bool dark) {
    Window::apply_theme(dark);
    unregister_message_callback(WM_PAINT);
    unregister_message_callback(WM_ERASEBKGND);
    if (dark) {
        paint_font_ = reinterpret_cast<HFONT>(send_message(WM_GETFONT));
        register_message_callback(WM_PAINT, [this](HWND h, WPARAM wparam, LPARAM lparam) {
            return _on_WM_PAINT(h, wparam, lparam);
        });
        // The paint handler covers everything; erasing first would only flicker.
        register_message_callback(WM_ERASEBKGND,
                                  [](HWND, WPARAM, LPARAM) { return std::optional<LRESULT>(0); });
    }
    redraw_window();
}

std::optional<LRESULT> StatusBar::_on_WM_PAINT(HWND h, WPARAM, LPARAM) {
    ScopedPaint paint(h);
    HDC dc = paint.dc();
    const RECT& update = paint.update();
    FillRect(dc, &update, DARK_BG_BRUSH);
    RECT top_line{update.left, 0, update.right, 1};
    if (update.top <= 0) FillRect(dc, &top_line, DARK_SEPARATOR_BRUSH);
    ScopedSelect use_font(dc, paint_font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, DARK_TEXT_COLOR);
    int count = static_cast<int>(send_message(SB_GETPARTS, 0, 0));
    if (count < 1) count = 1;
    for (int i = 0; i < count; ++i) {
        RECT part{};
        if (!send_message(SB_GETRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&part)))
            continue;
        if (update.left >= part.right || update.right < part.left) continue;
        auto length = LOWORD(send_message(SB_GETTEXTLENGTHW, static_cast<WPARAM>(i)));
        std::wstring text(length + 1u, L'\0');
        send_message(SB_GETTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        RECT text_rc{part.left + 2, part.top + 1, part.right, part.bottom - 1};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rc,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (i < count - 1) {
            RECT sep{part.right - 1, part.top + 1, part.right, part.bottom - 3};
            FillRect(dc, &sep, DARK_SEPARATOR_BRUSH);
        }
    }
    return 0;
}

}  // namespace winapp
