// The Image: mode, size, pixels, palette, info, source format and frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/error.h"
#include "imaging/info.h"
#include "imaging/mode.h"

namespace imaging {

class Image;

// A palette: 1 to 256 RGB entries, flat R, G, B bytes, never padded.
struct Palette {
    std::vector<uint8_t> rgb;

    int size() const { return static_cast<int>(rgb.size() / 3); }
    std::array<uint8_t, 3> at(int index) const {
        return {rgb[3 * index], rgb[3 * index + 1], rgb[3 * index + 2]};
    }
    bool operator==(const Palette&) const = default;

    // n grey entries 0..255 spread evenly (n >= 2), the usual default palette.
    static Palette greyscale(int n = 256);
};

// Frames and sizes of a multi-image file. A reader that finds more than one frame (or size)
// attaches an implementation; seeking replaces the pixels of the same Image in place.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual int frame_count() const = 0;
    // Makes frame `index` current in `image` (mode, size, pixels, palette, per-frame info).
    // `index` is already checked to be inside 0..frame_count()-1.
    virtual void seek(Image& image, int index) = 0;
    // Multi-size files (ICO, ICNS): decode the variant of this size and scale into `image`.
    // Returns false when the file has no such variant. The default has none.
    virtual bool select_size(Image& image, int width, int height, int scale);
    // Releases the underlying file or buffer; later seeks may fail.
    virtual void close() {}
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A pixel value of any mode: up to four bands as doubles (exact for every storage type).
// For P it is the index (and alpha for PA); for '1' it is 0 or 255.
struct Pixel {
    std::array<double, 4> v{};
    int bands = 0;
    bool operator==(const Pixel&) const = default;
    static Pixel of(std::initializer_list<double> values);
};

class Image {
  public:
    Image() = default;                        // an empty image: no mode, 0 x 0, no pixels
    Image(Mode mode, int width, int height);  // pixels zeroed; P gets a greyscale palette

    // A new image filled with one colour; for P/PA the colour is an index (and alpha).
    static Image filled(Mode mode, int width, int height, const Pixel& colour);
    // A new image whose pixel bytes are left unset, for an operation that writes every byte
    // before the image is seen: skipping the zero fill saves a whole pass over the memory.
    static Image uninitialized(Mode mode, int width, int height);

    Image(Image&&) noexcept = default;
    Image& operator=(Image&&) noexcept = default;
    // Deep copies are explicit: the program shares images by shared_ptr.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image copy() const;  // pixels, palette and info; no format, no frames

    bool empty() const { return width_ == 0 || height_ == 0; }
    Mode mode() const { return mode_; }
    std::string_view mode_name() const { return imaging::mode_name(mode_); }
    int width() const { return width_; }
    int height() const { return height_; }
    int bands() const { return band_count(mode_); }
    int pixel_size() const { return bytes_per_pixel(mode_); }
    size_t stride() const { return stride_; }  // bytes per row
    size_t byte_size() const { return stride_ * static_cast<size_t>(height_); }

    uint8_t* data() { return pixels_.get(); }
    const uint8_t* data() const { return pixels_.get(); }
    uint8_t* row(int y) { return pixels_.get() + stride_ * static_cast<size_t>(y); }
    const uint8_t* row(int y) const { return pixels_.get() + stride_ * static_cast<size_t>(y); }
    template <class T>
    T* row_as(int y) {
        return reinterpret_cast<T*>(row(y));
    }
    template <class T>
    const T* row_as(int y) const {
        return reinterpret_cast<const T*>(row(y));
    }

    // Palette of P and PA images (empty for other modes).
    const Palette& palette() const { return palette_; }
    // Replaces the palette; throws for a mode without palette or a size outside 1..256.
    void set_palette(Palette palette);

    // Info entries.
    InfoMap& info() { return info_; }
    const InfoMap& info() const { return info_; }
    const InfoValue* info_get(std::string_view key) const;
    void info_set(std::string key, InfoValue value) { info_[std::move(key)] = std::move(value); }
    void info_erase(std::string_view key);

    // Source format name ("PNG", ...), set only by readers.
    const std::string& format() const { return format_; }
    void set_format(std::string format) { format_ = std::move(format); }

    // Frames: count (1 without frame information), current index, seek in place.
    int frame_count() const { return frames_ ? frames_->frame_count() : 1; }
    int frame_index() const { return frame_index_; }
    // Throws Error("frame N outside 0..count-1") for a frame outside the sequence.
    void seek(int index);
    // Multi-size files: decodes another size in place; false when there is none.
    bool select_size(int width, int height, int scale = 1);
    void set_frame_source(std::shared_ptr<FrameSource> source, int current = 0);
    const std::shared_ptr<FrameSource>& frame_source() const { return frames_; }
    void close();

    // Pixel access with bounds checks, for tests and rare single-pixel work.
    Pixel get_pixel(int x, int y) const;
    void put_pixel(int x, int y, const Pixel& value);

    // Replaces mode, size and pixels at once (used by readers and frame seeking). Keeps info,
    // format and frames; drops the palette unless the new mode has one.
    void reset(Mode mode, int width, int height);
    // Swaps pixels, mode, size and palette with `other` (readers build a frame then swap it in).
    void swap_pixels(Image& other) noexcept;
    // Shortens the image to its first `height` rows (1 .. height()), keeping the pixel block: a
    // reader that needs scratch bytes below the picture while decoding makes it taller first.
    void drop_rows_below(int height);

  private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const noexcept;
    };
    static std::unique_ptr<uint8_t[], FreeDeleter> allocate(Mode mode, int width, int height,
                                                            size_t* stride, bool zeroed = true);

    Mode mode_ = Mode::L;
    int width_ = 0;
    int height_ = 0;
    size_t stride_ = 0;
    std::unique_ptr<uint8_t[], FreeDeleter> pixels_;
    Palette palette_;
    InfoMap info_;
    std::string format_;
    std::shared_ptr<FrameSource> frames_;
    int frame_index_ = 0;
};

using ImagePtr = std::shared_ptr<Image>;

// Throws ModeError("<op>: mode X not supported") unless the image's mode is one of `allowed`.
void require_mode(const Image& image, std::initializer_list<Mode> allowed, std::string_view op);
// Throws Error("<op>: empty image") for an image with no pixels.
void require_pixels(const Image& image, std::string_view op);

}  // namespace imaging
