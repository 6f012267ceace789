// The raw import dialog: proposes, checks and decodes through core::raw_import; here only the
// controls are read and written.
#include "app/dialogs/dialog_raw_open.h"

#include <array>
#include <fstream>
#include <iterator>
#include <new>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/dialogs/modal_dialog.h"
#include "app/resources.h"
#include "core/formats/raw_import.h"

namespace dialogs::raw_open {
namespace {

// The depth radio buttons in core::RAW_BPPS order, the order they are tested on OK.
constexpr std::array<int, core::RAW_BPPS.size()> BPP_BUTTONS{
    IDC_RAW_RBN_BPP_1,  IDC_RAW_RBN_BPP_8,  IDC_RAW_RBN_BPP_16,
    IDC_RAW_RBN_BPP_24, IDC_RAW_RBN_BPP_32, IDC_RAW_RBN_BPP_48,
    IDC_RAW_RBN_BPP_64, IDC_RAW_RBN_BPP_96, IDC_RAW_RBN_BPP_128};

constexpr int EDIT_CHARS = static_cast<int>(core::RAW_EDIT_CHARS);

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool checked(HWND dialog, int id) {
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

void init(HWND dialog, uint64_t file_size) {
    CheckDlgButton(dialog, IDC_RAW_CHK_INTERLEAVED, BST_CHECKED);
    const core::RawProposal proposal = core::propose_raw_layout(file_size);
    for (size_t i = 0; i < BPP_BUTTONS.size(); ++i)
        if (core::RAW_BPPS[i] == proposal.bpp) CheckDlgButton(dialog, BPP_BUTTONS[i], BST_CHECKED);
    if (proposal.width)
        SetDlgItemTextW(dialog, IDC_RAW_EDIT_WIDTH, std::to_wstring(*proposal.width).c_str());
    if (proposal.height)
        SetDlgItemTextW(dialog, IDC_RAW_EDIT_HEIGHT, std::to_wstring(*proposal.height).c_str());
}

// The edit the user has to correct after an error.
int edit_to_fix(const core::RawError& error, const core::RawLayout& layout) {
    if (error == core::RAW_ERROR_HEADER) return IDC_RAW_EDIT_HEADER;
    if (error == core::RAW_ERROR_NOT_ENOUGH || error == core::RAW_ERROR_DECODE ||
        error == core::RAW_ERROR_UNREADABLE)
        return 0;
    return layout.width < 1 ? IDC_RAW_EDIT_WIDTH : IDC_RAW_EDIT_HEIGHT;
}

// The decoded image, or nothing after an error was told (the dialog stays open).
std::optional<imaging::Image> confirm(App& main, HWND dialog, const std::filesystem::path& path) {
    core::RawLayout layout;
    const auto fail = [&](const core::RawError& error, int edit) {
        show_input_error(main, dialog, error.text, error.caption);
        if (edit) focus_item(dialog, edit);
        return std::nullopt;
    };
    if (std::optional<core::RawError> error = core::read_raw_sizes(
            dialog_item_text(dialog, IDC_RAW_EDIT_WIDTH, EDIT_CHARS),
            dialog_item_text(dialog, IDC_RAW_EDIT_HEIGHT, EDIT_CHARS),
            dialog_item_text(dialog, IDC_RAW_EDIT_HEADER, EDIT_CHARS), layout)) {
        const auto width =
            core::raw_edit_number(dialog_item_text(dialog, IDC_RAW_EDIT_WIDTH, EDIT_CHARS));
        layout.width = width.value_or(0);
        return fail(*error, edit_to_fix(*error, layout));
    }
    layout.bpp = core::RAW_DEFAULT_BPP;
    for (size_t i = 0; i < BPP_BUTTONS.size(); ++i)
        if (checked(dialog, BPP_BUTTONS[i])) {
            layout.bpp = core::RAW_BPPS[i];
            break;
        }
    layout.interleaved = checked(dialog, IDC_RAW_CHK_INTERLEAVED);
    layout.bgr = checked(dialog, IDC_RAW_CHK_BGR);
    layout.alpha = checked(dialog, IDC_RAW_CHK_ALPHA);
    layout.big_endian = checked(dialog, IDC_RAW_CHK_BE);
    layout.vertical_flip = checked(dialog, IDC_RAW_CHK_VERTICAL_FLIP);
    layout.cmyk = layout.bpp == 32 && checked(dialog, IDC_RAW_CHK_CMYK);

    HCURSOR cursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    std::optional<std::vector<uint8_t>> bytes;
    std::variant<imaging::Image, core::RawError> result;
    try {
        bytes = read_file(path);
        if (bytes) result = core::decode_raw(*bytes, layout);
    } catch (const std::bad_alloc&) {
        bytes.reset();
    }
    SetCursor(cursor);
    if (!bytes) return fail(core::RAW_ERROR_UNREADABLE, 0);
    if (const core::RawError* error = std::get_if<core::RawError>(&result)) return fail(*error, 0);
    return std::get<imaging::Image>(std::move(result));
}

}  // namespace

std::optional<imaging::Image> show(App& main, const std::filesystem::path& filename) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(filename, ec);
    const uint64_t file_size = ec ? 0 : static_cast<uint64_t>(size);
    std::optional<imaging::Image> image;
    run_modal_dialog(main, IDD_DLG_RAW_OPEN,
                     [&](HWND dialog, UINT msg, WPARAM wparam, LPARAM) -> std::optional<INT_PTR> {
                         if (msg == WM_INITDIALOG) {
                             init(dialog, file_size);
                             return std::nullopt;
                         }
                         if (msg != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return std::nullopt;
                         if (LOWORD(wparam) == IDOK) {
                             image = confirm(main, dialog, filename);
                             if (image) EndDialog(dialog, 1);
                             return TRUE;
                         }
                         if (LOWORD(wparam) == IDCANCEL) {
                             EndDialog(dialog, 0);
                             return TRUE;
                         }
                         return std::nullopt;
                     });
    return image;
}

}  // namespace dialogs::raw_open
