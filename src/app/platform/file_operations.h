// The shell and file-system calls of the File menu's file operations: to the Recycle Bin
// (with the shell's confirmation), deleted for good, renamed, copied and moved without ever
// replacing another file, and why one of them could not be done, in words.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace file_ops {

// What became of an operation: done, cancelled by the user (at the shell's confirmation), or
// failed with the reason (a sentence for the status bar that names the file).
struct Outcome {
    enum Kind { done, cancelled, failed } kind = done;
    std::wstring reason;
    static Outcome ok() { return {done, {}}; }
    static Outcome cancel() { return {cancelled, {}}; }
    static Outcome fail(std::wstring text) { return {failed, std::move(text)}; }
};

// Why `file` cannot be deleted or moved now, when something is known to stand in the way:
// it is gone, read-only (`read_only_blocks`) or held open by a program that does not let it be
// deleted. Nothing when the way looks clear.
std::optional<std::wstring> removal_problem(const std::filesystem::path& file,
                                            bool read_only_blocks);

// The reason for a failed call on `file`, from GetLastError's code.
std::wstring error_reason(const std::filesystem::path& file, DWORD error);

// To the Recycle Bin through the shell, which asks as Explorer does (`owner` its window).
Outcome recycle(HWND owner, const std::filesystem::path& file);
// Deleted for good (the caller has asked).
Outcome delete_permanently(const std::filesystem::path& file);
// Renamed or moved to `target`, which must not exist (another volume: copied, then removed).
Outcome move_file(const std::filesystem::path& file, const std::filesystem::path& target);
// Copied to `target`, which must not exist.
Outcome copy_file(const std::filesystem::path& file, const std::filesystem::path& target);

// The folder picker of Copy To Folder and Move To Folder, starting at `start` when it exists.
std::optional<std::filesystem::path> pick_folder(HWND owner, const std::wstring& title,
                                                 const std::filesystem::path& start);

// Opens an Explorer window on the file's folder with the file selected.
void show_in_explorer(const std::filesystem::path& file);

// Makes `picture` (a BMP, JPEG or PNG file) the desktop background, for this and later
// sessions; the reason when Windows refuses.
Outcome set_wallpaper(const std::filesystem::path& picture);

}  // namespace file_ops
