// The Image: allocation, palette, info, frames and single-pixel access.
#include "imaging/image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <malloc.h>

#include "imaging/checked.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace imaging {

Palette Palette::greyscale(int n) {
    if (n < 2 || n > 256) throw Error("greyscale palette needs 2 to 256 entries");
    Palette p;
    p.rgb.resize(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        auto v = static_cast<uint8_t>((i * 255 + (n - 1) / 2) / (n - 1));
        p.rgb[3 * i] = p.rgb[3 * i + 1] = p.rgb[3 * i + 2] = v;
    }
    return p;
}

bool FrameSource::select_size(Image&, int, int, int) {
    return false;
}

Pixel Pixel::of(std::initializer_list<double> values) {
    Pixel p;
    for (double v : values) {
        if (p.bands == 4) break;
        p.v[p.bands++] = v;
    }
    return p;
}

namespace {

// Freed large pixel blocks, kept for the next image of about their size. A large block comes
// from the system as fresh pages (mmap) and goes back whole when freed, so an operation that
// makes a photo-sized result would otherwise take a page fault every 4 KiB of it, each time:
// up to half the time of a plain mode conversion. Bounded in count and bytes; any thread.
class BlockCache {
  public:
    static constexpr size_t SMALLEST = size_t{1} << 20;  // smaller blocks: malloc keeps them
    static constexpr size_t MAX_BYTES = size_t{128} << 20;
    static constexpr size_t MAX_BLOCKS = 4;

    static BlockCache& instance() {
        // Never destroyed: images in static storage may die after it would be.
        static BlockCache* cache = new BlockCache;
        return *cache;
    }

    // A cached block of at least `size` bytes and not much more (so a small image does not
    // pin a large block); nullptr when none fits.
    uint8_t* take(size_t size) {
        if (size < SMALLEST) return nullptr;
        std::lock_guard lock(mutex_);
        size_t best = count_;
        for (size_t i = 0; i < count_; ++i)
            if (blocks_[i].size >= size && blocks_[i].size - size <= size / 4 &&
                (best == count_ || blocks_[i].size < blocks_[best].size))
                best = i;
        if (best == count_) return nullptr;
        const Block block = blocks_[best];
        remove(best);
        return block.data;
    }

    // Keeps the block, dropping the oldest ones beyond the bounds; false when it is not kept.
    bool put(uint8_t* data, size_t size) {
        if (size < SMALLEST || size > MAX_BYTES) return false;
        std::array<uint8_t*, MAX_BLOCKS> dropped{};
        size_t drop_count = 0;
        {
            std::lock_guard lock(mutex_);
            while (count_ == MAX_BLOCKS || bytes_ + size > MAX_BYTES) {
                dropped[drop_count++] = blocks_[0].data;
                remove(0);
            }
            blocks_[count_++] = Block{data, size};
            bytes_ += size;
        }
        for (size_t i = 0; i < drop_count; ++i)  // outside the lock: munmap takes a while
            std::free(dropped[i]);
        return true;
    }

  private:
    struct Block {
        uint8_t* data;
        size_t size;
    };

    void remove(size_t i) {
        bytes_ -= blocks_[i].size;
        for (size_t j = i + 1; j < count_; ++j)
            blocks_[j - 1] = blocks_[j];
        --count_;
    }

    std::mutex mutex_;
    std::array<Block, MAX_BLOCKS> blocks_{};  // oldest first
    size_t count_ = 0;
    size_t bytes_ = 0;
};

// What the block can hold, which may be more than was asked for.
size_t capacity_of(uint8_t* p) {
#if defined(_WIN32)
    return _msize(p);
#else
    return malloc_usable_size(p);
#endif
}

}  // namespace

void Image::FreeDeleter::operator()(uint8_t* p) const noexcept {
    if (!BlockCache::instance().put(p, capacity_of(p))) std::free(p);
}

std::unique_ptr<uint8_t[], Image::FreeDeleter> Image::allocate(Mode mode, int width, int height,
                                                               size_t* stride, bool zeroed) {
    check_pixel_budget(width, height, /*allow_empty=*/true);
    *stride = checked_mul(static_cast<size_t>(width), static_cast<size_t>(bytes_per_pixel(mode)));
    size_t total = checked_mul(*stride, static_cast<size_t>(height));
    if (total == 0) return nullptr;
    if (uint8_t* reused = BlockCache::instance().take(total)) {
        if (zeroed) std::memset(reused, 0, total);
        return std::unique_ptr<uint8_t[], FreeDeleter>(reused);
    }
    // calloc: large blocks come zeroed from the system at no cost.
    auto* p = static_cast<uint8_t*>(zeroed ? std::calloc(total, 1) : std::malloc(total));
    if (!p)
        throw OutOfMemory("out of memory: cannot allocate a " + std::to_string(width) + " x " +
                          std::to_string(height) + " image");
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A large block comes fresh from mmap, untouched: asking for 2 MiB pages before the first
    // write turns the thousands of 4 KiB page faults of a photo-sized image into a few dozen.
    constexpr uintptr_t HUGE_PAGE = uintptr_t{1} << 21;
    if (total >= 4 * HUGE_PAGE) {
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + total) & ~(HUGE_PAGE - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#endif
    return std::unique_ptr<uint8_t[], FreeDeleter>(p);
}

Image::Image(Mode mode, int width, int height) : mode_(mode), width_(width), height_(height) {
    pixels_ = allocate(mode, width, height, &stride_);
    if (mode_info(mode).has_palette) palette_ = Palette::greyscale();
}

Image Image::uninitialized(Mode mode, int width, int height) {
    Image img;
    img.pixels_ = allocate(mode, width, height, &img.stride_, /*zeroed=*/false);
    img.mode_ = mode;
    img.width_ = width;
    img.height_ = height;
    if (mode_info(mode).has_palette) img.palette_ = Palette::greyscale();
    return img;
}

Image Image::filled(Mode mode, int width, int height, const Pixel& colour) {
    Image img(mode, width, height);
    if (img.empty()) return img;
    img.put_pixel(0, 0, colour);
    const int bpp = img.pixel_size();
    uint8_t* first = img.row(0);
    for (int x = 1; x < width; ++x)
        std::memcpy(first + x * bpp, first, bpp);
    for (int y = 1; y < height; ++y)
        std::memcpy(img.row(y), first, img.stride());
    return img;
}

Image Image::copy() const {
    Image out = uninitialized(mode_, width_, height_);
    if (byte_size()) std::memcpy(out.data(), data(), byte_size());
    out.palette_ = palette_;
    out.info_ = info_;
    return out;
}

void Image::set_palette(Palette palette) {
    if (!mode_info(mode_).has_palette)
        throw ModeError("palette: mode " + std::string(mode_name()) + " has no palette");
    if (palette.rgb.size() % 3 != 0 || palette.size() < 1 || palette.size() > 256)
        throw Error("palette must have 1 to 256 RGB entries");
    palette_ = std::move(palette);
}

const InfoValue* Image::info_get(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? nullptr : &it->second;
}

void Image::info_erase(std::string_view key) {
    auto it = info_.find(key);
    if (it != info_.end()) info_.erase(it);
}

void Image::seek(int index) {
    int count = frame_count();
    if (index < 0 || index >= count)
        throw Error("frame " + std::to_string(index) + " outside 0.." + std::to_string(count - 1));
    if (index == frame_index_) return;
    if (!frames_) throw Error("image has no frames");
    frames_->seek(*this, index);
    frame_index_ = index;
}

bool Image::select_size(int width, int height, int scale) {
    return frames_ && frames_->select_size(*this, width, height, scale);
}

void Image::set_frame_source(std::shared_ptr<FrameSource> source, int current) {
    frames_ = std::move(source);
    frame_index_ = current;
}

void Image::close() {
    if (frames_) frames_->close();
}

void Image::drop_rows_below(int height) {
    if (height < 1 || height > height_) throw Error("drop_rows_below: height outside 1..height");
    height_ = height;
}

void Image::reset(Mode mode, int width, int height) {
    size_t stride = 0;
    auto pixels = allocate(mode, width, height, &stride);
    pixels_ = std::move(pixels);
    stride_ = stride;
    mode_ = mode;
    width_ = width;
    height_ = height;
    if (!mode_info(mode).has_palette)
        palette_ = Palette{};
    else if (palette_.rgb.empty())
        palette_ = Palette::greyscale();
}

void Image::swap_pixels(Image& other) noexcept {
    std::swap(mode_, other.mode_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(stride_, other.stride_);
    std::swap(pixels_, other.pixels_);
    std::swap(palette_, other.palette_);
}

namespace {

uint8_t clamp_u8(double v) {
    if (!(v > 0)) return 0;  // NaN too
    if (v >= 255) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

}  // namespace

Pixel Image::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw Error("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside image");
    const uint8_t* p = row(y) + static_cast<size_t>(x) * pixel_size();
    Pixel px;
    px.bands = bands();
    switch (mode_) {
        case Mode::I: {
            int32_t v;
            std::memcpy(&v, p, 4);
            px.v[0] = v;
            break;
        }
        case Mode::F: {
            float v;
            std::memcpy(&v, p, 4);
            px.v[0] = v;
            break;
        }
        case Mode::I16: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            px.v[0] = v;
            break;
        }
        default:
            for (int b = 0; b < px.bands; ++b)
                px.v[b] = p[b];
    }
    return px;
}

void Image::put_pixel(int x, int y, const Pixel& value) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw Error("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside image");
    uint8_t* p = row(y) + static_cast<size_t>(x) * pixel_size();
    switch (mode_) {
        case Mode::I: {
            double d = std::clamp(value.v[0], -2147483648.0, 2147483647.0);
            auto v = static_cast<int32_t>(std::llround(d));
            std::memcpy(p, &v, 4);
            break;
        }
        case Mode::F: {
            auto v = static_cast<float>(value.v[0]);
            std::memcpy(p, &v, 4);
            break;
        }
        case Mode::I16: {
            auto v = static_cast<uint16_t>(std::llround(std::clamp(value.v[0], 0.0, 65535.0)));
            std::memcpy(p, &v, 2);
            break;
        }
        case Mode::One:
            p[0] = value.v[0] > 0 ? 255 : 0;
            break;
        case Mode::RGBA:
        case Mode::LA:
        case Mode::PA:
            // A colour without alpha is opaque.
            for (int b = 0; b < bands(); ++b)
                p[b] = b < value.bands ? clamp_u8(value.v[b]) : (b == bands() - 1 ? 255 : 0);
            break;
        default:
            for (int b = 0; b < bands(); ++b)
                p[b] = b < value.bands ? clamp_u8(value.v[b]) : 0;
    }
}

void require_mode(const Image& image, std::initializer_list<Mode> allowed, std::string_view op) {
    for (Mode m : allowed)
        if (m == image.mode()) return;
    throw ModeError(std::string(op) + ": mode " + std::string(image.mode_name()) +
                    " not supported");
}

void require_pixels(const Image& image, std::string_view op) {
    if (image.empty()) throw Error(std::string(op) + ": empty image");
}

}  // namespace imaging
