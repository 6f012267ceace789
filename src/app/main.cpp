// Program entry: one App, its message loop, its exit code.
#include <windows.h>

#include <cstdio>
#include <exception>

#include "app/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        App app(command_line_args());
        return app.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo: %s\n", e.what());
        return 1;
    }
}
