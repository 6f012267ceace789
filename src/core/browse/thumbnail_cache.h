// ThumbnailCache: thumbnails kept on disk between runs, so that a folder seen before fills its
// filmstrip at once. One small file per picture in the cache folder, named by a hash of the
// picture's key (its path, size and modification time: a picture written since is a new key),
// holding the key itself, to tell a hash collision from a hit, and the thumbnail as a JPEG, or
// the mark of a picture that could not be read. The cache is bounded in bytes; the least
// recently used files go first, their last use being their own modification time, so the order
// survives the program. Safe to use from several threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "imaging/image.h"

namespace core {

// The cache's default bound: some ten thousand photos' thumbnails.
inline constexpr uint64_t THUMBNAIL_CACHE_MAX_BYTES = 64ull << 20;

struct ThumbnailKey {
    std::string path;  // UTF-8
    uint64_t size = 0;
    int64_t modified = 0;  // the file time's ticks
    bool operator==(const ThumbnailKey&) const = default;

    // The key of the file as it is now; nullopt when it cannot be read (gone, a folder).
    static std::optional<ThumbnailKey> of(const std::filesystem::path& file);
};

class ThumbnailCache {
  public:
    using Clock = std::function<std::filesystem::file_time_type()>;

    // A cache in `folder` (made when the first thumbnail is stored), holding at most
    // `max_bytes`. The folder's entries are listed at the first store, not here, and lookups
    // never wait for them. `now` gives the
    // time of a use (the file clock's now by default; tests pass their own).
    explicit ThumbnailCache(std::filesystem::path folder,
                            uint64_t max_bytes = THUMBNAIL_CACHE_MAX_BYTES, Clock now = {});

    // What is stored for `key`: a thumbnail, or an empty image for a picture that could not be
    // read. nullopt on a miss; a damaged entry is a miss and is removed. A hit counts as a use.
    std::optional<imaging::Image> get(const ThumbnailKey& key);
    // Stores `thumbnail` ('RGB' or 'L'; empty: the picture could not be read) for `key`, then
    // drops the least recently used entries while the cache is over its bound. A failed write
    // leaves the cache as it was.
    void put(const ThumbnailKey& key, const imaging::Image& thumbnail);

    // The bytes and entries held, as listed and stored since (listing the folder first).
    uint64_t bytes();
    size_t count();
    const std::filesystem::path& folder() const { return folder_; }

    // The entry's file name for a key: a 64-bit FNV-1a hash of the key, in hex.
    static std::string entry_name(const ThumbnailKey& key);

  private:
    struct Held {
        uint64_t bytes = 0;
        std::filesystem::file_time_type used;
    };
    // Lists the folder's entries once (the first store or size query does it), then evicts;
    // called and returning with `lock` held.
    void list(std::unique_lock<std::mutex>& lock);
    void evict_locked();

    const std::filesystem::path folder_;
    const uint64_t max_bytes_;
    const Clock now_;
    std::mutex mutex_;
    enum class Listing { none, under_way, done };
    Listing listing_ = Listing::none;
    std::map<std::string, Held> held_;
    uint64_t bytes_ = 0;
    uint64_t next_temp_ = 0;
};

}  // namespace core
