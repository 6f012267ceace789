// The plug-in host: the C table a plug-in works through, and the guard around every call into
// a plug-in.
#include "app/plugin_host.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <system_error>
#include <utility>

#include "app/app.h"
#include "app/platform/utils.h"
#include "core/constants.h"
#include "core/ui/plugin_list.h"
#include "imaging/ops/convert.h"

// One started plug-in: what it registered, so that all of it can be taken back.
struct VelumoContext {
    App* app = nullptr;
    std::string name;
    VelumoHost table{};
    std::vector<int> commands;
    std::vector<winapp::ListenerId> listeners;
    std::vector<std::pair<UINT, winapp::CallbackId>> callbacks;
    // False once the plug-in failed: nothing calls into it any more.
    bool active = true;
};

namespace {

// ---------------------------------------------------------------------------------------
// Crash guard. A plug-in is foreign code: an access violation or similar fault inside it
// jumps back to the guard around the call, which reports it, instead of ending the program.
// Guards nest (a plug-in's command may reload a file, which tells other plug-ins).

thread_local void** guard_top = nullptr;

bool is_fault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_STACK_OVERFLOW:
        case STATUS_STACK_BUFFER_OVERRUN:
            return true;
        default:
            return false;
    }
}

thread_local DWORD guard_code = 0;

LONG CALLBACK fault_handler(EXCEPTION_POINTERS* info) {
    if (!guard_top || !is_fault(info->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    guard_code = info->ExceptionRecord->ExceptionCode;
    void** target = guard_top;
    __builtin_longjmp(target, 1);
}

// Runs `call(arg)`; the fault code when it faulted, else 0.
__attribute__((noinline)) DWORD call_guarded(void (*call)(void*), void* arg) {
    static PVOID handler = AddVectoredExceptionHandler(1, fault_handler);
    (void)handler;
    void* buffer[5];
    void** volatile outer = guard_top;
    if (__builtin_setjmp(buffer) == 0) {
        guard_top = buffer;
        call(arg);
        guard_top = outer;
        return 0;
    }
    guard_top = outer;
    return guard_code;
}

template <class F>
DWORD guarded(F&& f) {
    return call_guarded([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

std::wstring fault_text(DWORD code) {
    wchar_t text[160];
    std::swprintf(text, 160, L"The plug-in crashed (exception 0x%08lX) and has been disabled.",
                  static_cast<unsigned long>(code));
    return text;
}

// ---------------------------------------------------------------------------------------
// Taking a plug-in back.

// `erase_handlers` false: one of its handlers may be running; the handlers stay in the
// command table and do nothing once the plug-in is inactive.
void withdraw(VelumoContext& ctx, bool erase_handlers = true) {
    ctx.active = false;
    App& app = *ctx.app;
    for (int command : ctx.commands) {
        if (erase_handlers) app.COMMAND_MESSAGE_MAP.erase(command);
        DeleteMenu(app.hmenu, static_cast<UINT>(command), MF_BYCOMMAND);
    }
    for (winapp::ListenerId id : ctx.listeners)
        app.disconnect(core::EVENT_IMAGE_CHANGED, id);
    for (const auto& [msg, id] : ctx.callbacks)
        app.unregister_message_callback(msg, id);
    ctx.commands.clear();
    ctx.listeners.clear();
    ctx.callbacks.clear();
}

// A plug-in that crashed after start: told once, withdrawn, and left out from the next start.
void fail_running(VelumoContext& ctx, DWORD code) {
    withdraw(ctx, false);
    core::StateList enabled = core::state_list(ctx.app->state, core::STATE_PLUGINS);
    core::set_plugin_enabled(enabled, ctx.name, false);
    ctx.app->state[core::STATE_PLUGINS] = std::move(enabled);
    ctx.app->show_message_box(fault_text(code), L"Plugin " + to_wide(ctx.name),
                              MB_ICONERROR | MB_OK);
}

// ---------------------------------------------------------------------------------------
// The host functions. None lets an exception out into the plug-in.

template <class F>
int host_call(VelumoContext* ctx, F&& f) {
    if (!ctx || !ctx->active) return VELUMO_FAILED;
    try {
        return f(*ctx) ? VELUMO_OK : VELUMO_FAILED;
    } catch (const std::exception&) {
        return VELUMO_FAILED;
    }
}

int host_new_command(VelumoContext* ctx) {
    if (!ctx || !ctx->active) return 0;
    const int command = ++ctx->app->idm_last;
    ctx->commands.push_back(command);
    return command;
}

bool owns(const VelumoContext& ctx, int command) {
    return std::find(ctx.commands.begin(), ctx.commands.end(), command) != ctx.commands.end();
}

int host_add_menu_item(VelumoContext* ctx, int menu, int command, const wchar_t* caption) {
    return host_call(ctx, [&](VelumoContext& c) {
        HMENU popup = GetSubMenu(c.app->hmenu, menu);
        if (!popup) return false;
        if (command == 0) {
            // A separator gets an identifier of its own, so that it can be taken back too.
            const int id = host_new_command(&c);
            return AppendMenuW(popup, MF_SEPARATOR, static_cast<UINT_PTR>(id), nullptr) != 0;
        }
        if (!owns(c, command) || !caption) return false;
        return AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(command), caption) != 0;
    });
}

void host_enable_command(VelumoContext* ctx, int command, int enabled) {
    host_call(ctx, [&](VelumoContext& c) {
        if (!owns(c, command)) return false;
        EnableMenuItem(c.app->hmenu, static_cast<UINT>(command),
                       MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        return true;
    });
}

int host_set_command_handler(VelumoContext* ctx, int command, VelumoCommandHandler handler,
                             void* user) {
    return host_call(ctx, [&](VelumoContext& c) {
        if (!owns(c, command) || !handler) return false;
        c.app->COMMAND_MESSAGE_MAP[command] = [&c, command, handler, user] {
            if (!c.active) return;
            if (DWORD code = guarded([&] { handler(user, command); })) fail_running(c, code);
        };
        return true;
    });
}

int host_on_image_changed(VelumoContext* ctx, VelumoEventHandler handler, void* user) {
    return host_call(ctx, [&](VelumoContext& c) {
        if (!handler) return false;
        c.listeners.push_back(
            c.app->connect(core::EVENT_IMAGE_CHANGED, [&c, handler, user](const auto&) {
                if (!c.active) return;
                if (DWORD code = guarded([&] { handler(user); })) fail_running(c, code);
            }));
        return true;
    });
}

int host_on_message(VelumoContext* ctx, unsigned int message, VelumoMessageHandler handler,
                    void* user) {
    return host_call(ctx, [&](VelumoContext& c) {
        if (!handler) return false;
        const winapp::CallbackId id = c.app->register_message_callback(
            message,
            [&c, message, handler, user](HWND hwnd, WPARAM wparam,
                                         LPARAM lparam) -> std::optional<LRESULT> {
                if (!c.active) return std::nullopt;
                intptr_t result = 0;
                int answered = 0;
                if (DWORD code = guarded([&] {
                        answered = handler(user, hwnd, message, wparam, lparam, &result);
                    })) {
                    fail_running(c, code);
                    return std::nullopt;
                }
                if (answered) return static_cast<LRESULT>(result);
                return std::nullopt;
            });
        c.callbacks.emplace_back(message, id);
        return true;
    });
}

void host_document_info(VelumoContext* ctx, VelumoDocumentInfo* info) {
    if (!info) return;
    *info = VelumoDocumentInfo{};
    host_call(ctx, [&](VelumoContext& c) {
        const imaging::ImagePtr& img = c.app->doc.img;
        if (!img) return false;
        info->has_document = 1;
        info->width = img->width();
        info->height = img->height();
        const std::string_view mode = img->mode_name();
        const std::string format = img->format();
        std::memcpy(info->mode, mode.data(), std::min(mode.size(), sizeof info->mode - 1));
        std::memcpy(info->format, format.data(), std::min(format.size(), sizeof info->format - 1));
        info->is_dirty = c.app->is_dirty() ? 1 : 0;
        return true;
    });
}

size_t host_document_file_name(VelumoContext* ctx, wchar_t* buffer, size_t capacity) {
    if (!ctx || !ctx->active || ctx->app->doc.filename.empty()) return 0;
    const std::wstring name = ctx->app->doc.filename.wstring();
    const size_t needed = name.size() + 1;
    if (buffer && capacity >= needed) std::wmemcpy(buffer, name.c_str(), needed);
    return needed;
}

bool layout_size(int width, int height, int layout, size_t& size) {
    if (width <= 0 || height <= 0 || (layout != VELUMO_PIXELS_RGB && layout != VELUMO_PIXELS_RGBA))
        return false;
    size = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (size > SIZE_MAX / 4) return false;
    size *= static_cast<size_t>(layout);
    return true;
}

int host_document_pixels(VelumoContext* ctx, int layout, uint8_t* buffer, size_t size) {
    return host_call(ctx, [&](VelumoContext& c) {
        const imaging::ImagePtr& img = c.app->doc.img;
        size_t needed = 0;
        if (!img || !buffer || !layout_size(img->width(), img->height(), layout, needed) ||
            size < needed)
            return false;
        const imaging::Mode mode =
            layout == VELUMO_PIXELS_RGB ? imaging::Mode::RGB : imaging::Mode::RGBA;
        const imaging::Image converted =
            img->mode() == mode ? img->copy() : imaging::convert(*img, mode);
        const size_t row = static_cast<size_t>(img->width()) * static_cast<size_t>(layout);
        for (int y = 0; y < converted.height(); ++y)
            std::memcpy(buffer + row * static_cast<size_t>(y), converted.row(y), row);
        return true;
    });
}

int host_replace_document(VelumoContext* ctx, int width, int height, int layout,
                          const uint8_t* pixels, size_t size) {
    return host_call(ctx, [&](VelumoContext& c) {
        size_t needed = 0;
        if (!c.app->doc.img || !pixels || !layout_size(width, height, layout, needed) ||
            size < needed)
            return false;
        imaging::Image result(
            layout == VELUMO_PIXELS_RGB ? imaging::Mode::RGB : imaging::Mode::RGBA, width, height);
        const size_t row = static_cast<size_t>(width) * static_cast<size_t>(layout);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.row(y), pixels + row * static_cast<size_t>(y), row);
        c.app->apply_edit(std::move(result), App::EditView::keep);
        return true;
    });
}

int host_reload_file(VelumoContext* ctx, const wchar_t* path) {
    return host_call(ctx, [&](VelumoContext& c) {
        if (!path || !*path) return false;
        App& app = *c.app;
        // The plug-in has dealt with unsaved changes: "Save changes?" would offer to write the
        // old picture over the file the plug-in just changed.
        core::StateValue ask = app.state[core::STATE_ASK_SAVE];
        app.state[core::STATE_ASK_SAVE] = false;
        app.load_file(std::filesystem::path(path));
        app.state[core::STATE_ASK_SAVE] = std::move(ask);
        return app.doc.img && app.doc.filename == std::filesystem::path(path);
    });
}

int host_message_box(VelumoContext* ctx, const wchar_t* text, const wchar_t* caption,
                     unsigned int type) {
    if (!ctx || !ctx->active) return 0;
    try {
        return ctx->app->show_message_box(text ? text : L"", caption ? caption : L"", type);
    } catch (const std::exception&) {
        return 0;
    }
}

std::wstring system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}

}  // namespace

std::vector<std::string> plugin_folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(to_utf8(it->path().filename().wstring()));
    return names;
}

std::shared_ptr<VelumoContext> start_plugin(App& app, const std::filesystem::path& folder,
                                            const std::string& name, std::wstring& error) {
    const std::filesystem::path entry = folder / std::filesystem::path(to_wide(name));
    std::error_code ec;
    // A folder holds "<name>.dll"; a DLL may also sit in the plug-in folder by itself.
    const std::filesystem::path dll = std::filesystem::is_directory(entry, ec)
                                          ? entry / std::filesystem::path(to_wide(name) + L".dll")
                                          : entry;
    // Libraries the DLL needs are looked for beside it; a missing one is told here, not by a
    // system box.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD load_error = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (!module) {
        error = L"The plug-in could not be loaded from \"" + dll.wstring() + L"\": " +
                system_error_text(load_error);
        return nullptr;
    }
    auto factory = reinterpret_cast<VelumoPluginFactory>(
        reinterpret_cast<void*>(GetProcAddress(module, "Plugin")));
    if (!factory) {
        FreeLibrary(module);
        error = L"\"" + dll.wstring() + L"\" is not a Velumo plug-in: it has no function Plugin.";
        return nullptr;
    }

    auto ctx = std::make_shared<VelumoContext>();
    ctx->app = &app;
    ctx->name = name;
    const VelumoPlugin* plugin = nullptr;
    if (DWORD code = guarded([&] { plugin = factory(); })) {
        // The module stays loaded: after a fault nothing is known about its state.
        error = fault_text(code);
        return nullptr;
    }
    if (!plugin || !plugin->start) {
        FreeLibrary(module);
        error = L"The plug-in did not describe itself.";
        return nullptr;
    }
    if (const uint32_t wanted = plugin->api_version; wanted > VELUMO_PLUGIN_API_VERSION) {
        FreeLibrary(module);  // `plugin` points into the module: not used after this
        error = L"The plug-in needs version " + std::to_wstring(wanted) +
                L" of the plug-in interface, but this Velumo offers version " +
                std::to_wstring(VELUMO_PLUGIN_API_VERSION) +
                L". It has been disabled; install a version of it made for this Velumo.";
        return nullptr;
    }

    VelumoHost& t = ctx->table;
    t.version = VELUMO_PLUGIN_API_VERSION;
    t.size = sizeof(VelumoHost);
    t.context = ctx.get();
    t.main_window = app.hwnd;
    t.main_menu = app.hmenu;
    t.new_command = host_new_command;
    t.add_menu_item = host_add_menu_item;
    t.enable_command = host_enable_command;
    t.set_command_handler = host_set_command_handler;
    t.on_image_changed = host_on_image_changed;
    t.on_message = host_on_message;
    t.document_info = host_document_info;
    t.document_file_name = host_document_file_name;
    t.document_pixels = host_document_pixels;
    t.replace_document = host_replace_document;
    t.reload_file = host_reload_file;
    t.message_box = host_message_box;

    wchar_t text[512] = {};
    int result = VELUMO_FAILED;
    if (DWORD code = guarded([&] { result = plugin->start(&ctx->table, text, 512); })) {
        withdraw(*ctx);
        error = fault_text(code);
        return nullptr;
    }
    if (result != VELUMO_OK) {
        withdraw(*ctx);
        FreeLibrary(module);
        text[511] = L'\0';
        error = *text ? std::wstring(text) : std::wstring(L"The plug-in could not start.");
        return nullptr;
    }
    return ctx;
}
