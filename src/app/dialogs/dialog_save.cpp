// The Save dialog: the options panel's controls, kept to the chosen type, read into the choices
// that core turns into the written file.
#include "app/dialogs/dialog_save.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/platform/utils.h"
#include "app/resources.h"
#include "core/document/save_document.h"
#include "core/formats/jxl_save.h"
#include "core/formats/save_rules.h"
#include "core/latest_job.h"
#include "winapp/wait_cursor.h"

namespace dialogs::save {
namespace {

// Every control of a format's group, the ones shown together when its type is chosen.
const std::map<std::string_view, std::vector<int>>& groups() {
    static const std::map<std::string_view, std::vector<int>> g{
        {"AVIF", {IDC_AVIF_STC1, IDC_AVIF_TRB1, IDC_AVIF_STC2, IDC_AVIF_CBO1, IDC_AVIF_CHK_ANIM}},
        {"DDS", {IDC_DDS_STC1, IDC_DDS_CBO1}},
        {"GIF", {IDC_GIF_STC1, IDC_GIF_CBO1, IDC_GIF_CHK1, IDC_GIF_CHK_ANIM}},
        {"ICNS", {IDC_ICNS_CHK_SIZES}},
        {"ICO", {IDC_ICO_CHK_PACKED, IDC_ICO_CHK_SIZES}},
        {"JPEG",
         {IDC_JPEG_STC1, IDC_JPEG_TRB1, IDC_JPEG_STC2, IDC_JPEG_CBO1, IDC_JPEG_CHK1,
          IDC_JPEG_CHK2}},
        {"JPEG2000", {IDC_JPEG2000_STC1, IDC_JPEG2000_TRB1, IDC_JPEG2000_CHK1}},
        {"JXL",
         {IDC_JXL_STC1, IDC_JXL_TRB1, IDC_JXL_STC_QUALITY, IDC_JXL_STC_NOTE, IDC_JXL_STC2,
          IDC_JXL_CBO1, IDC_JXL_CHK1, IDC_JXL_CHK_ANIM}},
        {"PDF",
         {IDC_PDF_STC1, IDC_PDF_EDIT_TITLE, IDC_PDF_STC2, IDC_PDF_EDIT_AUTHOR, IDC_PDF_STC3,
          IDC_PDF_EDIT_RES, IDC_PDF_CHK_ALL}},
        {"PNG",
         {IDC_PNG_STC1, IDC_PNG_CBO1, IDC_PNG_STC2, IDC_PNG_TRB1, IDC_PNG_CHK1, IDC_PNG_CHK_ANIM}},
        {"TIFF", {IDC_TIFF_TRB1, IDC_TIFF_CBO1, IDC_TIFF_STC1, IDC_TIFF_STC2, IDC_TIFF_CHK_ALL}},
        {"WEBP", {IDC_WEBP_STC1, IDC_WEBP_TRB1, IDC_WEBP_CHK1, IDC_WEBP_CHK_ANIM}},
    };
    return g;
}

// Posted to the panel when the look at the document's JPEG file is done.
constexpr UINT WM_SAVE_JPEG_CHECKED = WM_APP + 0x58;

// One run of the dialog: what the panel starts from and what it gives back.
struct Panel {
    App* main = nullptr;
    int initial_index = 0;
    core::SaveChoices choices;
    // Whether a lossless JPEG XL will hold the document's JPEG file: looked at on a worker
    // (reading the file and libjxl's check take a moment for a large photo), shown once known.
    std::unique_ptr<core::LatestJob<bool>> jpeg_check;
    bool keeps_jpeg = false;
};

LRESULT send(HWND panel, int id, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
    return SendDlgItemMessageW(panel, id, msg, wparam, lparam);
}

void fill_list(HWND panel, int id, const std::vector<std::string_view>& texts, int selected) {
    for (std::string_view text : texts)
        send(panel, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(to_wide(text).c_str()));
    send(panel, id, CB_SETCURSEL, static_cast<WPARAM>(selected));
}

void set_slider(HWND panel, int id, int pos) {
    send(panel, id, TBM_SETPOS, TRUE, pos);
}

void enable(HWND panel, int id, bool on) {
    EnableWindow(GetDlgItem(panel, id), on ? TRUE : FALSE);
}

void check(HWND panel, int id, bool on) {
    send(panel, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

bool checked(HWND panel, int id) {
    return send(panel, id, BM_GETCHECK) == BST_CHECKED;
}

int slider(HWND panel, int id) {
    return static_cast<int>(send(panel, id, TBM_GETPOS));
}

int list(HWND panel, int id) {
    return static_cast<int>(send(panel, id, CB_GETCURSEL));
}

void init_panel(HWND panel, const App& main, int initial_index) {
    const imaging::Image& img = *main.doc.img;
    const bool can_play = main.doc.can_play;
    const bool has_frames = main.doc.has_frames;
    const bool several_sizes = core::has_several_sizes(img);

    set_slider(panel, IDC_AVIF_TRB1, 75);
    fill_list(panel, IDC_AVIF_CBO1, core::AVIF_SUBSAMPLING_TEXTS, 2);
    enable(panel, IDC_AVIF_CHK_ANIM, can_play);
    fill_list(panel, IDC_DDS_CBO1, core::DDS_PIXEL_FORMAT_TEXTS, 0);
    fill_list(panel, IDC_GIF_CBO1, core::GIF_COLOR_TEXTS, 0);
    enable(panel, IDC_GIF_CHK_ANIM, can_play);
    for (int id : {IDC_ICNS_CHK_SIZES, IDC_ICO_CHK_SIZES}) {
        enable(panel, id, !several_sizes);
        if (!several_sizes) check(panel, id, true);
    }
    set_slider(panel, IDC_JPEG_TRB1, 75);
    fill_list(panel, IDC_JPEG_CBO1, core::JPEG_SUBSAMPLING_TEXTS, 0);
    set_slider(panel, IDC_JPEG2000_TRB1, 100);
    send(panel, IDC_JXL_TRB1, TBM_SETRANGE, FALSE, MAKELPARAM(1, core::JXL_QUALITY_MAX));
    set_slider(panel, IDC_JXL_TRB1, core::JXL_QUALITY_DEFAULT);
    fill_list(
        panel, IDC_JXL_CBO1,
        std::vector<std::string_view>(core::JXL_EFFORT_TEXTS.begin(), core::JXL_EFFORT_TEXTS.end()),
        core::JXL_EFFORT_DEFAULT - 1);
    enable(panel, IDC_JXL_CHK_ANIM, can_play);
    const std::wstring title = main.doc.filename.empty() ? L"" : main.doc.filename.stem().wstring();
    SetDlgItemTextW(panel, IDC_PDF_EDIT_TITLE, title.c_str());
    const wchar_t* user = _wgetenv(L"USERNAME");
    SetDlgItemTextW(panel, IDC_PDF_EDIT_AUTHOR, user ? user : L"");
    SetDlgItemTextW(panel, IDC_PDF_EDIT_RES, L"");
    enable(panel, IDC_PDF_CHK_ALL, has_frames);
    fill_list(panel, IDC_PNG_CBO1, core::PNG_COLOR_TEXTS, 0);
    send(panel, IDC_PNG_TRB1, TBM_SETRANGEMAX, FALSE, 9);
    set_slider(panel, IDC_PNG_TRB1, 6);
    enable(panel, IDC_PNG_CHK_ANIM, can_play);
    fill_list(panel, IDC_TIFF_CBO1, core::TIFF_COMPRESSION_TEXTS, 0);
    set_slider(panel, IDC_TIFF_TRB1, 75);
    enable(panel, IDC_TIFF_CHK_ALL, has_frames);
    set_slider(panel, IDC_WEBP_TRB1, 80);
    enable(panel, IDC_WEBP_CHK_ANIM, can_play);
    (void)initial_index;
}

// The JPEG XL group's state: lossless greys the quality; its line below the slider says what
// the quality means, or while lossless, whether the original JPEG is kept.
void update_jxl(HWND panel, const Panel& state, bool shown) {
    const bool lossless = checked(panel, IDC_JXL_CHK1);
    enable(panel, IDC_JXL_STC1, !lossless);
    enable(panel, IDC_JXL_TRB1, !lossless);
    SetDlgItemTextW(panel, IDC_JXL_STC_QUALITY,
                    to_wide(core::jxl_quality_text(slider(panel, IDC_JXL_TRB1))).c_str());
    SetDlgItemTextW(panel, IDC_JXL_STC_NOTE, to_wide(core::JXL_JPEG_NOTE).c_str());
    const bool note = lossless && state.keeps_jpeg && !checked(panel, IDC_JXL_CHK_ANIM);
    ShowWindow(GetDlgItem(panel, IDC_JXL_STC_QUALITY), shown && !lossless ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(panel, IDC_JXL_STC_NOTE), shown && note ? SW_SHOW : SW_HIDE);
}

void show_group(HWND panel, const Panel& state, int filter_index) {
    const std::string_view format = core::save_format_at(filter_index);
    for (const auto& [name, ids] : groups())
        for (int id : ids)
            ShowWindow(GetDlgItem(panel, id), name == format ? SW_SHOW : SW_HIDE);
    update_jxl(panel, state, format == "JXL");
}

// Starts the look at the document's file when it may be a JPEG a lossless file can keep.
void check_jpeg(HWND panel, Panel& state) {
    const core::PictureOrigin origin = state.main->doc.origin;
    if (origin.format != "JPEG" || origin.edited || origin.file.empty()) return;
    state.jpeg_check = std::make_unique<core::LatestJob<bool>>(
        [panel] { PostMessageW(panel, WM_SAVE_JPEG_CHECKED, 0, 0); });
    state.jpeg_check->submit([origin] {
        try {
            return core::jpeg_source_of(origin).has_value();
        } catch (const std::exception&) {
            return false;
        }
    });
}

bool jxl_shown(HWND panel) {
    return IsWindowVisible(GetDlgItem(panel, IDC_JXL_TRB1)) != FALSE;
}

std::string edit_text(HWND panel, int id) {
    return to_utf8(dialog_item_text(panel, id, MAX_PATH - 1));
}

// The chosen type's options; throws imaging::Error for an entry that cannot be used.
core::SaveChoices collect(HWND panel, int filter_index) {
    core::SaveChoices c;
    c.format = std::string(core::save_format_at(filter_index));
    const std::string_view f = c.format;
    if (f == "AVIF") {
        c.avif = {slider(panel, IDC_AVIF_TRB1), list(panel, IDC_AVIF_CBO1),
                  checked(panel, IDC_AVIF_CHK_ANIM)};
    } else if (f == "DDS") {
        c.dds.pixel_format = list(panel, IDC_DDS_CBO1);
    } else if (f == "GIF") {
        c.gif = {list(panel, IDC_GIF_CBO1), checked(panel, IDC_GIF_CHK1),
                 checked(panel, IDC_GIF_CHK_ANIM)};
    } else if (f == "ICNS") {
        c.icns.all_sizes = checked(panel, IDC_ICNS_CHK_SIZES);
    } else if (f == "ICO") {
        c.ico = {checked(panel, IDC_ICO_CHK_PACKED), checked(panel, IDC_ICO_CHK_SIZES)};
    } else if (f == "JPEG") {
        c.jpeg = {slider(panel, IDC_JPEG_TRB1), list(panel, IDC_JPEG_CBO1),
                  checked(panel, IDC_JPEG_CHK1), checked(panel, IDC_JPEG_CHK2)};
    } else if (f == "JPEG2000") {
        c.jpeg2000 = {checked(panel, IDC_JPEG2000_CHK1), slider(panel, IDC_JPEG2000_TRB1)};
    } else if (f == "JXL") {
        c.jxl = {slider(panel, IDC_JXL_TRB1), list(panel, IDC_JXL_CBO1) + 1,
                 checked(panel, IDC_JXL_CHK1), checked(panel, IDC_JXL_CHK_ANIM)};
    } else if (f == "PDF") {
        c.pdf = {edit_text(panel, IDC_PDF_EDIT_TITLE), edit_text(panel, IDC_PDF_EDIT_AUTHOR),
                 core::pdf_resolution_from_text(edit_text(panel, IDC_PDF_EDIT_RES)),
                 checked(panel, IDC_PDF_CHK_ALL)};
    } else if (f == "PNG") {
        c.png = {list(panel, IDC_PNG_CBO1), slider(panel, IDC_PNG_TRB1),
                 checked(panel, IDC_PNG_CHK1), checked(panel, IDC_PNG_CHK_ANIM)};
    } else if (f == "TIFF") {
        c.tiff = {list(panel, IDC_TIFF_CBO1), slider(panel, IDC_TIFF_TRB1),
                  checked(panel, IDC_TIFF_CHK_ALL)};
    } else if (f == "WEBP") {
        c.webp = {slider(panel, IDC_WEBP_TRB1), checked(panel, IDC_WEBP_CHK1),
                  checked(panel, IDC_WEBP_CHK_ANIM)};
    }
    return c;
}

UINT_PTR handle(HWND panel, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lparam);
        SetWindowLongPtrW(panel, DWLP_USER, ofn->lCustData);
    }
    auto* state = reinterpret_cast<Panel*>(GetWindowLongPtrW(panel, DWLP_USER));
    if (!state) return FALSE;
    switch (msg) {
        case WM_INITDIALOG:
            init_panel(panel, *state->main, state->initial_index);
            show_group(panel, *state, state->initial_index);
            check_jpeg(panel, *state);
            return FALSE;
        case WM_SAVE_JPEG_CHECKED:
            if (state->jpeg_check) {
                if (auto done = state->jpeg_check->take()) state->keeps_jpeg = done->result;
                update_jxl(panel, *state, jxl_shown(panel));
            }
            return TRUE;
        case WM_HSCROLL:
            if (reinterpret_cast<HWND>(lparam) == GetDlgItem(panel, IDC_JXL_TRB1))
                update_jxl(panel, *state, jxl_shown(panel));
            return FALSE;
        case WM_NOTIFY: {
            const auto* notify = reinterpret_cast<const OFNOTIFYW*>(lparam);
            if (notify->hdr.code == CDN_TYPECHANGE) {
                show_group(panel, *state, static_cast<int>(notify->lpOFN->nFilterIndex));
            } else if (notify->hdr.code == CDN_FILEOK) {
                try {
                    state->choices = collect(panel, static_cast<int>(notify->lpOFN->nFilterIndex));
                } catch (const std::exception& e) {
                    // The dialog stays open for the entry to be corrected.
                    state->main->show_message_box(to_wide(e.what()), L"Invalid Settings",
                                                  MB_ICONERROR | MB_OK, GetParent(panel));
                    SetWindowLongPtrW(panel, DWLP_MSGRESULT, 1);
                    return TRUE;
                }
            }
            return FALSE;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) == CBN_SELCHANGE)
                enable(panel, IDC_TIFF_TRB1,
                       list(panel, IDC_TIFF_CBO1) == core::TIFF_COMPRESSION_JPEG);
            if (HIWORD(wparam) == BN_CLICKED &&
                (LOWORD(wparam) == IDC_JXL_CHK1 || LOWORD(wparam) == IDC_JXL_CHK_ANIM))
                update_jxl(panel, *state, jxl_shown(panel));
            return FALSE;
        default:
            return FALSE;
    }
}

UINT_PTR CALLBACK hook(HWND panel, UINT msg, WPARAM wparam, LPARAM lparam) {
    try {
        return handle(panel, msg, wparam, lparam);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save dialog: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "save dialog: unknown error\n");
    }
    return FALSE;
}

}  // namespace

std::optional<Chosen> choose(App& main) {
    if (!main.doc.img) return std::nullopt;
    Panel panel;
    panel.main = &main;
    panel.initial_index = core::initial_save_filter_index(main.doc.img->format());
    const std::wstring initial = core::initial_save_path(main.doc.filename).wstring();
    std::optional<std::wstring> path = main.show_save_file_dialog(
        L"Save", L"", main.filter_save, initial,
        OFN_ENABLESIZING | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK,
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DLG_SETTINGS_SAVE), hook,
        static_cast<DWORD>(panel.initial_index), reinterpret_cast<LPARAM>(&panel));
    if (!path) return std::nullopt;
    return Chosen{std::filesystem::path(*path), panel.choices};
}

std::optional<Saved> show(App& main) {
    std::optional<Chosen> chosen = choose(main);
    if (!chosen) return std::nullopt;
    winapp::WaitCursor wait;
    imaging::Image& img = *main.doc.img;
    const std::filesystem::path source = main.doc.filename;
    core::save_document(
        img, chosen->path, chosen->choices, [&] { return core::following_frames(img, source); },
        main.doc.origin);
    return Saved{chosen->path, chosen->choices.format};
}

}  // namespace dialogs::save
