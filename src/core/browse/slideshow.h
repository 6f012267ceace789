// The slideshow's rules: its settings with their limits, and the order it shows a folder in
// (from the picture on show through the folder's order, or shuffled), with its steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

inline constexpr int SLIDESHOW_INTERVAL_MIN = 1;
inline constexpr int SLIDESHOW_INTERVAL_MAX = 60;
inline constexpr int SLIDESHOW_INTERVAL_DEFAULT = 4;

struct SlideshowSettings {
    int interval = SLIDESHOW_INTERVAL_DEFAULT;  // seconds a picture stays on the screen
    bool shuffle = false;
    bool loop = true;
    bool operator==(const SlideshowSettings&) const = default;
};

// The interval typed into the slideshow dialog: a whole number of seconds from
// SLIDESHOW_INTERVAL_MIN to SLIDESHOW_INTERVAL_MAX; nothing for anything else.
std::optional<int> parse_slideshow_interval(std::wstring_view text);

// A stored interval brought within the limits (a damaged setting).
int clamp_slideshow_interval(int seconds);

// The pictures of a slideshow in the order it shows them. It starts at `start` (the document:
// shown first even when it is not in `files`) and goes on through `files` after it, then
// round to those before it. Shuffled, the others follow `start` in an order drawn from `seed`.
class SlideshowOrder {
  public:
    SlideshowOrder(std::span<const std::filesystem::path> files, const std::filesystem::path& start,
                   bool shuffle, bool loop, uint64_t seed);

    const std::filesystem::path& current() const { return order_[at_]; }
    size_t position() const { return at_; }
    size_t size() const { return order_.size(); }
    // The picture after (before) the current one; nothing at the end (start) without Loop, or
    // with a single picture.
    std::optional<std::filesystem::path> next() const;
    std::optional<std::filesystem::path> previous() const;
    // Moves on (back); false, and no move, where next (previous) gives nothing.
    bool advance();
    bool back();
    // A picture that cannot be shown (removed, damaged) leaves the order; the current one
    // stays where it is unless it is the one removed, then the one after it is current. False
    // when nothing is left.
    bool remove(const std::filesystem::path& file);

  private:
    std::vector<std::filesystem::path> order_;
    size_t at_ = 0;
    bool loop_ = true;
};

}  // namespace core
