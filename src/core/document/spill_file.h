// A scratch file for data that need not stay in memory: pieces are written once, read back
// any number of times and released; released space is reused. The file has no name once
// opened (or is deleted by the system when closed), so nothing is left behind after a crash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>

namespace core {

class SpillFile {
  public:
    struct Extent {
        uint64_t offset = 0;
        uint64_t size = 0;
    };

    // Opens a new file in `dir`; throws imaging::Error when it cannot be made.
    static std::shared_ptr<SpillFile> create(const std::filesystem::path& dir);
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Stores the bytes and says where; throws imaging::Error when the disk refuses them.
    Extent write(std::span<const uint8_t> bytes);
    // Reads a stored piece into `out` (extent.size bytes); throws imaging::Error on failure.
    void read(const Extent& extent, uint8_t* out) const;
    // The space becomes free for later writes. Any thread.
    void release(const Extent& extent) noexcept;
    // Bytes of the file that hold live pieces or free space below the last live piece.
    uint64_t file_size() const;

  private:
    explicit SpillFile(int fd) : fd_(fd) {}

    int fd_;
    mutable std::mutex mutex_;
    uint64_t end_ = 0;
    std::map<uint64_t, uint64_t> free_;  // offset -> size, never adjacent, all below end_
};

}  // namespace core
