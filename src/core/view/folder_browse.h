// Stepping through the pictures of the current file's folder: the order Explorer shows them in
// (numbers by value, letter case ignored), which files count as pictures, where a step goes,
// and how much memory the pictures decoded ahead may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The regular files of `folder` whose extension (any letter case) is in `extensions`, in
// natural order. An unreadable folder gives what could be read, possibly nothing; entries that
// vanish while being read are left out.
std::vector<std::filesystem::path> list_browsable_files(const std::filesystem::path& folder,
                                                        const std::set<std::string>& extensions);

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
