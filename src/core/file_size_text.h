// Byte counts as people read them: "1.50 MiB", "12,345".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// n in the first of B, KiB, MiB whose value is below 1024, else GiB, with two decimals, a
// blank and the unit: 0 -> "0.00 B", 1536 -> "1.50 KiB". `decimal_point` replaces the ".".
std::string format_filesize(uint64_t n, std::string_view decimal_point = ".");

// n as a whole number with `separator` between groups of three digits: 1234567 -> "1,234,567".
std::string group_digits(uint64_t n, std::string_view separator = ",");

}  // namespace core
