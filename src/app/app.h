// App: the program's main window. It owns the document, the toolbar, the canvas with its
// selection and the status bar, routes every menu, accelerator and toolbar command to its
// handler, and keeps menus, title and status texts in step with the document.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/filmstrip.h"
#include "app/browse/folder_browser.h"
#include "app/view/image.h"
#include "core/background_job.h"
#include "core/browse/folder_browse.h"
#include "core/browse/slideshow.h"
#include "core/document/document.h"
#include "core/document/state.h"
#include "core/geometry.h"
#include "core/view/frame_allowance.h"
#include "core/view/wheel_input.h"
#include "core/view/win_rect.h"
#include "imaging/image.h"
#include "winapp/controls/statusbar.h"
#include "winapp/controls/toolbar.h"
#include "winapp/mainwin.h"
#include "winapp/scoped.h"

class Canvas;
class Selection;
namespace core {
enum class EditRecipe;
enum class BrowseStep;
}  // namespace core

// Undo history and memory: the status text of an edit or a step through the history that
// could not get its memory.
inline constexpr wchar_t NOT_ENOUGH_MEMORY[] = L"Not enough memory for this operation";

class App : public winapp::MainWin {
  public:
    // args: the command-line arguments after the program path; the first one is opened.
    explicit App(std::vector<std::wstring> args);
    ~App() override;

    // The document (image, file name, history, frame flags) and the settings.
    core::Document doc;
    core::State state;
    bool is_fullscreen = false;
    // The selection in view coordinates (image pixels x zoom), kept from the selection window.
    core::Rect selection_rect;
    // The Open and Save dialogs' filter texts.
    std::wstring filter_open;
    std::wstring filter_save;
    // Page set-up in hundredths of a millimetre: A4 with 10 mm sides, 15 mm top and bottom.
    POINT pt_print_paper_size{21000, 29700};
    RECT rc_print_margins{1000, 1500, 1000, 1500};
    // Printing: the printer, paper and orientation last confirmed in the page set-up, which
    // the print dialog starts from (for the run only, as paper and margins).
    winapp::PrinterChoice print_printer;
    // Highest command identifier in use; plug-ins allocate above it.
    int idm_last = 1000;

    std::unique_ptr<winapp::ToolBar> toolbar_main;
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Selection> selection;
    std::unique_ptr<winapp::StatusBar> statusbar;
    std::map<int, std::function<void()>> COMMAND_MESSAGE_MAP;

    bool is_dirty() const { return doc.is_dirty(); }

    // Opening and closing.
    void load_file(std::filesystem::path filename);
    // `ask_save` false: the caller has asked about unsaved changes already.
    void load_image(imaging::ImagePtr img, bool ask_save = true);
    core::WinRect get_win_rect_for_image();
    void update_window_title();
    void update_status_infos();
    void update_status_selection();
    void update_menus();
    void update_layout(std::optional<int> width = {}, std::optional<int> height = {});

    // How an edit's result is shown: keeping zoom and scroll, at zoom 1, or as a freshly
    // opened file is (window fitted or zoom to fit).
    enum class EditView { keep, zoom_1, fit };
    // An edit's result becomes the document: pushed on the history, shown as `view` says
    // (an image of another size than the shown one is never shown with `keep`), size and
    // mode texts and menus refreshed.
    void apply_edit(imaging::Image result, EditView view = EditView::keep);
    // Runs `compute` under the wait cursor and applies its result. Nothing changes when it
    // returns nothing or an empty image, or when the library refuses the document's mode; a
    // result that cannot get its memory, and any other failure of the library (a picture too
    // large to show), is reported in status part 0 and leaves the document as it was. True
    // when the result became the document. Dialogs that confirm an edit go through here too,
    // so that a failure reads the same wherever it happens.
    // `compute` gets the document's picture; on a large picture it runs on the worker (see
    // start_job), so it owns everything else it reads (captures by value). True then when
    // the job started: its result becomes the document when it arrives.
    using EditCompute = std::function<std::optional<imaging::Image>(const imaging::Image&)>;
    bool run_edit(EditCompute compute, EditView view = EditView::keep);

    // Animation and frames.
    void animation_play();
    void animation_stop();
    void animation_goto(int frame);

    // Quits unless the save prompt is cancelled; writes the settings.
    std::optional<LRESULT> quit() override;

    // Saving: the Save dialog and the write; true when a file was written, false when the user
    // cancelled or writing failed (told in a message box; the document is as it was).
    bool save_as();

    // Command handlers.
    void action_new();
    void action_open();
    void action_save();
    void action_export_for_web();
    void action_close();
    void action_page_setup();
    void action_print();
    void action_reopen();
    void action_undo();
    void action_redo();
    void action_copy();
    void action_paste();
    void action_crop();
    void action_select_all();
    void action_resize();
    void action_rotate_right();
    void action_flip_vertical();
    void action_flip_horizontal();
    void action_change_depth();
    void action_convert_rgb();
    void action_convert_grayscale();
    void action_extract_alpha();
    void action_remove_alpha();
    void action_invert();
    void action_auto_contrast();
    void action_color_balance();
    void action_edit_palette();
    void action_export_palette();
    void action_import_palette();
    void action_filter(int filter_index);
    void action_filter_equalize();
    void action_filter_param(int command);
    void action_gradation_curve();
    void action_effect_lomograph();
    void action_effect_sepia();
    void action_effect_pointilize();
    void action_effect_polaroid();
    void action_effect_vignette();
    void action_image_infos();
    void action_histogram();
    void action_zoom_in();
    void action_zoom_out();
    void action_original_size();
    void action_toggle_play();
    void action_skip_frames(int n);
    void action_toggle_fullscreen();
    void action_toggle_dark();
    void action_toggle_toolbar();
    void action_toggle_state(int command, const char* key);
    void action_window_color();
    void action_manage_plugins();
    void action_about();
    void action_notices();

    // Folder browsing: stepping through the pictures of the document's folder, the nearest
    // ones decoded ahead.
    void action_next_image();
    void action_previous_image();
    void action_first_image();
    void action_last_image();
    std::unique_ptr<FolderBrowser> folder_browser;

    // Plug-ins: the folder "plugins" beside the program; starting the enabled ones found in
    // a folder (the constructor does it for that one); the plug-ins started.
    static std::filesystem::path plugins_folder();
    void load_plugins(const std::filesystem::path& folder);
    std::vector<std::shared_ptr<struct VelumoContext>> plugins;

  private:
    // A file given on the command line, being decoded on another thread while the window is
    // built; load_file takes it instead of reading the file again.
    // The file is opened there as the document will be, with its display bitmap over
    // `background`.
    struct Prefetched {
        imaging::ImagePtr img;
        DisplayBitmap bitmap;
        imaging::Rgb background;
    };
    // A large JPEG decoded small, to be shown while the full decode goes on.
    struct QuickPreview {
        imaging::Image image;
        core::Size full;  // the size of the picture it stands for
        imaging::Rgb background;
        // Made on the preview's thread when the window told it the view's size in time: the
        // image enlarged to that size, ready to show.
        DisplayBitmap bitmap;
    };
    // The size a picture gets in the view when it is opened (see opening_view_size).
    using ViewSizeOf = std::function<core::Size(core::Size picture)>;
    // What the window hands the decoding thread once it waits for the file: the display
    // bitmap's memory, made meanwhile on the waiting thread, and the size the picture will be
    // shown at, for the reduced copy. Either may be missing.
    struct ShowAhead {
        DisplaySection section;
        std::optional<core::Size> view;
    };
    struct Prefetch {
        std::filesystem::path path;
        std::future<Prefetched> result;
        // Not valid when no preview was asked for.
        std::future<std::optional<QuickPreview>> preview;
        // Awaited by the decoding thread once the file is decoded. Declared after the futures:
        // a Prefetch dropped unanswered breaks the promise, which frees the thread, before
        // `result` waits for it (the same for `preview_view` and `preview`).
        std::promise<ShowAhead> ahead;
        bool ahead_wanted = false;
        // Awaited by the preview's thread once it has decoded, for making its bitmap there.
        std::promise<ViewSizeOf> preview_view;
        bool preview_view_wanted = false;
        // large_stated_size, once read.
        bool stated_read = false;
        std::optional<core::Size> stated;
        // fit_ahead, once done: the window rectangle from before.
        bool fitted = false;
        std::optional<RECT> fitted_from;
        // Opened upright as its EXIF orientation says (the setting when it was started).
        bool auto_rotate = true;
    };
    static std::optional<Prefetch> prefetch_first(const std::vector<std::wstring>& args,
                                                  const core::State& loaded);
    // Starts decoding `path` on another thread, and when `state` asks for quick previews, its
    // quick preview on a third.
    static Prefetch read_ahead(std::filesystem::path path, imaging::Rgb background,
                               const core::State& state);
    // The same over the background colour that `state` names.
    static Prefetch read_ahead(std::filesystem::path path, const core::State& state);

    // The settings are read before the window exists: its placement comes from them.
    App(std::vector<std::wstring> args, core::State loaded);
    App(std::vector<std::wstring> args, core::State loaded, std::optional<Prefetch> first);

    void build_command_map();
    void create_toolbar();
    void attach_selection();
    // "Save changes?" when asked for and the document is dirty; false when cancelled.
    bool save_prompt();
    // Undo (or redo): the focused edit field's text, else the document's history.
    void step_history(bool forward);
    // The status bar's seven parts, for the first document after none.
    void show_document_parts();
    // Shows the document after it became `img`: fitted window or zoom to fit.
    void show_document(bool move_window);
    // The same with the document's display bitmap made already, which the canvas takes over.
    void show_document(bool move_window, DisplayBitmap&& bitmap);
    // Hands a named bitmap on, as above; `bitmap` is left empty.
    void show_document(bool move_window, DisplayBitmap& bitmap) {
        show_document(move_window, std::move(bitmap));
    }
    // Loads the document's bitmap at zoom 1 after another icon size was chosen.
    void show_size_change(int index, int count);
    void show_frames_text(const std::wstring& text);
    // A one-click edit of the Image or Filter menu through its per-mode recipe.
    void run_edit_recipe(core::EditRecipe recipe);
    void set_status_text(int part, const std::wstring& text);
    void png_preparation();
    // After a seek: the frame's palette comes fresh from the file, so its transparent entry
    // gets the background colour of load time again.
    void restore_transparent_entry();
    void animation_tick();
    void show_frame_menu();
    void enable_command(int command, bool enabled, bool toolbar_too = false);
    void set_check(int command, bool checked);
    bool toolbar_visible() const;
    int toolbar_height() const;

    std::optional<LRESULT> _on_WM_SIZE(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_COMMAND(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_NOTIFY(HWND hwnd, WPARAM wparam, LPARAM lparam);
    std::optional<LRESULT> _on_WM_DROPFILES(HWND hwnd, WPARAM wparam, LPARAM lparam);

    // The desktop's work area, taken once at start.
    core::Rect rc_desktop_;
    // The toolbar's image strips and disabled-state list; they outlive the toolbar.
    winapp::ScopedBitmap toolbar_bitmap_;
    winapp::ScopedBitmap toolbar_bitmap_dark_;
    winapp::ScopedImageList toolbar_disabled_;
    // The colour put into a palette's transparent entry when the file was loaded.
    imaging::Rgb transparent_bg_;
    std::optional<Prefetch> prefetched_;
    // The next frame a playback tick shows (used modulo the frame count).
    int play_next_ = 0;

    // Folder browsing.
    void init_browse();
    void browse(core::BrowseStep step);
    // Tells the browser which file is on show and enables the four steps.
    void update_browse_menus();

    // --- Colour management and quick preview of large photos ---
  public:
    // View > Color Management: pictures with a colour profile shown as their profile says, or
    // their values sent to the screen as they are. The document never changes.
    void action_toggle_color_management();
    // View > Auto-Rotate by EXIF Orientation: photos opened upright, or as their pixels are
    // stored. An unchanged document is opened again at once to show the difference.
    void action_toggle_auto_rotate();
    // When the last quick preview reached the screen; measured by the display benchmark.
    std::chrono::steady_clock::time_point quick_preview_shown{};

  private:
    core::WinRect get_win_rect_for_size(core::Size size);
    // Whether opening `path` may begin with a quick preview: quick previews are on and the
    // file is named as a JPEG that can be read on another thread.
    bool wants_quick_preview(const std::filesystem::path& path) const;
    // Shows `bitmap` as the document's picture, or as a stand-in for a picture of
    // `stand_in_for` (with no bitmap: only the layout for it), with the document's window
    // fitting or zoom to fit.
    void show_picture(bool move_window, DisplayBitmap&& bitmap,
                      std::optional<core::Size> stand_in_for);
    // While a large picture is being read into an empty window: the window and canvas take the
    // size its header states, so the picture arrives without a change of layout. Returns the
    // window rectangle from before, for undo_quick_preview, or nullopt when nothing changed;
    // done once (later calls return the same).
    std::optional<RECT> fit_ahead(Prefetch& prefetch);
    // The picture size the file's header states, when the picture is large enough to be worth
    // preparing for and within what its file and the pixel budget allow; read once.
    static std::optional<core::Size> large_stated_size(Prefetch& prefetch);
    // Answers the decoding thread of `prefetch` (see ShowAhead), once.
    void give_ahead(Prefetch& prefetch);
    // Tells the preview's thread of `prefetch` the view it will be shown in, once.
    void give_preview_view(Prefetch& prefetch);
    // The size a picture gets in the view when it is opened, as show_document chooses it.
    ViewSizeOf opening_view_size();
    // Shows the preview of a file being read, when one is ready before the file; returns the
    // window rectangle from before, for undo_quick_preview.
    std::optional<RECT> show_quick_preview(Prefetch& prefetch);
    // The file could not be read after all: the former document comes back, window and all.
    void undo_quick_preview(const RECT& window);
    // The full picture of `prefetch`. While a camera raw file develops behind its preview (for
    // seconds) the window paints, and so is not taken for hung; it handles nothing else.
    Prefetched wait_for_picture(Prefetch& prefetch);

    // --- The window: wheel, fit, arrow keys, display scale, monitors, end of session ---
  public:
    void action_zoom_fit();
    void action_rotate_left();
    void action_rotate_180();
    void action_wheel_mode(core::WheelMode mode);
    void action_arrow_key(core::ArrowKey key, bool ctrl);
    core::WheelMode wheel_mode() const;
    // Double-click at canvas pixel `at`: 100 % around it from fitted, else fitted.
    void toggle_fit_at(POINT at);
    // The DPI of the window's monitor, its work area, and the room the window takes around
    // the canvas there (frame, caption, menu, toolbar, status bar).
    int window_dpi() const;
    core::Rect work_area() const;
    core::FrameAllowance frame_allowance() const;
    // Writes placement, theme and toolbar into the settings and the settings to the registry.
    void store_settings();

  private:
    void init_window_behaviour();
    void attach_canvas_input();
    void set_wheel_checks();
    void on_wheel(bool horizontal, WPARAM wparam, LPARAM lparam);
    void on_dpi_changed(int dpi, const RECT& suggested);
    core::WheelAccumulator wheel_vertical_;
    core::WheelAccumulator wheel_horizontal_;
    // Full screen was entered from a maximised window, which it gives back.
    bool fullscreen_from_maximized_ = false;
    // --- Sort orders, file operations and the slideshow ---
  public:
    // View > Sort By: the order of folder steps and of the slideshow, kept in the settings.
    void action_sort(core::SortKey key);
    void action_sort_descending();
    // File menu operations on the document's file. Delete (Shift held: for good) and Move
    // show the next picture of the folder afterwards (the previous at the end, none when none
    // is left); a failure leaves the file and says why in status part 0.
    void action_delete_file();
    void action_rename_file();
    void action_copy_to_folder();
    void action_move_to_folder();
    void action_show_in_explorer();
    void action_set_wallpaper();
    // The folder picker of Copy To Folder and Move To Folder: the shell's, unless replaced
    // (tests choose their folder here). Gets the title and the folder last chosen.
    std::function<std::optional<std::filesystem::path>(const std::wstring& title,
                                                       const std::filesystem::path& start)>
        pick_folder;

    // View > Slideshow: the dialog, then the slideshow.
    void action_slideshow();
    // Starts a slideshow from the document through its folder, full screen; nothing when the
    // document has no file or the save prompt is cancelled.
    void slideshow_start(const core::SlideshowSettings& settings);
    // Ends it: the window comes back as it was before, with the picture last shown.
    void slideshow_end();
    bool in_slideshow() const { return slideshow_ != nullptr; }
    bool slideshow_paused() const { return slideshow_ && slideshow_->paused; }

  private:
    struct SlideshowRun {
        core::SlideshowOrder order;
        core::SlideshowSettings settings;
        bool paused = false;
        // The interval is over while an animation has not played through: the next picture
        // comes when it has.
        bool waiting_for_animation = false;
        UINT_PTR timer = 0;           // 0: none set
        std::filesystem::path first;  // the document when the slideshow started
        uint64_t seed = 0;            // of the shuffle
        // The window before: full screen or not, toolbar, placement, canvas colour.
        bool was_fullscreen = false;
        bool had_toolbar = false;
        WINDOWPLACEMENT placement{};
    };
    std::unique_ptr<SlideshowRun> slideshow_;
    // The save prompt was answered for the document being left (the slideshow's start, or a
    // file operation before it shows the next picture): load_file does not ask again.
    bool save_prompt_answered_ = false;

    void init_file_commands();
    void init_slideshow();
    // Enables the file operations and the slideshow for the document.
    void update_file_menus();
    void update_sort_menus();
    // Opens the first of `candidates` that can be shown, from the picture decoded ahead when
    // there is one, as a folder step does; files that fail are named in status part 0. True
    // when one became the document.
    bool open_first_of(const std::vector<std::filesystem::path>& candidates);
    // After the document's file left its folder (deleted, moved): the next picture of `files`
    // (the list from before), else none.
    void show_after_removal(std::span<const std::filesystem::path> files,
                            const std::filesystem::path& removed);
    // Copy To Folder and Move To Folder: the folder picked, remembered in the settings.
    std::optional<std::filesystem::path> choose_target_folder(const std::wstring& title);
    void slideshow_schedule();
    void slideshow_step(bool forward, bool automatic);
    void slideshow_toggle_pause();
    // The animation timer's turn: the slideshow may be waiting for it to play through.
    void slideshow_frame_shown();
    // Keys and clicks while the slideshow runs; WM_COMMAND of accelerators too.
    std::optional<LRESULT> slideshow_command(int command);

    // --- Filmstrip ---
  public:
    // View > Filmstrip: the strip of the folder's thumbnails shown or hidden.
    void action_toggle_filmstrip();
    std::unique_ptr<Filmstrip> filmstrip;

  private:
    void init_filmstrip();
    // Whether the strip is on show: chosen and not in full screen.
    bool filmstrip_wanted() const;
    // The strip's height when it is on show, else 0.
    int filmstrip_height() const;
    // Shows or hides the strip as wanted, across the client area's bottom above the status
    // bar, whose top is at `bottom`.
    void place_filmstrip(int width, int bottom);
    // Gives the strip the folder's list and the document.
    void refresh_filmstrip();

    // --- Long jobs on a worker: edits of large pictures, saving, copying ---
  public:
    // What the worker does: runs there on what it owns (never touching a window) and returns
    // what the window's thread then does with the result (apply it, or tell its failure).
    using JobWork = std::function<std::function<void()>()>;
    // Starts `work` on the worker with `text` in status part 0, the busy cursor over the
    // window and the commands that would change the document off until its result has been
    // applied. False, and the user told, when a job runs already.
    bool start_job(std::wstring text, JobWork work);
    bool job_running() const { return job_ && job_->busy(); }
    // Runs the window's messages until the running job's result has been applied (for tests
    // and scripts that go on from the result; nothing when no job runs).
    void finish_job();
    // The status text of a job started by the command being handled: "{verb} {menu item}…".
    std::wstring running_text(std::string_view verb) const;

  private:
    void init_jobs();
    // A command that waits for the running job: a beep, and the job's text stays on show.
    void refuse_during_job();
    // Whether `command` may run while a job works on the document (it only looks at it).
    static bool runs_during_job(int command);
    // The menu items and buttons that wait for the job, off (update_menus calls it).
    void lock_menus_for_job();
    // An edit that failed (its exception): told as run_edit tells it.
    void report_edit_failure(std::exception_ptr error);
    // Hands an edit of the document's picture to the worker; `retried` after a first try ran
    // out of memory.
    void start_edit_job(EditCompute compute, EditView view, std::wstring text, bool retried);
    std::unique_ptr<core::BackgroundJob<std::function<void()>>> job_;
    std::wstring job_text_;
    // The command being handled (WM_COMMAND), for the job's text.
    int current_command_ = 0;
};

// The work areas of the connected monitors.
std::vector<core::Rect> monitor_work_areas();

// The process's command-line arguments after the program path.
std::vector<std::wstring> command_line_args();
