// Filmstrip: window class, layout, painting, scrolling and clicks.
#include "app/browse/filmstrip.h"

#include <windowsx.h>

#include <uxtheme.h>

#include <algorithm>
#include <set>

#include "app/browse/thumbnail_maker.h"
#include "app/messages.h"
#include "winapp/scoped.h"
#include "winapp/themes.h"

namespace {

constexpr wchar_t CLASS_NAME[] = L"VelumoFilmstrip";

// Colours of the strip, its cells waiting for a thumbnail, the line above it and the mark of
// the current picture (the Windows accent blue; a lighter one on dark).
struct StripColors {
    COLORREF background, waiting, line, mark;
};
constexpr StripColors LIGHT{0xF0F0F0, 0xDCDCDC, 0xD0D0D0, 0xD77800};
constexpr StripColors DARK{winapp::DARK_BG_COLOR, winapp::DARK_CONTROL_BG_COLOR,
                           winapp::DARK_SEPARATOR_COLOR, 0xFFC24C};
// The mark's frame, inside the cell's padding.
constexpr int MARK_WIDTH = 3;

winapp::Window::Params window_params(winapp::Window* parent) {
    winapp::Window::Params p;
    p.window_class = CLASS_NAME;
    p.style = WS_CHILD | WS_HSCROLL | WS_CLIPSIBLINGS;
    p.parent_window = parent;
    p.hinstance = GetModuleHandleW(nullptr);
    return p;
}

void fill(HDC dc, const RECT& rc, COLORREF colour) {
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

}  // namespace

Filmstrip::Filmstrip(winapp::Window* parent, std::filesystem::path cache_folder, Open open)
    : Window(window_params(parent), OwnClass{}), open_(std::move(open)) {
    register_own_class(CLASS_NAME, nullptr);
    create(window_params(parent));
    loader_ =
        std::make_unique<ThumbnailLoader>(hwnd, WM_APP_THUMBNAILS_READY, std::move(cache_folder),
                                          make_thumbnail, ThumbnailLoader::default_workers());
    register_message_method(WM_PAINT, this, &Filmstrip::_on_WM_PAINT);
    register_message_method(WM_SIZE, this, &Filmstrip::_on_WM_SIZE);
    register_message_method(WM_HSCROLL, this, &Filmstrip::_on_WM_HSCROLL);
    register_message_method(WM_MOUSEWHEEL, this, &Filmstrip::_on_WM_MOUSEWHEEL);
    register_message_callback(WM_MOUSEHWHEEL, [this](HWND, WPARAM w, LPARAM) {
        // A tilt to the right (positive) goes right.
        wheel(-GET_WHEEL_DELTA_WPARAM(w));
        return std::optional<LRESULT>(0);
    });
    register_message_method(WM_LBUTTONDOWN, this, &Filmstrip::_on_WM_LBUTTONDOWN);
    register_message_method(WM_APP_THUMBNAILS_READY, this, &Filmstrip::_on_thumbnails_ready);
    register_message_callback(WM_ERASEBKGND, [](HWND, WPARAM, LPARAM) {
        return std::optional<LRESULT>(1);  // painted whole in WM_PAINT
    });
    // The wheel goes to the window with the focus, the main window: turned over the strip, it
    // scrolls the strip.
    if (parent_window)
        parent_wheel_ = parent_window->register_message_callback(
            WM_MOUSEWHEEL, [this](HWND h, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
                if (!hwnd || !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE))
                    return std::nullopt;
                const POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
                RECT rc{};
                GetWindowRect(hwnd, &rc);
                if (!PtInRect(&rc, pt)) return std::nullopt;
                return _on_WM_MOUSEWHEEL(h, w, l);
            });
}

Filmstrip::~Filmstrip() {
    if (parent_window) parent_window->unregister_message_callback(WM_MOUSEWHEEL, parent_wheel_);
    // The workers stop before the window they post to goes.
    loader_.reset();
}

int Filmstrip::window_height() {
    return core::FILMSTRIP_HEIGHT + GetSystemMetrics(SM_CYHSCROLL);
}

void Filmstrip::apply_theme(bool dark) {
    Window::apply_theme(dark);
    // Dark or light scroll bar.
    SetWindowTheme(hwnd, dark ? L"DarkMode_Explorer" : L"Explorer", nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
}

core::FilmstripLayout Filmstrip::layout() const {
    core::FilmstripLayout l;
    l.count = shown_.size();
    RECT rc{};
    GetClientRect(hwnd, &rc);
    l.view_width = rc.right;
    return l;
}

std::optional<size_t> Filmstrip::current_index() const {
    auto it = std::find(shown_.begin(), shown_.end(), current_);
    if (it == shown_.end()) return std::nullopt;
    return static_cast<size_t>(it - shown_.begin());
}

core::FilmstripLayout::Range Filmstrip::visible() const {
    return layout().visible(scroll_);
}

RECT Filmstrip::cell_rect(size_t index) const {
    const core::FilmstripLayout l = layout();
    const auto x = static_cast<int>(l.cell_x(index, scroll_));
    return RECT{x, core::FILMSTRIP_MARGIN, x + l.cell_width,
                core::FILMSTRIP_MARGIN + core::FILMSTRIP_CELL.height};
}

bool Filmstrip::visible_made() const {
    const core::FilmstripLayout::Range r = visible();
    for (size_t i = r.first; i < r.end; ++i)
        if (!entries_.count(shown_[i])) return false;
    return files_ != nullptr;
}

bool Filmstrip::all_made() const {
    if (!files_) return false;
    return std::all_of(files_->begin(), files_->end(),
                       [&](const std::filesystem::path& f) { return entries_.count(f) != 0; });
}

void Filmstrip::rebuild_shown() {
    shown_.clear();
    if (!files_) return;
    for (const std::filesystem::path& f : *files_) {
        auto it = entries_.find(f);
        if (it == entries_.end() || !it->second.unreadable) shown_.push_back(f);
    }
}

void Filmstrip::show_folder(std::shared_ptr<const Files> files,
                            const std::filesystem::path& current) {
    const bool files_changed = files != files_;
    const bool current_changed = current != current_;
    if (!files_changed && !current_changed) return;
    current_ = current;
    if (files_changed) {
        files_ = std::move(files);
        // Thumbnails of pictures that left the list go, and are no longer made.
        listed_.clear();
        if (files_) listed_.insert(files_->begin(), files_->end());
        std::erase_if(entries_, [&](const auto& e) { return !listed_.count(e.first); });
        rebuild_shown();
    }
    keep_current_in_view();
    update_scroll_bar();
    request_missing();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Filmstrip::keep_current_in_view() {
    if (std::optional<size_t> i = current_index()) scroll_ = layout().scroll_to_show(*i, scroll_);
    scroll_ = layout().clamp_scroll(scroll_);
}

void Filmstrip::scroll_to(long long scroll) {
    scroll = layout().clamp_scroll(scroll);
    if (scroll == scroll_) return;
    scroll_ = scroll;
    update_scroll_bar();
    request_missing();
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Filmstrip::update_scroll_bar() {
    const core::FilmstripLayout l = layout();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = static_cast<int>(std::max(0LL, l.content_width() - 1));
    si.nPage = static_cast<UINT>(std::max(0, l.view_width));
    si.nPos = static_cast<int>(scroll_);
    SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
}

void Filmstrip::request_missing() {
    if (!files_ || !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE)) {
        loader_->request({});
        return;
    }
    const core::FilmstripLayout::Range r = visible();
    std::vector<std::filesystem::path> wanted;
    for (size_t i : core::thumbnail_order(shown_.size(), r.first, r.end))
        if (!entries_.count(shown_[i])) wanted.push_back(shown_[i]);
    loader_->request(std::move(wanted));
}

std::optional<LRESULT> Filmstrip::_on_thumbnails_ready(HWND, WPARAM, LPARAM) {
    bool unreadable = false;
    for (ThumbnailLoader::Result& r : loader_->take_results()) {
        // Made for a folder left since: dropped.
        if (!files_ || std::find(files_->begin(), files_->end(), r.file) == files_->end()) continue;
        Entry& e = entries_[r.file];
        e.thumbnail = std::move(r.thumbnail);
        e.unreadable = !e.thumbnail;
        unreadable |= e.unreadable;
    }
    if (unreadable) {
        rebuild_shown();
        keep_current_in_view();
        update_scroll_bar();
        request_missing();
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

void Filmstrip::paint(HDC dc, const RECT& client) {
    const StripColors& c = is_dark ? DARK : LIGHT;
    fill(dc, client, c.background);
    fill(dc, RECT{client.left, 0, client.right, 1}, c.line);
    const core::FilmstripLayout::Range r = visible();
    const std::optional<size_t> current = current_index();
    for (size_t i = r.first; i < r.end; ++i) {
        const RECT cell = cell_rect(i);
        if (current && *current == i) {
            fill(dc, cell, c.mark);
            const RECT inner{cell.left + MARK_WIDTH, cell.top + MARK_WIDTH, cell.right - MARK_WIDTH,
                             cell.bottom - MARK_WIDTH};
            fill(dc, inner, c.background);
        }
        const int pad = core::FILMSTRIP_CELL_PADDING;
        const RECT box{cell.left + pad, cell.top + pad, cell.right - pad, cell.bottom - pad};
        auto it = entries_.find(shown_[i]);
        const ThumbnailLoader::Thumbnail* t =
            it != entries_.end() ? it->second.thumbnail.get() : nullptr;
        if (!t) {
            fill(dc, box, c.waiting);
            continue;
        }
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = t->width;
        bi.bmiHeader.biHeight = -t->height;  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 24;
        bi.bmiHeader.biCompression = BI_RGB;
        const int x = box.left + (box.right - box.left - t->width) / 2;
        const int y = box.top + (box.bottom - box.top - t->height) / 2;
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(t->width), static_cast<DWORD>(t->height), 0,
                          0, 0, static_cast<UINT>(t->height), t->bgr.data(), &bi, DIB_RGB_COLORS);
    }
}

std::optional<LRESULT> Filmstrip::_on_WM_PAINT(HWND h, WPARAM, LPARAM) {
    winapp::ScopedPaint ps(h);
    RECT client{};
    GetClientRect(h, &client);
    if (client.right <= 0 || client.bottom <= 0) return 0;
    // Drawn off screen and copied at once: the strip never flickers while thumbnails arrive.
    winapp::ScopedMemoryDC memory(ps.dc());
    winapp::ScopedBitmap bitmap(CreateCompatibleBitmap(ps.dc(), client.right, client.bottom));
    if (!memory.get() || !bitmap) {
        paint(ps.dc(), client);
        return 0;
    }
    {
        winapp::ScopedSelect select(memory.get(), bitmap.get());
        paint(memory.get(), client);
        BitBlt(ps.dc(), 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
    }
    return 0;
}

std::optional<LRESULT> Filmstrip::_on_WM_SIZE(HWND, WPARAM, LPARAM) {
    keep_current_in_view();
    update_scroll_bar();
    request_missing();
    InvalidateRect(hwnd, nullptr, FALSE);
    return 0;
}

std::optional<LRESULT> Filmstrip::_on_WM_HSCROLL(HWND, WPARAM wparam, LPARAM) {
    const core::FilmstripLayout l = layout();
    long long scroll = scroll_;
    switch (LOWORD(wparam)) {
        case SB_LINELEFT:
            scroll -= l.cell_width;
            break;
        case SB_LINERIGHT:
            scroll += l.cell_width;
            break;
        case SB_PAGELEFT:
            scroll -= std::max(l.cell_width, l.view_width - l.cell_width);
            break;
        case SB_PAGERIGHT:
            scroll += std::max(l.cell_width, l.view_width - l.cell_width);
            break;
        case SB_LEFT:
            scroll = 0;
            break;
        case SB_RIGHT:
            scroll = l.max_scroll();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The 32-bit position: the message's own is 16 bits.
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd, SB_HORZ, &si);
            scroll = si.nTrackPos;
            break;
        }
        default:
            return 0;
    }
    scroll_to(scroll);
    return 0;
}

std::optional<LRESULT> Filmstrip::_on_WM_MOUSEWHEEL(HWND, WPARAM wparam, LPARAM) {
    // Turned towards the user (negative) goes right, to the pictures after.
    wheel(GET_WHEEL_DELTA_WPARAM(wparam));
    return 0;
}

void Filmstrip::wheel(int delta) {
    // A notch scrolls one cell; partial notches (precise wheels, touch pads) add up.
    wheel_rest_ += delta;
    const int notches = wheel_rest_ / WHEEL_DELTA;
    wheel_rest_ -= notches * WHEEL_DELTA;
    if (notches != 0) scroll_to(scroll_ - static_cast<long long>(notches) * layout().cell_width);
}

std::optional<LRESULT> Filmstrip::_on_WM_LBUTTONDOWN(HWND, WPARAM, LPARAM lparam) {
    const int y = GET_Y_LPARAM(lparam);
    if (y < core::FILMSTRIP_MARGIN || y >= core::FILMSTRIP_MARGIN + core::FILMSTRIP_CELL.height)
        return 0;
    if (std::optional<size_t> i = layout().index_at(GET_X_LPARAM(lparam), scroll_))
        if (shown_[*i] != current_ && open_) {
            const std::filesystem::path file = shown_[*i];  // the strip may change meanwhile
            open_(file);
        }
    return 0;
}
