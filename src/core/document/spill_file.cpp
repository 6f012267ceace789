// The scratch file: first-fit reuse of released space, positioned reads and writes.
#include "core/document/spill_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include "imaging/error.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace core {
namespace {

// One call of the C library moves at most this much, which every platform's int size allows.
constexpr uint64_t IO_CHUNK = uint64_t{1} << 30;

// Moves `size` bytes at `offset` in calls of at most IO_CHUNK: `call(offset, data, chunk)`
// returns what one call moved, or -1 (a call interrupted by a signal is made again).
template <class Byte, class Call>
bool in_chunks(uint64_t offset, Byte* data, uint64_t size, Call call) {
    while (size > 0) {
        const int64_t done = call(offset, data, std::min(size, IO_CHUNK));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        offset += static_cast<uint64_t>(done);
        size -= static_cast<uint64_t>(done);
    }
    return true;
}

#if defined(_WIN32)

int open_scratch(const std::filesystem::path& dir) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        const std::wstring name =
            L"velumo-" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(counter++) + L"-" +
            std::to_wstring(static_cast<unsigned long long>(now) % 100000) + L".tmp";
        int fd = -1;
        // Deleted by the system when closed, also when the process dies; kept out of
        // child processes; short-lived, so the cache manager avoids writing it at all.
        const errno_t error = _wsopen_s(
            &fd, (dir / name).c_str(),
            _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED | _O_NOINHERIT,
            _SH_DENYRW, _S_IREAD | _S_IWRITE);
        if (error == 0) return fd;
        if (error != EEXIST) break;
    }
    return -1;
}

bool write_at(int fd, uint64_t offset, const uint8_t* data, uint64_t size) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    return in_chunks(offset, data, size, [fd](uint64_t, const uint8_t* from, uint64_t chunk) {
        return int64_t{_write(fd, from, static_cast<unsigned>(chunk))};
    });
}

bool read_at(int fd, uint64_t offset, uint8_t* data, uint64_t size) {
    if (_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
    return in_chunks(offset, data, size, [fd](uint64_t, uint8_t* to, uint64_t chunk) {
        return int64_t{_read(fd, to, static_cast<unsigned>(chunk))};
    });
}

void shrink_to(int fd, uint64_t size) {
    (void)_chsize_s(fd, static_cast<__int64>(size));
}

void close_file(int fd) {
    _close(fd);
}

#else

int open_scratch(const std::filesystem::path& dir) {
    std::string name = (dir / "velumo-XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());  // the open descriptor keeps the data
    return fd;
}

bool write_at(int fd, uint64_t offset, const uint8_t* data, uint64_t size) {
    return in_chunks(offset, data, size, [fd](uint64_t at, const uint8_t* from, uint64_t chunk) {
        return int64_t{pwrite(fd, from, chunk, static_cast<off_t>(at))};
    });
}

bool read_at(int fd, uint64_t offset, uint8_t* data, uint64_t size) {
    return in_chunks(offset, data, size, [fd](uint64_t at, uint8_t* to, uint64_t chunk) {
        return int64_t{pread(fd, to, chunk, static_cast<off_t>(at))};
    });
}

void shrink_to(int fd, uint64_t size) {
    (void)ftruncate(fd, static_cast<off_t>(size));
}

void close_file(int fd) {
    close(fd);
}

#endif

}  // namespace

std::shared_ptr<SpillFile> SpillFile::create(const std::filesystem::path& dir) {
    const int fd = open_scratch(dir);
    if (fd < 0) throw imaging::Error("cannot create a scratch file in " + dir.string());
    return std::shared_ptr<SpillFile>(new SpillFile(fd));
}

SpillFile::~SpillFile() {
    close_file(fd_);
}

SpillFile::Extent SpillFile::write(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    Extent extent{end_, bytes.size()};
    auto fit = std::find_if(free_.begin(), free_.end(),
                            [&](const auto& space) { return space.second >= bytes.size(); });
    if (fit != free_.end()) extent.offset = fit->first;
    if (!write_at(fd_, extent.offset, bytes.data(), bytes.size()))
        throw imaging::Error("cannot write the scratch file (disk full?)");
    if (fit != free_.end()) {
        const uint64_t rest = fit->second - bytes.size();
        free_.erase(fit);
        if (rest > 0) free_.emplace(extent.offset + bytes.size(), rest);
    } else {
        end_ += bytes.size();
    }
    return extent;
}

void SpillFile::read(const Extent& extent, uint8_t* out) const {
    std::lock_guard lock(mutex_);
    if (!read_at(fd_, extent.offset, out, extent.size))
        throw imaging::Error("cannot read the scratch file");
}

void SpillFile::release(const Extent& extent) noexcept {
    if (extent.size == 0) return;
    std::lock_guard lock(mutex_);
    uint64_t offset = extent.offset;
    uint64_t size = extent.size;
    // Merge with the free neighbours on both sides.
    auto next = free_.lower_bound(offset);
    if (next != free_.end() && next->first == offset + size) {
        size += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            offset = prev->first;
            size += prev->second;
            free_.erase(prev);
        }
    }
    if (offset + size == end_) {
        // Free space at the end goes back to the file system.
        end_ = offset;
        shrink_to(fd_, end_);
    } else {
        try {
            free_.emplace(offset, size);
        } catch (...) {
            // Without memory for the note the space stays unused until the file is closed.
        }
    }
}

uint64_t SpillFile::file_size() const {
    std::lock_guard lock(mutex_);
    return end_;
}

}  // namespace core
