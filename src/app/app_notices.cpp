// App: the third-party notices, THIRD-PARTY-NOTICES.txt beside velumo.exe, opened in the
// user's text editor.
#include "app/app.h"

#include <shellapi.h>

#include "app/platform/program_path.h"

void App::action_notices() {
    const std::filesystem::path notices = program_folder() / L"THIRD-PARTY-NOTICES.txt";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(notices, ec)) {
        show_message_box(L"The notices file is missing: " + notices.wstring(),
                         L"Third-Party Notices", MB_ICONERROR | MB_OK);
        return;
    }
    // ShellExecute's result is greater than 32 on success.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(hwnd, L"open", notices.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
        show_message_box(L"Cannot open " + notices.wstring(), L"Third-Party Notices",
                         MB_ICONERROR | MB_OK);
}
