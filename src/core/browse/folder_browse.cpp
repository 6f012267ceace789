// Folder order, picture files, steps and the read-ahead budget.
#include "core/browse/folder_browse.h"

#include <algorithm>
#include <chrono>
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
    return paths_of(list_browsable_entries(folder, extensions));
}

uint64_t shuffle_rank(uint64_t seed, const std::filesystem::path& file) {
    // FNV-1a over the folded name, then SplitMix64's finaliser (Steele, Lea and Flood,
    // "Fast splittable pseudorandom number generators", 2014) to spread it with the seed: the
    // same ranks on every platform and compiler, unlike std::shuffle.
    uint64_t h = 14695981039346656037ull;
    for (char32_t c : file.filename().u32string()) {
        h ^= static_cast<uint64_t>(fold(c));
        h *= 1099511628211ull;
    }
    uint64_t z = h + seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void sort_files(std::vector<FolderEntry>& files, SortOrder order, uint64_t seed) {
    struct Key {
        NameKey name;
        std::u32string type;
        int64_t time = 0;
        uint64_t number = 0;
    };
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (const FolderEntry& f : files) {
        Key k{name_key(f.path), {}, 0, 0};
        switch (order.key) {
            case SortKey::name:
                break;
            case SortKey::date_modified:
                k.time = f.modified;
                break;
            case SortKey::date_taken:
                k.time = f.taken.value_or(f.modified);
                break;
            case SortKey::size:
                k.number = f.size;
                break;
            case SortKey::type:
                for (char32_t c : k.name.extension)
                    k.type.push_back(fold(c));
                break;
            case SortKey::random:
                k.number = shuffle_rank(seed, f.path);
                break;
        }
        keys.push_back(std::move(k));
    }
    auto compare = [&](const Key& a, const Key& b) {
        if (a.time != b.time) return a.time < b.time ? -1 : 1;
        if (a.number != b.number) return a.number < b.number ? -1 : 1;
        if (int c = natural_compare(a.type, b.type)) return c;
        return compare_keys(a.name, b.name);
    };
    std::vector<size_t> idx(files.size());
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](size_t x, size_t y) {
        const int c = compare(keys[x], keys[y]);
        return order.descending ? c > 0 : c < 0;
    });
    std::vector<FolderEntry> sorted;
    sorted.reserve(files.size());
    for (size_t k : idx)
        sorted.push_back(std::move(files[k]));
    files = std::move(sorted);
}

std::vector<std::filesystem::path> paths_of(std::span<const FolderEntry> files) {
    std::vector<std::filesystem::path> out;
    out.reserve(files.size());
    for (const FolderEntry& f : files)
        out.push_back(f.path);
    return out;
}

std::vector<FolderEntry> list_browsable_entries(const std::filesystem::path& folder,
                                                const std::set<std::string>& extensions) {
    std::vector<FolderEntry> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!extensions.count(file_extension(path))) continue;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        FolderEntry f{path, 0, 0, std::nullopt};
        // The directory entry holds both already on Windows: no file is opened.
        std::error_code info_ec;
        const auto written = it->last_write_time(info_ec);
        if (!info_ec)
            f.modified = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(written).time_since_epoch())
                             .count();
        const uintmax_t size = it->file_size(info_ec);
        if (!info_ec) f.size = size;
        files.push_back(std::move(f));
    }
    sort_files(files, {}, 0);
    return files;
}

std::optional<std::filesystem::path> after_removal(std::span<const std::filesystem::path> files,
                                                   const std::filesystem::path& removed) {
    const std::u32string name = removed.filename().u32string();
    for (size_t k = 0; k < files.size(); ++k) {
        if (!same_file_name(files[k].filename().u32string(), name)) continue;
        if (k + 1 < files.size()) return files[k + 1];
        if (k > 0) return files[k - 1];
        return std::nullopt;
    }
    if (files.empty()) return std::nullopt;
    return files.front();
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
