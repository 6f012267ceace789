// FolderBrowser: the pictures of the document's folder in the order of View > Sort By, read
// and watched on a worker thread (dates taken read there too, after the rest), and the
// document's two neighbours (or the slideshow's next picture) decoded ahead there, so that a
// step finds its picture ready. Nothing here touches a window but for one posted message.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/view/image.h"
#include "core/browse/folder_browse.h"
#include "core/geometry.h"
#include "imaging/image.h"
#include "winapp/scoped.h"

class FolderBrowser {
  public:
    // A file as the window shows it, or why it cannot be shown.
    struct Picture {
        imaging::ImagePtr img;  // null when the file could not be opened
        DisplayBitmap bitmap;
        imaging::Rgb background;  // the colour transparency was shown over
        std::string error;
    };
    // Opens a file for showing over a background; called on the worker thread.
    using Decode = std::function<Picture(const std::filesystem::path&, imaging::Rgb)>;
    using Files = std::vector<std::filesystem::path>;
    // The size a picture of the given size would be shown at, as the window stands.
    using ViewSize = std::function<core::Size(core::Size picture)>;

    // `message` is posted to `notify` whenever the list changes: files added, removed or
    // renamed (noticed by the folder's change notification, or at once after refresh), or
    // their order (set_order, or dates taken read for that order).
    // `extensions`: the files that count (core::browsable_extensions).
    FolderBrowser(HWND notify, UINT message, std::set<std::string> extensions, Decode decode);
    ~FolderBrowser();
    FolderBrowser(const FolderBrowser&) = delete;
    FolderBrowser& operator=(const FolderBrowser&) = delete;

    // The document is `file` (empty: there is none), shown over `background`, and takes
    // `document_bytes` of memory. Another folder is read and watched; pictures that are no
    // longer neighbours are dropped, missing neighbours decoded, and reduced to `view_size`
    // when they will be shown smaller. Returns at once.
    void set_current(const std::filesystem::path& file, imaging::Rgb background,
                     uint64_t document_bytes, ViewSize view_size = {});

    // The pictures of `folder` in the current order, or null when that folder has not been
    // read (yet).
    std::shared_ptr<const Files> files_of(const std::filesystem::path& folder) const;

    // The order of the list from now on. With Date Taken the list comes first ordered by the
    // modification times, then again once the dates are read.
    void set_order(core::SortOrder order);
    core::SortOrder order() const;
    // Reads the folder again now (the program itself changed it), not waiting for the
    // change notification.
    void refresh();
    // The pictures to decode ahead instead of the document's neighbours (the slideshow's
    // next one); empty: the neighbours again.
    void set_ahead(std::vector<std::filesystem::path> files);

    // The picture decoded ahead for `file` over `background`, handed over; waits while the
    // worker is decoding it. nullopt when there is none, the caller then opens the file itself.
    std::optional<Picture> take(const std::filesystem::path& file, imaging::Rgb background);

    // Whether `file` is decoded and waiting (for tests and measurements).
    bool is_ready(const std::filesystem::path& file) const;

  private:
    struct Entry {
        std::filesystem::path file;
        Picture picture;
        uint64_t bytes = 0;
        // The file as it was decoded: another size or time means it was written since.
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
    };

    void run();
    // One step of the worker's work under `lock`; false when there is nothing left to do.
    bool work(std::unique_lock<std::mutex>& lock);
    void watch(const std::filesystem::path& folder);
    void drop_outdated();
    // The files the worker keeps decoded, under the lock.
    std::vector<std::filesystem::path> wanted() const;
    // Sorts `entries_` into `files_` by the current order and posts the message when that
    // changed the list; under the lock.
    void publish(bool folder_changed);
    // Reads some dates taken that Date Taken still lacks; false when none is missing.
    bool read_dates(std::unique_lock<std::mutex>& lock);

    // A date taken as read from a file of that modification time and size.
    struct Dated {
        int64_t modified = 0;
        uint64_t size = 0;
        std::optional<int64_t> taken;
    };

    const HWND notify_;
    const UINT message_;
    const std::set<std::string> extensions_;
    const Decode decode_;

    mutable std::mutex mutex_;
    std::condition_variable decoded_;
    bool stop_ = false;
    std::filesystem::path current_;
    imaging::Rgb background_;
    uint64_t document_bytes_ = 0;
    ViewSize view_size_;
    // The folder being shown, the one whose list is read, and that list.
    std::filesystem::path folder_;
    std::filesystem::path listed_folder_;
    std::shared_ptr<const Files> files_;
    std::vector<core::FolderEntry> entries_;
    core::SortOrder order_;
    bool resort_ = false;
    // Drawn once per run; each folder's Random order comes from it and the folder's name.
    const uint64_t session_seed_;
    std::map<std::filesystem::path, Dated> dates_;
    std::vector<std::filesystem::path> ahead_;
    bool relist_ = false;
    std::vector<Entry> kept_;
    // Neighbours too large for the memory allowed: opened when stepped to.
    std::set<std::filesystem::path> too_large_;
    std::optional<std::filesystem::path> decoding_;

    // Worker-only: the folder watched and its change notification.
    std::filesystem::path watched_;
    winapp::ScopedChangeNotification change_;
    winapp::ScopedHandle wake_;
    std::thread worker_;
};

// The memory a picture takes when shown: its pixels and a 24-bit display bitmap.
uint64_t shown_picture_bytes(const imaging::Image& img);
