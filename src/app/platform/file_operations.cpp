// The File menu's file operations over the shell and the file system.
#include "app/platform/file_operations.h"

#include <shellapi.h>
#include <shlobj.h>

#include <memory>

#include "winapp/scoped.h"

namespace file_ops {
namespace {

std::wstring name_of(const std::filesystem::path& file) {
    return L"\"" + file.filename().wstring() + L"\"";
}

int CALLBACK browse_callback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

}  // namespace

std::wstring error_reason(const std::filesystem::path& file, DWORD error) {
    const std::wstring name = name_of(file);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return name + L" is no longer there.";
        case ERROR_ACCESS_DENIED:
            return name + L" could not be changed: access is denied (read-only or protected).";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return name + L" is in use by another program.";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return L"A file named " + name + L" is there already.";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return L"There is not enough room on the disk for " + name + L".";
        case ERROR_WRITE_PROTECT:
            return L"The disk is write-protected.";
        default:
            break;
    }
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    winapp::ScopedLocal<wchar_t> owned(text);
    std::wstring reason = text ? text : L"";
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r'))
        reason.pop_back();
    if (reason.empty()) reason = L"error " + std::to_wstring(error);
    return name + L": " + reason;
}

std::optional<std::wstring> removal_problem(const std::filesystem::path& file,
                                            bool read_only_blocks) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return error_reason(file, GetLastError());
    if (read_only_blocks && (attributes & FILE_ATTRIBUTE_READONLY))
        return name_of(file) + L" is read-only.";
    // Opened for deletion with every sharing allowed: this fails only when a program holds the
    // file open without letting it be deleted, as deleting or moving it would.
    const HANDLE h =
        CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        winapp::ScopedHandle probe(h);
    } else {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
            error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return error_reason(file, error);
    }
    return std::nullopt;
}

Outcome recycle(HWND owner, const std::filesystem::path& file) {
    // The shell wants a list of paths, each ended by a NUL, the list by another.
    std::wstring from = file.wstring();
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.hwnd = owner;
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_ALLOWUNDO | FOF_SILENT | FOF_NOERRORUI;
    const int result = SHFileOperationW(&op);
    if (op.fAnyOperationsAborted) return Outcome::cancel();
    if (result != 0) {
        // The shell's own codes (DE_*) are no Windows error codes: the file tells what
        // happened.
        if (auto problem = removal_problem(file, false)) return Outcome::fail(*problem);
        return Outcome::fail(name_of(file) + L" could not be moved to the Recycle Bin (error " +
                             std::to_wstring(result) + L").");
    }
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return Outcome::cancel();
    return Outcome::ok();
}

Outcome delete_permanently(const std::filesystem::path& file) {
    if (!DeleteFileW(file.c_str())) return Outcome::fail(error_reason(file, GetLastError()));
    return Outcome::ok();
}

Outcome move_file(const std::filesystem::path& file, const std::filesystem::path& target) {
    if (!MoveFileExW(file.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return Outcome::fail(error_reason(target, error));
        return Outcome::fail(error_reason(file, error));
    }
    return Outcome::ok();
}

Outcome copy_file(const std::filesystem::path& file, const std::filesystem::path& target) {
    if (!CopyFileW(file.c_str(), target.c_str(), TRUE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return Outcome::fail(error_reason(target, error));
        return Outcome::fail(error_reason(
            GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES ? file : target, error));
    }
    return Outcome::ok();
}

std::optional<std::filesystem::path> pick_folder(HWND owner, const std::wstring& title,
                                                 const std::filesystem::path& start) {
    std::wstring initial;
    std::error_code ec;
    if (!start.empty() && std::filesystem::is_directory(start, ec)) initial = start.wstring();
    // The new-style dialog is made of shell objects.
    winapp::ScopedCom com;
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_USENEWUI;
    info.lpfn = browse_callback;
    info.lParam = initial.empty() ? 0 : reinterpret_cast<LPARAM>(initial.c_str());
    // The item ID list is the caller's, freed with CoTaskMemFree.
    std::unique_ptr<ITEMIDLIST, decltype(&CoTaskMemFree)> chosen(SHBrowseForFolderW(&info),
                                                                 &CoTaskMemFree);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path) || !path[0]) return std::nullopt;
    return std::filesystem::path(path);
}

void show_in_explorer(const std::filesystem::path& file) {
    const std::wstring args = L"/select,\"" + file.wstring() + L"\"";
    ShellExecuteW(nullptr, L"open", L"explorer.exe", args.c_str(), nullptr, SW_SHOWNORMAL);
}

Outcome set_wallpaper(const std::filesystem::path& picture) {
    std::wstring path = picture.wstring();
    if (!SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                               SPIF_UPDATEINIFILE | SPIF_SENDCHANGE))
        return Outcome::fail(L"The desktop background could not be set: " +
                             error_reason(picture, GetLastError()));
    return Outcome::ok();
}

}  // namespace file_ops
