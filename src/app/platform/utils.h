// Text conversions between the image library (UTF-8) and Windows (UTF-16, ANSI code page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// Bytes in the system's ANSI code page as UTF-8, line ends as they are; nullopt when the bytes
// are not valid text in that code page.
std::optional<std::string> ansi_to_utf8(std::string_view bytes);

// A text file's bytes as UTF-8 with "\n" line ends, read as core::text_file_to_utf8 reads them
// (UTF-16 with its mark, UTF-8) with the ANSI code page as the last resort.
std::optional<std::string> system_text_to_utf8(std::string_view bytes);

// A byte count in B, KiB, MiB or GiB with the user's decimal separator: "1,50 KiB" in Germany.
std::wstring format_filesize(uint64_t n);

// A whole number with the user's digit grouping: "30,000", "30.000".
std::wstring format_grouped(uint64_t n);

// The user's decimal point and digit-group separator as UTF-8 ("." and "," when unset).
std::string user_decimal_point();
std::string user_thousands_separator();
