// ThumbnailCache: the entry format, listing, lookups, stores and eviction.
#include "core/browse/thumbnail_cache.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>
#include <vector>

#include "imaging/codecs/registry.h"
#include "imaging/error.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// "VTHB", then a format version: an entry of another version is a miss.
constexpr uint8_t MAGIC[4] = {'V', 'T', 'H', 'B'};
constexpr uint8_t VERSION = 1;
constexpr char SUFFIX[] = ".thumb";
// A cache entry is a small JPEG and its key: anything far larger is not one of ours.
constexpr uint64_t MAX_ENTRY_BYTES = 4u << 20;
// Eviction goes below the bound by this part of it, so that each store does not evict again.
constexpr uint64_t EVICT_SLACK_DIVISOR = 10;

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads little-endian fields from an entry, failing on any read past its end.
struct Reader {
    std::span<const uint8_t> data;
    size_t pos = 0;
    bool ok = true;

    uint64_t uint(int bytes) {
        if (!ok || data.size() - pos < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t{data[pos + static_cast<size_t>(i)]} << (8 * i);
        pos += static_cast<size_t>(bytes);
        return v;
    }
    std::span<const uint8_t> bytes(uint64_t n) {
        if (!ok || data.size() - pos < n) {
            ok = false;
            return {};
        }
        auto s = data.subspan(pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return s;
    }
};

std::vector<uint8_t> encode_entry(const ThumbnailKey& key, const imaging::Image& thumbnail) {
    std::vector<uint8_t> out(std::begin(MAGIC), std::end(MAGIC));
    out.push_back(VERSION);
    put_u64(out, key.size);
    put_u64(out, static_cast<uint64_t>(key.modified));
    put_u32(out, static_cast<uint32_t>(key.path.size()));
    out.insert(out.end(), key.path.begin(), key.path.end());
    if (thumbnail.empty()) {
        out.push_back(0);
        return out;
    }
    out.push_back(1);
    // Quality 90 keeps a thumbnail's edges clean at a few kilobytes.
    const imaging::Bytes jpeg = imaging::save_memory(thumbnail, "JPEG", {{"quality", 90}});
    put_u32(out, static_cast<uint32_t>(jpeg.size()));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

// The entry's thumbnail when it holds `key`; nullopt for another key or a damaged entry.
std::optional<imaging::Image> decode_entry(std::span<const uint8_t> data, const ThumbnailKey& key) {
    Reader r{data};
    auto magic = r.bytes(sizeof MAGIC);
    if (!r.ok || std::memcmp(magic.data(), MAGIC, sizeof MAGIC) != 0) return std::nullopt;
    if (r.uint(1) != VERSION) return std::nullopt;
    const uint64_t size = r.uint(8);
    const auto modified = static_cast<int64_t>(r.uint(8));
    auto path = r.bytes(r.uint(4));
    const uint64_t kind = r.uint(1);
    if (!r.ok || size != key.size || modified != key.modified ||
        !std::equal(path.begin(), path.end(), key.path.begin(), key.path.end()))
        return std::nullopt;
    if (kind == 0) return r.pos == data.size() ? std::optional(imaging::Image()) : std::nullopt;
    auto jpeg = r.bytes(r.uint(4));
    if (kind != 1 || !r.ok || r.pos != data.size()) return std::nullopt;
    try {
        imaging::Image image = imaging::open_memory(jpeg);
        if (image.empty()) return std::nullopt;
        return image;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> read_entry(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > MAX_ENTRY_BYTES) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (in.gcount() != static_cast<std::streamsize>(data.size())) return std::nullopt;
    return data;
}

}  // namespace

std::optional<ThumbnailKey> ThumbnailKey::of(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const std::u8string utf8 = file.u8string();
    return ThumbnailKey{std::string(utf8.begin(), utf8.end()), static_cast<uint64_t>(size),
                        static_cast<int64_t>(written.time_since_epoch().count())};
}

ThumbnailCache::ThumbnailCache(fs::path folder, uint64_t max_bytes, Clock now)
    : folder_(std::move(folder)),
      max_bytes_(max_bytes),
      now_(now ? std::move(now) : Clock([] { return fs::file_time_type::clock::now(); })) {}

std::string ThumbnailCache::entry_name(const ThumbnailKey& key) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    for (char c : key.path)
        mix(static_cast<uint8_t>(c));
    for (uint64_t v : {key.size, static_cast<uint64_t>(key.modified)})
        for (int i = 0; i < 8; ++i)
            mix(static_cast<uint8_t>(v >> (8 * i)));
    static const char HEX[] = "0123456789abcdef";
    std::string name(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        name[static_cast<size_t>(i)] = HEX[h & 15];
    return name + SUFFIX;
}

void ThumbnailCache::list(std::unique_lock<std::mutex>& lock) {
    if (listing_ != Listing::none) return;
    listing_ = Listing::under_way;
    // Read without the lock: a folder of thousands of entries takes a while, and lookups and
    // stores go on meanwhile.
    lock.unlock();
    std::vector<std::pair<std::string, Held>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != SUFFIX) continue;
        std::error_code e;
        const uintmax_t size = it->file_size(e);
        if (e) continue;
        const fs::file_time_type used = it->last_write_time(e);
        if (e) continue;
        found.push_back({p.filename().string(), {static_cast<uint64_t>(size), used}});
    }
    lock.lock();
    // Entries stored or used meanwhile are known better than the listing knows them.
    for (auto& [name, held] : found)
        if (held_.emplace(name, held).second) bytes_ += held.bytes;
    listing_ = Listing::done;
    evict_locked();
}

std::optional<imaging::Image> ThumbnailCache::get(const ThumbnailKey& key) {
    const std::string name = entry_name(key);
    const fs::path file = folder_ / name;
    // Looked up by its name at once: a lookup never waits for the folder to be listed.
    std::optional<std::vector<uint8_t>> data = read_entry(file);
    std::optional<imaging::Image> image;
    if (data) image = decode_entry(*data, key);
    std::lock_guard lock(mutex_);
    auto it = held_.find(name);
    if (!image) {
        // Damaged or another key under the same hash: the entry makes room for this one.
        std::error_code ec;
        if (data) fs::remove(file, ec);
        if (it != held_.end() && (data || !fs::exists(file, ec))) {
            bytes_ -= it->second.bytes;
            held_.erase(it);
        }
        return std::nullopt;
    }
    const fs::file_time_type now = now_();
    std::error_code ec;
    fs::last_write_time(file, now, ec);
    if (it != held_.end()) it->second.used = now;
    return image;
}

void ThumbnailCache::put(const ThumbnailKey& key, const imaging::Image& thumbnail) {
    std::vector<uint8_t> entry;
    try {
        entry = encode_entry(key, thumbnail);
    } catch (const std::exception&) {
        return;
    }
    const std::string name = entry_name(key);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    uint64_t temp_number;
    {
        std::lock_guard lock(mutex_);
        temp_number = next_temp_++;
    }
    // Written whole under another name first: a reader never sees half an entry, and a write
    // that fails leaves the entry there was.
    const fs::path temp = folder_ / (name + "." + std::to_string(temp_number) + ".tmp");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(entry.data()),
                  static_cast<std::streamsize>(entry.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return;
        }
    }
    const fs::file_time_type now = now_();
    fs::last_write_time(temp, now, ec);
    std::unique_lock lock(mutex_);
    fs::rename(temp, folder_ / name, ec);
    if (ec) {
        fs::remove(temp, ec);
        return;
    }
    Held& held = held_[name];
    bytes_ -= held.bytes;
    held = {entry.size(), now};
    bytes_ += entry.size();
    // The first store lists the folder, which evicts; until then there is nothing to evict by.
    if (listing_ == Listing::none)
        list(lock);
    else if (listing_ == Listing::done)
        evict_locked();
}

void ThumbnailCache::evict_locked() {
    if (bytes_ <= max_bytes_) return;
    std::vector<std::pair<fs::file_time_type, std::string>> by_use;
    by_use.reserve(held_.size());
    for (const auto& [name, held] : held_)
        by_use.emplace_back(held.used, name);
    std::sort(by_use.begin(), by_use.end());
    const uint64_t target = max_bytes_ - max_bytes_ / EVICT_SLACK_DIVISOR;
    for (const auto& [used, name] : by_use) {
        if (bytes_ <= target) break;
        std::error_code ec;
        fs::remove(folder_ / name, ec);
        bytes_ -= held_[name].bytes;
        held_.erase(name);
    }
}

uint64_t ThumbnailCache::bytes() {
    std::unique_lock lock(mutex_);
    list(lock);
    return bytes_;
}

size_t ThumbnailCache::count() {
    std::unique_lock lock(mutex_);
    list(lock);
    return held_.size();
}

}  // namespace core
