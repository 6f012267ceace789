// Constants shared across the program.
#pragma once

namespace core {

// Window title, settings key and message-box caption.
inline constexpr char APP_NAME[] = "Velumo";

}  // namespace core
