// The rules of velumo-convert's batch mode: which files a list of inputs with wildcards
// names, what each output file is called (a name pattern), the size a picture is resized or
// fitted to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/image.h"

namespace core {

// `*` (any run of characters) and `?` (one character) against a file name; ASCII letters
// compare without case when `ignore_case` (as Windows names do).
bool wildcard_match(std::string_view pattern, std::string_view name, bool ignore_case);

// Each input as named, or, when its file name holds `*` or `?`, the regular files of its
// folder that match, sorted by name. A pattern that matches nothing is reported in
// `unmatched` (the batch goes on without it).
std::vector<std::filesystem::path> expand_inputs(const std::vector<std::filesystem::path>& inputs,
                                                 bool ignore_case,
                                                 std::vector<std::filesystem::path>& unmatched);

// The output file name for the `number`-th input (from 1) from a pattern: {name} is the
// input's name without its extension, {ext} the output format's extension without the dot,
// {n} the number and {n:W} the number zero-padded to W digits (W 1 to 9), {{ and }} braces.
// Throws imaging::Error for an unknown field or an unclosed brace, and for a result that is
// empty or holds a path separator.
inline constexpr char DEFAULT_NAME_PATTERN[] = "{name}.{ext}";
std::string output_name(std::string_view pattern, std::string_view stem, std::string_view ext,
                        int number);
// Checks the pattern alone (the same errors, before any file is read).
void check_name_pattern(std::string_view pattern);

// A size request: --resize WxH (either side may be left out to keep the aspect ratio),
// --resize N% and --fit WxH (the largest size inside the box with the picture's aspect
// ratio, larger or smaller).
struct SizeRequest {
    enum Kind { Exact, Percent, Fit } kind = Exact;
    long long width = 0;   // 0: from the aspect ratio (Exact only)
    long long height = 0;  // 0: from the aspect ratio (Exact only)
    double percent = 100;
    bool operator==(const SizeRequest&) const = default;
};
// Parses "800x600", "800x", "x600", "50%" (resize) or "800x600" (fit); nullopt when the text
// is none of those or a side is not a whole number from 1 to 1000000.
std::optional<SizeRequest> parse_resize(std::string_view text);
std::optional<SizeRequest> parse_fit(std::string_view text);
// The size in pixels for a picture of width x height, each side at least 1 (rounded to the
// nearest); throws imaging::Error when it is over the pixel budget.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize requested_size(const SizeRequest& request, int width, int height);

// Index in RESAMPLE_FILTERS of a filter named without case ("lanczos"), or nullopt.
std::optional<int> resample_filter_index(std::string_view name);

// The metadata entries of a picture's info that --strip-metadata drops and
// --keep-metadata hands on to the writer.
inline constexpr const char* METADATA_KEYS[] = {"exif", "xmp", "icc_profile"};

}  // namespace core
