// The application object: owns the main window and runs the message loop.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/image.h"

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
    void open_first_argument();
    void paint();

    std::vector<std::wstring> args_;
    HINSTANCE hinstance_ = nullptr;
    HICON icon_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HWND hwnd_ = nullptr;
    // The opened picture as 24-bit bottom-up rows (BGR, rows padded to 4 bytes).
    std::vector<uint8_t> dib_;
    int dib_width_ = 0;
    int dib_height_ = 0;
};

// Splits the process command line into arguments (without the program name).
std::vector<std::wstring> command_line_args();
