// The export-for-web dialog. Encoding a large photo takes long enough to freeze a window (AVIF
// takes seconds), so each preview is encoded and decoded again on a worker thread; the dialog
// shows only the result of the settings on screen, and OK writes exactly the bytes that the
// preview was made from.
#include "app/dialogs/dialog_web.h"

#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/dialogs/preview_dialog.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "core/document/state.h"
#include "core/formats/jxl_save.h"
#include "core/formats/web_export.h"
#include "core/latest_job.h"
#include "imaging/file_io.h"
#include "winapp/themes.h"
#include "winapp/wait_cursor.h"
#include "winapp/window.h"

namespace dialogs::web {
namespace {

using core::WebFormat;
using core::WebSettings;

// Posted by the worker when a preview is ready to be taken.
constexpr UINT WM_WEB_PREVIEW_READY = WM_APP + 0x57;

constexpr int MARGIN = 9;
constexpr int VIEW_TOP = 27;
constexpr int CAPTION_TOP = 6;
// Between the views and the tab control below them.
constexpr int VIEW_GAP = 5;

// The controls of each tab's page, in tab order.
const std::array<std::vector<int>, core::WEB_FORMAT_COUNT> PAGE_CONTROLS{{
    {1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011},
    {1014, 1015, 1016, 1017, 1018, 1019},
    {1021, 1022, 1023},
    {1025, 1026, 1027, 1028, 1029},
    {1031, 1032, 1033, 1034, 1035, 1036},
    {1039, 1040, 1041, 1042, 1043, 1044},
}};

// The number edits with their sliders and maxima.
struct NumberControl {
    int slider;
    int edit;
    int max;
    WebFormat format;
    int min = 0;
};
constexpr NumberControl NUMBERS[] = {
    {IDC_WEB_JPEG_TRB_QUAL, IDC_WEB_JPEG_EDIT_QUAL, core::WEB_QUALITY_MAX, WebFormat::JPEG},
    {IDC_WEB_PNG_TRB_COMPRESSION, IDC_WEB_PNG_EDIT_COMPRESSION, core::PNG_COMPRESSION_MAX,
     WebFormat::PNG},
    {IDC_WEB_WEBP_TRB_QUAL, IDC_WEB_WEBP_EDIT_QUAL, core::WEB_QUALITY_MAX, WebFormat::WEBP},
    {IDC_WEB_AVIF_TRB_QUAL, IDC_WEB_AVIF_EDIT_QUAL, core::WEB_QUALITY_MAX, WebFormat::AVIF},
    {IDC_WEB_JXL_TRB_QUAL, IDC_WEB_JXL_EDIT_QUAL, core::JXL_QUALITY_MAX, WebFormat::JXL, 1},
};

// Controls that are shown, hidden and moved together, each keeping its distance from the
// dialog's bottom (and right) edge as the template placed it.
class Group {
  public:
    Group(HWND dialog, SIZE client, const std::vector<int>& ids) : client_(client) {
        for (int id : ids) {
            HWND control = GetDlgItem(dialog, id);
            if (!control) continue;
            RECT rc{};
            GetWindowRect(control, &rc);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rc), 2);
            controls_.push_back({control, {rc.left, rc.top}});
        }
    }

    void show(int command = SW_SHOW) const {
        for (const Member& m : controls_)
            ShowWindow(m.hwnd, command);
    }
    void align_bottom(int height) const { move(std::nullopt, height); }
    void align_right_bottom(int width, int height) const { move(width, height); }

  private:
    struct Member {
        HWND hwnd;
        POINT at;
    };
    void move(std::optional<int> width, std::optional<int> height) const {
        for (const Member& m : controls_) {
            const int x = width ? *width - client_.cx + m.at.x : m.at.x;
            const int y = height ? *height - client_.cy + m.at.y : m.at.y;
            SetWindowPos(m.hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        }
    }

    SIZE client_;
    std::vector<Member> controls_;
};

// One encoded preview: what it was made from and what came out.
struct Preview {
    WebFormat format = WebFormat::JPEG;
    std::shared_ptr<const imaging::Bytes> bytes;
    DisplayBitmap bitmap;
    std::string error;  // empty when it worked
};

Preview make_preview(const imaging::Image& source, WebFormat format, const WebSettings& settings,
                     const core::PictureOrigin& origin, imaging::Rgb background) {
    Preview p;
    p.format = format;
    try {
        auto bytes = std::make_shared<const imaging::Bytes>(
            core::encode_for_web(source, format, settings, origin));
        const imaging::Image decoded = core::decode_web(bytes, format);
        p.bitmap = image_to_hbitmap(decoded, background);
        p.bytes = std::move(bytes);
    } catch (const std::exception& e) {
        p.error = e.what();
        if (p.error.empty()) p.error = "unknown error";
    }
    return p;
}

std::wstring widen(std::string_view text) {
    return to_wide(text);
}

class WebDialog {
  public:
    explicit WebDialog(App& main)
        : main_(main), source_(std::make_shared<const imaging::Image>(main.doc.img->copy())) {}

    ~WebDialog() {
        // Let go first: an encoding still running ends on its own, with its own share of the
        // picture, and its result is dropped.
        worker_.reset();
    }

    std::optional<INT_PTR> handle(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
        switch (msg) {
            case WM_INITDIALOG:
                init(dialog);
                return TRUE;
            case WM_SIZE:
                if (ready_) layout(LOWORD(lparam), HIWORD(lparam));
                return TRUE;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize = {640, 480};
                return TRUE;
            }
            case WM_HSCROLL:
                if (ready_) on_slider(reinterpret_cast<HWND>(lparam), LOWORD(wparam));
                return TRUE;
            case WM_COMMAND:
                return on_command(LOWORD(wparam), HIWORD(wparam));
            case WM_NOTIFY:
                return on_notify(reinterpret_cast<NMHDR*>(lparam));
            case WM_CTLCOLORSTATIC:
                return page_background(reinterpret_cast<HDC>(wparam),
                                       reinterpret_cast<HWND>(lparam));
            case WM_WEB_PREVIEW_READY:
                if (worker_) {
                    if (auto done = worker_->take()) accept(std::move(*done));
                }
                return TRUE;
            default:
                return std::nullopt;
        }
    }

  private:
    using Worker = core::LatestJob<Preview>;

    void init(HWND dialog) {
        dialog_ = dialog;
        init_tabs();
        init_zoom_bar();
        init_lists();
        for (const NumberControl& n : NUMBERS) {
            SendDlgItemMessageW(dialog_, n.slider, TBM_SETRANGEMAX, TRUE, n.max);
            SendDlgItemMessageW(dialog_, n.edit, EM_LIMITTEXT, 3, 0);
        }
        SendDlgItemMessageW(dialog_, IDC_WEB_JPEG_TRB_QUAL, TBM_SETPOS, TRUE, 75);
        SendDlgItemMessageW(dialog_, IDC_WEB_PNG_TRB_COMPRESSION, TBM_SETPOS, TRUE, 6);
        SendDlgItemMessageW(dialog_, IDC_WEB_WEBP_TRB_QUAL, TBM_SETPOS, TRUE, 80);
        SendDlgItemMessageW(dialog_, IDC_WEB_AVIF_TRB_QUAL, TBM_SETPOS, TRUE, 75);
        const WebSettings defaults;
        // JPEG XL's scale starts at 1, as cjxl's -q does.
        SendDlgItemMessageW(dialog_, IDC_WEB_JXL_TRB_QUAL, TBM_SETRANGEMIN, TRUE, 1);
        SendDlgItemMessageW(dialog_, IDC_WEB_JXL_TRB_QUAL, TBM_SETPOS, TRUE, defaults.jxl_quality);
        show_jxl_distance();
        CheckDlgButton(dialog_, IDC_WEB_CHKBOX_KEEP_PROFILE,
                       defaults.keep_profile ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog_, IDC_WEB_CHKBOX_REMOVE_PRIVATE,
                       defaults.remove_private ? BST_CHECKED : BST_UNCHECKED);

        winapp::Window::Params params;
        params.wrap_hwnd = dialog_;
        window_ = std::make_unique<winapp::Window>(params);
        window_->is_dark = main_.is_dark;
        const auto bg = static_cast<COLORREF>(core::state_int(main_.state, core::STATE_BG_COLOR));
        source_view_ = std::make_unique<Canvas>(window_.get(), 0, bg, true);
        optimized_view_ = std::make_unique<Canvas>(window_.get(), 0, bg, true);
        for (Canvas* view : {source_view_.get(), optimized_view_.get()})
            if (main_.is_dark) view->apply_theme(true);
        link_scrolling(*source_view_, *optimized_view_);
        link_scrolling(*optimized_view_, *source_view_);

        RECT rc{};
        GetClientRect(dialog_, &rc);
        const SIZE client{rc.right, rc.bottom};
        for (const std::vector<int>& page : PAGE_CONTROLS)
            groups_.emplace_back(dialog_, client, page);
        groups_.emplace_back(dialog_, client, std::vector<int>{IDOK, IDCANCEL, IDC_WEB_TB_ZOOM});
        shared_controls_ = std::make_unique<Group>(
            dialog_, client,
            std::vector<int>{IDC_WEB_CHKBOX_KEEP_PROFILE, IDC_WEB_CHKBOX_REMOVE_PRIVATE});
        RECT tab{};
        GetWindowRect(GetDlgItem(dialog_, IDC_WEB_TABCTL), &tab);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&tab), 2);
        tab_from_bottom_ = client.cy - tab.top;

        caption_font_.reset(CreateFontW(-13, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                                        ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
        for (int id : {IDC_WEB_STATIC_ORG_IMG, IDC_WEB_STATIC_OPT_IMG})
            SendDlgItemMessageW(dialog_, id, WM_SETFONT,
                                reinterpret_cast<WPARAM>(caption_font_.get()), TRUE);

        worker_ = std::make_unique<Worker>(
            [dialog] { PostMessageW(dialog, WM_WEB_PREVIEW_READY, 0, 0); });
        ready_ = true;
        layout(rc.right, rc.bottom);
        show_source();
        request_preview();
    }

    void init_tabs() {
        HWND tabs = GetDlgItem(dialog_, IDC_WEB_TABCTL);
        for (int i = 0; i < core::WEB_FORMAT_COUNT; ++i) {
            std::wstring text = widen(core::WEB_TAB_TEXTS[static_cast<size_t>(i)]);
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = text.data();
            SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
        }
    }

    void init_zoom_bar() {
        HWND bar = GetDlgItem(dialog_, IDC_WEB_TB_ZOOM);
        SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 16));
        zoom_bitmap_.reset(
            LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_TOOLBAR_ZOOM)));
        TBADDBITMAP strip{nullptr, reinterpret_cast<UINT_PTR>(zoom_bitmap_.get())};
        SendMessageW(bar, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&strip));
        static const wchar_t* const TIPS[] = {L"Zoom in", L"Zoom out", L"Original Size"};
        constexpr int COMMANDS[] = {IDM_ZOOM_IN, IDM_ZOOM_OUT, IDM_ORIGINAL_SIZE};
        TBBUTTON buttons[3]{};
        for (int i = 0; i < 3; ++i) {
            buttons[i].iBitmap = i;
            buttons[i].idCommand = COMMANDS[i];
            buttons[i].fsState = TBSTATE_ENABLED;
            buttons[i].fsStyle = BTNS_BUTTON;
            buttons[i].iString = reinterpret_cast<INT_PTR>(TIPS[i]);
        }
        SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
        // Without text rows the texts become the buttons' tooltips.
        SendMessageW(bar, TB_SETMAXTEXTROWS, 0, 0);
        SendMessageW(bar, TB_AUTOSIZE, 0, 0);
        if (main_.is_dark) {
            SetWindowTheme(bar, L"MaxGoComposited", nullptr);
            if (HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0)))
                SetWindowTheme(tips, L"DarkMode_Explorer", nullptr);
        }
    }

    void init_lists() {
        auto fill = [this](int id, auto items, int selected) {
            for (std::string_view item : items)
                SendDlgItemMessageW(dialog_, id, CB_ADDSTRING, 0,
                                    reinterpret_cast<LPARAM>(widen(item).c_str()));
            SendDlgItemMessageW(dialog_, id, CB_SETCURSEL, selected, 0);
        };
        const WebSettings defaults;
        fill(IDC_WEB_JPEG_COMBO_SUBSAMPLING, core::JPEG_SUBSAMPLING_ITEMS,
             defaults.jpeg_subsampling);
        fill(IDC_WEB_PNG_COMBO_COLORMODE, core::PNG_COLOR_MODE_ITEMS, defaults.png_color_mode);
        fill(IDC_WEB_GIF_COMBO_COLORMODE, core::GIF_COLOR_MODE_ITEMS, defaults.gif_color_mode);
        fill(IDC_WEB_AVIF_COMBO_SUBSAMPLING, core::AVIF_SUBSAMPLING_ITEMS,
             defaults.avif_subsampling);
        fill(IDC_WEB_JXL_COMBO_EFFORT, core::JXL_EFFORT_TEXTS, defaults.jxl_effort - 1);
    }

    void show_jxl_distance() {
        SetDlgItemTextW(dialog_, IDC_WEB_JXL_STATIC_DISTANCE,
                        widen(core::jxl_distance_text(pos(IDC_WEB_JXL_TRB_QUAL))).c_str());
    }

    // The page controls stand on the tab control's body, which a visual style paints in the
    // window colour, not the dialog's; labels, check boxes and sliders take that colour too.
    // Dark mode keeps the dark answers of the dialog.
    std::optional<INT_PTR> page_background(HDC dc, HWND control) const {
        if (main_.is_dark || !IsAppThemed() || !IsThemeActive()) return std::nullopt;
        const int id = GetDlgCtrlID(control);
        if (id < IDC_WEB_JPEG_TRB_QUAL || id > IDC_WEB_JXL_COMBO_EFFORT) return std::nullopt;
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    }

    static void link_scrolling(Canvas& from, Canvas& to) {
        from.connect(EVENT_CANVAS_HSCROLLED, [&to](const winapp::EventArgs& args) {
            to.hscroll_to(std::get<double>(args[0]));
        });
        from.connect(EVENT_CANVAS_VSCROLLED, [&to](const winapp::EventArgs& args) {
            to.vscroll_to(std::get<double>(args[0]));
        });
    }

    void layout(int width, int height) {
        const int w = (width - 3 * MARGIN) / 2;
        const int tab_top = height - tab_from_bottom_;
        const int h = std::max(tab_top - VIEW_GAP - VIEW_TOP, 1);
        const int x2 = 2 * MARGIN + w;
        // Each caption as wide as its view, so that a long one does not cover the other.
        SetWindowPos(GetDlgItem(dialog_, IDC_WEB_STATIC_ORG_IMG), nullptr, MARGIN + 1, CAPTION_TOP,
                     std::max(w - 1, 1), VIEW_TOP - CAPTION_TOP - 2, SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowPos(GetDlgItem(dialog_, IDC_WEB_STATIC_OPT_IMG), nullptr, x2 + 1, CAPTION_TOP,
                     std::max(w - 1, 1), VIEW_TOP - CAPTION_TOP - 2, SWP_NOZORDER | SWP_NOACTIVATE);
        source_view_->move_window(MARGIN, VIEW_TOP, std::max(w, 1), h);
        optimized_view_->move_window(x2, VIEW_TOP, std::max(w, 1), h);
        move_item(dialog_, IDC_WEB_TABCTL, MARGIN, tab_top);
        for (size_t i = 0; i + 1 < groups_.size(); ++i)
            groups_[i].align_bottom(height);
        groups_.back().align_right_bottom(width, height);
        shared_controls_->align_bottom(height);
        redraw_dialog(dialog_);
    }

    void show_source() {
        const imaging::Image& img = *source_;
        source_view_->load_hbitmap(image_to_hbitmap(img), true);
        const int bpp = get_bpp(img);
        std::optional<uint64_t> file_size;
        if (!main_.doc.filename.empty()) {
            std::error_code ec;
            const uintmax_t n = std::filesystem::file_size(main_.doc.filename, ec);
            if (!ec) file_size = n;
        }
        SetWindowTextW(dialog_, widen(core::web_dialog_title(main_.doc.filename, img.width(),
                                                             img.height(), bpp))
                                    .c_str());
        set_caption(IDC_WEB_STATIC_ORG_IMG, core::WebView::original,
                    core::web_source_size(file_size, img.width(), img.height(), bpp));
    }

    void set_caption(int id, core::WebView view, uint64_t n) {
        SetDlgItemTextW(
            dialog_, id,
            widen(core::web_size_caption(view, n, user_decimal_point(), user_thousands_separator()))
                .c_str());
    }

    WebFormat current_format() const {
        const auto i =
            static_cast<int>(SendDlgItemMessageW(dialog_, IDC_WEB_TABCTL, TCM_GETCURSEL, 0, 0));
        return static_cast<WebFormat>(i >= 0 && i < core::WEB_FORMAT_COUNT ? i : 0);
    }

    int pos(int slider) const {
        return static_cast<int>(SendDlgItemMessageW(dialog_, slider, TBM_GETPOS, 0, 0));
    }
    int selection(int list) const {
        return static_cast<int>(SendDlgItemMessageW(dialog_, list, CB_GETCURSEL, 0, 0));
    }
    bool checked(int box) const { return IsDlgButtonChecked(dialog_, box) == BST_CHECKED; }

    WebSettings settings_on_screen() const {
        WebSettings s;
        s.jpeg_quality = pos(IDC_WEB_JPEG_TRB_QUAL);
        s.jpeg_subsampling = selection(IDC_WEB_JPEG_COMBO_SUBSAMPLING);
        s.jpeg_optimize = checked(IDC_WEB_JPEG_CHKBOX_OPTIMIZE);
        s.jpeg_progressive = checked(IDC_WEB_JPEG_CHKBOX_PROGRESSIVE);
        s.png_color_mode = selection(IDC_WEB_PNG_COMBO_COLORMODE);
        s.png_compression = pos(IDC_WEB_PNG_TRB_COMPRESSION);
        s.png_optimize = checked(IDC_WEB_PNG_CHKBOX_OPTIMIZE);
        s.gif_color_mode = selection(IDC_WEB_GIF_COMBO_COLORMODE);
        s.gif_interlace = checked(IDC_WEB_GIF_CHKBOX_INTERLACE);
        s.webp_quality = pos(IDC_WEB_WEBP_TRB_QUAL);
        s.webp_lossless = checked(IDC_WEB_WEBP_CHKBOX_LOSSLESS);
        s.avif_quality = pos(IDC_WEB_AVIF_TRB_QUAL);
        s.avif_subsampling = selection(IDC_WEB_AVIF_COMBO_SUBSAMPLING);
        s.jxl_quality = pos(IDC_WEB_JXL_TRB_QUAL);
        s.jxl_effort = selection(IDC_WEB_JXL_COMBO_EFFORT) + 1;
        s.keep_profile = checked(IDC_WEB_CHKBOX_KEEP_PROFILE);
        s.remove_private = checked(IDC_WEB_CHKBOX_REMOVE_PRIVATE);
        return s;
    }

    // Starts encoding the current tab's format with the settings on screen, unless that is
    // what the last request asked for already (a slider sets its edit, which reports a change
    // of the same value).
    void request_preview() {
        const WebFormat format = current_format();
        const WebSettings settings = settings_on_screen();
        if (requested_ && requested_->format == format && requested_->settings == settings) return;
        requested_ = Request{format, settings};
        std::shared_ptr<const imaging::Image> source = source_;
        const imaging::Rgb background = BG_COLOR;
        const core::PictureOrigin origin = main_.doc.origin;
        worker_->submit([source, format, settings, origin, background] {
            // Encoding takes what the processor has; the window's thread comes first.
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
            return make_preview(*source, format, settings, origin, background);
        });
    }

    void accept(Worker::Done done) {
        Preview& p = done.result;
        if (!p.error.empty()) {
            // The previous preview and size stay; OK refuses to write these settings.
            std::fprintf(stderr, "export for web: %s\n", p.error.c_str());
            failed_ = Failure{done.generation, p.format, p.error};
            return;
        }
        set_caption(IDC_WEB_STATIC_OPT_IMG, core::WebView::optimized, p.bytes->size());
        optimized_view_->update_hbitmap(std::move(p.bitmap), !optimized_view_->initialized());
        shown_ = Shown{done.generation, p.format, std::move(p.bytes)};
        failed_.reset();
    }

    void on_slider(HWND slider, int code) {
        for (const NumberControl& n : NUMBERS) {
            if (GetDlgItem(dialog_, n.slider) != slider) continue;
            const std::optional<int> value = slider_notification_pos(slider, code, n.max);
            if (!value) return;
            // The edit shows the new number at once; the encoding starts after that, so that
            // the worker does not hold up the painting.
            {
                const bool was = setting_edit_;
                setting_edit_ = true;
                SetDlgItemInt(dialog_, n.edit, static_cast<UINT>(*value), FALSE);
                setting_edit_ = was;
            }
            UpdateWindow(GetDlgItem(dialog_, n.edit));
            if (n.format == WebFormat::JXL) show_jxl_distance();
            request_preview();
            return;
        }
    }

    void on_edit_change(int id) {
        if (setting_edit_) return;
        for (const NumberControl& n : NUMBERS) {
            if (n.edit != id) continue;
            const std::optional<long long> typed = dialog_item_number(dialog_, id, 3);
            if (!typed) return;
            const int value = std::max(core::clamp_web_number(*typed, n.max), n.min);
            if (value != *typed) SetDlgItemInt(dialog_, id, static_cast<UINT>(value), FALSE);
            SendDlgItemMessageW(dialog_, n.slider, TBM_SETPOS, TRUE, value);
            if (n.format == WebFormat::JXL) show_jxl_distance();
            request_preview();
            return;
        }
    }

    std::optional<INT_PTR> on_command(int id, int code) {
        if (!ready_) return std::nullopt;
        switch (id) {
            case IDOK:
                write_file();
                return TRUE;
            case IDCANCEL:
                EndDialog(dialog_, IDCANCEL);
                return TRUE;
            case IDM_ZOOM_IN:
            case IDM_ZOOM_OUT:
            case IDM_ORIGINAL_SIZE:
                for (Canvas* view : {source_view_.get(), optimized_view_.get()}) {
                    if (id == IDM_ZOOM_IN)
                        view->zoom_in();
                    else if (id == IDM_ZOOM_OUT)
                        view->zoom_out();
                    else
                        view->zoom_original_size();
                }
                return TRUE;
            case IDC_WEB_JPEG_EDIT_QUAL:
            case IDC_WEB_PNG_EDIT_COMPRESSION:
            case IDC_WEB_WEBP_EDIT_QUAL:
            case IDC_WEB_AVIF_EDIT_QUAL:
            case IDC_WEB_JXL_EDIT_QUAL:
                if (code == EN_CHANGE) on_edit_change(id);
                return TRUE;
            case IDC_WEB_JPEG_CHKBOX_OPTIMIZE:
            case IDC_WEB_JPEG_CHKBOX_PROGRESSIVE:
            case IDC_WEB_PNG_CHKBOX_OPTIMIZE:
            case IDC_WEB_GIF_CHKBOX_INTERLACE:
            case IDC_WEB_WEBP_CHKBOX_LOSSLESS:
            case IDC_WEB_CHKBOX_KEEP_PROFILE:
            case IDC_WEB_CHKBOX_REMOVE_PRIVATE:
                if (code == BN_CLICKED) request_preview();
                return TRUE;
            case IDC_WEB_JPEG_COMBO_SUBSAMPLING:
            case IDC_WEB_PNG_COMBO_COLORMODE:
            case IDC_WEB_GIF_COMBO_COLORMODE:
            case IDC_WEB_AVIF_COMBO_SUBSAMPLING:
            case IDC_WEB_JXL_COMBO_EFFORT:
                if (code == CBN_SELCHANGE) request_preview();
                return TRUE;
            default:
                return std::nullopt;
        }
    }

    std::optional<INT_PTR> on_notify(const NMHDR* header) {
        if (!ready_) return std::nullopt;
        if (header->idFrom == IDC_WEB_TABCTL && header->code == TCN_SELCHANGE) {
            const auto selected = static_cast<size_t>(current_format());
            for (size_t i = 0; i + 1 < groups_.size(); ++i)
                groups_[i].show(i == selected ? SW_SHOW : SW_HIDE);
            request_preview();
            return TRUE;
        }
        if (header->idFrom == IDC_WEB_TB_ZOOM && header->code == NM_CUSTOMDRAW && main_.is_dark) {
            const auto* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
            if (draw->dwDrawStage == CDDS_PREPAINT) {
                RECT rc{};
                GetClientRect(header->hwndFrom, &rc);
                FillRect(draw->hdc, &rc, DARK_BG_BRUSH);
            }
            SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, CDRF_DODEFAULT);
            return TRUE;
        }
        return std::nullopt;
    }

    // OK: waits for the preview of the settings on screen when it is still being made (so
    // that the size shown while the name is chosen is the file's), asks for the file, and
    // writes that preview's bytes to it.
    void write_file() {
        const WebFormat format = current_format();
        const std::wstring caption = L"Save for Web";
        request_preview();
        {
            winapp::WaitCursor wait;
            if (auto done = worker_->wait()) accept(std::move(*done));
        }
        if (failed_ || !shown_ || shown_->generation != worker_->latest_generation()) {
            const std::string why = failed_ ? failed_->error : std::string("nothing was encoded");
            main_.show_message_box(L"The image cannot be saved as " +
                                       widen(core::web_format_name(format)) +
                                       L" with these settings:\n" + widen(why),
                                   caption, MB_ICONERROR | MB_OK, dialog_);
            return;
        }
        const std::shared_ptr<const imaging::Bytes> bytes = shown_->bytes;

        const std::filesystem::path initial = core::web_initial_path(main_.doc.filename, format);
        // The file dialog belongs to the main window: this dialog takes no input while it is up,
        // and the main window none after it, for this dialog is still the one the user is in.
        EnableWindow(dialog_, FALSE);
        std::optional<std::wstring> chosen = main_.show_save_file_dialog(
            L"Save", L"", winapp::default_file_filter(), initial.wstring());
        EnableWindow(dialog_, TRUE);
        EnableWindow(main_.hwnd, FALSE);
        SetActiveWindow(dialog_);
        if (!chosen) return;

        const std::filesystem::path path(*chosen);
        try {
            imaging::replace_file(path, *bytes);
        } catch (const std::exception& e) {
            main_.show_message_box(
                L"The file could not be written:\n" + path.wstring() + L"\n\n" + widen(e.what()),
                caption, MB_ICONERROR | MB_OK, dialog_);
            return;
        }
        EndDialog(dialog_, IDOK);
    }

    struct Request {
        WebFormat format;
        WebSettings settings;
    };
    struct Shown {
        uint64_t generation;
        WebFormat format;
        std::shared_ptr<const imaging::Bytes> bytes;
    };
    struct Failure {
        uint64_t generation;
        WebFormat format;
        std::string error;
    };

    App& main_;
    // A copy of the document's image: the worker reads it while the main window goes on
    // (an animation keeps playing behind the dialog).
    std::shared_ptr<const imaging::Image> source_;
    HWND dialog_ = nullptr;
    bool ready_ = false;
    bool setting_edit_ = false;  // a slider is writing its number into its edit
    std::unique_ptr<winapp::Window> window_;
    std::unique_ptr<Canvas> source_view_;
    std::unique_ptr<Canvas> optimized_view_;
    std::vector<Group> groups_;
    // The check boxes below every page, never hidden.
    std::unique_ptr<Group> shared_controls_;
    int tab_from_bottom_ = 0;
    winapp::ScopedFont caption_font_;
    winapp::ScopedBitmap zoom_bitmap_;
    std::optional<Request> requested_;
    std::optional<Shown> shown_;
    std::optional<Failure> failed_;
    std::unique_ptr<Worker> worker_;
};

}  // namespace

void show(App& main) {
    if (!main.doc.img) return;
    WebDialog dialog(main);
    run_modal_dialog(main, IDD_DLG_SAVE_WEB,
                     [&dialog](HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
                         return dialog.handle(hwnd, msg, wparam, lparam);
                     });
}

}  // namespace dialogs::web
