// JPEG XL through libjxl: stills and animations (coalesced by libjxl to whole frames, with
// their durations and loop count), 8- and 16-bit samples, the colour profile, EXIF and XMP
// boxes; writing lossy (by distance or quality) and lossless, animations, metadata boxes, and
// JPEG files recompressed losslessly from their DCT coefficients. Decoding and encoding use
// libjxl's thread runner with the pool's thread count.
//
// Modes read: grey -> 'L' ('I;16' when deeper than 8 bits), grey + alpha -> 'LA', colour ->
// 'RGB', colour + alpha -> 'RGBA' (alpha unpremultiplied); deeper colour and grey + alpha
// samples keep their high byte, as the PNG and TIFF readers keep them. The codestream's
// orientation is not applied by libjxl: it goes into `orientation` (from the EXIF block when
// the codestream says 1), so that the program turns the picture once.
#include "imaging/codecs/jxl.h"

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/rgb_source.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/convert.h"
#include "imaging/pool.h"

namespace imaging {
namespace codec {
namespace {

constexpr char BROKEN[] = "broken JPEG XL data";
constexpr char TRUNCATED[] = "truncated JPEG XL data";
// libjxl's entropy coders (ANS with a single symbol, a modular tree that predicts every pixel)
// have no least size per pixel, only each group of pixels costs a few bytes: cjxl writes one
// grey of 8000 x 8000 pixels in 3636 bytes lossless (17,600 pixels a byte), in 7967 lossy, and
// with its largest groups (-g 3) in 254 bytes, 252,000 pixels a byte. The library's rule takes
// twice that.
constexpr uint64_t PIXELS_PER_BYTE = uint64_t{1} << 19;
// Metadata boxes larger than this (after Brotli decompression) are left out.
constexpr size_t BOX_LIMIT = size_t{16} << 20;

constexpr uint8_t CODESTREAM[] = {0xFF, 0x0A};
constexpr uint8_t CONTAINER[] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

bool accept_jxl(std::span<const uint8_t> head) {
    return (head.size() >= sizeof CODESTREAM &&
            std::memcmp(head.data(), CODESTREAM, sizeof CODESTREAM) == 0) ||
           (head.size() >= sizeof CONTAINER &&
            std::memcmp(head.data(), CONTAINER, sizeof CONTAINER) == 0);
}

struct DecoderDeleter {
    void operator()(JxlDecoder* d) const { JxlDecoderDestroy(d); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDeleter>;

struct EncoderDeleter {
    void operator()(JxlEncoder* e) const { JxlEncoderDestroy(e); }
};
using EncoderPtr = std::unique_ptr<JxlEncoder, EncoderDeleter>;

struct RunnerDeleter {
    void operator()(void* r) const { JxlThreadParallelRunnerDestroy(r); }
};
using RunnerPtr = std::unique_ptr<void, RunnerDeleter>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

struct ProfileDeleter {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfilePtr = std::unique_ptr<void, ProfileDeleter>;

// libjxl's runner with the pool's thread count; none (libjxl's own sequential loop) for one.
RunnerPtr make_runner() {
    const int threads = thread_count();
    if (threads <= 1) return nullptr;
    RunnerPtr runner(JxlThreadParallelRunnerCreate(nullptr, static_cast<size_t>(threads)));
    if (!runner) throw Error("out of memory");
    return runner;
}

DecoderPtr make_decoder(int events) {
    DecoderPtr dec(JxlDecoderCreate(nullptr));
    if (!dec) throw Error("out of memory");
    if (JxlDecoderSubscribeEvents(dec.get(), events) != JXL_DEC_SUCCESS)
        throw Error("JPEG XL library refused its settings");
    return dec;
}

void give_input(JxlDecoder* dec, const Bytes& data) {
    if (JxlDecoderSetInput(dec, data.data(), data.size()) != JXL_DEC_SUCCESS) throw Error(BROKEN);
    JxlDecoderCloseInput(dec);
}

[[noreturn]] void fail_status(JxlDecoderStatus status) {
    throw Error(status == JXL_DEC_NEED_MORE_INPUT ? TRUNCATED : BROKEN);
}

// What the first pass over the file finds: the header, every shown frame's duration and the
// metadata boxes, without decoding any pixels.
struct Outline {
    JxlBasicInfo info{};
    std::vector<int> durations;  // milliseconds, one per frame
    Bytes exif;                  // with the "Exif\0\0" header the program expects
    Bytes xmp;
};

int duration_ms(const JxlBasicInfo& info, uint32_t ticks) {
    if (!info.have_animation || info.animation.tps_numerator == 0) return 0;
    const double ms = 1000.0 * ticks * info.animation.tps_denominator /
                      static_cast<double>(info.animation.tps_numerator);
    return static_cast<int>(std::min(std::round(ms), double{INT32_MAX}));
}

// Collects one box's bytes as libjxl hands them out, growing the buffer as it asks.
class BoxReader {
  public:
    void start(JxlDecoder* dec, Bytes* target) {
        target_ = target;
        target_->assign(size_t{1} << 16, 0);
        written_ = 0;
        JxlDecoderSetBoxBuffer(dec, target_->data(), target_->size());
    }
    void more(JxlDecoder* dec) {
        if (!target_) return;
        const size_t left = JxlDecoderReleaseBoxBuffer(dec);
        written_ = target_->size() - left;
        if (target_->size() >= BOX_LIMIT) {  // drop it: too big for metadata
            target_->clear();
            target_ = nullptr;
            return;
        }
        target_->resize(std::min(target_->size() * 2, BOX_LIMIT));
        JxlDecoderSetBoxBuffer(dec, target_->data() + written_, target_->size() - written_);
    }
    void finish(JxlDecoder* dec) {
        if (!target_) return;
        const size_t left = JxlDecoderReleaseBoxBuffer(dec);
        target_->resize(target_->size() - left);
        target_ = nullptr;
    }
    bool busy() const { return target_ != nullptr; }

  private:
    Bytes* target_ = nullptr;
    size_t written_ = 0;
};

Outline read_outline(const Bytes& data) {
    DecoderPtr dec = make_decoder(JXL_DEC_BASIC_INFO | JXL_DEC_FRAME | JXL_DEC_BOX);
    JxlDecoderSetDecompressBoxes(dec.get(), JXL_TRUE);
    JxlDecoderSetKeepOrientation(dec.get(), JXL_TRUE);  // the stored size, as decoded
    give_input(dec.get(), data);
    Outline outline;
    bool have_info = false;
    Bytes exif_box;
    BoxReader box;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec.get());
        switch (status) {
            case JXL_DEC_BASIC_INFO:
                if (JxlDecoderGetBasicInfo(dec.get(), &outline.info) != JXL_DEC_SUCCESS)
                    throw Error(BROKEN);
                // Before libjxl allocates anything for the picture.
                check_pixel_budget(outline.info.xsize, outline.info.ysize);
                check_unbounded_coding(outline.info.xsize, outline.info.ysize, data.size(),
                                       PIXELS_PER_BYTE, "JPEG XL");
                have_info = true;
                break;
            case JXL_DEC_FRAME: {
                JxlFrameHeader header;
                if (JxlDecoderGetFrameHeader(dec.get(), &header) != JXL_DEC_SUCCESS)
                    throw Error(BROKEN);
                outline.durations.push_back(duration_ms(outline.info, header.duration));
                break;
            }
            case JXL_DEC_BOX: {
                box.finish(dec.get());
                JxlBoxType type;
                if (JxlDecoderGetBoxType(dec.get(), type, JXL_TRUE) != JXL_DEC_SUCCESS)
                    throw Error(BROKEN);
                if (std::memcmp(type, "Exif", 4) == 0 && exif_box.empty())
                    box.start(dec.get(), &exif_box);
                else if (std::memcmp(type, "xml ", 4) == 0 && outline.xmp.empty())
                    box.start(dec.get(), &outline.xmp);
                break;
            }
            case JXL_DEC_BOX_NEED_MORE_OUTPUT:
                box.more(dec.get());
                break;
            case JXL_DEC_SUCCESS:
                box.finish(dec.get());
                if (!have_info || outline.durations.empty()) throw Error(BROKEN);
                // The Exif box starts with the offset of the TIFF header in it.
                if (exif_box.size() > 4) {
                    const uint32_t offset = load_u32be(exif_box.data());
                    if (offset <= exif_box.size() - 4) {
                        static constexpr uint8_t HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
                        outline.exif.assign(HEADER, HEADER + 6);
                        outline.exif.insert(outline.exif.end(),
                                            exif_box.begin() + 4 + static_cast<ptrdiff_t>(offset),
                                            exif_box.end());
                    }
                }
                return outline;
            default:
                fail_status(status);
        }
    }
}

// The mode pictures of this header are read in, and how libjxl hands out their samples.
struct Layout {
    Mode mode;
    JxlPixelFormat format;
    bool reduce;  // 16-bit samples from libjxl, high byte kept
};

Layout layout_for(const JxlBasicInfo& info) {
    const bool grey = info.num_color_channels == 1;
    const bool alpha = info.alpha_bits > 0;
    const bool deep = info.bits_per_sample > 8 || info.exponent_bits_per_sample > 0;
    Layout l;
    l.mode = grey ? (alpha  ? Mode::LA
                     : deep ? Mode::I16
                            : Mode::L)
                  : (alpha ? Mode::RGBA : Mode::RGB);
    l.format.num_channels = static_cast<uint32_t>((grey ? 1 : 3) + (alpha ? 1 : 0));
    l.format.data_type = deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
    l.format.endianness = JXL_NATIVE_ENDIAN;
    l.format.align = 0;
    l.reduce = deep && l.mode != Mode::I16;
    return l;
}

// Rows of 16-bit samples from libjxl into the 8-bit image: the high byte of each.
void reduce_samples(void* opaque, size_t x, size_t y, size_t num_pixels, const void* pixels) {
    auto* image = static_cast<Image*>(opaque);
    const size_t bands = static_cast<size_t>(image->bands());
    uint8_t* __restrict out = image->row(static_cast<int>(y)) + x * bands;
    const auto* __restrict in = static_cast<const uint16_t*>(pixels);
    const size_t n = num_pixels * bands;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(in[i] >> 8);
}

// The frames of a file, decoded on demand by one decoder that runs forwards: seeking back
// rewinds it, seeking ahead skips the frames in between without decoding them.
class JxlFrames : public FrameSource {
    static constexpr int EVENTS = JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE;

  public:
    JxlFrames(std::shared_ptr<const Bytes> data, Outline outline)
        : data_(std::move(data)),
          outline_(std::move(outline)),
          layout_(layout_for(outline_.info)),
          runner_(make_runner()),
          dec_(make_decoder(EVENTS)) {
        JxlDecoderSetKeepOrientation(dec_.get(), JXL_TRUE);
        JxlDecoderSetUnpremultiplyAlpha(dec_.get(), JXL_TRUE);
        if (runner_ && JxlDecoderSetParallelRunner(dec_.get(), JxlThreadParallelRunner,
                                                   runner_.get()) != JXL_DEC_SUCCESS)
            throw Error("JPEG XL library refused its settings");
        give_input(dec_.get(), *data_);
    }

    int frame_count() const override { return static_cast<int>(outline_.durations.size()); }

    const Outline& outline() const { return outline_; }
    const Bytes& icc() const { return icc_; }

    void seek(Image& image, int index) override {
        if (!dec_) throw Error("image file is closed");
        // libjxl 0.7 forgets the events subscribed to when it rewinds, and takes a skip after
        // a rewind only once it has read the header again.
        bool rewound = false;
        if (index < next_) {
            JxlDecoderRewind(dec_.get());
            if (JxlDecoderSubscribeEvents(dec_.get(), EVENTS) != JXL_DEC_SUCCESS)
                throw Error("JPEG XL library refused its settings");
            give_input(dec_.get(), *data_);
            next_ = 0;
            rewound = true;
        }
        const auto skip = static_cast<size_t>(index - next_);
        if (skip > 0 && !rewound) JxlDecoderSkipFrames(dec_.get(), skip);
        next_ = index;
        const int w = static_cast<int>(outline_.info.xsize);
        const int h = static_cast<int>(outline_.info.ysize);
        if (image.mode() != layout_.mode || image.width() != w || image.height() != h)
            image.reset(layout_.mode, w, h);
        try {
            decode(image, index, rewound ? skip : 0);
        } catch (...) {
            next_ = INT32_MAX;  // the next seek starts again from the beginning
            throw;
        }
    }

    void close() override {
        dec_.reset();
        runner_.reset();
        data_.reset();
    }

  private:
    // Runs the decoder up to the end of frame `index` into `image`, skipping `skip` frames
    // once it has read the header again after a rewind.
    void decode(Image& image, int index, size_t skip) {
        for (;;) {
            const JxlDecoderStatus status = JxlDecoderProcessInput(dec_.get());
            switch (status) {
                case JXL_DEC_COLOR_ENCODING:
                    if (icc_.empty() && !transform_) read_icc();
                    if (skip > 0) JxlDecoderSkipFrames(dec_.get(), skip);
                    break;
                case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
                    set_output(image);
                    break;
                case JXL_DEC_FULL_IMAGE:
                    if (transform_) convert_floats(image);
                    ++next_;
                    if (outline_.info.have_animation)
                        image.info_set(
                            "duration",
                            static_cast<int64_t>(outline_.durations[static_cast<size_t>(index)]));
                    return;
                default:
                    // Success before the frame: fewer frames than the outline said.
                    fail_status(status == JXL_DEC_SUCCESS ? JXL_DEC_ERROR : status);
            }
        }
    }

    // The profile of the pixels as libjxl hands them out: the file's own ICC profile, or the
    // one libjxl writes for an encoded colour space.
    void read_icc() {
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(dec_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                        &size) != JXL_DEC_SUCCESS ||
            size == 0 || size > BOX_LIMIT)
            return;
        Bytes icc(size);
        if (JxlDecoderGetColorAsICCProfile(dec_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           icc.data(), icc.size()) != JXL_DEC_SUCCESS)
            return;
        if (!outline_.info.uses_original_profile) plan_conversion(icc);
        if (!transform_) icc_ = std::move(icc);
    }

    // A lossy picture stored in XYB whose original profile is an ICC profile comes out of
    // libjxl 0.7 in linear sRGB: as floats, turned into the original profile's colours by
    // lcms2, so that the picture has the colours and the profile it was saved with.
    void plan_conversion(const Bytes& data_icc) {
        size_t size = 0;
        if (JxlDecoderGetICCProfileSize(dec_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                        &size) != JXL_DEC_SUCCESS ||
            size == 0 || size > BOX_LIMIT)
            return;
        Bytes original(size);
        if (JxlDecoderGetColorAsICCProfile(dec_.get(), nullptr, JXL_COLOR_PROFILE_TARGET_ORIGINAL,
                                           original.data(), original.size()) != JXL_DEC_SUCCESS ||
            original == data_icc)
            return;
        ProfilePtr from(
            cmsOpenProfileFromMem(data_icc.data(), static_cast<cmsUInt32Number>(data_icc.size())));
        ProfilePtr to(
            cmsOpenProfileFromMem(original.data(), static_cast<cmsUInt32Number>(original.size())));
        if (!from || !to) return;
        cmsUInt32Number in = 0, out = 0;
        switch (layout_.mode) {
            case Mode::L:
                in = TYPE_GRAY_FLT;
                out = TYPE_GRAY_8;
                break;
            case Mode::I16:
                in = TYPE_GRAY_FLT;
                out = TYPE_GRAY_16;
                break;
            case Mode::LA:
                in = TYPE_GRAYA_FLT;
                out = TYPE_GRAYA_8;
                break;
            case Mode::RGB:
                in = TYPE_RGB_FLT;
                out = TYPE_RGB_8;
                break;
            default:
                in = TYPE_RGBA_FLT;
                out = TYPE_RGBA_8;
                break;
        }
        transform_.reset(cmsCreateTransform(from.get(), in, to.get(), out, INTENT_PERCEPTUAL,
                                            cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
        if (transform_) icc_ = std::move(original);
    }

    void convert_floats(Image& image) {
        const size_t row_floats = static_cast<size_t>(image.width()) * layout_.format.num_channels;
        parallel_for_rows(image.height(), static_cast<int64_t>(row_floats * 4), [&](int y) {
            cmsDoTransform(transform_.get(), floats_.data() + row_floats * static_cast<size_t>(y),
                           image.row(y), static_cast<cmsUInt32Number>(image.width()));
        });
        floats_.clear();
        floats_.shrink_to_fit();
    }

    void set_output(Image& image) {
        JxlDecoderStatus ok;
        if (transform_) {
            JxlPixelFormat f = layout_.format;
            f.data_type = JXL_TYPE_FLOAT;
            floats_.resize(checked_mul(static_cast<size_t>(image.width()),
                                       static_cast<size_t>(image.height()), f.num_channels));
            ok = JxlDecoderSetImageOutBuffer(dec_.get(), &f, floats_.data(),
                                             checked_mul(floats_.size(), sizeof(float)));
        } else if (layout_.reduce) {
            ok = JxlDecoderSetImageOutCallback(dec_.get(), &layout_.format, reduce_samples, &image);
        } else {
            size_t size = 0;
            if (JxlDecoderImageOutBufferSize(dec_.get(), &layout_.format, &size) !=
                    JXL_DEC_SUCCESS ||
                size != image.byte_size())
                throw Error(BROKEN);
            ok = JxlDecoderSetImageOutBuffer(dec_.get(), &layout_.format, image.data(),
                                             image.byte_size());
        }
        if (ok != JXL_DEC_SUCCESS) throw Error(BROKEN);
    }

    std::shared_ptr<const Bytes> data_;
    Outline outline_;
    Layout layout_;
    RunnerPtr runner_;
    DecoderPtr dec_;
    Bytes icc_;
    TransformPtr transform_;     // from libjxl's linear sRGB to the original profile
    std::vector<float> floats_;  // a frame as libjxl hands it to the transform
    int next_ = 0;               // index of the frame the decoder gives next
};

Image open_jxl(std::shared_ptr<const Bytes> data) {
    Outline outline = read_outline(*data);
    auto frames = std::make_shared<JxlFrames>(std::move(data), std::move(outline));
    Image image;
    frames->seek(image, 0);
    const Outline& o = frames->outline();
    if (!frames->icc().empty()) image.info_set("icc_profile", frames->icc());
    if (!o.exif.empty()) image.info_set("exif", o.exif);
    if (!o.xmp.empty()) image.info_set("xmp", o.xmp);
    if (o.info.orientation > JXL_ORIENT_IDENTITY && o.info.orientation <= JXL_ORIENT_ROTATE_90_CCW)
        image.info_set("orientation", static_cast<int64_t>(o.info.orientation));
    else
        note_exif_orientation(image);
    if (o.info.have_animation)
        image.info_set("loop", static_cast<int64_t>(o.info.animation.num_loops));
    if (frames->frame_count() > 1) image.set_frame_source(frames, 0);
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

[[noreturn]] void fail_encoder(JxlEncoder* enc) {
    switch (JxlEncoderGetError(enc)) {
        case JXL_ENC_ERR_OOM:
            throw Error("out of memory");
        case JXL_ENC_ERR_JBRD:
            throw Error("JPEG XL: this JPEG cannot be stored for exact reconstruction");
        case JXL_ENC_ERR_BAD_INPUT:
            throw Error("JPEG XL: the encoder refused the input");
        case JXL_ENC_ERR_NOT_SUPPORTED:
            throw Error("JPEG XL: the encoder does not support these settings");
        default:
            throw Error("JPEG XL encoding failed");
    }
}

void check_enc(JxlEncoder* enc, JxlEncoderStatus status) {
    if (status != JXL_ENC_SUCCESS) fail_encoder(enc);
}

// cjxl's mapping of its --quality to a distance: 100 is lossless, 30..100 a straight line
// from 6.4 to 0.1, lower qualities a steeper curve.
double distance_for_quality(double quality) {
    if (quality >= 100) return 0.0;
    if (quality >= 30) return 0.1 + (100 - quality) * 0.09;
    return 6.4 + std::pow(2.5, (30 - quality) / 5.0) / 6.25;
}

struct Settings {
    bool lossless = false;
    double distance = 1.0;
    int effort = 7;
};

Settings read_settings(const SaveOptions& options) {
    Settings s;
    s.lossless = options.get_bool("lossless", false);
    const int64_t effort = options.get_int("effort", 7);
    if (effort < 1 || effort > 9) throw Error("JPEG XL: effort must be 1 to 9");
    s.effort = static_cast<int>(effort);
    if (options.has("distance")) {
        s.distance = options.get_double("distance", 1.0);
        if (!(s.distance >= 0 && s.distance <= 25))
            throw Error("JPEG XL: distance must be 0.0 to 25.0");
    } else if (options.has("quality")) {
        const int64_t quality = options.get_int("quality", 90);
        if (quality < 1 || quality > 100) throw Error("JPEG XL: quality must be 1 to 100");
        s.distance = distance_for_quality(static_cast<double>(quality));
    }
    // Distance 0 is lossless, as cjxl takes it; libjxl refuses distances just above it.
    if (s.distance < 0.01) s.lossless = true;
    return s;
}

EncoderPtr make_encoder(const RunnerPtr& runner) {
    EncoderPtr enc(JxlEncoderCreate(nullptr));
    if (!enc) throw Error("out of memory");
    if (runner)
        check_enc(enc.get(),
                  JxlEncoderSetParallelRunner(enc.get(), JxlThreadParallelRunner, runner.get()));
    return enc;
}

JxlEncoderFrameSettings* make_frame_settings(JxlEncoder* enc, const Settings& s) {
    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc, nullptr);
    if (!fs) throw Error("out of memory");
    check_enc(enc, JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_EFFORT, s.effort));
    if (s.lossless)
        check_enc(enc, JxlEncoderSetFrameLossless(fs, JXL_TRUE));
    else
        check_enc(enc, JxlEncoderSetFrameDistance(fs, static_cast<float>(s.distance)));
    return fs;
}

Bytes take_output(JxlEncoder* enc) {
    JxlEncoderCloseInput(enc);
    Bytes file(size_t{1} << 16);
    uint8_t* next = file.data();
    size_t avail = file.size();
    for (;;) {
        const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &avail);
        const size_t used = static_cast<size_t>(next - file.data());
        if (status == JXL_ENC_SUCCESS) {
            file.resize(used);
            return file;
        }
        if (status != JXL_ENC_NEED_MORE_OUTPUT) fail_encoder(enc);
        file.resize(checked_mul(file.size(), 2));
        next = file.data() + used;
        avail = file.size() - used;
    }
}

// The mode a frame is written in: the encoder's own modes as they are, '1' as grey, the
// rest as colour (with alpha when they have it), as rgb_source converts them.
Mode natural_mode(const Image& image) {
    require_mode(image,
                 {Mode::One, Mode::L, Mode::LA, Mode::P, Mode::PA, Mode::RGB, Mode::RGBA,
                  Mode::CMYK, Mode::I16},
                 "JPEG XL");
    switch (image.mode()) {
        case Mode::L:
        case Mode::LA:
        case Mode::RGB:
        case Mode::RGBA:
        case Mode::I16:
            return image.mode();
        case Mode::One:
            return Mode::L;
        case Mode::PA:
            return Mode::RGBA;
        case Mode::P: {
            const InfoValue* t = image.info_get("transparency");
            return t && t->is_int() ? Mode::RGBA : Mode::RGB;
        }
        default:
            return Mode::RGB;
    }
}

// One mode for all frames (an animation has one header): grey only if every frame is, alpha
// if any frame has it, 16 bits only for grey frames that all have them.
Mode common_mode(const std::vector<const Image*>& frames) {
    bool grey = true, alpha = false, deep = true;
    for (const Image* f : frames) {
        const Mode m = natural_mode(*f);
        grey = grey && (m == Mode::L || m == Mode::LA || m == Mode::I16);
        alpha = alpha || m == Mode::LA || m == Mode::RGBA;
        deep = deep && m == Mode::I16;
    }
    if (deep) return Mode::I16;
    return grey ? (alpha ? Mode::LA : Mode::L) : (alpha ? Mode::RGBA : Mode::RGB);
}

// `image` in `target`, converted into `storage` when it is not.
const Image& frame_in(const Image& image, Mode target, Image& storage) {
    if (image.mode() == target) return image;
    Image step;
    const Image* src = &image;
    if (image.mode() == Mode::One || image.mode() == Mode::I16) {
        step = convert(image, Mode::L);  // 'I;16' converts to few modes but 'L'
        src = &step;
    } else if (natural_mode(image) != image.mode()) {
        src = &rgb_source(image, step, "JPEG XL");
    }
    if (src->mode() == target) {
        storage = std::move(step);
        return storage;
    }
    storage = convert(*src, target);
    return storage;
}

// The Exif box: the offset of the TIFF header (0: right after it), then the block without
// its "Exif\0\0" header.
Bytes exif_box(Bytes exif) {
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif.erase(exif.begin(), exif.begin() + 6);
    Bytes box{0, 0, 0, 0};
    box.insert(box.end(), exif.begin(), exif.end());
    return box;
}

Bytes encode_pixels(const Image& image, const SaveOptions& options, const Settings& s) {
    std::vector<const Image*> frames{&image};
    if (options.get_bool("save_all", false))
        frames.insert(frames.end(), options.append_images.begin(), options.append_images.end());
    for (const Image* f : frames) {
        require_pixels(*f, "JPEG XL");
        if (f->width() != image.width() || f->height() != image.height())
            throw Error("JPEG XL: animation frames must share the first frame's size");
    }
    const Mode mode = common_mode(frames);
    const bool grey = mode == Mode::L || mode == Mode::LA || mode == Mode::I16;
    const bool alpha = mode == Mode::LA || mode == Mode::RGBA;
    const bool deep = mode == Mode::I16;
    const bool animated = frames.size() > 1;

    RunnerPtr runner = make_runner();
    EncoderPtr enc = make_encoder(runner);
    JxlEncoder* e = enc.get();

    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = static_cast<uint32_t>(image.width());
    info.ysize = static_cast<uint32_t>(image.height());
    info.bits_per_sample = deep ? 16 : 8;
    info.num_color_channels = grey ? 1 : 3;
    info.num_extra_channels = alpha ? 1 : 0;
    info.alpha_bits = alpha ? 8 : 0;
    info.uses_original_profile = s.lossless ? JXL_TRUE : JXL_FALSE;
    if (animated) {
        info.have_animation = JXL_TRUE;
        info.animation.tps_numerator = 1000;  // ticks of a millisecond
        info.animation.tps_denominator = 1;
        const int64_t loop = options.get_int("loop", 0);
        info.animation.num_loops = static_cast<uint32_t>(std::clamp<int64_t>(loop, 0, INT32_MAX));
    }
    check_enc(e, JxlEncoderSetBasicInfo(e, &info));

    Bytes icc = options.get_bytes("icc_profile");
    // The image's own profile unless the option says which (an empty one: none).
    if (!options.has("icc_profile"))
        if (const InfoValue* v = image.info_get("icc_profile"); v && v->is_bytes())
            icc = v->as_bytes();
    if (!icc.empty()) {
        if (JxlEncoderSetICCProfile(e, icc.data(), icc.size()) != JXL_ENC_SUCCESS)
            throw Error("JPEG XL: the colour profile cannot be stored (not a usable ICC profile)");
    } else {
        JxlColorEncoding colour;
        JxlColorEncodingSetToSRGB(&colour, grey ? JXL_TRUE : JXL_FALSE);
        check_enc(e, JxlEncoderSetColorEncoding(e, &colour));
    }

    const Bytes exif = options.get_bytes("exif");
    const Bytes xmp = options.get_bytes("xmp");
    if (!exif.empty() || !xmp.empty()) {
        check_enc(e, JxlEncoderUseBoxes(e));
        if (!exif.empty()) {
            const Bytes box = exif_box(exif);
            check_enc(e, JxlEncoderAddBox(e, "Exif", box.data(), box.size(), JXL_FALSE));
        }
        if (!xmp.empty())
            check_enc(e, JxlEncoderAddBox(e, "xml ", xmp.data(), xmp.size(), JXL_FALSE));
        JxlEncoderCloseBoxes(e);
    }

    JxlEncoderFrameSettings* fs = make_frame_settings(e, s);
    JxlPixelFormat format{static_cast<uint32_t>((grey ? 1 : 3) + (alpha ? 1 : 0)),
                          deep ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    const int fallback = [&] {
        if (const InfoValue* d = image.info_get("duration"); d && d->is_number())
            return static_cast<int>(d->as_double());
        return 100;
    }();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (animated) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration =
                static_cast<uint32_t>(std::max(0, options.get_frame_int("duration", i, fallback)));
            check_enc(e, JxlEncoderSetFrameHeader(fs, &header));
        }
        Image storage;
        const Image& f = frame_in(*frames[i], mode, storage);
        check_enc(e, JxlEncoderAddImageFrame(fs, &format, f.data(), f.byte_size()));
    }
    return take_output(e);
}

// The JPEG's own coefficients, with what rebuilds its bytes exactly; its EXIF and XMP go
// into boxes of their own (libjxl takes them from the file).
Bytes encode_jpeg(std::span<const uint8_t> jpeg, const Settings& s) {
    const JpegSize size = jpeg_size(jpeg);  // libjxl holds every coefficient of the picture
    check_pixel_budget(size.width, size.height);
    RunnerPtr runner = make_runner();
    EncoderPtr enc = make_encoder(runner);
    check_enc(enc.get(), JxlEncoderStoreJPEGMetadata(enc.get(), JXL_TRUE));
    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    if (!fs) throw Error("out of memory");
    check_enc(enc.get(),
              JxlEncoderFrameSettingsSetOption(fs, JXL_ENC_FRAME_SETTING_EFFORT, s.effort));
    check_enc(enc.get(), JxlEncoderAddJPEGFrame(fs, jpeg.data(), jpeg.size()));
    return take_output(enc.get());
}

void write_jxl(const Image& image, Bytes& out, const SaveOptions& options) {
    const Settings s = read_settings(options);
    const Bytes jpeg = options.get_bytes("jpeg_source");
    // A lossless save of a picture that came from a JPEG keeps the JPEG itself.
    const Bytes file =
        s.lossless && !jpeg.empty() ? encode_jpeg(jpeg, s) : encode_pixels(image, options, s);
    put_bytes(out, file);
}

}  // namespace

void register_jxl() {
    register_reader({"JXL", accept_jxl, open_jxl});
    register_writer("JXL", write_jxl);
    register_extensions("JXL", {".jxl"});
}

}  // namespace codec

bool jxl_can_recompress_jpeg(std::span<const uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return false;
    try {
        const JpegSize size = jpeg_size(jpeg);
        check_pixel_budget(size.width, size.height);
    } catch (const Error&) {
        return false;
    }
    codec::EncoderPtr enc(JxlEncoderCreate(nullptr));
    if (!enc || JxlEncoderStoreJPEGMetadata(enc.get(), JXL_TRUE) != JXL_ENC_SUCCESS) return false;
    JxlEncoderFrameSettings* fs = JxlEncoderFrameSettingsCreate(enc.get(), nullptr);
    // Adding the frame parses the file and builds the reconstruction data; the encoding
    // itself waits for the output to be asked for, which it never is here.
    return fs && JxlEncoderAddJPEGFrame(fs, jpeg.data(), jpeg.size()) == JXL_ENC_SUCCESS;
}

}  // namespace imaging
