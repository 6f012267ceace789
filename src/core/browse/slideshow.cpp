// The slideshow's settings and order.
#include "core/browse/slideshow.h"

#include <algorithm>

#include "core/browse/folder_browse.h"
#include "core/dialog_input.h"

namespace core {

std::optional<int> parse_slideshow_interval(std::wstring_view text) {
    const std::optional<long long> n = read_whole_number(text, 8);
    if (!n || *n < SLIDESHOW_INTERVAL_MIN || *n > SLIDESHOW_INTERVAL_MAX) return std::nullopt;
    return static_cast<int>(*n);
}

int clamp_slideshow_interval(int seconds) {
    return std::clamp(seconds, SLIDESHOW_INTERVAL_MIN, SLIDESHOW_INTERVAL_MAX);
}

SlideshowOrder::SlideshowOrder(std::span<const std::filesystem::path> files,
                               const std::filesystem::path& start, bool shuffle, bool loop,
                               uint64_t seed)
    : loop_(loop) {
    const std::u32string name = start.filename().u32string();
    auto it = std::find_if(files.begin(), files.end(), [&](const std::filesystem::path& f) {
        return same_file_name(f.filename().u32string(), name);
    });
    order_.push_back(start);
    std::vector<std::filesystem::path> rest;
    if (it != files.end()) {
        rest.assign(it + 1, files.end());
        rest.insert(rest.end(), files.begin(), it);
    } else {
        rest.assign(files.begin(), files.end());
    }
    if (shuffle) {
        std::vector<FolderEntry> facts;
        for (auto& f : rest)
            facts.push_back({std::move(f), 0, 0, std::nullopt});
        sort_files(facts, {SortKey::random, false}, seed);
        rest = paths_of(facts);
    }
    order_.insert(order_.end(), rest.begin(), rest.end());
}

std::optional<std::filesystem::path> SlideshowOrder::next() const {
    if (at_ + 1 < order_.size()) return order_[at_ + 1];
    if (loop_ && order_.size() > 1) return order_.front();
    return std::nullopt;
}

std::optional<std::filesystem::path> SlideshowOrder::previous() const {
    if (at_ > 0) return order_[at_ - 1];
    if (loop_ && order_.size() > 1) return order_.back();
    return std::nullopt;
}

bool SlideshowOrder::advance() {
    if (!next()) return false;
    at_ = at_ + 1 < order_.size() ? at_ + 1 : 0;
    return true;
}

bool SlideshowOrder::back() {
    if (!previous()) return false;
    at_ = at_ > 0 ? at_ - 1 : order_.size() - 1;
    return true;
}

bool SlideshowOrder::remove(const std::filesystem::path& file) {
    auto it = std::find(order_.begin(), order_.end(), file);
    if (it == order_.end()) return !order_.empty();
    const size_t k = static_cast<size_t>(it - order_.begin());
    order_.erase(it);
    if (order_.empty()) return false;
    if (k < at_) --at_;
    // The current one removed: the one after it took its place (round to the first at the end).
    if (at_ >= order_.size()) at_ = loop_ ? 0 : order_.size() - 1;
    return true;
}

}  // namespace core
