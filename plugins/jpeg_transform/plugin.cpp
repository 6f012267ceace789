// The jpeg_transform plug-in: lossless rotation and flips of JPEG files from the Image menu.
#include <windows.h>

#include <cwchar>
#include <string>

#include "transform_file.h"
#include "velumo/plugin.h"

namespace {

using jpeg_transform::Op;
using jpeg_transform::Outcome;

constexpr wchar_t CAPTION[] = L"JPEG Transform";

// One menu command: caption is the menu text, in which & marks the access key, and op is what run
// passes to transform_file.
struct Item {
    const wchar_t* caption;
    const wchar_t* title;  // for its questions and errors
    Op op;
};

// An entry's index is the user value given to its handler in start, and commands[i] holds its
// command, so the order here is the only link between them.
constexpr Item ITEMS[] = {
    {L"JPEG: Rotate 90\u00B0 R&ight", L"Rotate 90\u00B0 Right", Op::rot_90},
    {L"JPEG: Rotate 90\u00B0 &Left", L"Rotate 90\u00B0 Left", Op::rot_270},
    {L"JPEG: Rotate 18&0\u00B0", L"Rotate 180\u00B0", Op::rot_180},
    {L"JPEG: Flip Hori&zontal", L"Flip Horizontal", Op::flip_h},
    {L"JPEG: Flip Ver&tical", L"Flip Vertical", Op::flip_v},
};
constexpr int ITEM_COUNT = sizeof ITEMS / sizeof ITEMS[0];

// Set in start; every other function here reads it, so none of them may run before start.
const VelumoHost* host = nullptr;
int commands[ITEM_COUNT] = {};

// Whether the file starts as a JPEG file does. The file decides, not the document: after an
// edit the document is a picture in memory, but the file on disk is still the JPEG one.
bool is_jpeg(const std::wstring& path) {
    // Sharing both reading and writing lets the check succeed while another program has the file
    // open.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char start[3] = {};
    DWORD got = 0;
    // FF D8 is the JPEG start-of-image marker, and the FF after it begins the next marker. A file
    // shorter than three bytes fails the got == 3 test and counts as not JPEG.
    const bool ok = ReadFile(file, start, 3, &got, nullptr) && got == 3 && start[0] == 0xFF &&
                    start[1] == 0xD8 && start[2] == 0xFF;
    CloseHandle(file);
    return ok;
}

// The document's file, when it is a JPEG file on disk.
std::wstring jpeg_file() {
    VelumoDocumentInfo info{};
    host->document_info(host->context, &info);
    if (!info.has_document) return {};
    // A first call with no buffer gives the length, terminator included. The second call must
    // return the same count, or the name changed between the calls and nothing is returned.
    const size_t n = host->document_file_name(host->context, nullptr, 0);
    if (n == 0) return {};
    std::wstring name(n, L'\0');
    if (host->document_file_name(host->context, name.data(), n) != n) return {};
    name.resize(n - 1);
    return is_jpeg(name) ? name : std::wstring();
}

void update_items(void*) {
    // Runs on every image change and reads the file's first bytes each time.
    const bool enabled = !jpeg_file().empty();
    for (int command : commands)
        host->enable_command(host->context, command, enabled ? 1 : 0);
}

int ask(const std::wstring& text, const wchar_t* title) {
    return host->message_box(host->context, text.c_str(), title, MB_ICONQUESTION | MB_OKCANCEL);
}

void run(void* user, int) {
    const Item& item = ITEMS[reinterpret_cast<intptr_t>(user)];
    const std::wstring path = jpeg_file();
    if (path.empty()) return;

    VelumoDocumentInfo info{};
    host->document_info(host->context, &info);
    // reload_file at the end replaces the document with the file from disk, so unsaved edits are
    // lost; the question comes first.
    if (info.is_dirty &&
        ask(L"The picture has changes that are not saved. The file on disk is transformed and "
            L"opened again, so these changes are lost.",
            item.title) != IDOK)
        return;

    jpeg_transform::Result result = jpeg_transform::transform_file(path, item.op, false);
    if (result.outcome == Outcome::needs_trim) {
        // The same choice Windows' own viewers offer; the picture is never damaged silently.
        if (ask(L"The width or height of this picture is not a whole number of JPEG blocks "
                L"(8 or 16 pixels), so the edge blocks cannot be moved without loss.\n\n"
                L"Choose OK to trim the partial blocks (at most 15 pixels at an edge) and go on, "
                L"or Cancel to leave the file as it is.",
                item.title) != IDOK)
            return;
        // The file is read from disk again. With trimming allowed, jt_transform does not return
        // JT_NEEDS_TRIM, so this result is either done or failed.
        result = jpeg_transform::transform_file(path, item.op, true);
    }
    if (result.outcome != Outcome::done) {
        const std::wstring text = result.error + L"\n\nThe file was not changed.";
        host->message_box(host->context, text.c_str(), item.title, MB_ICONERROR | MB_OK);
        return;
    }
    host->reload_file(host->context, path.c_str());
}

int start(const VelumoHost* h, wchar_t* error, size_t capacity) {
    host = h;
    // An entry with command 0 and no caption goes in before the items; if it fails, the Image menu
    // is reported missing.
    if (host->add_menu_item(host->context, VELUMO_MENU_IMAGE, 0, nullptr) != VELUMO_OK) {
        std::wcsncpy(error, L"The Image menu is missing.", capacity);
        return VELUMO_FAILED;
    }
    for (int i = 0; i < ITEM_COUNT; ++i) {
        commands[i] = host->new_command(host->context);
        if (host->add_menu_item(host->context, VELUMO_MENU_IMAGE, commands[i], ITEMS[i].caption) !=
                VELUMO_OK ||
            host->set_command_handler(host->context, commands[i], run,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(i))) !=
                VELUMO_OK) {
            std::wcsncpy(error, L"The menu items could not be added.", capacity);
            return VELUMO_FAILED;
        }
    }
    // Registered so the items follow the document; the direct call sets their state for a document
    // that is already open.
    host->on_image_changed(host->context, update_items, nullptr);
    update_items(nullptr);
    return VELUMO_OK;
}

constexpr VelumoPlugin PLUGIN{VELUMO_PLUGIN_API_VERSION, start};

}  // namespace

extern "C" VELUMO_PLUGIN_EXPORT const VelumoPlugin* Plugin(void) {
    return &PLUGIN;
}
