// WebP through libwebp: still images lossy and lossless, animations composed by the demux
// library's animation decoder, ICC / EXIF / XMP chunks; writing with quality, lossless and
// method, animations through the animation encoder, metadata through the mux library.
//
// Modes read: a still image without alpha -> 'RGB', with alpha -> 'RGBA'; every frame of an
// animation -> 'RGBA' on the full canvas (blend and dispose applied by libwebp), with
// `duration`, `loop` and `background` in info.
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/rgb_source.h"
#include "imaging/metadata/orientation.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr char BROKEN[] = "broken WebP data";
constexpr char TRUNCATED[] = "truncated WebP data";

bool accept_webp(std::span<const uint8_t> head) {
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

[[noreturn]] void fail_status(VP8StatusCode status) {
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) throw Error(TRUNCATED);
    if (status == VP8_STATUS_OUT_OF_MEMORY) throw Error("out of memory");
    throw Error(BROKEN);
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// The container's metadata chunks into info. EXIF gets the "Exif\0\0" header the rest of the
// program expects when the chunk holds the bare TIFF structure, as the format prescribes.
void read_metadata(std::span<const uint8_t> bytes, InfoMap& info) {
    WebPData data{bytes.data(), bytes.size()};
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&data));
    if (!demux) return;
    struct Chunk {
        const char* fourcc;
        const char* key;
    };
    for (const Chunk& c :
         {Chunk{"ICCP", "icc_profile"}, Chunk{"EXIF", "exif"}, Chunk{"XMP ", "xmp"}}) {
        WebPChunkIterator it;
        if (!WebPDemuxGetChunk(demux.get(), c.fourcc, 1, &it)) continue;
        static constexpr uint8_t EXIF_HEADER[6] = {'E', 'x', 'i', 'f', 0, 0};
        Bytes value;
        value.reserve(it.chunk.size + sizeof EXIF_HEADER);
        if (c.key == std::string_view("exif") &&
            (it.chunk.size < 6 || std::memcmp(it.chunk.bytes, EXIF_HEADER, 6) != 0))
            value.insert(value.end(), EXIF_HEADER, EXIF_HEADER + 6);
        value.insert(value.end(), it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
        if (!value.empty()) info[c.key] = std::move(value);
    }
}

struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};
using AnimDecoderPtr = std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter>;

// Frames of an animation. The decoder only runs forwards: seeking back starts again at the
// first frame, seeking ahead decodes the frames in between.
class WebpFrames : public FrameSource {
  public:
    WebpFrames(std::shared_ptr<const Bytes> data, AnimDecoderPtr decoder, int count)
        : data_(std::move(data)), decoder_(std::move(decoder)), count_(count) {}

    int frame_count() const override { return count_; }

    void seek(Image& image, int index) override {
        if (!decoder_) throw Error("image file is closed");
        if (index < next_) {
            WebPAnimDecoderReset(decoder_.get());
            next_ = 0;
            end_time_ = 0;
        }
        WebPAnimInfo info;
        WebPAnimDecoderGetInfo(decoder_.get(), &info);
        while (next_ <= index) {
            uint8_t* pixels = nullptr;
            int timestamp = 0;
            if (!WebPAnimDecoderGetNext(decoder_.get(), &pixels, &timestamp)) throw Error(BROKEN);
            if (next_ == index) {
                if (image.mode() != Mode::RGBA ||
                    image.width() != static_cast<int>(info.canvas_width) ||
                    image.height() != static_cast<int>(info.canvas_height))
                    image.reset(Mode::RGBA, static_cast<int>(info.canvas_width),
                                static_cast<int>(info.canvas_height));
                std::memcpy(image.data(), pixels, image.byte_size());
                image.info_set("duration", static_cast<int64_t>(timestamp - end_time_));
            }
            end_time_ = timestamp;
            ++next_;
        }
    }

    void close() override {
        decoder_.reset();
        data_.reset();
    }

  private:
    std::shared_ptr<const Bytes> data_;
    AnimDecoderPtr decoder_;
    int count_;
    int next_ = 0;      // index of the frame the decoder gives next
    int end_time_ = 0;  // end time of the frame before it, in milliseconds
};

// Lossless data has no least size per pixel: a prefix code of a single symbol takes no bits
// at all. libwebp writes one grey of 8192 x 8192 pixels in 2630 bytes, 25,500 pixels a byte.
constexpr uint64_t LOSSLESS_RATIO = uint64_t{1} << 16;

// Lossy (key frame) data codes the prediction modes of every 16 x 16 macroblock with fixed
// probabilities: the cheapest luma mode costs log2(256 / 145) = 0.82 bits and the cheapest
// chroma mode log2(256 / 142) = 0.85 bits, so a macroblock takes more than one bit.
void check_data_size(const WebPBitstreamFeatures& f, size_t size) {
    if (f.format == 1) {
        const uint64_t blocks = uint64_t{(static_cast<uint32_t>(f.width) + 15) / 16} *
                                ((static_cast<uint32_t>(f.height) + 15) / 16);
        check_encoded_size(blocks / 8, size, TRUNCATED);
    } else {
        // Lossless data, or an animation whose frames may cover a small part of the canvas.
        check_unbounded_coding(f.width, f.height, size, LOSSLESS_RATIO, "WebP");
    }
}

Image open_animation(std::shared_ptr<const Bytes> data) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw Error("WebP library version mismatch");
    options.color_mode = MODE_RGBA;  // straight alpha, as the image keeps it
    options.use_threads = 0;
    WebPData webp{data->data(), data->size()};
    AnimDecoderPtr decoder(WebPAnimDecoderNew(&webp, &options));
    if (!decoder) throw Error(BROKEN);
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count == 0) throw Error(BROKEN);
    check_pixel_budget(info.canvas_width, info.canvas_height);

    Image image(Mode::RGBA, static_cast<int>(info.canvas_width),
                static_cast<int>(info.canvas_height));
    read_metadata(*data, image.info());
    note_exif_orientation(image);
    image.info_set("loop", static_cast<int64_t>(info.loop_count));
    // The canvas colour is stored as B, G, R, A bytes.
    const uint32_t bg = info.bgcolor;
    image.info_set("background",
                   InfoValue::ints({bg >> 16 & 0xFF, bg >> 8 & 0xFF, bg & 0xFF, bg >> 24 & 0xFF}));
    const int count = static_cast<int>(info.frame_count);
    auto frames = std::make_shared<WebpFrames>(std::move(data), std::move(decoder), count);
    frames->seek(image, 0);
    if (count > 1) image.set_frame_source(frames, 0);
    return image;
}

Image open_webp(std::shared_ptr<const Bytes> data) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data->data(), data->size(), &features);
    if (status != VP8_STATUS_OK) fail_status(status);
    // The animation decoder allocates two canvases as it is made, so they are checked first.
    check_pixel_budget(features.width, features.height);
    check_data_size(features, data->size());
    if (features.has_animation) return open_animation(std::move(data));
    Image image(features.has_alpha ? Mode::RGBA : Mode::RGB, features.width, features.height);
    const uint8_t* ok =
        features.has_alpha ? WebPDecodeRGBAInto(data->data(), data->size(), image.data(),
                                                image.byte_size(), static_cast<int>(image.stride()))
                           : WebPDecodeRGBInto(data->data(), data->size(), image.data(),
                                               image.byte_size(), static_cast<int>(image.stride()));
    if (!ok) {
        // Tell a cut file from a damaged one.
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        const VP8StatusCode why = WebPGetFeatures(data->data(), data->size(), &config.input);
        fail_status(why == VP8_STATUS_OK ? VP8_STATUS_BITSTREAM_ERROR : why);
    }
    read_metadata(*data, image.info());
    note_exif_orientation(image);
    return image;
}

// ---------------------------------------------------------------------------------------
// Encoding

struct PictureGuard {
    WebPPicture* picture;
    ~PictureGuard() { WebPPictureFree(picture); }
};

struct MemoryWriterGuard {
    WebPMemoryWriter* writer;
    ~MemoryWriterGuard() { WebPMemoryWriterClear(writer); }
};

std::string encode_error(WebPEncodingError code) {
    switch (code) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "WebP: image too large (at most 16383 x 16383)";
        default:
            return "WebP encoding failed (error " + std::to_string(code) + ")";
    }
}

WebPConfig encoder_config(const SaveOptions& options) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) throw Error("WebP library version mismatch");
    const double quality = options.get_double("quality", 80);
    if (quality < 0 || quality > 100) throw Error("WebP: quality must be 0 to 100");
    const int64_t method = options.get_int("method", 4);
    if (method < 0 || method > 6) throw Error("WebP: method must be 0 to 6");
    config.quality = static_cast<float>(quality);
    config.method = static_cast<int>(method);
    config.lossless = options.get_bool("lossless", false) ? 1 : 0;
    config.exact = options.get_bool("exact", false) ? 1 : 0;
    // libwebp's own second thread (analysis beside encoding) when the pool may use more than
    // one: the same bytes, written sooner.
    config.thread_level = thread_count() > 1 ? 1 : 0;
    if (!WebPValidateConfig(&config)) throw Error("WebP: invalid encoder settings");
    return config;
}

// Pixels into a picture; the animation encoder wants ARGB pictures, the still encoder takes
// either.
void import_picture(WebPPicture& picture, const Image& rgb, bool argb) {
    picture.width = rgb.width();
    picture.height = rgb.height();
    picture.use_argb = argb ? 1 : 0;
    const int stride = static_cast<int>(rgb.stride());
    const int ok = rgb.mode() == Mode::RGBA ? WebPPictureImportRGBA(&picture, rgb.data(), stride)
                                            : WebPPictureImportRGB(&picture, rgb.data(), stride);
    if (!ok) throw Error(encode_error(picture.error_code));
}

Bytes encode_still(const Image& rgb, const WebPConfig& config) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw Error("WebP library version mismatch");
    PictureGuard picture_guard{&picture};
    // Lossless coding works on ARGB; lossy on YUV, converted by the import.
    import_picture(picture, rgb, config.lossless != 0);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    MemoryWriterGuard writer_guard{&writer};
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) throw Error(encode_error(picture.error_code));
    return Bytes(writer.mem, writer.mem + writer.size);
}

struct AnimEncoderDeleter {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

int frame_duration(const SaveOptions& options, const Image& first, size_t index) {
    const InfoValue* v = options.get("duration");
    if (v && v->is_list() && !v->as_list().empty()) {
        const InfoList& list = v->as_list();
        return static_cast<int>(list[std::min(index, list.size() - 1)].as_double());
    }
    if (v) return static_cast<int>(options.get_double("duration", 100));
    if (const InfoValue* d = first.info_get("duration"); d && d->is_number())
        return static_cast<int>(d->as_double());
    return 100;
}

uint32_t background_option(const SaveOptions& options) {
    const InfoValue* v = options.get("background");
    if (!v) return 0;  // transparent black
    if (v->is_list() && (v->as_list().size() == 3 || v->as_list().size() == 4)) {
        auto c = v->as_ints();
        auto byte = [](int64_t x) { return static_cast<uint32_t>(std::clamp<int64_t>(x, 0, 255)); };
        const uint32_t a = c.size() == 4 ? byte(c[3]) : 255;
        return a << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
    }
    if (v->is_int()) return static_cast<uint32_t>(v->as_int());  // already B, G, R, A
    throw Error("option background: (r, g, b, a) expected");
}

Bytes encode_animation(const std::vector<const Image*>& frames, const SaveOptions& options,
                       const WebPConfig& config) {
    const int w = frames[0]->width(), h = frames[0]->height();
    WebPAnimEncoderOptions anim;
    if (!WebPAnimEncoderOptionsInit(&anim)) throw Error("WebP library version mismatch");
    anim.anim_params.loop_count = static_cast<int>(options.get_int("loop", 0));
    anim.anim_params.bgcolor = background_option(options);
    anim.minimize_size = options.get_bool("minimize_size", false) ? 1 : 0;
    std::unique_ptr<WebPAnimEncoder, AnimEncoderDeleter> encoder(WebPAnimEncoderNew(w, h, &anim));
    if (!encoder) throw Error("out of memory");

    int timestamp = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i]->width() != w || frames[i]->height() != h)
            throw Error("WebP: animation frames must share the first frame's size");
        Image storage;
        const Image& rgb = rgb_source(*frames[i], storage, "WebP");
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) throw Error("WebP library version mismatch");
        PictureGuard guard{&picture};
        import_picture(picture, rgb, true);
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config))
            throw Error(std::string("WebP encoding failed: ") +
                        WebPAnimEncoderGetError(encoder.get()));
        timestamp += std::max(0, frame_duration(options, *frames[0], i));
    }
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr))
        throw Error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder.get()));
    WebPData out;
    WebPDataInit(&out);
    if (!WebPAnimEncoderAssemble(encoder.get(), &out))
        throw Error(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder.get()));
    Bytes result(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return result;
}

struct MuxDeleter {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// Adds the ICC, EXIF and XMP chunks; the mux library writes the extended header they need.
Bytes add_metadata(Bytes file, const Bytes& icc, Bytes exif, const Bytes& xmp) {
    if (icc.empty() && exif.empty() && xmp.empty()) return file;
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif.erase(exif.begin(), exif.begin() + 6);
    WebPData data{file.data(), file.size()};
    std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&data, 1));
    if (!mux) throw Error("WebP encoding failed: cannot add metadata");
    struct Chunk {
        const char* fourcc;
        const Bytes* value;
    };
    for (const Chunk& c : {Chunk{"ICCP", &icc}, Chunk{"EXIF", &exif}, Chunk{"XMP ", &xmp}}) {
        if (c.value->empty()) continue;
        WebPData chunk{c.value->data(), c.value->size()};
        if (WebPMuxSetChunk(mux.get(), c.fourcc, &chunk, 1) != WEBP_MUX_OK)
            throw Error("WebP encoding failed: cannot add metadata");
    }
    WebPData out;
    WebPDataInit(&out);
    if (WebPMuxAssemble(mux.get(), &out) != WEBP_MUX_OK)
        throw Error("WebP encoding failed: cannot add metadata");
    Bytes result(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    return result;
}

void write_webp(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "WebP");
    const WebPConfig config = encoder_config(options);
    std::vector<const Image*> frames{&image};
    if (options.get_bool("save_all", false))
        frames.insert(frames.end(), options.append_images.begin(), options.append_images.end());

    Bytes file;
    if (frames.size() > 1) {
        file = encode_animation(frames, options, config);
    } else {
        Image storage;
        file = encode_still(rgb_source(image, storage, "WebP"), config);
    }
    Bytes icc = options.get_bytes("icc_profile");
    // The image's own profile unless the option says which (an empty one: none).
    if (!options.has("icc_profile"))
        if (const InfoValue* v = image.info_get("icc_profile"); v && v->is_bytes())
            icc = v->as_bytes();
    file = add_metadata(std::move(file), icc, options.get_bytes("exif"), options.get_bytes("xmp"));
    put_bytes(out, file);
}

}  // namespace

void register_webp() {
    register_reader({"WEBP", accept_webp, open_webp});
    register_writer("WEBP", write_webp);
    register_extensions("WEBP", {".webp"});
}

}  // namespace imaging::codec
