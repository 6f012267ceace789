// ThumbnailLoader: the request queue, the workers and the cache lookups.
#include "app/browse/thumbnail_loader.h"

#include <algorithm>
#include <utility>

#include "imaging/ops/convert.h"

ThumbnailLoader::Thumbnail to_bgr_thumbnail(const imaging::Image& rgb) {
    ThumbnailLoader::Thumbnail t;
    t.width = rgb.width();
    t.height = rgb.height();
    t.bgr.assign(t.stride() * static_cast<size_t>(t.height), 0);
    for (int y = 0; y < t.height; ++y) {
        const uint8_t* src = rgb.row(y);
        uint8_t* dst = t.bgr.data() + t.stride() * static_cast<size_t>(y);
        for (int x = 0; x < t.width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return t;
}

ThumbnailLoader::ThumbnailLoader(HWND notify, UINT message, std::filesystem::path cache_folder,
                                 Make make, int workers)
    : notify_(notify), message_(message), make_(std::move(make)), cache_(std::move(cache_folder)) {
    for (int i = 0; i < std::max(1, workers); ++i)
        workers_.emplace_back([this] { run(); });
}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

int ThumbnailLoader::default_workers() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // Two at least: one file that is slow to decode does not hold up the rest.
    return std::clamp(cores - 1, 2, 4);
}

void ThumbnailLoader::request(std::vector<std::filesystem::path> files) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        for (std::filesystem::path& f : files)
            if (!making_.count(f)) queue_.push_back(std::move(f));
    }
    wake_.notify_all();
}

std::vector<ThumbnailLoader::Result> ThumbnailLoader::take_results() {
    std::lock_guard lock(mutex_);
    posted_ = false;
    return std::exchange(results_, {});
}

ThumbnailLoader::Result ThumbnailLoader::make_one(const std::filesystem::path& file) {
    Result result{file, nullptr};
    const std::optional<core::ThumbnailKey> key = core::ThumbnailKey::of(file);
    if (!key) return result;  // gone since the folder was read
    std::optional<imaging::Image> image = cache_.get(*key);
    if (!image) {
        try {
            image = make_(file);
        } catch (const std::exception&) {
            image = imaging::Image();
        }
        cache_.put(*key, *image);
    }
    if (!image->empty() && image->mode() != imaging::Mode::RGB)
        image = imaging::convert(*image, imaging::Mode::RGB);
    if (!image->empty())
        result.thumbnail = std::make_shared<const Thumbnail>(to_bgr_thumbnail(*image));
    return result;
}

void ThumbnailLoader::run() {
    // The window's thread comes first: thumbnails never slow what the user is waiting for.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::filesystem::path file = std::move(queue_.front());
        queue_.pop_front();
        making_.insert(file);
        lock.unlock();
        Result result = make_one(file);
        lock.lock();
        making_.erase(file);
        results_.push_back(std::move(result));
        if (!posted_) posted_ = PostMessageW(notify_, message_, 0, 0) != FALSE;
    }
}
