// Shell shortcut (.lnk) resolution: the target path of a shortcut file.
#pragma once

#include <string>

namespace winapp {

// The shortcut's target path (empty when it has none). Reads it through the Windows Script
// Host's shell object; where that object is not installed, through the shell's own
// shortcut interface. Throws std::runtime_error when neither can read the file.
std::wstring get_lnk_target_path(const std::wstring& lnk_path);

// How many times this thread has initialised COM for shortcut resolution (0 or 1).
int lnk_com_initialisations();

}  // namespace winapp
