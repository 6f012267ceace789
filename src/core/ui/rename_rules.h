// The rules of File > Rename: the name typed for a file becomes its new name, keeping the
// old extension unless one was typed, or is refused with the reason.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace core {

// Why a typed name cannot be a file name (the text the rename dialog shows).
struct RenameRefusal {
    std::wstring reason;
};

// The new file name for `typed` in place of `old_name` (both names without folder), or why
// not. Blanks around the name are dropped; the old extension is added when `typed` has none
// (a dot followed by 1 to 16 characters without blanks); the old name itself (a change of
// letter case only is a change) is refused as no change. Refused: an empty name, one of the
// characters \ / : * ? " < > | or a control character, a name ending in a dot, one of the
// device names of Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension), a
// name over 255 characters.
std::variant<std::wstring, RenameRefusal> rename_target(std::wstring_view old_name,
                                                        std::wstring_view typed);

// Whether two names are the same name to Windows, which ignores letter case: renaming one
// to the other changes the case only, and is no clash with a file of the other name.
bool differs_in_case_only(std::wstring_view a, std::wstring_view b);

// The part of `name` the rename dialog selects at first: all but the extension.
size_t stem_length(std::wstring_view name);

}  // namespace core
