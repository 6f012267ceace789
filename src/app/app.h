// The application object: owns the main window and runs the message loop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class App {
  public:
    // args: the command-line arguments after the program name.
    explicit App(std::vector<std::wstring> args);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    HWND hwnd() const { return hwnd_; }

    // Runs the message loop until the window is closed; the result is the exit code.
    int run();

  private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(UINT msg, WPARAM wparam, LPARAM lparam);

    std::vector<std::wstring> args_;
    HINSTANCE hinstance_ = nullptr;
    HICON icon_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HWND hwnd_ = nullptr;
};

// Splits the process command line into arguments (without the program name).
std::vector<std::wstring> command_line_args();
