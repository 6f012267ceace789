// WaitCursor: the hourglass for as long as an operation keeps the message loop from running.
// A long command on a big image gives no other sign of life; users read a frozen arrow as a
// hang. The cursor the window had comes back when the object goes out of scope.
#pragma once

#include <windows.h>

namespace winapp {

class WaitCursor {
  public:
    WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    HCURSOR previous_;
};

}  // namespace winapp
