// FolderBrowser: the folder's list and the neighbours' pictures, made on a worker thread.
#include "app/browse/folder_browser.h"

#include <algorithm>
#include <system_error>

#include "app/view/mystatic.h"
#include "core/view/folder_browse.h"

namespace {

// A burst of changes (a copy of many files) is read once, this long after it began.
constexpr DWORD SETTLE_MS = 100;

}  // namespace

uint64_t shown_picture_bytes(const imaging::Image& img) {
    const uint64_t w = static_cast<uint64_t>(img.width());
    const uint64_t h = static_cast<uint64_t>(img.height());
    // The display bitmap's rows are 24-bit, padded to 4 bytes.
    return static_cast<uint64_t>(img.byte_size()) + ((w * 3 + 3) & ~uint64_t{3}) * h;
}

FolderBrowser::FolderBrowser(HWND notify, UINT message, std::set<std::string> extensions,
                             Decode decode)
    : notify_(notify),
      message_(message),
      extensions_(std::move(extensions)),
      decode_(std::move(decode)),
      wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    worker_ = std::thread([this] { run(); });
}

FolderBrowser::~FolderBrowser() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    SetEvent(wake_.get());
    worker_.join();
}

void FolderBrowser::set_current(const std::filesystem::path& file, imaging::Rgb background,
                                uint64_t document_bytes, ViewSize view_size) {
    {
        std::lock_guard lock(mutex_);
        if (file != current_) {
            current_ = file;
            too_large_.clear();
        }
        folder_ = file.empty() ? std::filesystem::path() : file.parent_path();
        background_ = background;
        document_bytes_ = document_bytes;
        view_size_ = std::move(view_size);
    }
    SetEvent(wake_.get());
}

std::shared_ptr<const FolderBrowser::Files> FolderBrowser::files_of(
    const std::filesystem::path& folder) const {
    std::lock_guard lock(mutex_);
    if (!files_ || listed_folder_ != folder) return nullptr;
    return files_;
}

std::optional<FolderBrowser::Picture> FolderBrowser::take(const std::filesystem::path& file,
                                                          imaging::Rgb background) {
    std::unique_lock lock(mutex_);
    // Waiting for the decoding under way is shorter than decoding the same file again.
    decoded_.wait(lock, [&] { return !decoding_ || *decoding_ != file; });
    auto it =
        std::find_if(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.file == file; });
    if (it == kept_.end()) return std::nullopt;
    Picture picture = std::move(it->picture);
    kept_.erase(it);
    // Shown over another window colour than the one in use now: made again by the caller.
    if (picture.img && picture.background != background) return std::nullopt;
    return picture;
}

bool FolderBrowser::is_ready(const std::filesystem::path& file) const {
    std::lock_guard lock(mutex_);
    return std::any_of(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.file == file; });
}

void FolderBrowser::run() {
    // Reading ahead must never slow the step the user is waiting for.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (work(lock)) continue;
        HANDLE handles[2] = {wake_.get(), change_.get()};
        const DWORD count = change_ ? 2 : 1;
        lock.unlock();
        const DWORD signalled = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (signalled == WAIT_OBJECT_0 + 1) {
            WaitForSingleObject(wake_.get(), SETTLE_MS);
            // Wake again for a request that came while settling; the loop looks at all.
            SetEvent(wake_.get());
            FindNextChangeNotification(change_.get());
            lock.lock();
            relist_ = true;
            continue;
        }
        lock.lock();
    }
}

bool FolderBrowser::work(std::unique_lock<std::mutex>& lock) {
    if (watched_ != folder_) {
        const std::filesystem::path folder = folder_;
        lock.unlock();
        watch(folder);
        lock.lock();
        return true;
    }
    if (!folder_.empty() && (listed_folder_ != folder_ || relist_)) {
        const std::filesystem::path folder = folder_;
        relist_ = false;
        lock.unlock();
        auto files = std::make_shared<const Files>(core::list_browsable_files(folder, extensions_));
        lock.lock();
        if (folder == folder_) {
            const bool changed = !files_ || listed_folder_ != folder || *files_ != *files;
            files_ = std::move(files);
            listed_folder_ = folder;
            drop_outdated();
            if (changed) PostMessageW(notify_, message_, 0, 0);
        }
        return true;
    }

    std::vector<std::filesystem::path> wanted;
    if (files_ && !folder_.empty() && listed_folder_ == folder_)
        wanted = core::neighbours(*files_, current_);
    std::erase_if(kept_, [&](const Entry& e) {
        return std::find(wanted.begin(), wanted.end(), e.file) == wanted.end() ||
               (e.picture.img && e.picture.background != background_);
    });
    for (const std::filesystem::path& file : wanted) {
        const bool kept =
            std::any_of(kept_.begin(), kept_.end(), [&](const Entry& e) { return e.file == file; });
        if (kept || too_large_.count(file)) continue;

        decoding_ = file;
        const imaging::Rgb background = background_;
        const ViewSize view_size = view_size_;
        lock.unlock();
        Entry entry;
        entry.file = file;
        std::error_code ec;
        entry.written = std::filesystem::last_write_time(file, ec);
        entry.size = std::filesystem::file_size(file, ec);
        try {
            entry.picture = decode_(file, background);
        } catch (const std::exception& e) {
            entry.picture = Picture{nullptr, {}, background, e.what()};
        }
        if (Picture& p = entry.picture; p.img) {
            entry.bytes = shown_picture_bytes(*p.img);
            // Reducing a large photo for the view is most of the time its first paint takes.
            if (view_size) add_reduced(p.bitmap, view_size({p.img->width(), p.img->height()}));
        }
        lock.lock();
        decoding_.reset();

        const std::vector<std::filesystem::path> still =
            files_ ? core::neighbours(*files_, current_) : std::vector<std::filesystem::path>{};
        const bool wanted_still =
            std::find(still.begin(), still.end(), file) != still.end() && background == background_;
        if (wanted_still) {
            size_t count = 0;
            uint64_t bytes = 0;
            for (const Entry& e : kept_) {
                if (!e.picture.img) continue;
                ++count;
                bytes += e.bytes;
            }
            if (!entry.picture.img ||
                core::preload_fits(document_bytes_, count, bytes, entry.bytes))
                kept_.push_back(std::move(entry));
            else
                too_large_.insert(file);
        }
        decoded_.notify_all();
        return true;
    }
    return false;
}

void FolderBrowser::watch(const std::filesystem::path& folder) {
    change_.reset();
    if (!folder.empty()) {
        HANDLE h = FindFirstChangeNotificationW(
            folder.c_str(), FALSE,
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE);
        if (h != INVALID_HANDLE_VALUE) change_.reset(h);
    }
    watched_ = folder;
}

void FolderBrowser::drop_outdated() {
    // A file written since it was decoded is decoded again; one that is gone is dropped.
    std::erase_if(kept_, [](const Entry& e) {
        std::error_code ec;
        const auto written = std::filesystem::last_write_time(e.file, ec);
        if (ec) return true;
        const uintmax_t size = std::filesystem::file_size(e.file, ec);
        return ec || written != e.written || size != e.size;
    });
}
