// Numbers typed into dialog edits: the dialogs read only the first few characters of an edit
// and accept a whole number there, nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace core {

// The first `max_chars` characters of `text`.
std::wstring_view leading_chars(std::wstring_view text, size_t max_chars);

// An optional sign and decimal digits, with blanks around them allowed, as a whole number;
// nothing for anything else (empty text, letters, a fraction, more than 18 digits).
std::optional<long long> parse_whole_number(std::wstring_view text);

// parse_whole_number of the first `max_chars` characters.
inline std::optional<long long> read_whole_number(std::wstring_view text, size_t max_chars) {
    return parse_whole_number(leading_chars(text, max_chars));
}

// Whether an image of a size typed into a dialog fits in the library's pixel budget (both
// sides at least 1 and their product within the budget).
bool fits_pixel_budget(long long width, long long height);

}  // namespace core
