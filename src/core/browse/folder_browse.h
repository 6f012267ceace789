// Stepping through the pictures of the current file's folder: the order Explorer shows them in
// (numbers by value, letter case ignored), which files count as pictures, where a step goes,
// and how much memory the pictures decoded ahead may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Three-way comparison of two names in Explorer's order: runs of ASCII digits compare by
// value ("img2" before "img10", any length of run), everything else by character with letter
// case folded (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic). Names equal that way are
// ordered by the first digit run that differs in its leading zeros (fewer first: "a1" before
// "a01"), then by code point, so 0 means the same text.
int natural_compare(std::u32string_view a, std::u32string_view b);

// Whether two names are the same file name on a case-insensitive file system.
bool same_file_name(std::u32string_view a, std::u32string_view b);

// Order of two paths by their file names: the name without extension first, so "img.jpg"
// comes before "img (2).jpg" as in Explorer, then the extension.
bool natural_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Sorts paths in natural order (see natural_less).
void sort_natural(std::vector<std::filesystem::path>& paths);

// The extensions (lower-case, with their dot) of the formats the image library can read, from
// its registry as it stands: call after the program's own readers are registered. Extensions
// that stand for a format only written, or that the program reads through a dialog or as text,
// are not among them.
std::set<std::string> browsable_extensions();

// The orders of View > Sort By. The numbers are stored in the settings (`sort_by`).
enum class SortKey { name = 0, date_modified = 1, date_taken = 2, size = 3, type = 4, random = 5 };
inline constexpr int SORT_KEY_COUNT = 6;

struct SortOrder {
    SortKey key = SortKey::name;
    bool descending = false;
    bool operator==(const SortOrder&) const = default;
};

// What the orders need to know of a file. Times are seconds since 1970-01-01 00:00.
struct FolderEntry {
    std::filesystem::path path;
    int64_t modified = 0;  // UTC
    uint64_t size = 0;
    // The camera's EXIF DateTimeOriginal, a clock time without a zone, counted as if it were
    // UTC: close enough to the modification time it is compared with when a file has none.
    std::optional<int64_t> taken;
};

// A file's place in a Random order: a hash of `seed` and the file's name with letter case
// folded. The same seed gives the same order whatever order the files are listed in, and a
// file added or removed leaves the others' order as it was.
uint64_t shuffle_rank(uint64_t seed, const std::filesystem::path& file);

// Sorts by `order`: Name is the natural order; Date Modified, Date Taken (the modification time
// for files without one), Size and Type (the extension) fall back to the natural order among
// equals; Random is shuffle_rank of `seed`. Descending reverses the whole order.
void sort_files(std::vector<FolderEntry>& files, SortOrder order, uint64_t seed);

// The paths of `files`, in their order.
std::vector<std::filesystem::path> paths_of(std::span<const FolderEntry> files);

// The regular files of `folder` whose extension (any letter case) is in `extensions`, in
// natural order. An unreadable folder gives what could be read, possibly nothing; entries that
// vanish while being read are left out.
std::vector<std::filesystem::path> list_browsable_files(const std::filesystem::path& folder,
                                                        const std::set<std::string>& extensions);

// The same with their modification times and sizes (no date taken), in natural order.
std::vector<FolderEntry> list_browsable_entries(const std::filesystem::path& folder,
                                                const std::set<std::string>& extensions);

// The picture to show after `removed` left `files` (the list as it was, with `removed` in it):
// the one after it, else the one before it at the end of the list; nothing when it was the
// only one. A file not in the list gives the first file, if any.
std::optional<std::filesystem::path> after_removal(std::span<const std::filesystem::path> files,
                                                   const std::filesystem::path& removed);

enum class BrowseStep { next, previous, first, last };

// The files to try, in order, for a step from `current` through `files` (sorted naturally).
// The first one that opens is the step's target; the ones before it are skipped. The list
// stops at the ends: Next from the last file and First from the first give nothing. When
// `current` is not in `files` (renamed or removed since), the step goes from the place it
// would have.
std::vector<std::filesystem::path> step_candidates(std::span<const std::filesystem::path> files,
                                                   const std::filesystem::path& current,
                                                   BrowseStep step);

// Whether there is anything to step to: files before `current` (Previous, First) and after it
// (Next, Last). Both false without a current file.
struct BrowseStates {
    bool previous = false;
    bool next = false;
    bool operator==(const BrowseStates&) const = default;
};
BrowseStates browse_states(std::span<const std::filesystem::path> files,
                           const std::filesystem::path& current);

// The nearest neighbours of `current` in `files`: the one after it, then the one before it
// (the likelier step first), those that exist.
std::vector<std::filesystem::path> neighbours(std::span<const std::filesystem::path> files,
                                              const std::filesystem::path& current);

// Memory for pictures decoded ahead: with the document they make at most PRELOAD_MAX_IMAGES
// pictures and PRELOAD_MAX_BYTES bytes, whichever is reached first.
inline constexpr size_t PRELOAD_MAX_IMAGES = 3;
inline constexpr uint64_t PRELOAD_MAX_BYTES = 512ull << 20;

// Whether a picture of `bytes` may be kept beside the document (`document_bytes`) and the
// pictures kept already (`kept_count` of them, `kept_bytes` together).
bool preload_fits(uint64_t document_bytes, size_t kept_count, uint64_t kept_bytes, uint64_t bytes);

}  // namespace core
