// ThumbnailLoader: thumbnails made on worker threads, never on the window's: each file is
// looked up in the persistent cache, else made (make_thumbnail) and stored there. The window
// says which files it wants, in the order it wants them (the visible ones first); a new request
// replaces the old one, so the files of a folder left are no longer made. Results wait until
// the window takes them, told by one posted message.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/browse/thumbnail_cache.h"
#include "imaging/image.h"

class ThumbnailLoader {
  public:
    // A thumbnail as the strip paints it: rows top-down, 3 bytes a pixel in B, G, R order,
    // each row padded to 4 bytes (a 24-bit device-independent bitmap's layout).
    struct Thumbnail {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> bgr;
        size_t stride() const { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
    };
    struct Result {
        std::filesystem::path file;
        std::shared_ptr<const Thumbnail> thumbnail;  // null: the file cannot be read
    };
    // Makes the 'RGB' thumbnail of a file; throws when the file cannot be read.
    using Make = std::function<imaging::Image(const std::filesystem::path&)>;

    // `message` is posted to `notify` when results wait and none were waiting. Thumbnails are
    // cached in `cache_folder`; `workers` threads make them.
    ThumbnailLoader(HWND notify, UINT message, std::filesystem::path cache_folder, Make make,
                    int workers);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // The files to make, the most wanted first, instead of those asked for before. Files being
    // made now are not made twice.
    void request(std::vector<std::filesystem::path> files);
    // The results made since the last call.
    std::vector<Result> take_results();

    // The number of worker threads for this machine: the window's thread keeps a core.
    static int default_workers();

  private:
    void run();
    Result make_one(const std::filesystem::path& file);

    const HWND notify_;
    const UINT message_;
    const Make make_;
    core::ThumbnailCache cache_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::deque<std::filesystem::path> queue_;
    std::set<std::filesystem::path> making_;
    std::vector<Result> results_;
    bool posted_ = false;
    std::vector<std::thread> workers_;
};

// The thumbnail as the strip paints it.
ThumbnailLoader::Thumbnail to_bgr_thumbnail(const imaging::Image& rgb);
