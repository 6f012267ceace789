// Filmstrip: the strip along the bottom of the main window with a thumbnail of every picture
// of the document's folder, in the folder browser's order. The current picture is marked and
// kept in view; a click asks for a picture to be opened; the wheel and the scroll bar scroll
// the strip. Thumbnails come from a ThumbnailLoader, those in view first; a picture that
// cannot be read leaves the strip once that is known.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/browse/thumbnail_loader.h"
#include "core/browse/filmstrip_layout.h"
#include "winapp/window.h"

class Filmstrip : public winapp::Window {
  public:
    using Files = std::vector<std::filesystem::path>;
    using Open = std::function<void(const std::filesystem::path&)>;

    // A hidden child of `parent`; thumbnails are cached in `cache_folder`. `open` is called
    // with the picture clicked.
    Filmstrip(winapp::Window* parent, std::filesystem::path cache_folder, Open open);
    ~Filmstrip() override;

    // The folder's pictures in order (null: not read yet) and the one on show. Thumbnails of
    // pictures still in the list are kept; the others' are dropped, and no longer made.
    void show_folder(std::shared_ptr<const Files> files, const std::filesystem::path& current);
    // The strip's window height: its row of cells and the scroll bar.
    static int window_height();
    void apply_theme(bool dark) override;

    // What the strip shows, for tests and measurements: its pictures in order (those found
    // unreadable left out), the marked one, the cells in view, where a cell lies (client
    // coordinates), and whether every thumbnail in view, or of all, is made.
    const Files& pictures() const { return shown_; }
    std::optional<size_t> current_index() const;
    core::FilmstripLayout::Range visible() const;
    RECT cell_rect(size_t index) const;
    bool visible_made() const;
    bool all_made() const;

  private:
    struct Entry {
        bool unreadable = false;
        std::shared_ptr<const ThumbnailLoader::Thumbnail> thumbnail;
    };

    core::FilmstripLayout layout() const;
    void rebuild_shown();
    void scroll_to(long long scroll);
    void keep_current_in_view();
    void update_scroll_bar();
    // Asks the loader for the thumbnails not made, in view first.
    void request_missing();
    void paint(HDC dc, const RECT& client);
    // Scrolls by wheel notches (WHEEL_DELTA each), positive to the left.
    void wheel(int delta);

    std::optional<LRESULT> _on_WM_PAINT(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_SIZE(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_HSCROLL(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_MOUSEWHEEL(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_LBUTTONDOWN(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_thumbnails_ready(HWND hwnd, WPARAM wparam, LPARAM lparam);

    Open open_;
    std::unique_ptr<ThumbnailLoader> loader_;
    std::shared_ptr<const Files> files_;
    std::set<std::filesystem::path> listed_;  // files_, for lookups
    std::filesystem::path current_;
    Files shown_;
    std::map<std::filesystem::path, Entry> entries_;
    long long scroll_ = 0;
    // The wheel's partial notches, carried to the next message.
    int wheel_rest_ = 0;
    winapp::CallbackId parent_wheel_ = 0;
};
