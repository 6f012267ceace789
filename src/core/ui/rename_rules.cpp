// File names typed for File > Rename.
#include "core/ui/rename_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwctype>

namespace core {
namespace {

constexpr size_t MAX_EXTENSION = 16;
constexpr size_t MAX_NAME = 255;

bool is_blank(wchar_t c) {
    return c == L' ' || c == L'\t';
}

// Where the extension of `name` starts (its dot), or npos: a dot that is not the first
// character, followed by 1 to MAX_EXTENSION characters without blanks or dots.
size_t extension_start(std::wstring_view name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || dot == 0) return std::wstring_view::npos;
    const size_t length = name.size() - dot - 1;
    if (length == 0 || length > MAX_EXTENSION) return std::wstring_view::npos;
    if (std::any_of(name.begin() + static_cast<std::ptrdiff_t>(dot) + 1, name.end(), is_blank))
        return std::wstring_view::npos;
    return dot;
}

wchar_t upper(wchar_t c) {
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9: Windows opens the device for these names
// whatever extension follows.
bool is_device_name(std::wstring_view name) {
    std::wstring base(name.substr(0, name.find(L'.')));
    while (!base.empty() && is_blank(base.back()))
        base.pop_back();
    std::transform(base.begin(), base.end(), base.begin(), upper);
    static constexpr std::array<std::wstring_view, 4> PLAIN = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (std::find(PLAIN.begin(), PLAIN.end(), base) != PLAIN.end()) return true;
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
           base[3] >= L'1' && base[3] <= L'9';
}

}  // namespace

std::variant<std::wstring, RenameRefusal> rename_target(std::wstring_view old_name,
                                                        std::wstring_view typed) {
    while (!typed.empty() && is_blank(typed.front()))
        typed.remove_prefix(1);
    while (!typed.empty() && is_blank(typed.back()))
        typed.remove_suffix(1);
    if (typed.empty()) return RenameRefusal{L"Type a name for the file."};
    for (wchar_t c : typed) {
        if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos)
            return RenameRefusal{
                L"A file name cannot contain any of these characters:\n"
                L"\\ / : * ? \" < > |"};
    }
    if (typed.back() == L'.') return RenameRefusal{L"A file name cannot end with a dot."};
    std::wstring name(typed);
    if (extension_start(name) == std::wstring::npos) {
        const size_t old_dot = extension_start(old_name);
        if (old_dot != std::wstring_view::npos) name += old_name.substr(old_dot);
    }
    if (is_device_name(name))
        return RenameRefusal{L"\"" + name + L"\" is a name Windows keeps for a device."};
    if (name.size() > MAX_NAME)
        return RenameRefusal{L"The name is too long: a file name has at most 255 characters."};
    if (name == old_name) return RenameRefusal{L"The file already has this name."};
    return name;
}

bool differs_in_case_only(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

size_t stem_length(std::wstring_view name) {
    const size_t dot = extension_start(name);
    return dot == std::wstring_view::npos ? name.size() : dot;
}

}  // namespace core
