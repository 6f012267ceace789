// Checking the shared libraries before first use.
#include "app/platform/shared_libraries.h"

#include <windows.h>

#include <string>

#include "app/platform/program_path.h"
#include "velumo_shared_libraries.h"

namespace {

constexpr const wchar_t* SHARED_LIBRARIES[] = {VELUMO_SHARED_LIBRARIES nullptr};

}  // namespace

bool shared_libraries_present() {
    const std::filesystem::path folder = program_folder();
    std::wstring missing;
    for (const wchar_t* const* name = SHARED_LIBRARIES; *name; ++name) {
        // From the program's folder only, where the installer and the zip put them.
        const std::wstring path = (folder / *name).wstring();
        // Loaded once here; the delay-load helper finds it already in the process.
        if (!LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
            missing += std::wstring(L"\n    ") + *name;
    }
    if (missing.empty()) return true;
    const std::wstring text =
        L"Velumo cannot start because these libraries are missing from "
        L"its folder (" +
        folder.wstring() + L"):\n" + missing +
        L"\n\nReinstall Velumo, or put the libraries back beside "
        L"velumo.exe.";
    MessageBoxW(nullptr, text.c_str(), L"Velumo: missing libraries", MB_ICONERROR | MB_OK);
    return false;
}
