// Program entry: the registration command lines, the check for the shared libraries, then
// one App, its message loop, its exit code.
#include <windows.h>

#include <cstdio>
#include <exception>

#include "app/app.h"
#include "app/platform/file_registration.h"
#include "app/platform/shared_libraries.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        const std::vector<std::wstring> args = command_line_args();
        if (std::optional<int> code = run_registration_command(args)) return *code;
        if (!shared_libraries_present()) return 1;
        App app(args);
        return app.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: %s\n", e.what());
        return 1;
    }
}
