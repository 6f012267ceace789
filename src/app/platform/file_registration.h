// Registering velumo.exe with Windows as an image viewer (the registry entries of
// core/formats/file_registration.h) and removing that again, for the current user or, with
// administrator rights, for all users; and the command lines that do it:
// `velumo.exe /register [/allusers]` and `velumo.exe /unregister [/allusers]`, run by the
// installer and its uninstaller and by a user of the portable copy.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Writes the entries under `root` (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE) for `exe`, then
// tells the shell that associations changed. Returns an empty text, or what failed.
std::wstring register_file_types(HKEY root, const std::filesystem::path& exe);
std::wstring unregister_file_types(HKEY root);

// The exit code when `args` is one of the registration command lines (after doing it), else
// nullopt: the program starts as usual. Failures are written to the error output and shown
// in a message box unless `/S` (silent) is among the arguments.
std::optional<int> run_registration_command(const std::vector<std::wstring>& args);
