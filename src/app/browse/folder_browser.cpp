// FolderBrowser: the folder's list and the neighbours' pictures, made on a worker thread.
#include "app/browse/folder_browser.h"

#include <algorithm>
#include <random>
#include <system_error>

#include "app/view/mystatic.h"
#include "core/browse/date_taken.h"
#include "core/browse/folder_browse.h"

namespace {

// A burst of changes (a copy of many files) is read once, this long after it began.
constexpr DWORD SETTLE_MS = 100;
// Dates taken read between two looks at the worker's other work: a step the user asks for
// meanwhile waits for at most this many file headers.
constexpr size_t DATES_PER_TURN = 8;

uint64_t draw_seed() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^ GetTickCount64();
}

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
      session_seed_(draw_seed()),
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

void FolderBrowser::set_order(core::SortOrder order) {
    {
        std::lock_guard lock(mutex_);
        if (order == order_) return;
        order_ = order;
        resort_ = true;
    }
    SetEvent(wake_.get());
}

core::SortOrder FolderBrowser::order() const {
    std::lock_guard lock(mutex_);
    return order_;
}

void FolderBrowser::refresh() {
    {
        std::lock_guard lock(mutex_);
        relist_ = true;
    }
    SetEvent(wake_.get());
}

void FolderBrowser::set_ahead(std::vector<std::filesystem::path> files) {
    {
        std::lock_guard lock(mutex_);
        ahead_ = std::move(files);
    }
    SetEvent(wake_.get());
}

std::vector<std::filesystem::path> FolderBrowser::wanted() const {
    if (!ahead_.empty()) return ahead_;
    if (files_ && !folder_.empty() && listed_folder_ == folder_)
        return core::neighbours(*files_, current_);
    return {};
}

void FolderBrowser::publish(bool folder_changed) {
    std::vector<core::FolderEntry> sorted = entries_;
    for (core::FolderEntry& f : sorted) {
        auto it = dates_.find(f.path);
        if (it != dates_.end() && it->second.modified == f.modified && it->second.size == f.size)
            f.taken = it->second.taken;
    }
    const uint64_t seed = session_seed_ ^ std::hash<std::wstring>{}(listed_folder_.wstring());
    core::sort_files(sorted, order_, seed);
    auto files = std::make_shared<const Files>(core::paths_of(sorted));
    const bool changed = folder_changed || !files_ || *files_ != *files;
    files_ = std::move(files);
    if (changed) PostMessageW(notify_, message_, 0, 0);
}

bool FolderBrowser::read_dates(std::unique_lock<std::mutex>& lock) {
    if (order_.key != core::SortKey::date_taken || listed_folder_ != folder_) return false;
    std::vector<core::FolderEntry> missing;
    for (const core::FolderEntry& f : entries_) {
        auto it = dates_.find(f.path);
        if (it == dates_.end() || it->second.modified != f.modified || it->second.size != f.size)
            missing.push_back(f);
        if (missing.size() == DATES_PER_TURN) break;
    }
    if (missing.empty()) return false;
    const std::filesystem::path folder = listed_folder_;
    lock.unlock();
    std::vector<Dated> read;
    for (const core::FolderEntry& f : missing)
        read.push_back({f.modified, f.size, core::read_date_taken(f.path)});
    lock.lock();
    if (folder != listed_folder_) return true;
    for (size_t k = 0; k < missing.size(); ++k)
        dates_[missing[k].path] = read[k];
    // Sorted again once every date is in: the list changes once, not at every turn.
    const bool all = std::all_of(entries_.begin(), entries_.end(), [&](const core::FolderEntry& f) {
        auto it = dates_.find(f.path);
        return it != dates_.end() && it->second.modified == f.modified && it->second.size == f.size;
    });
    if (all) publish(false);
    return true;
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
        std::vector<core::FolderEntry> facts = core::list_browsable_entries(folder, extensions_);
        lock.lock();
        if (folder == folder_) {
            const bool folder_changed = listed_folder_ != folder;
            if (folder_changed) dates_.clear();
            entries_ = std::move(facts);
            listed_folder_ = folder;
            resort_ = false;
            publish(folder_changed);
            drop_outdated();
        }
        return true;
    }
    if (resort_) {
        resort_ = false;
        if (listed_folder_ == folder_ && !folder_.empty()) publish(false);
        return true;
    }

    const std::vector<std::filesystem::path> want = wanted();
    std::erase_if(kept_, [&](const Entry& e) {
        return std::find(want.begin(), want.end(), e.file) == want.end() ||
               (e.picture.img && e.picture.background != background_);
    });
    for (const std::filesystem::path& file : want) {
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

        const std::vector<std::filesystem::path> still = wanted();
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
    // Dates last: the picture on show and the steps from it never wait for them.
    return read_dates(lock);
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
