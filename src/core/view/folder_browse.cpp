// Folder order, picture files, steps and the read-ahead budget.
#include "core/view/folder_browse.h"

#include <algorithm>
#include <numeric>
#include <system_error>

#include "core/formats/load_rules.h"
#include "imaging/codecs/registry.h"

namespace core {
namespace {

// Simple one-to-one case folding of the scripts file names mostly use; enough for ordering,
// which only needs "A" and "a" to sort together.
char32_t fold(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

int sign(int v) {
    return (v > 0) - (v < 0);
}

// The order of two names with case folded and digit runs taken by value (0 when they are
// equal that way). `tie` gets the order of the first digit run that differs only in its
// leading zeros, when there is one, else stays as it was.
int compare_primary(std::u32string_view a, std::u32string_view b, int& tie) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && is_digit(a[ie]))
                ++ie;
            while (je < b.size() && is_digit(b[je]))
                ++je;
            // Compared as text without leading zeros, a run of any length has its value's
            // order: longer means larger, equal lengths compare digit by digit.
            size_t sa = i, sb = j;
            while (sa < ie && a[sa] == U'0')
                ++sa;
            while (sb < je && b[sb] == U'0')
                ++sb;
            if (ie - sa != je - sb) return ie - sa < je - sb ? -1 : 1;
            for (size_t k = 0; k < ie - sa; ++k)
                if (a[sa + k] != b[sb + k]) return a[sa + k] < b[sb + k] ? -1 : 1;
            if (tie == 0 && ie - i != je - j) tie = ie - i < je - j ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const char32_t fa = fold(a[i]), fb = fold(b[j]);
        if (fa != fb) return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int compare_ordinal(std::u32string_view a, std::u32string_view b) {
    return sign(a.compare(b));
}

struct NameKey {
    std::u32string stem;
    std::u32string extension;
};

NameKey name_key(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return {name.stem().u32string(), name.extension().u32string()};
}

int compare_keys(const NameKey& a, const NameKey& b) {
    int tie = 0;
    if (int c = compare_primary(a.stem, b.stem, tie)) return c;
    if (int c = compare_primary(a.extension, b.extension, tie)) return c;
    if (tie) return tie;
    if (int c = compare_ordinal(a.stem, b.stem)) return c;
    return compare_ordinal(a.extension, b.extension);
}

// Where `current` is in `files`, or where it would go.
struct Place {
    size_t index = 0;
    bool found = false;
};

Place place_of(std::span<const std::filesystem::path> files, const std::filesystem::path& current) {
    const std::u32string name = current.filename().u32string();
    for (size_t k = 0; k < files.size(); ++k)
        if (same_file_name(files[k].filename().u32string(), name)) return {k, true};
    const NameKey key = name_key(current);
    size_t k = 0;
    while (k < files.size() && compare_keys(name_key(files[k]), key) < 0)
        ++k;
    return {k, false};
}

}  // namespace

int natural_compare(std::u32string_view a, std::u32string_view b) {
    int tie = 0;
    if (int c = compare_primary(a, b, tie)) return c;
    if (tie) return tie;
    return compare_ordinal(a, b);
}

bool same_file_name(std::u32string_view a, std::u32string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (fold(a[k]) != fold(b[k])) return false;
    return true;
}

bool natural_less(const std::filesystem::path& a, const std::filesystem::path& b) {
    return compare_keys(name_key(a), name_key(b)) < 0;
}

void sort_natural(std::vector<std::filesystem::path>& paths) {
    // The names are converted once, not at every comparison: folders can be large.
    std::vector<NameKey> keys;
    keys.reserve(paths.size());
    for (const std::filesystem::path& p : paths)
        keys.push_back(name_key(p));
    std::vector<size_t> order(paths.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return compare_keys(keys[x], keys[y]) < 0; });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(paths.size());
    for (size_t k : order)
        sorted.push_back(std::move(paths[k]));
    paths = std::move(sorted);
}

std::set<std::string> browsable_extensions() {
    std::set<std::string> out;
    for (const auto& [ext, format] : imaging::registered_extensions())
        if (imaging::has_reader(format)) out.insert(ext);
    // Read through a layout dialog, as text, or followed to another file: not pictures to
    // step through.
    for (const char* ext : {".raw", ".txt", ".lnk"})
        out.erase(ext);
    return out;
}

std::vector<std::filesystem::path> list_browsable_files(const std::filesystem::path& folder,
                                                        const std::set<std::string>& extensions) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!extensions.count(file_extension(path))) continue;
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) files.push_back(path);
    }
    sort_natural(files);
    return files;
}

std::vector<std::filesystem::path> step_candidates(std::span<const std::filesystem::path> files,
                                                   const std::filesystem::path& current,
                                                   BrowseStep step) {
    const Place at = place_of(files, current);
    // Files after the current one start past it when it is in the list, at its place when not.
    const size_t after = at.index + (at.found ? 1 : 0);
    std::vector<std::filesystem::path> out;
    switch (step) {
        case BrowseStep::next:
            out.assign(files.begin() + static_cast<ptrdiff_t>(after), files.end());
            break;
        case BrowseStep::previous:
            out.assign(files.begin(), files.begin() + static_cast<ptrdiff_t>(at.index));
            std::reverse(out.begin(), out.end());
            break;
        case BrowseStep::first:
            out.assign(files.begin(), files.begin() + static_cast<ptrdiff_t>(at.index));
            break;
        case BrowseStep::last:
            out.assign(files.begin() + static_cast<ptrdiff_t>(after), files.end());
            std::reverse(out.begin(), out.end());
            break;
    }
    return out;
}

BrowseStates browse_states(std::span<const std::filesystem::path> files,
                           const std::filesystem::path& current) {
    if (current.empty()) return {};
    const Place at = place_of(files, current);
    return {at.index > 0, at.index + (at.found ? 1 : 0) < files.size()};
}

std::vector<std::filesystem::path> neighbours(std::span<const std::filesystem::path> files,
                                              const std::filesystem::path& current) {
    std::vector<std::filesystem::path> out;
    if (current.empty()) return out;
    const Place at = place_of(files, current);
    const size_t after = at.index + (at.found ? 1 : 0);
    if (after < files.size()) out.push_back(files[after]);
    if (at.index > 0) out.push_back(files[at.index - 1]);
    return out;
}

bool preload_fits(uint64_t document_bytes, size_t kept_count, uint64_t kept_bytes, uint64_t bytes) {
    if (kept_count + 2 > PRELOAD_MAX_IMAGES) return false;
    // Each term is at most the budget once the first comparison holds, so the sums cannot
    // wrap.
    if (document_bytes > PRELOAD_MAX_BYTES || kept_bytes > PRELOAD_MAX_BYTES ||
        bytes > PRELOAD_MAX_BYTES)
        return false;
    return document_bytes + kept_bytes + bytes <= PRELOAD_MAX_BYTES;
}

}  // namespace core
