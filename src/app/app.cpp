// App: construction, command routing, menus and layout, view commands and quitting.
#include "app/app.h"

#include <shellapi.h>

#include <cstdio>

#include "app/platform/state_storage.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "app/view/canvas.h"
#include "app/view/image.h"
#include "app/view/selection.h"
#include "core/colorref.h"
#include "core/constants.h"
#include "core/document/open_document.h"
#include "core/formats/file_filters.h"
#include "core/formats/program_codecs.h"
#include "core/ui/menu_rules.h"
#include "core/ui/status_texts.h"
#include "core/view/frame_allowance.h"
#include "core/view/monitor_placement.h"
#include "imaging/codecs/registry.h"
#include "velumo_version.h"
#include "winapp/themes.h"

namespace {

// The version is joined to the text by literal concatenation, so the whole text is one constant.
constexpr wchar_t ABOUT_TEXT[] =
    L"Velumo " VELUMO_VERSION_WIDE L"\n\n"
    L"An image viewer and simple image editor for Windows:\n"
    L"opens, shows, edits and converts pictures in many formats.\n\n"
    L"The licences of the libraries it uses are in THIRD-PARTY-NOTICES.txt beside velumo.exe "
    L"(Help > Third-Party Notices).";

// Builds the main window's parameters from the stored state. The placement is moved onto the
// monitors only when all four coordinates were stored; otherwise it is passed on as stored.
winapp::MainWin::Params main_window_params(const core::State& state) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    core::WindowPlacement placement = core::window_placement(state);
    // Stored while other monitors were connected: brought back within reach.
    if (placement.left != core::WINDOW_COORD_DEFAULT &&
        placement.top != core::WINDOW_COORD_DEFAULT &&
        placement.width != core::WINDOW_COORD_DEFAULT &&
        placement.height != core::WINDOW_COORD_DEFAULT) {
        const core::Rect r = core::bring_onto_monitors(
            {placement.left, placement.top, placement.width, placement.height},
            monitor_work_areas());
        placement.left = r.x;
        placement.top = r.y;
        placement.width = r.width;
        placement.height = r.height;
    }
    winapp::MainWin::Params p;
    p.window_title = to_wide(core::APP_NAME);
    p.left = placement.left;
    p.top = placement.top;
    p.width = placement.width;
    p.height = placement.height;
    // The icon, menu and accelerators come from the program's own module.
    p.hicon = LoadIconW(module, MAKEINTRESOURCEW(VELUMO));
    p.hmenu = LoadMenuW(module, MAKEINTRESOURCEW(IDR_MAINMENU));
    p.haccel = LoadAcceleratorsW(module, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    return p;
}

// The program's own readers and writers take part in detection from the first open on.
void register_codecs_once() {
    // Called from prefetch_first, before the window exists; the flag keeps a second App from
    // registering the codecs again.
    static bool registered = false;
    if (!registered) {
        core::register_program_codecs();
        registered = true;
    }
}

// Converts piece by piece and appends a NUL after each piece. For "A\0*.a\0", the first pass takes
// "A" (start 0, end 1) and the second takes "*.a" (start 2, end 5). Start is then 6, the size, and
// the loop stops. A last piece without a trailing NUL still gets one.
std::wstring filter_text(const std::vector<core::FileFilter>& filters) {
    std::string text = core::filter_text(filters);
    // The text holds NUL separators; convert it whole, NULs included.
    std::wstring wide;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        wide += to_wide(std::string_view(text).substr(start, end - start));
        wide += L'\0';
        start = end + 1;
    }
    return wide;
}

// The window's own visibility flag: unlike IsWindowVisible it does not depend on the parent
// being shown, so the layout is right while the main window is still being built.
bool shown(HWND hwnd) {
    return hwnd && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

// Index 0 is the program itself and is skipped; if the command line cannot be split, the list is
// empty.
std::vector<std::wstring> command_line_args() {
    std::vector<std::wstring> args;
    int argc = 0;
    winapp::ScopedLocal<LPWSTR> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (!argv) return args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv.get()[i]);
    return args;
}

// The state is loaded once and passed down, so the prefetch and the window use the same loaded
// values.
App::App(std::vector<std::wstring> args) : App(args, load_state()) {}

// Delegating lets prefetch_first run before the MainWin base is built, so the read-ahead starts
// before any window exists.
App::App(std::vector<std::wstring> args, core::State loaded)
    : App(args, loaded, prefetch_first(args, loaded)) {}

std::optional<App::Prefetch> App::prefetch_first(const std::vector<std::wstring>& args,
                                                 const core::State& loaded) {
    register_codecs_once();
    // The file's bitmap is made ahead, the way the window will show it.
    COLOR_MANAGEMENT = core::state_bool(loaded, core::STATE_COLOR_MANAGEMENT);
    AUTO_ROTATE = core::state_bool(loaded, core::STATE_AUTO_ROTATE);
    if (args.empty()) return std::nullopt;
    std::filesystem::path path(args[0]);
    // Without an argument, or with a file can_open_ahead declines, there is no prefetch; the
    // constructor's load_file opens the file the usual way.
    if (!core::can_open_ahead(path)) return std::nullopt;
    const imaging::Rgb background =
        CR_TO_RGB(static_cast<uint32_t>(core::state_int(loaded, core::STATE_BG_COLOR)));
    // Decoding a large photo takes far longer than building the window, and the two need
    // nothing of each other: one runs beside the other.
    return read_ahead(std::move(path), background, loaded);
}

App::App(std::vector<std::wstring> args, core::State loaded, std::optional<Prefetch> first)
    : winapp::MainWin(main_window_params(loaded)),
      state(std::move(loaded)),
      prefetched_(std::move(first)) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The work area of the primary monitor, as SystemParametersInfo reports it.
    rc_desktop_ = core::Rect::from_edges(work.left, work.top, work.right, work.bottom);

    // Takes the same stored COLORREF as the canvas background set below, converted to RGB.
    BG_COLOR = CR_TO_RGB(static_cast<uint32_t>(core::state_int(state, core::STATE_BG_COLOR)));
    COLOR_MANAGEMENT = core::state_bool(state, core::STATE_COLOR_MANAGEMENT);
    AUTO_ROTATE = core::state_bool(state, core::STATE_AUTO_ROTATE);

    // Undo has a toolbar button and is enabled there too; redo is only in the menu.
    doc.undo_stack.connect(core::EVENT_CAN_UNDO_CHANGED,
                           [this](bool can) { enable_command(IDM_UNDO, can, true); });
    doc.undo_stack.connect(core::EVENT_CAN_REDO_CHANGED,
                           [this](bool can) { enable_command(IDM_REDO, can); });

    // Order matters below: the canvas takes the toolbar's height, so it follows create_toolbar,
    // and the selection and canvas input need the canvas.
    build_command_map();
    init_window_behaviour();
    init_browse();
    init_file_commands();
    init_slideshow();
    create_toolbar();

    canvas = std::make_unique<Canvas>(
        this, toolbar_visible() ? toolbar_height() : 0,
        static_cast<COLORREF>(core::state_int(state, core::STATE_BG_COLOR)));
    // The zoom arrives as the event's first argument; an event without one, or with another type,
    // is ignored.
    canvas->connect(EVENT_CANVAS_ZOOM_CHANGED, [this](const winapp::EventArgs& event) {
        if (!event.empty())
            if (const double* zoom = std::get_if<double>(&event[0]))
                set_status_text(core::STATUSBAR_PART_ZOOM, to_wide(core::zoom_text(*zoom)));
    });
    attach_selection();
    attach_canvas_input();

    winapp::StatusBar::Params sp;
    sp.parent_window = this;
    statusbar = std::make_unique<winapp::StatusBar>(sp);
    // Made after the status bar; update_layout places the filmstrip above it.
    init_filmstrip();

    idm_last = 1000;
    load_plugins(plugins_folder());
    filter_open = filter_text(core::build_filter_open());
    filter_save = filter_text(core::build_filter_save());

    // The handlers are registered only once the canvas, toolbar and status bar they touch exist.
    register_message_method(WM_SIZE, this, &App::_on_WM_SIZE);
    register_message_method(WM_COMMAND, this, &App::_on_WM_COMMAND);
    register_message_method(WM_NOTIFY, this, &App::_on_WM_NOTIFY);
    register_message_method(WM_DROPFILES, this, &App::_on_WM_DROPFILES);
    init_jobs();

    // Applied before the window is first shown, so it never appears light first.
    if (core::state_bool(state, core::STATE_USE_DARK)) {
        set_check(IDM_DARK, true);
        apply_theme(true);
    }
    // A large picture's window takes the size its header states before it is first shown: it
    // is laid out and painted once, not once empty and again for the picture.
    if (prefetched_) {
        // The layout is done first so the canvas has its size when fit_ahead runs.
        update_layout();
        fit_ahead(*prefetched_);
    }
    show();
    // Maximised after show, then laid out again for the final client size.
    if (core::window_placement(state).maximized) ShowWindow(hwnd, SW_MAXIMIZE);
    update_layout();
    update_menus();

    // Only the first argument is opened as the document; later arguments are not used here.
    if (!args.empty()) load_file(std::filesystem::path(args[0]));

    set_check(IDM_TOOLBAR, core::state_bool(state, core::STATE_SHOW_TOOLBAR));
    set_check(IDM_ASK_SAVE, core::state_bool(state, core::STATE_ASK_SAVE));
    set_check(IDM_RESIZE_WINDOW, core::state_bool(state, core::STATE_RESIZE_WINDOW));
    set_check(IDM_QUICK_PREVIEW, core::state_bool(state, core::STATE_QUICK_PREVIEW));
    set_check(IDM_COLOR_MANAGEMENT, core::state_bool(state, core::STATE_COLOR_MANAGEMENT));
    set_check(IDM_AUTO_ROTATE, core::state_bool(state, core::STATE_AUTO_ROTATE));
}

App::~App() {
    // The timer is killed while the window handle still exists.
    if (doc.is_playing && hwnd) kill_timer(core::ANIMATION_TIMER_ID);
    // The strip's workers stop before the window goes.
    filmstrip.reset();
    // The selection lives in the canvas's bitmap view: it goes first.
    selection.reset();
    canvas.reset();
    // The toolbar goes before the image strips and list it shows.
    toolbar_main.reset();
}

// Fills the id-to-handler map that _on_WM_COMMAND consults; an id missing here is left to default
// handling.
void App::build_command_map() {
    auto& m = COMMAND_MESSAGE_MAP;
    m[IDM_NEW] = [this] { action_new(); };
    m[IDM_OPEN] = [this] { action_open(); };
    m[IDM_SAVE] = [this] { action_save(); };
    m[IDM_EXPORT_FOR_WEB] = [this] { action_export_for_web(); };
    m[IDM_CLOSE] = [this] { action_close(); };
    m[IDM_PAGE_SETUP] = [this] { action_page_setup(); };
    m[IDM_PRINT] = [this] { action_print(); };
    m[IDM_REOPEN] = [this] { action_reopen(); };
    m[IDM_EXIT] = [this] { quit(); };
    m[IDM_UNDO] = [this] { action_undo(); };
    m[IDM_REDO] = [this] { action_redo(); };
    m[IDM_COPY] = [this] { action_copy(); };
    m[IDM_PASTE] = [this] { action_paste(); };
    m[IDM_CROP] = [this] { action_crop(); };
    m[IDM_SELECT_ALL] = [this] { action_select_all(); };
    m[IDM_RESIZE] = [this] { action_resize(); };
    m[IDM_ROTATE_RIGHT] = [this] { action_rotate_right(); };
    m[IDM_ROTATE_LEFT] = [this] { action_rotate_left(); };
    m[IDM_ROTATE_180] = [this] { action_rotate_180(); };
    m[IDM_FLIP_VERTICAL] = [this] { action_flip_vertical(); };
    m[IDM_FLIP_HORIZONTAL] = [this] { action_flip_horizontal(); };
    m[IDM_CHANGE_DEPTH] = [this] { action_change_depth(); };
    m[IDM_CONVERT_RGB] = [this] { action_convert_rgb(); };
    m[IDM_CONVERT_GRAYSCALE] = [this] { action_convert_grayscale(); };
    m[IDM_EXTRACT_ALPHA] = [this] { action_extract_alpha(); };
    m[IDM_REMOVE_ALPHA] = [this] { action_remove_alpha(); };
    m[IDM_INVERT] = [this] { action_invert(); };
    m[IDM_AUTO_CONTRAST] = [this] { action_auto_contrast(); };
    m[IDM_COLOR_BALANCE] = [this] { action_color_balance(); };
    m[IDM_EDIT_PALETTE] = [this] { action_edit_palette(); };
    m[IDM_EXPORT_PALETTE] = [this] { action_export_palette(); };
    m[IDM_IMPORT_PALETTE] = [this] { action_import_palette(); };
    const int fixed_filters[] = {IDM_FILTER_BLUR,         IDM_FILTER_CONTOUR, IDM_FILTER_DETAIL,
                                 IDM_FILTER_EDGE_ENHANCE, IDM_FILTER_EMBOSS,  IDM_FILTER_SHARPEN,
                                 IDM_FILTER_SMOOTH};
    // i runs from 0 to 6 and is passed to action_filter, so each filter's position in
    // fixed_filters is its number; the bound 7 is the array's length.
    for (int i = 0; i < 7; ++i)
        m[fixed_filters[i]] = [this, i] { action_filter(i); };
    m[IDM_FILTER_EQUALIZE] = [this] { action_filter_equalize(); };
    // Every id from brightness to unsharp mask gets a handler, so this relies on those ids being
    // consecutive; the id itself is passed on.
    for (int id = IDM_FILTER_PARAM_BRIGHTNESS; id <= IDM_FILTER_PARAM_UNSHARP_MASK; ++id)
        m[id] = [this, id] { action_filter_param(id); };
    m[IDM_GRADATION_CURVE] = [this] { action_gradation_curve(); };
    m[IDM_EFFECT_LOMOGRAPH] = [this] { action_effect_lomograph(); };
    m[IDM_EFFECT_SEPIA] = [this] { action_effect_sepia(); };
    m[IDM_EFFECT_POINTILIZE] = [this] { action_effect_pointilize(); };
    m[IDM_EFFECT_POLAROID] = [this] { action_effect_polaroid(); };
    m[IDM_EFFECT_VIGNETTE] = [this] { action_effect_vignette(); };
    m[IDM_IMAGE_INFOS] = [this] { action_image_infos(); };
    m[IDM_HISTOGRAM] = [this] { action_histogram(); };
    m[IDM_ZOOM_IN] = [this] { action_zoom_in(); };
    m[IDM_ZOOM_OUT] = [this] { action_zoom_out(); };
    m[IDM_ORIGINAL_SIZE] = [this] { action_original_size(); };
    m[IDM_ANIM_TOGGLE_PLAY] = [this] { action_toggle_play(); };
    m[IDM_FRAME_PREVIOUS] = [this] { action_skip_frames(-1); };
    m[IDM_FRAME_NEXT] = [this] { action_skip_frames(1); };
    m[IDM_FRAME_PREVIOUS10] = [this] { action_skip_frames(-10); };
    m[IDM_FRAME_NEXT10] = [this] { action_skip_frames(10); };
    m[IDM_FULLSCREEN] = [this] { action_toggle_fullscreen(); };
    m[IDM_DARK] = [this] { action_toggle_dark(); };
    m[IDM_TOOLBAR] = [this] { action_toggle_toolbar(); };
    // These three only flip a stored flag and the menu check; color management and auto-rotate
    // have actions of their own.
    m[IDM_RESIZE_WINDOW] = [this] {
        action_toggle_state(IDM_RESIZE_WINDOW, core::STATE_RESIZE_WINDOW);
    };
    m[IDM_ASK_SAVE] = [this] { action_toggle_state(IDM_ASK_SAVE, core::STATE_ASK_SAVE); };
    m[IDM_COLOR_MANAGEMENT] = [this] { action_toggle_color_management(); };
    m[IDM_QUICK_PREVIEW] = [this] {
        action_toggle_state(IDM_QUICK_PREVIEW, core::STATE_QUICK_PREVIEW);
    };
    m[IDM_AUTO_ROTATE] = [this] { action_toggle_auto_rotate(); };
    m[IDM_WINDOW_COLOR] = [this] { action_window_color(); };
    m[IDM_MANAGE_PLUGINS] = [this] { action_manage_plugins(); };
    m[IDM_ABOUT] = [this] { action_about(); };
    m[IDM_NOTICES] = [this] { action_notices(); };
}

void App::create_toolbar() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    // The strips drawn for the window's scale: 16 pixels up to 120 DPI, 24 up to 168, else 32.
    const core::ToolbarImages images = core::toolbar_images_for_dpi(window_dpi());
    // images.index picks the row: 16, 24 or 32 pixels. Each row holds the light, dark and disabled
    // strips in the order the three loads below use.
    const int strips[3][3] = {
        {IDB_TOOLBAR_MAIN, IDB_TOOLBAR_MAIN_DARK, IDB_TOOLBAR_MAIN_DISABLED},
        {IDB_TOOLBAR_MAIN_24, IDB_TOOLBAR_MAIN_DARK_24, IDB_TOOLBAR_MAIN_DISABLED_24},
        {IDB_TOOLBAR_MAIN_32, IDB_TOOLBAR_MAIN_DARK_32, IDB_TOOLBAR_MAIN_DISABLED_32}};
    const int* ids = strips[images.index];
    // A toolbar made again (a new scale) goes before the strips it shows.
    toolbar_main.reset();
    toolbar_bitmap_.reset(LoadBitmapW(module, MAKEINTRESOURCEW(ids[0])));
    toolbar_bitmap_dark_.reset(LoadBitmapW(module, MAKEINTRESOURCEW(ids[1])));
    // The disabled strip becomes an image list cut into squares of images.size pixels.
    toolbar_disabled_.reset(ImageList_LoadImageW(module, MAKEINTRESOURCEW(ids[2]), images.size, 0,
                                                 CLR_NONE, IMAGE_BITMAP, LR_CREATEDIBSECTION));
    winapp::ToolBar::Params tp;
    tp.parent_window = this;
    // A button state of 0 leaves out TBSTATE_ENABLED, so these buttons start greyed until
    // update_menus enables them.
    const BYTE off = 0;
    tp.buttons = {
        {L"New...", IDM_NEW},
        {L"Open...", IDM_OPEN},
        {L"Save...", IDM_SAVE, BTNS_BUTTON, off},
        {L"Print...", IDM_PRINT, BTNS_BUTTON, off},
        winapp::ToolBarButton::separator(),
        {L"Copy", IDM_COPY, BTNS_BUTTON, off},
        {L"Paste", IDM_PASTE},
        {L"Undo", IDM_UNDO, BTNS_BUTTON, off},
        winapp::ToolBarButton::separator(),
        {L"Image Infos...", IDM_IMAGE_INFOS, BTNS_BUTTON, off},
        {L"Zoom in", IDM_ZOOM_IN, BTNS_BUTTON, off},
        {L"Zoom out", IDM_ZOOM_OUT, BTNS_BUTTON, off},
        {L"Previous Frame", IDM_FRAME_PREVIOUS, BTNS_BUTTON, off},
        {L"Next Frame", IDM_FRAME_NEXT, BTNS_BUTTON, off},
        winapp::ToolBarButton::separator(),
        {L"About...", IDM_ABOUT},
    };
    tp.hbitmap = toolbar_bitmap_.get();
    tp.himagelist_disabled = toolbar_disabled_.get();
    tp.hbitmap_dark = toolbar_bitmap_dark_.get();
    // The grey strip stands out from the dark bar too.
    tp.himagelist_dark_disabled = toolbar_disabled_.get();
    tp.icon_size = images.size;
    tp.height = core::scale_for_dpi(28, window_dpi());
    tp.style = WS_CHILD | WS_CLIPSIBLINGS | WS_BORDER | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT;
    // The toolbar starts visible only when the stored state asks for it; toolbar_visible later
    // reads this style bit.
    if (core::state_bool(state, core::STATE_SHOW_TOOLBAR)) tp.style |= WS_VISIBLE;
    tp.ex_style = WS_EX_COMPOSITED;
    tp.window_title = L"Main";
    // Thirteen images, one for each button that is not a separator.
    tp.num_images = 13;
    tp.hide_text = true;
    toolbar_main = std::make_unique<winapp::ToolBar>(tp);
    toolbar_main->set_indent(3);
}

// The first callback tracks the selection rectangle and updates the status bar only while the
// selection is shown. The second enables Crop only while there is a selection and clears the
// status part when the selection goes.
void App::attach_selection() {
    selection = std::make_unique<Selection>(*canvas);
    selection_rect = {};
    attach_selection_gestures(
        *this, *canvas, *selection,
        [this](const core::Rect& rect) {
            selection_rect = rect;
            if (selection->visible) update_status_selection();
        },
        [this](bool shown) {
            enable_command(IDM_CROP, shown);
            if (!shown) set_status_text(core::STATUSBAR_PART_SELECTION, L"");
        });
}

// ---------------------------------------------------------------------------------------
// Menus, texts and layout

void App::enable_command(int command, bool enabled, bool toolbar_too) {
    // hmenu is kept while the menu is detached in full screen, so items still change then.
    if (hmenu)
        EnableMenuItem(hmenu, static_cast<UINT>(command),
                       MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    if (toolbar_too && toolbar_main)
        toolbar_main->send_message(TB_ENABLEBUTTON, static_cast<WPARAM>(command),
                                   MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

void App::set_check(int command, bool checked) {
    if (hmenu)
        CheckMenuItem(hmenu, static_cast<UINT>(command),
                      MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

void App::update_menus() {
    const core::MenuStates s = core::menu_states(doc, job_running());
    static const int DOCUMENT_ITEMS[] = {
        IDM_REOPEN,
        IDM_SAVE,
        IDM_EXPORT_FOR_WEB,
        IDM_PRINT,
        IDM_CLOSE,
        IDM_COPY,
        IDM_SELECT_ALL,
        IDM_RESIZE,
        IDM_ROTATE_RIGHT,
        IDM_ROTATE_LEFT,
        IDM_ROTATE_180,
        IDM_FLIP_VERTICAL,
        IDM_FLIP_HORIZONTAL,
        IDM_CHANGE_DEPTH,
        IDM_CONVERT_RGB,
        IDM_CONVERT_GRAYSCALE,
        IDM_INVERT,
        IDM_AUTO_CONTRAST,
        IDM_EFFECT_LOMOGRAPH,
        IDM_EFFECT_SEPIA,
        IDM_EFFECT_POINTILIZE,
        IDM_EFFECT_POLAROID,
        IDM_EFFECT_VIGNETTE,
        IDM_FILTER_BLUR,
        IDM_FILTER_CONTOUR,
        IDM_FILTER_DETAIL,
        IDM_FILTER_EDGE_ENHANCE,
        IDM_FILTER_EMBOSS,
        IDM_FILTER_SHARPEN,
        IDM_FILTER_SMOOTH,
        IDM_FILTER_EQUALIZE,
        IDM_FILTER_PARAM_BRIGHTNESS,
        IDM_FILTER_PARAM_CONTRAST,
        IDM_FILTER_PARAM_GAMMA,
        IDM_FILTER_PARAM_GAUSSIAN_BLUR,
        IDM_FILTER_PARAM_POSTERIZE,
        IDM_FILTER_PARAM_SATURATION,
        IDM_FILTER_PARAM_SOLARIZE,
        IDM_FILTER_PARAM_UNSHARP_MASK,
        IDM_GRADATION_CURVE,
        IDM_IMAGE_INFOS,
        IDM_HISTOGRAM,
        IDM_ZOOM_IN,
        IDM_ZOOM_OUT,
        IDM_ORIGINAL_SIZE,
        IDM_ZOOM_FIT,
        IDM_COLOR_BALANCE,
    };
    // These calls leave the toolbar alone; its buttons are set in the block below, and undo
    // through its own event.
    for (int id : DOCUMENT_ITEMS)
        enable_command(id, s.document);
    // Play, frame stepping, alpha and palette items each follow their own flag from menu_states.
    enable_command(IDM_ANIM_TOGGLE_PLAY, s.play);
    for (int id : {IDM_FRAME_PREVIOUS, IDM_FRAME_NEXT, IDM_FRAME_PREVIOUS10, IDM_FRAME_NEXT10})
        enable_command(id, s.frames);
    enable_command(IDM_EXTRACT_ALPHA, s.alpha);
    enable_command(IDM_REMOVE_ALPHA, s.alpha);
    for (int id : {IDM_EDIT_PALETTE, IDM_EXPORT_PALETTE, IDM_IMPORT_PALETTE})
        enable_command(id, s.palette);
    update_browse_menus();
    update_file_menus();
    if (toolbar_main) {
        for (int id : {IDM_SAVE, IDM_PRINT, IDM_COPY, IDM_IMAGE_INFOS, IDM_ZOOM_IN, IDM_ZOOM_OUT})
            toolbar_main->send_message(TB_ENABLEBUTTON, static_cast<WPARAM>(id),
                                       MAKELPARAM(s.document ? TRUE : FALSE, 0));
        for (int id : {IDM_FRAME_PREVIOUS, IDM_FRAME_NEXT})
            toolbar_main->send_message(TB_ENABLEBUTTON, static_cast<WPARAM>(id),
                                       MAKELPARAM(s.frames ? TRUE : FALSE, 0));
    }
    // Locked last so the job's lock overrides whatever was enabled above.
    if (s.job_running) lock_menus_for_job();
}

void App::set_status_text(int part, const std::wstring& text) {
    if (statusbar) statusbar->set_text(text, part);
}

void App::update_window_title() {
    set_window_text(to_wide(core::window_title(doc.has_image(), doc.filename)));
}

// Without a picture nothing is written, and the earlier texts stay.
void App::update_status_infos() {
    if (!doc.img) return;
    set_status_text(core::STATUSBAR_PART_INFOS, to_wide(core::infos_text(*doc.img)));
    set_status_text(core::STATUSBAR_PART_MODE, to_wide(doc.img->mode_name()));
}

void App::update_status_selection() {
    set_status_text(core::STATUSBAR_PART_SELECTION,
                    to_wide(core::selection_text(selection_rect, canvas->zoom())));
}

bool App::toolbar_visible() const {
    return toolbar_main && shown(toolbar_main->hwnd);
}

int App::toolbar_height() const {
    return toolbar_main ? toolbar_main->height : 0;
}

// Sizes the canvas to the room that is left. With a client height of 600, a toolbar of 28, a
// status bar of 22 and a filmstrip of 100, the bottom passed to place_filmstrip is 578 and the
// canvas gets 450. Its position is not changed here (SWP_NOMOVE); it is set where the toolbar is
// shown or hidden.
void App::update_layout(std::optional<int> width, std::optional<int> height) {
    if (!canvas) return;
    if (!width || !height) {
        RECT rc = get_client_rect();
        width = rc.right;
        height = rc.bottom;
    }
    int h = *height;
    if (toolbar_visible()) h -= toolbar_height();
    int bottom = *height;
    if (statusbar && shown(statusbar->hwnd)) {
        RECT rc{};
        // The status bar's own height comes off both the canvas's room and the filmstrip's bottom.
        GetWindowRect(statusbar->hwnd, &rc);
        h -= rc.bottom - rc.top;
        bottom -= rc.bottom - rc.top;
    }
    place_filmstrip(*width, bottom);
    h -= filmstrip_height();
    // A window too small for the bars gives the canvas 0, not a negative height.
    canvas->set_window_pos(0, 0, *width, std::max(h, 0), nullptr,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<LRESULT> App::_on_WM_SIZE(HWND, WPARAM, LPARAM lparam) {
    const int width = LOWORD(lparam);
    // WM_SIZE carries the new client width and height in lparam's low and high words.
    update_layout(width, HIWORD(lparam));
    // The bars size themselves after the canvas; the status bar is given the new width.
    if (toolbar_main) toolbar_main->update_size();
    if (statusbar) statusbar->update_size(width);
    return std::nullopt;
}

std::optional<LRESULT> App::_on_WM_COMMAND(HWND, WPARAM wparam, LPARAM lparam) {
    const HWND control = reinterpret_cast<HWND>(lparam);
    // lparam is null for menus and accelerators. Notifications from child controls other than the
    // toolbar are not commands and are left alone.
    if (control != nullptr && !(toolbar_main && control == toolbar_main->hwnd)) return std::nullopt;
    // During a slideshow, every command goes to the slideshow's own handler.
    if (slideshow_) return slideshow_command(LOWORD(wparam));
    // Keys and menus alike: what would change the document waits for the running job.
    if (job_running() && !runs_during_job(LOWORD(wparam))) {
        refuse_during_job();
        return 0;
    }
    auto it = COMMAND_MESSAGE_MAP.find(LOWORD(wparam));
    if (it == COMMAND_MESSAGE_MAP.end()) return std::nullopt;
    // The running command is kept in current_command_, and the outer one is restored afterwards,
    // even when the handler throws, so nested commands see their own id.
    const int outer = std::exchange(current_command_, LOWORD(wparam));
    try {
        it->second();
    } catch (...) {
        current_command_ = outer;
        throw;
    }
    current_command_ = outer;
    return 0;
}

std::optional<LRESULT> App::_on_WM_DROPFILES(HWND, WPARAM wparam, LPARAM) {
    if (job_running()) {
        // The drop's handle is released even when the drop is refused.
        DragFinish(reinterpret_cast<HDROP>(wparam));
        refuse_during_job();
        return 0;
    }
    std::vector<std::wstring> paths = get_dropped_items(reinterpret_cast<HDROP>(wparam));
    if (!paths.empty()) {
        std::error_code ec;
        // Only the first dropped item is opened, and only when it is a regular file; the
        // error_code form does not throw on paths that cannot be checked.
        if (std::filesystem::is_regular_file(std::filesystem::path(paths[0]), ec))
            load_file(std::filesystem::path(paths[0]));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------
// View commands

void App::action_zoom_in() {
    // Zoom commands do nothing without a picture.
    if (doc.img) canvas->zoom_in();
}

void App::action_zoom_out() {
    if (doc.img) canvas->zoom_out();
}

void App::action_original_size() {
    if (doc.img) canvas->zoom_original_size();
}

void App::action_toggle_toolbar() {
    // Decided by the toolbar's real visibility, not by the menu check.
    const bool show_now = !toolbar_visible();
    toolbar_main->show(show_now ? SW_SHOW : SW_HIDE);
    RECT rc = get_client_rect();
    int room = rc.bottom;
    if (statusbar && shown(statusbar->hwnd)) {
        RECT sb{};
        GetWindowRect(statusbar->hwnd, &sb);
        room -= sb.bottom - sb.top;
    }
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED;
    if (show_now) {
        toolbar_main->update_size();
        // update_layout never moves the canvas, so its top is set here: below the toolbar when it
        // is shown, at 0 when it is hidden.
        canvas->set_window_pos(0, toolbar_height(), rc.right, std::max(room - toolbar_height(), 0),
                               nullptr, flags);
    } else {
        canvas->set_window_pos(0, 0, rc.right, std::max(room, 0), nullptr, flags);
    }
    // The canvas's height with the filmstrip below it.
    update_layout();
    // The menu check follows what was done.
    set_check(IDM_TOOLBAR, show_now);
}

void App::action_toggle_fullscreen() {
    // Flipped first; everything below reads the new value.
    is_fullscreen = !is_fullscreen;
    constexpr LONG_PTR FRAME_BITS =
        WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU;
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    if (is_fullscreen) {
        // Remembered so leaving full screen can return to a maximised window.
        fullscreen_from_maximized_ = IsZoomed(hwnd) != FALSE;
        statusbar->show(SW_HIDE);
        SetMenu(hwnd, nullptr);
        // Caption, frame and window buttons go, after the status bar was hidden and the menu
        // detached.
        SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~FRAME_BITS);
        if (fullscreen_from_maximized_) {
            // Maximised already, it would stay at the work area's size: it is given the whole
            // monitor, and its frame is drawn again without the caption.
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
            const RECT& m = info.rcMonitor;
            SetWindowPos(hwnd, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else {
            ShowWindow(hwnd, SW_MAXIMIZE);
        }
    } else {
        statusbar->show(SW_SHOW);
        SetWindowLongPtrW(hwnd, GWL_STYLE, style | FRAME_BITS);
        // The menu comes back from hmenu, which was kept while it was detached.
        SetMenu(hwnd, hmenu);
        if (fullscreen_from_maximized_) {
            // Back to the maximised window it was, caption and frame drawn again.
            ShowWindow(hwnd, SW_RESTORE);
            ShowWindow(hwnd, SW_MAXIMIZE);
            SetWindowPos(
                hwnd, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else {
            // SW_NORMAL restores the window from the maximised state full screen used.
            ShowWindow(hwnd, SW_NORMAL);
        }
        fullscreen_from_maximized_ = false;
    }
    // The status bar and menu changed, so the canvas is sized again.
    update_layout();
}

void App::action_toggle_dark() {
    const bool dark = !is_dark;
    apply_theme(dark);
    set_check(IDM_DARK, dark);
}

void App::action_toggle_state(int command, const char* key) {
    // toggle_state flips the stored flag and returns its new value, which becomes the menu check.
    set_check(command, core::toggle_state(state, key));
}

void App::action_window_color() {
    const COLORREF current = static_cast<COLORREF>(core::state_int(state, core::STATE_BG_COLOR));
    // Cancelling the dialog changes nothing.
    std::optional<COLORREF> chosen = show_color_dialog(current);
    if (!chosen) return;
    canvas->set_bgcolor(*chosen);
    // The state stores the COLORREF as an int, and BG_COLOR holds the same colour as RGB.
    state[core::STATE_BG_COLOR] = static_cast<int>(*chosen);
    BG_COLOR = CR_TO_RGB(*chosen);
    // Only a picture with alpha is converted again, after BG_COLOR holds the new colour.
    if (doc.img && imaging::mode_info(doc.img->mode()).has_alpha)
        canvas->update_hbitmap(image_to_hbitmap(*doc.img));
}

void App::action_about() {
    show_message_box(ABOUT_TEXT, L"About", MB_ICONINFORMATION | MB_OK);
}

// ---------------------------------------------------------------------------------------
// Quitting

bool App::save_prompt() {
    // Once answered, later calls do not ask again.
    if (save_prompt_answered_) return true;
    // With asking turned off, or with nothing changed, quitting goes on without a question.
    if (!core::state_bool(state, core::STATE_ASK_SAVE) || !is_dirty()) return true;
    int answer = show_message_box(L"Save changes?", to_wide(core::APP_NAME),
                                  MB_ICONQUESTION | MB_YESNOCANCEL);
    // Cancel keeps the window open: quit returns without closing.
    if (answer == IDCANCEL) return false;
    // A save that is cancelled or fails keeps the document: going on would lose the changes.
    if (answer == IDYES) return save_as();
    // No also goes on, discarding the changes.
    return true;
}

std::optional<LRESULT> App::quit() {
    // The placement stored is the window's own, not the slideshow's full screen.
    if (slideshow_) slideshow_end();
    if (!save_prompt()) return 0;  // the window stays open
    // The animation stops before settings are stored and the window closes.
    if (doc.is_playing) animation_stop();
    // Full screen is left first: the window's own rectangle and maximised state are stored.
    if (is_fullscreen) action_toggle_fullscreen();
    // Stored after full screen and the slideshow are left, so the normal window's placement is
    // what gets saved.
    store_settings();
    return MainWin::quit();
}
