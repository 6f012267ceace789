// Packing images: rows as differences from the row above, deflated with run-length matching
// only (zlib's Z_RLE at level 1). On photos that is about twice as fast as level 1's full
// matching and compresses better, since after the difference step little remains but runs
// and small values, which the Huffman stage takes care of. Each band starts with a plain row,
// so bands come back independently and in parallel.
#include "core/document/packed_image.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "imaging/checked.h"
#include "imaging/error.h"

namespace core {
namespace {

constexpr char DAMAGED[] = "the undo history's copy of an image is damaged";

// At most this many threads inflate one image: the bands of a photo are few, and more would
// mostly wait for memory.
constexpr unsigned MAX_UNPACK_THREADS = 4;

struct Deflater {
    z_stream s{};
    Deflater() {
        if (deflateInit2(&s, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&s); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

struct Inflater {
    z_stream s{};
    Inflater() {
        if (inflateInit(&s) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&s); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
};

// out = row - above, byte by byte (the bytes of a pixel are independent).
void subtract_row(const uint8_t* __restrict row, const uint8_t* __restrict above,
                  uint8_t* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(row[i] - above[i]);
}

void add_row(uint8_t* __restrict row, const uint8_t* __restrict above, size_t n) {
    for (size_t i = 0; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + above[i]);
}

uInt as_uint(size_t n) {
    if (n > std::numeric_limits<uInt>::max()) throw imaging::Error("image rows too long to pack");
    return static_cast<uInt>(n);
}

}  // namespace

PackedBytes::~PackedBytes() {
    if (file_) file_->release(extent_);
}

std::span<const uint8_t> PackedBytes::get(std::vector<uint8_t>& buffer) const {
    if (!file_) return bytes_;
    buffer.resize(static_cast<size_t>(extent_.size));
    file_->read(extent_, buffer.data());
    return buffer;
}

PackedImage pack_image(const imaging::Image& image,
                       std::shared_ptr<const imaging::InfoMap> same_info, size_t band_bytes) {
    PackedImage packed;
    packed.mode = image.mode();
    packed.width = image.width();
    packed.height = image.height();
    packed.palette = image.palette();
    packed.info = same_info && *same_info == image.info()
                      ? std::move(same_info)
                      : std::make_shared<const imaging::InfoMap>(image.info());
    packed.format = image.format();
    packed.frames = image.frame_source();
    packed.frame_index = image.frame_index();

    std::vector<uint8_t> bytes;
    const size_t row = image.stride();
    if (image.byte_size() > 0) {
        const int height = image.height();
        packed.band_rows =
            static_cast<int>(std::clamp<size_t>(band_bytes / row, 1, static_cast<size_t>(height)));
        const size_t band_size = imaging::checked_mul(static_cast<size_t>(packed.band_rows), row);
        std::vector<uint8_t> filtered(band_size);
        Deflater deflater;
        std::vector<uint8_t> out(deflateBound(&deflater.s, as_uint(band_size)));
        for (int y0 = 0; y0 < height; y0 += packed.band_rows) {
            const int rows = std::min(packed.band_rows, height - y0);
            std::memcpy(filtered.data(), image.row(y0), row);
            for (int r = 1; r < rows; ++r)
                subtract_row(image.row(y0 + r), image.row(y0 + r - 1),
                             filtered.data() + static_cast<size_t>(r) * row, row);
            z_stream& s = deflater.s;
            deflateReset(&s);
            s.next_in = filtered.data();
            s.avail_in = as_uint(static_cast<size_t>(rows) * row);
            s.next_out = out.data();
            s.avail_out = as_uint(out.size());
            if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw imaging::Error("cannot pack image");
            bytes.insert(bytes.end(), out.data(), out.data() + s.total_out);
            packed.band_sizes.push_back(static_cast<uint32_t>(s.total_out));
        }
        bytes.shrink_to_fit();
    }
    packed.bytes = std::make_shared<const PackedBytes>(std::move(bytes));
    return packed;
}

imaging::Image unpack_image(const PackedImage& packed) {
    imaging::Image image = imaging::Image::uninitialized(packed.mode, packed.width, packed.height);
    if (imaging::mode_info(packed.mode).has_palette && !packed.palette.rgb.empty())
        image.set_palette(packed.palette);
    if (packed.info) image.info() = *packed.info;
    image.set_format(packed.format);
    image.set_frame_source(packed.frames, packed.frame_index);
    if (image.byte_size() == 0) return image;

    std::vector<uint8_t> buffer;
    const std::span<const uint8_t> bytes = packed.bytes->get(buffer);
    const size_t band_count = packed.band_sizes.size();
    if (packed.band_rows <= 0 ||
        band_count != (static_cast<size_t>(packed.height) + packed.band_rows - 1) /
                          static_cast<size_t>(packed.band_rows))
        throw imaging::Error(DAMAGED);
    std::vector<size_t> starts(band_count + 1, 0);
    for (size_t i = 0; i < band_count; ++i)
        starts[i + 1] = starts[i] + packed.band_sizes[i];
    if (starts.back() != bytes.size()) throw imaging::Error(DAMAGED);

    const size_t row = image.stride();
    auto inflate_band = [&](size_t band) {
        const int y0 = static_cast<int>(band) * packed.band_rows;
        const int rows = std::min(packed.band_rows, packed.height - y0);
        Inflater inflater;
        z_stream& s = inflater.s;
        s.next_in = const_cast<Bytef*>(bytes.data() + starts[band]);
        s.avail_in = as_uint(packed.band_sizes[band]);
        s.next_out = image.row(y0);
        s.avail_out = as_uint(static_cast<size_t>(rows) * row);
        if (inflate(&s, Z_FINISH) != Z_STREAM_END || s.avail_out != 0)
            throw imaging::Error(DAMAGED);
        for (int r = 1; r < rows; ++r)
            add_row(image.row(y0 + r), image.row(y0 + r - 1), row);
    };

    const unsigned threads = static_cast<unsigned>(std::min<size_t>(
        {band_count, std::max(1u, std::thread::hardware_concurrency()), MAX_UNPACK_THREADS}));
    if (threads <= 1) {
        for (size_t band = 0; band < band_count; ++band)
            inflate_band(band);
        return image;
    }
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_mutex;
    auto work = [&] {
        try {
            for (size_t band = next++; band < band_count; band = next++)
                inflate_band(band);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            next = band_count;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one do the work.
    }
    work();
    for (std::thread& t : helpers)
        t.join();
    if (failure) std::rethrow_exception(failure);
    return image;
}

PackedImage spill_packed_image(const PackedImage& packed, const std::shared_ptr<SpillFile>& file) {
    PackedImage moved = packed;
    std::vector<uint8_t> buffer;
    const SpillFile::Extent extent = file->write(packed.bytes->get(buffer));
    try {
        moved.bytes = std::make_shared<const PackedBytes>(file, extent);
    } catch (...) {
        file->release(extent);
        throw;
    }
    return moved;
}

}  // namespace core
