// Writing AVIF image sequences: frames converted to YUV (BT.601, full range), encoded by aom
// one temporal unit a frame, and muxed as an 'avis' file: 'ftyp', a 'meta' whose primary item
// is the first frame (so that readers of stills show it), a 'moov' with the colour track and
// an alpha track referring to it, and one 'mdat' whose first samples are the items' data too.
#include <aom/aom_encoder.h>
#include <aom/aomcx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/avif_sequence.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/rgb_source.h"
#include "imaging/ops/convert.h"
#include "imaging/pool.h"

namespace imaging::codec {

// Chooses log2 tile counts for both axes so that there are at most 8 tiles and no split makes a
// tile narrower or shorter than 512. Columns are split first while a tile is at least as wide as
// it is tall; otherwise rows are split. Example, 2048 x 1024: columns become 1, then 2, then rows
// become 1. That gives 4 x 2 tiles of 512 x 512. An image of 800 x 600 cannot be halved to 512 on
// either axis, so it gets {0, 0}.
AvifTiles avif_tiles(int width, int height) {
    constexpr int MAX_TILES = 8;
    int columns = 0, rows = 0;
    // 2 << (columns + rows) is the tile count after one more split, so the loop stops once a
    // further split would exceed MAX_TILES.
    while ((2 << (columns + rows)) <= MAX_TILES) {
        if ((width >> (columns + 1)) >= 512 && (width >> columns) >= (height >> rows))
            ++columns;
        else if ((height >> (rows + 1)) >= 512)
            ++rows;
        else
            break;
    }
    return {columns, rows};
}

namespace {

// Message shared by every encoder and bitstream failure; error_text appends aom's detail to it.
constexpr char FAILED[] = "AVIF encoding failed";
constexpr uint32_t TIMESCALE = 1000;  // durations are whole milliseconds
// The auxiliary type written into the item property 'auxC' and the sample entry box 'auxi' to mark
// the alpha plane.
constexpr char ALPHA_URN[] = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";

// YUV400 is monochrome. It is encoded from a 4:2:0 buffer whose chroma planes are neutral.
enum class Chroma { YUV444, YUV422, YUV420, YUV400 };

// ---------------------------------------------------------------------------------------
// Encoding

struct CodecCloser {
    // Destroys the aom context, then frees the heap object allocated with new in the Av1Encoder
    // constructor.
    void operator()(aom_codec_ctx_t* c) const {
        aom_codec_destroy(c);
        delete c;
    }
};
struct AomImageDeleter {
    void operator()(aom_image_t* i) const { aom_img_free(i); }
};

// One compressed temporal unit from aom; key becomes the sample's sync flag in 'stss'.
struct Packet {
    Bytes data;
    bool key = false;
};

// An AV1 encoder for one plane set (the colour or the alpha frames), one shown frame for each
// frame in: no look-ahead, so that each sample is one temporal unit.
class Av1Encoder {
  public:
    // Set-up order: default config, overrides, context init, controls, then the input image. Any
    // failing step throws, and the unique_ptr members release what was already made.
    Av1Encoder(int width, int height, Chroma chroma, int quality, int speed) {
        aom_codec_iface_t* iface = aom_codec_av1_cx();
        aom_codec_enc_cfg_t cfg;
        if (aom_codec_enc_config_default(iface, &cfg, AOM_USAGE_GOOD_QUALITY) != AOM_CODEC_OK)
            throw Error("AVIF encoding is not available");
        cfg.g_w = static_cast<unsigned>(width);
        cfg.g_h = static_cast<unsigned>(height);
        // AV1 profiles: Main (0) covers 4:2:0 and monochrome, High (1) covers 4:4:4, Professional
        // (2) covers 4:2:2.
        cfg.g_profile = chroma == Chroma::YUV444 ? 1 : chroma == Chroma::YUV422 ? 2 : 0;
        cfg.g_bit_depth = AOM_BITS_8;
        cfg.g_input_bit_depth = 8;
        // A timebase of 1/1000 makes pts and durations the same milliseconds that the 'stts' and
        // 'mdhd' boxes use.
        cfg.g_timebase = {1, static_cast<int>(TIMESCALE)};
        // With no lag each encode call yields its frame's packet at once; encode_track relies on
        // one packet per frame.
        cfg.g_lag_in_frames = 0;
        // Constant-quality mode: the quantiser comes from AOME_SET_CQ_LEVEL, within the full 0..63
        // range.
        cfg.rc_end_usage = AOM_Q;
        cfg.rc_min_quantizer = 0;
        cfg.rc_max_quantizer = 63;
        cfg.monochrome = chroma == Chroma::YUV400 ? 1 : 0;
        // aom makes other choices on one thread than on several (row multithreading is off
        // then): two at least, so the bytes are the same on every machine, as for stills.
        cfg.g_threads = static_cast<unsigned>(std::max(2, thread_count()));
        // The context lives on the heap so that CodecCloser can own it through ctx_.
        ctx_.reset(new aom_codec_ctx_t{});
        if (aom_codec_enc_init(ctx_.get(), iface, &cfg, 0) != AOM_CODEC_OK) {
            ctx_.reset();
            throw Error(FAILED);
        }
        // libheif's mapping of quality to aom's quantiser, so stills and sequences of one
        // quality look alike.
        const int cq = ((100 - quality) * 63 + 50) / 100;
        const AvifTiles tiles = avif_tiles(width, height);
        // speed is aom's cpu-used, from 0 (slowest) to 9; write_avif_sequence checks that range.
        control(AOME_SET_CPUUSED, speed);
        // cq runs from 63 at quality 0 to 0 at quality 100, rounded to nearest. Example: quality
        // 75 gives (25 * 63 + 50) / 100 = 16.
        control(AOME_SET_CQ_LEVEL, cq);
        control(AV1E_SET_ROW_MT, 1);
        control(AV1E_SET_TILE_COLUMNS, tiles.columns_log2);
        control(AV1E_SET_TILE_ROWS, tiles.rows_log2);
        // These CICP values must agree with colr_nclx (1, 13, 6, full range) and with the BT.601
        // full-range arithmetic in fill_yuv.
        control(AV1E_SET_COLOR_PRIMARIES, AOM_CICP_CP_BT_709);
        control(AV1E_SET_TRANSFER_CHARACTERISTICS, AOM_CICP_TC_SRGB);
        control(AV1E_SET_MATRIX_COEFFICIENTS, AOM_CICP_MC_BT_601);
        control(AV1E_SET_COLOR_RANGE, AOM_CR_FULL_RANGE);
        // Monochrome also takes an I420 buffer; its chroma planes are filled with 128 by fill_yuv
        // or fill_alpha.
        const aom_img_fmt_t fmt = chroma == Chroma::YUV444   ? AOM_IMG_FMT_I444
                                  : chroma == Chroma::YUV422 ? AOM_IMG_FMT_I422
                                                             : AOM_IMG_FMT_I420;
        // One input image is allocated here and reused for every frame; the fill functions
        // overwrite it before each encode.
        image_.reset(aom_img_alloc(nullptr, fmt, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 32));
        if (!image_) throw Error("out of memory");
        // Range and monochrome are set on the image as well as in the config, so both carry the
        // same description.
        image_->range = AOM_CR_FULL_RANGE;
        image_->monochrome = chroma == Chroma::YUV400 ? 1 : 0;
    }

    // Callers fill this buffer before each encode call; its planes and strides come from
    // aom_img_alloc.
    aom_image_t& image() { return *image_; }

    // Encodes the current contents of image() at pts for duration milliseconds and appends any
    // finished packets to out.
    void encode(int64_t pts, uint32_t duration, std::vector<Packet>& out) {
        if (aom_codec_encode(ctx_.get(), image_.get(), pts, duration, 0) != AOM_CODEC_OK)
            throw Error(error_text());
        collect(out);
    }

    // A null image tells aom that input has ended; anything it still holds is collected.
    void finish(std::vector<Packet>& out) {
        if (aom_codec_encode(ctx_.get(), nullptr, 0, 0, 0) != AOM_CODEC_OK)
            throw Error(error_text());
        collect(out);
    }

  private:
    // Every control is checked, so a rejected setting stops construction with aom's error text.
    void control(int id, int value) {
        if (aom_codec_control(ctx_.get(), id, value) != AOM_CODEC_OK) throw Error(error_text());
    }

    // Prefers aom's detailed message and falls back to the generic error string when there is no
    // detail.
    std::string error_text() const {
        const char* detail = aom_codec_error_detail(ctx_.get());
        return std::string(FAILED) + ": " + (detail ? detail : aom_codec_error(ctx_.get()));
    }

    // Only frame packets become samples; other packet kinds are skipped. The copy is needed
    // because aom's buffer is valid only until the next call.
    void collect(std::vector<Packet>& out) {
        aom_codec_iter_t iter = nullptr;
        while (const aom_codec_cx_pkt_t* pkt = aom_codec_get_cx_data(ctx_.get(), &iter)) {
            if (pkt->kind != AOM_CODEC_CX_FRAME_PKT) continue;
            const auto* p = static_cast<const uint8_t*>(pkt->data.frame.buf);
            out.push_back({Bytes(p, p + pkt->data.frame.sz),
                           (pkt->data.frame.flags & AOM_FRAME_IS_KEY) != 0});
        }
    }

    // Members are destroyed in reverse order, so the image is freed before the codec context.
    std::unique_ptr<aom_codec_ctx_t, CodecCloser> ctx_;
    std::unique_ptr<aom_image_t, AomImageDeleter> image_;
};

// RGB(A) into the encoder's planes: BT.601 full range, chroma averaged over the pixels each
// sample covers. Coefficients in 16.16 fixed point.
void fill_yuv(const Image& rgb, aom_image_t& img, Chroma chroma) {
    // The three weights sum to 65536, so white (255, 255, 255) gives luma exactly 255 after
    // rounding.
    constexpr int32_t YR = 19595, YG = 38470, YB = 7471;  // 0.299, 0.587, 0.114
    // (B - Y) / 1.772 and (R - Y) / 1.402 in terms of R, G, B.
    constexpr int32_t UR = -11059, UG = -21709, UB = 32768;
    // The U and V coefficients each sum to zero, so any grey gives U = V = 128 once the offset is
    // added.
    constexpr int32_t VR = 32768, VG = -27439, VB = -5329;
    // Only the first three bytes of each pixel are read, so RGB and RGBA rows both work; bands is
    // the step between pixels.
    const int w = rgb.width(), h = rgb.height(), bands = rgb.bands();
    // Rounds 16.16 fixed point to the nearest integer and clamps it to a byte. Example: 255 *
    // 65536 + 32768 >> 16 gives 255. Negative sums clamp to 0.
    auto clamp = [](int32_t v) {
        return static_cast<uint8_t>(std::clamp((v + 32768) >> 16, 0, 255));
    };
    // Luma rows are independent, so they are filled in parallel, one row of rgb per row of plane
    // 0.
    parallel_for_rows(h, int64_t{w} * bands, [&](int y) {
        const uint8_t* __restrict p = rgb.row(y);
        uint8_t* __restrict luma = img.planes[0] + static_cast<ptrdiff_t>(img.stride[0]) * y;
        for (int x = 0; x < w; ++x, p += bands)
            luma[x] = clamp(YR * p[0] + YG * p[1] + YB * p[2]);
    });
    // sx and sy are the chroma shifts: 4:2:2 halves columns only, while 4:2:0 and monochrome halve
    // both axes to match the I420 buffer.
    const int sx = chroma == Chroma::YUV444 ? 0 : 1;
    const int sy = chroma == Chroma::YUV420 || chroma == Chroma::YUV400 ? 1 : 0;
    // Chroma sizes round up. Example: width 5 with sx = 1 gives 3 chroma columns, the last
    // covering one pixel.
    const int cw = (w + sx) >> sx, ch = (h + sy) >> sy;
    parallel_for_rows(ch, int64_t{cw} * bands * 4, [&](int cy) {
        uint8_t* __restrict u = img.planes[1] + static_cast<ptrdiff_t>(img.stride[1]) * cy;
        uint8_t* __restrict v = img.planes[2] + static_cast<ptrdiff_t>(img.stride[2]) * cy;
        // Monochrome frames get neutral chroma instead of averaged colour.
        if (chroma == Chroma::YUV400) {
            std::memset(u, 128, static_cast<size_t>(cw));
            std::memset(v, 128, static_cast<size_t>(cw));
            return;
        }
        // When sy is 0, y1 equals y0, and on the last row of an odd height y1 is clamped to y0.
        // Either way the loop below still reads four pixels, as does x. Example for 4:4:4: all
        // four reads are the same pixel p, so the sum is 4p and the result is p's own chroma.
        const int y0 = cy << sy, y1 = std::min(h - 1, y0 + sy);
        for (int cx = 0; cx < cw; ++cx) {
            const int x0 = cx << sx, x1 = std::min(w - 1, x0 + sx);
            int32_t r = 0, g = 0, b = 0;
            for (const int yy : {y0, y1})
                for (const int xx : {x0, x1}) {
                    const uint8_t* q = rgb.row(yy) + static_cast<ptrdiff_t>(bands) * xx;
                    r += q[0], g += q[1], b += q[2];
                }
            // Sums of four pixels: a quarter of the weights, and 128 as the zero.
            u[cx] = clamp((UR * r + UG * g + UB * b) / 4 + (128 << 16));
            v[cx] = clamp((VR * r + VG * g + VB * b) / 4 + (128 << 16));
        }
    });
}

// Puts the fourth byte of each RGBA pixel into luma, for the monochrome alpha track. The frames
// must be RGBA, which write_avif_sequence ensures whenever alpha is encoded.
void fill_alpha(const Image& rgba, aom_image_t& img) {
    const int w = rgba.width();
    for (int y = 0; y < rgba.height(); ++y) {
        const uint8_t* __restrict p = rgba.row(y);
        uint8_t* __restrict a = img.planes[0] + static_cast<ptrdiff_t>(img.stride[0]) * y;
        for (int x = 0; x < w; ++x)
            a[x] = p[4 * x + 3];
    }
    // The chroma planes of the I420 buffer are rounded up like cw and ch in fill_yuv, and set
    // neutral.
    const int cw = (w + 1) >> 1, ch = (rgba.height() + 1) >> 1;
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < ch; ++y)
            std::memset(img.planes[plane] + static_cast<ptrdiff_t>(img.stride[plane]) * y, 128,
                        static_cast<size_t>(cw));
}

// ---------------------------------------------------------------------------------------
// OBUs and av1C

size_t read_leb128(std::span<const uint8_t> data, size_t& at) {
    uint64_t value = 0;
    // Reads a little-endian base-128 number of at most eight bytes, advancing at past it. Example:
    // 0x96 0x01 gives 0x16 + (1 << 7) = 150.
    for (int i = 0; i < 8; ++i) {
        if (at >= data.size()) throw Error(FAILED);
        const uint8_t byte = data[at++];
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if (!(byte & 0x80)) return static_cast<size_t>(value);
    }
    // A ninth continuation byte is treated as a malformed stream.
    throw Error(FAILED);
}

// A temporal unit as a sample: its OBUs without the temporal delimiters and padding that
// samples leave out. `sequence_header` receives the first sequence header OBU.
Bytes to_sample(const Bytes& unit, Bytes* sequence_header) {
    Bytes out;
    out.reserve(unit.size());
    size_t at = 0;
    // Walks the OBUs one after another: header byte, optional extension byte, size field, payload.
    // Each whole OBU is then either dropped or copied.
    while (at < unit.size()) {
        const size_t start = at;
        const uint8_t header = unit[at++];
        // The OBU type is in bits 3 to 6 of the header byte; 1 is a sequence header.
        const int type = header >> 3 & 0xF;
        if (header & 0x04) ++at;                    // extension header
        if (!(header & 0x02)) throw Error(FAILED);  // aom writes every OBU with its size
        const size_t size = read_leb128(unit, at);
        // The min keeps the subtraction from wrapping when the extension byte pushed at past the
        // end.
        if (size > unit.size() - std::min(at, unit.size())) throw Error(FAILED);
        at += size;
        if (type == 2 || type == 15) continue;  // temporal delimiter, padding
        // Only the first sequence header is kept. encode_track passes the same buffer for every
        // packet, so that header comes from the earliest unit holding one.
        if (type == 1 && sequence_header && sequence_header->empty())
            sequence_header->assign(unit.begin() + static_cast<ptrdiff_t>(start),
                                    unit.begin() + static_cast<ptrdiff_t>(at));
        out.insert(out.end(), unit.begin() + static_cast<ptrdiff_t>(start),
                   unit.begin() + static_cast<ptrdiff_t>(at));
    }
    return out;
}

// Reads bits most significant first. Reads beyond the data give zeros instead of throwing, so
// av1_config can run over a short payload.
class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> data) : data_(data) {}
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++at_) {
            const size_t byte = at_ / 8;
            // at_ counts bits: byte at_ / 8, and within it bit 7 - at_ % 8 counted from the least
            // significant end.
            const uint32_t bit = byte < data_.size() ? data_[byte] >> (7 - at_ % 8) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    }

  private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

// The AV1 codec configuration record of a stream: its profile, level and tier from the
// sequence header (aom writes neither timing nor decoder model information, after which the
// first operating point's level follows), the colour format from the encoder's settings, and
// the sequence header itself as the configuration OBUs.
Bytes av1_config(const Bytes& sequence_header, Chroma chroma) {
    // Starts after the OBU header byte; the extension byte and size field are skipped next to
    // reach the payload.
    size_t at = 1;
    if (sequence_header.empty()) throw Error(FAILED);
    if (sequence_header[0] & 0x04) ++at;
    const size_t size = read_leb128(sequence_header, at);
    if (at > sequence_header.size()) throw Error(FAILED);
    // The payload is limited to the bytes actually present, even when the size field claims more.
    BitReader bits(std::span<const uint8_t>(sequence_header)
                       .subspan(at, std::min(size, sequence_header.size() - at)));
    // The first fields of the sequence header: seq_profile (3 bits), still_picture (1) and
    // reduced_still_picture_header (1).
    const uint32_t profile = bits.bits(3);
    bits.bits(1);  // still picture
    const uint32_t reduced = bits.bits(1);
    uint32_t level = 31, tier = 0;  // "no level", when the header says more than we read
    // A reduced header has no operating point table; seq_level_idx follows at once.
    if (reduced) {
        level = bits.bits(5);
    } else if (bits.bits(1) == 0) {  // no timing information
        // The flag is read only to step past it; with no timing information there is no decoder
        // model either.
        const uint32_t initial_display_delay = bits.bits(1);
        bits.bits(5);   // operating points - 1
        bits.bits(12);  // first operating point's idc
        level = bits.bits(5);
        // The tier bit exists only for levels above 7. Example: level 8 reads one more bit.
        tier = level > 7 ? bits.bits(1) : 0;
        (void)initial_display_delay;
    }
    // Monochrome is recorded as subsampled on both axes, matching the 4:2:0 buffer it is encoded
    // from.
    const bool sub_x = chroma != Chroma::YUV444;
    const bool sub_y = chroma == Chroma::YUV420 || chroma == Chroma::YUV400;
    // av1C layout: marker and version 1 (0x81); profile and level; tier, two bit-depth flags left
    // at 0, monochrome, subsampling x and y, and chroma position 0; no initial presentation delay.
    // Example, 4:2:0 profile 0 level 8: 0x81 0x08 0x0C 0x00.
    Bytes out{
        0x81, static_cast<uint8_t>(profile << 5 | level),
        static_cast<uint8_t>(tier << 7 | (chroma == Chroma::YUV400) << 4 | sub_x << 3 | sub_y << 2),
        0};
    // The whole sequence header OBU, with its header and size, follows as configOBUs.
    put_bytes(out, sequence_header);
    return out;
}

// ---------------------------------------------------------------------------------------
// Boxes

Bytes box(const char (&type)[5], std::span<const uint8_t> body) {
    // ISO BMFF box: a 32-bit size counting the 8 header bytes, the four-character type, then the
    // body.
    Bytes out;
    out.reserve(body.size() + 8);
    put_u32be(out, static_cast<uint32_t>(checked_add(body.size(), 8)));
    put_text(out, std::string_view(type, 4));
    put_bytes(out, body);
    return out;
}

// A full box starts its body with the version in the top byte and 24 bits of flags.
Bytes full_box(const char (&type)[5], unsigned version, uint32_t flags,
               std::span<const uint8_t> body) {
    Bytes inner;
    put_u32be(inner, version << 24 | flags);
    put_bytes(inner, body);
    return box(type, inner);
}

Bytes concat(std::initializer_list<std::span<const uint8_t>> parts) {
    Bytes out;
    for (auto p : parts)
        put_bytes(out, p);
    return out;
}

void put_u64be(Bytes& out, uint64_t v) {
    put_u32be(out, static_cast<uint32_t>(v >> 32));
    put_u32be(out, static_cast<uint32_t>(v));
}

// Identity transform: 1.0 in 16.16 for a and d, 1.0 in 2.30 for w.
void put_matrix(Bytes& out) {
    for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        put_u32be(out, v);
}

// The same CICP values the encoder is given, so the container and the bitstream agree.
Bytes colr_nclx() {
    Bytes b;
    put_text(b, "nclx");
    put_u16be(b, 1);   // BT.709 primaries
    put_u16be(b, 13);  // sRGB transfer
    put_u16be(b, 6);   // BT.601 matrix
    put_u8(b, 0x80);   // full range
    return box("colr", b);
}

Bytes colr_icc(const Bytes& icc) {
    Bytes b;
    put_text(b, "prof");
    put_bytes(b, icc);
    return box("colr", b);
}

// One byte of channel count, then 8 bits per channel: 3 for colour, 1 for monochrome or alpha.
Bytes pixi(int channels) {
    Bytes b;
    put_u8(b, static_cast<unsigned>(channels));
    for (int i = 0; i < channels; ++i)
        put_u8(b, 8);
    return full_box("pixi", 0, 0, b);
}

Bytes ispe(int width, int height) {
    Bytes b;
    put_u32be(b, static_cast<uint32_t>(width));
    put_u32be(b, static_cast<uint32_t>(height));
    return full_box("ispe", 0, 0, b);
}

// The URN is written with a terminating zero and no subtype bytes; it serves as 'auxC' for items
// and 'auxi' for samples.
Bytes aux_type_box(const char (&type)[5]) {
    Bytes b;
    put_text(b, ALPHA_URN);
    put_u8(b, 0);
    return full_box(type, 0, 0, b);
}

// samples and sync are parallel, one entry per frame in display order; offset is set only after
// the head size is known.
struct TrackData {
    std::vector<Bytes> samples;
    std::vector<bool> sync;
    Bytes config;         // av1C body
    uint64_t offset = 0;  // of the first sample in the file
};

// Settings shared by every box writer. durations holds one entry per frame for both tracks.
struct Layout {
    int width = 0, height = 0;
    std::vector<uint32_t> durations;
    uint64_t total = 0;  // one pass, in TIMESCALE units
    // 0 plays for ever; otherwise it is the number of passes, up to 65535.
    int64_t loop = 0;
    Bytes icc;
    Chroma chroma = Chroma::YUV420;
    bool wide = false;  // 64-bit offsets
};

// Major brand 'avis', minor version 0, then compatible brands. 4:2:2 gets neither profile brand,
// since neither profile covers it.
Bytes make_ftyp(const Layout& l) {
    Bytes b;
    put_text(b, "avis");
    put_u32be(b, 0);
    for (const char* brand : {"avif", "avis", "msf1", "iso8", "mif1", "miaf"})
        put_text(b, brand);
    // The AVIF baseline and advanced profiles: 8-bit 4:2:0 (or monochrome) AV1 Main, and
    // 8-bit 4:4:4 AV1 High.
    if (l.chroma == Chroma::YUV420 || l.chroma == Chroma::YUV400)
        put_text(b, "MA1B");
    else if (l.chroma == Chroma::YUV444)
        put_text(b, "MA1A");
    return box("ftyp", b);
}

// Item 1 is the colour track's first sample and item 2 the alpha track's. iloc points at those
// same bytes in the mdat, so it needs TrackData::offset to be set already.
Bytes make_meta(const Layout& l, const TrackData& colour, const TrackData* alpha) {
    Bytes hdlr;
    put_u32be(hdlr, 0);
    put_text(hdlr, "pict");
    for (int i = 0; i < 3; ++i)
        put_u32be(hdlr, 0);
    put_u8(hdlr, 0);

    Bytes pitm;
    put_u16be(pitm, 1);

    const int items = alpha ? 2 : 1;
    Bytes iloc;
    // High nibble is the offset size, low nibble the length size: 4 and 4 normally, 8 and 4 when
    // wide.
    put_u8(iloc, l.wide ? 0x84 : 0x44);  // offset size, length size
    put_u8(iloc, 0);                     // no base offset
    put_u16be(iloc, static_cast<unsigned>(items));
    for (int item = 1; item <= items; ++item) {
        const TrackData& t = item == 1 ? colour : *alpha;
        put_u16be(iloc, static_cast<unsigned>(item));
        put_u16be(iloc, 0);  // this file
        put_u16be(iloc, 1);  // one extent
        if (l.wide)
            put_u64be(iloc, t.offset);
        else
            put_u32be(iloc, static_cast<uint32_t>(t.offset));
        // Only the first sample of each track is an item's extent.
        put_u32be(iloc, static_cast<uint32_t>(t.samples[0].size()));
    }

    Bytes iinf;
    put_u16be(iinf, static_cast<unsigned>(items));
    for (int item = 1; item <= items; ++item) {
        // infe version 2: item id, protection index 0, item type 'av01', then an empty name.
        Bytes infe;
        put_u16be(infe, static_cast<unsigned>(item));
        put_u16be(infe, 0);
        put_text(infe, "av01");
        put_u8(infe, 0);  // no name
        put_bytes(iinf, full_box("infe", 2, 0, infe));
    }

    // Properties: 1 ispe, 2 pixi, 3 av1C, 4 colr nclx, [5 colr prof], then for alpha pixi,
    // av1C and auxC.
    Bytes ipco = concat({ispe(l.width, l.height), pixi(l.chroma == Chroma::YUV400 ? 1 : 3),
                         box("av1C", colour.config), colr_nclx()});
    int count = 4;
    // Property indices are 1-based into ipco; 0x80 marks av1C as essential. Without ICC: colour
    // {1, 2, 0x83, 4}, alpha {1, 5, 0x86, 0x87}. With ICC each alpha index moves up by one.
    std::vector<uint8_t> colour_props{1, 2, 0x80 | 3, 4};
    if (!l.icc.empty()) {
        put_bytes(ipco, colr_icc(l.icc));
        colour_props.push_back(static_cast<uint8_t>(++count));
    }
    std::vector<uint8_t> alpha_props;
    if (alpha) {
        put_bytes(ipco, concat({pixi(1), box("av1C", alpha->config), aux_type_box("auxC")}));
        // Alpha shares ispe (1) with colour; its own pixi, av1C and auxC follow the colour
        // properties.
        alpha_props = {1, static_cast<uint8_t>(count + 1), static_cast<uint8_t>(0x80 | (count + 2)),
                       static_cast<uint8_t>(0x80 | (count + 3))};
    }
    Bytes ipma;
    // ipma version 0 with flags 0: 16-bit item ids and one-byte associations, each a 7-bit index
    // plus the essential bit.
    put_u32be(ipma, static_cast<uint32_t>(items));
    for (int item = 1; item <= items; ++item) {
        const auto& props = item == 1 ? colour_props : alpha_props;
        put_u16be(ipma, static_cast<unsigned>(item));
        put_u8(ipma, static_cast<unsigned>(props.size()));
        put_bytes(ipma, props);
    }
    Bytes iprp = box("iprp", concat({box("ipco", ipco), full_box("ipma", 0, 0, ipma)}));

    Bytes body = concat({full_box("hdlr", 0, 0, hdlr), full_box("pitm", 0, 0, pitm),
                         full_box("iloc", 0, 0, iloc), full_box("iinf", 0, 0, iinf)});
    // iref 'auxl' from item 2 to item 1: one reference, marking alpha as auxiliary to the colour
    // image.
    if (alpha) {
        Bytes auxl;
        put_u16be(auxl, 2);
        put_u16be(auxl, 1);
        put_u16be(auxl, 1);
        put_bytes(body, full_box("iref", 0, 0, box("auxl", auxl)));
    }
    put_bytes(body, iprp);
    return full_box("meta", 0, 0, body);
}

// VisualSampleEntry: 6 reserved bytes, data reference 1, 16 reserved bytes, then 16-bit width and
// height. The writer caps both at 65535 for that reason.
Bytes sample_entry(const Layout& l, const TrackData& t, bool is_alpha) {
    Bytes b(6, 0);
    put_u16be(b, 1);  // data reference index
    for (int i = 0; i < 16; ++i)
        put_u8(b, 0);
    put_u16be(b, static_cast<unsigned>(l.width));
    put_u16be(b, static_cast<unsigned>(l.height));
    put_u32be(b, 0x00480000);  // 72 dpi
    put_u32be(b, 0x00480000);
    put_u32be(b, 0);
    put_u16be(b, 1);  // frame count
    static constexpr char NAME[] = "AOM Coding";
    Bytes name(32, 0);
    // Compressor name in Pascal form: a length byte, the text, zero padding to 32 bytes.
    name[0] = sizeof NAME - 1;
    std::memcpy(name.data() + 1, NAME, sizeof NAME - 1);
    put_bytes(b, name);
    // Depth 24, then pre_defined -1.
    put_u16be(b, 0x0018);
    put_u16be(b, 0xFFFF);
    put_bytes(b, box("av1C", t.config));
    if (!is_alpha) {
        put_bytes(b, colr_nclx());
        if (!l.icc.empty()) put_bytes(b, colr_icc(l.icc));
    }
    // Coding constraints: frames may refer to others (up to 15 each) and use intra prediction.
    Bytes ccst;
    put_u32be(ccst, 0x7C000000);
    put_bytes(b, full_box("ccst", 0, 0, ccst));
    if (is_alpha) put_bytes(b, aux_type_box("auxi"));
    Bytes stsd;
    put_u32be(stsd, 1);
    put_bytes(stsd, box("av01", b));
    return full_box("stsd", 0, 0, stsd);
}

// stts is run-length coded over the durations both tracks share. Example: 100, 100, 50 gives the
// runs (2, 100) and (1, 50).
Bytes make_stbl(const Layout& l, const TrackData& t, bool is_alpha) {
    Bytes stts;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t d : l.durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.push_back({1, d});
    }
    put_u32be(stts, static_cast<uint32_t>(runs.size()));
    for (auto [n, d] : runs) {
        put_u32be(stts, n);
        put_u32be(stts, d);
    }
    Bytes body = concat({sample_entry(l, t, is_alpha), full_box("stts", 0, 0, stts)});
    // stss is written only when some sample is not a sync sample, because a missing stss means
    // every sample is one. Sample numbers are 1-based.
    if (std::find(t.sync.begin(), t.sync.end(), false) != t.sync.end()) {
        Bytes stss;
        put_u32be(stss, static_cast<uint32_t>(std::count(t.sync.begin(), t.sync.end(), true)));
        for (size_t i = 0; i < t.sync.size(); ++i)
            if (t.sync[i]) put_u32be(stss, static_cast<uint32_t>(i + 1));
        put_bytes(body, full_box("stss", 0, 0, stss));
    }
    // All samples in one chunk.
    Bytes stsc;
    // One stsc entry: from chunk 1, every sample in that chunk, sample description 1.
    put_u32be(stsc, 1);
    put_u32be(stsc, 1);
    put_u32be(stsc, static_cast<uint32_t>(t.samples.size()));
    put_u32be(stsc, 1);
    Bytes stsz;
    // sample_size 0 means each sample's size is listed below.
    put_u32be(stsz, 0);
    put_u32be(stsz, static_cast<uint32_t>(t.samples.size()));
    for (const Bytes& s : t.samples)
        put_u32be(stsz, static_cast<uint32_t>(s.size()));
    // The single chunk starts at t.offset: co64 with 64 bits when wide, else stco.
    Bytes stco;
    put_u32be(stco, 1);
    if (l.wide)
        put_u64be(stco, t.offset);
    else
        put_u32be(stco, static_cast<uint32_t>(t.offset));
    put_bytes(body, concat({full_box("stsc", 0, 0, stsc), full_box("stsz", 0, 0, stsz),
                            full_box(l.wide ? "co64" : "stco", 0, 0, stco)}));
    return box("stbl", body);
}

Bytes make_trak(const Layout& l, const TrackData& t, uint32_t id, bool is_alpha) {
    // The track's length: one pass, a number of passes, or for ever (all ones), as the edit
    // list that repeats it says.
    const bool for_ever = l.loop == 0;
    // Example: a total of 1500 ms with loop 3 gives 4500; loop 0 gives all ones, meaning for ever.
    const uint64_t track_duration =
        for_ever ? UINT64_MAX : l.total * static_cast<uint64_t>(std::max<int64_t>(1, l.loop));
    Bytes tkhd;
    put_u64be(tkhd, 0);  // creation time
    put_u64be(tkhd, 0);  // modification time
    put_u32be(tkhd, id);
    put_u32be(tkhd, 0);
    put_u64be(tkhd, track_duration);
    put_u32be(tkhd, 0);
    put_u32be(tkhd, 0);
    put_u32be(tkhd, 0);  // layer, alternate group
    put_u32be(tkhd, 0);  // volume, reserved
    put_matrix(tkhd);
    // Width and height in 16.16 fixed point.
    put_u32be(tkhd, static_cast<uint32_t>(l.width) << 16);
    put_u32be(tkhd, static_cast<uint32_t>(l.height) << 16);
    // Version 1 carries 64-bit times and duration.
    Bytes body = full_box("tkhd", 1, 1, tkhd);  // enabled
    // The alpha track's 'auxl' reference points at track 1, the colour track.
    if (is_alpha) {
        Bytes auxl;
        put_u32be(auxl, 1);
        put_bytes(body, box("tref", box("auxl", auxl)));
    }
    // loop 1 plays once, so it needs no edit list. Otherwise one edit spans a pass from media time
    // 0 at rate 1.0, and flags 1 repeats it.
    if (l.loop != 1) {
        Bytes elst;
        put_u32be(elst, 1);
        put_u64be(elst, l.total);  // one pass
        put_u64be(elst, 0);        // from the media's start
        put_u32be(elst, 0x00010000);
        put_bytes(body, box("edts", full_box("elst", 1, 1, elst)));  // repeated
    }
    Bytes mdhd;
    put_u64be(mdhd, 0);
    put_u64be(mdhd, 0);
    put_u32be(mdhd, TIMESCALE);
    put_u64be(mdhd, l.total);
    put_u16be(mdhd, 0x55C4);  // "und"
    put_u16be(mdhd, 0);
    Bytes hdlr;
    put_u32be(hdlr, 0);
    put_text(hdlr, is_alpha ? "auxv" : "pict");
    for (int i = 0; i < 3; ++i)
        put_u32be(hdlr, 0);
    put_u8(hdlr, 0);
    // vmhd: graphics mode and opcolor zero.
    Bytes vmhd(8, 0);
    Bytes dref;
    put_u32be(dref, 1);
    // Flag 1 marks the data as in this same file, with no URL.
    put_bytes(dref, full_box("url ", 0, 1, {}));  // the data is in this file
    Bytes minf =
        box("minf", concat({full_box("vmhd", 0, 1, vmhd), box("dinf", full_box("dref", 0, 0, dref)),
                            make_stbl(l, t, is_alpha)}));
    put_bytes(
        body,
        box("mdia", concat({full_box("mdhd", 1, 0, mdhd), full_box("hdlr", 0, 0, hdlr), minf})));
    return box("trak", body);
}

// The movie duration is one pass; the track headers carry the looped length.
Bytes make_moov(const Layout& l, const TrackData& colour, const TrackData* alpha) {
    Bytes mvhd;
    put_u64be(mvhd, 0);
    put_u64be(mvhd, 0);
    put_u32be(mvhd, TIMESCALE);
    put_u64be(mvhd, l.total);
    put_u32be(mvhd, 0x00010000);  // rate
    put_u16be(mvhd, 0x0100);      // volume
    for (int i = 0; i < 10; ++i)
        put_u8(mvhd, 0);
    put_matrix(mvhd);
    for (int i = 0; i < 6; ++i)
        put_u32be(mvhd, 0);
    // One past the highest track id used: 2 with colour only, 3 with alpha.
    put_u32be(mvhd, alpha ? 3 : 2);  // next track id
    Bytes body = concat({full_box("mvhd", 1, 0, mvhd), make_trak(l, colour, 1, false)});
    if (alpha) put_bytes(body, make_trak(l, *alpha, 2, true));
    return box("moov", body);
}

uint64_t payload_size(const TrackData& t) {
    uint64_t n = 0;
    for (const Bytes& s : t.samples)
        n += s.size();
    return n;
}

Chroma parse_chroma(const std::string& subsampling) {
    if (subsampling == "4:4:4") return Chroma::YUV444;
    if (subsampling == "4:2:2") return Chroma::YUV422;
    if (subsampling == "4:2:0") return Chroma::YUV420;
    if (subsampling == "4:0:0") return Chroma::YUV400;
    throw Error("AVIF: subsampling must be 4:4:4, 4:2:2, 4:2:0 or 4:0:0");
}

// Each track has its own encoder; pts accumulates the durations in milliseconds. Sample i is
// packet i, so the checks below need exactly one packet per frame and a key frame first, which the
// item also relies on.
TrackData encode_track(std::span<const Image> frames, const Layout& l, Chroma chroma, int quality,
                       int speed, bool is_alpha) {
    Av1Encoder encoder(l.width, l.height, chroma, quality, speed);
    std::vector<Packet> packets;
    int64_t pts = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (is_alpha)
            fill_alpha(frames[i], encoder.image());
        else
            fill_yuv(frames[i], encoder.image(), chroma);
        encoder.encode(pts, l.durations[i], packets);
        pts += l.durations[i];
    }
    encoder.finish(packets);
    if (packets.size() != frames.size() || !packets[0].key) throw Error(FAILED);
    TrackData t;
    Bytes sequence_header;
    for (const Packet& p : packets) {
        t.samples.push_back(to_sample(p.data, &sequence_header));
        t.sync.push_back(p.key);
    }
    t.config = av1_config(sequence_header, chroma);
    return t;
}

}  // namespace

// Validates options, gathers frames as RGB or RGBA with per-frame durations, encodes the tracks,
// then writes ftyp, meta, moov and mdat in that order.
void write_avif_sequence(std::span<const Image* const> frames, Bytes& out,
                         const SaveOptions& options) {
    const int64_t quality = options.get_int("quality", 75);
    if (quality < 0 || quality > 100) throw Error("AVIF: quality must be 0 to 100");
    const int64_t speed = options.get_int("speed", AVIF_SPEED);
    if (speed < 0 || speed > 9) throw Error("AVIF: speed must be 0 to 9");
    const Chroma chroma = parse_chroma(options.get_text("subsampling", "4:2:0"));
    const int64_t loop = options.get_int("loop", 0);
    if (loop < 0 || loop > 65535) throw Error("AVIF: loop must be 0 to 65535");

    Layout l;
    l.chroma = chroma;
    l.loop = loop;
    l.width = frames[0]->width();
    l.height = frames[0]->height();
    // Width and height must fit the 16-bit fields of the sample entry.
    if (l.width > 65535 || l.height > 65535)
        throw Error("AVIF: image too large for a sequence (at most 65535 x 65535)");
    // Every frame as RGB or RGBA; the file has alpha when any frame has.
    std::vector<Image> rgb;
    rgb.reserve(frames.size());
    bool alpha = false;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Image& f = *frames[i];
        require_pixels(f, "AVIF");
        if (f.width() != l.width || f.height() != l.height)
            throw Error("AVIF: animation frames must share the first frame's size");
        Image storage;
        const Image& src = rgb_source(f, storage, "AVIF");
        // Keeps the converted image when rgb_source filled storage; when it returned the frame
        // itself, that frame is copied instead.
        rgb.push_back(&src == &storage ? std::move(storage) : src.copy());
        alpha = alpha || rgb.back().mode() == Mode::RGBA;
        int fallback = 100;
        // The frame's own duration is truncated to whole milliseconds; the per-frame option can
        // override it.
        if (const InfoValue* d = f.info_get("duration"); d && d->is_number())
            fallback = static_cast<int>(d->as_double());
        const int ms = options.get_frame_int("duration", i, fallback);
        // Durations below 1 ms become 1. Example: 0 or -5 gives 1.
        l.durations.push_back(static_cast<uint32_t>(std::max(1, ms)));
        l.total += l.durations.back();
    }
    // Mixed frames become uniform, so fill_alpha can read four bytes per pixel from each one.
    if (alpha)
        for (Image& f : rgb)
            if (f.mode() != Mode::RGBA) f = convert(f, Mode::RGBA);

    // An icc_profile option wins even when it is empty; only without it is the first frame's
    // profile used.
    l.icc = options.get_bytes("icc_profile");
    if (!options.has("icc_profile"))
        if (const InfoValue* v = frames[0]->info_get("icc_profile"); v && v->is_bytes())
            l.icc = v->as_bytes();

    const int q = static_cast<int>(quality), s = static_cast<int>(speed);
    TrackData colour = encode_track(rgb, l, chroma, q, s, false);
    std::optional<TrackData> alpha_track;
    // Alpha is encoded as monochrome from the same RGBA frames, sharing quality, speed and
    // durations.
    if (alpha) alpha_track = encode_track(rgb, l, Chroma::YUV400, q, s, true);
    const TrackData* a = alpha_track ? &*alpha_track : nullptr;

    const uint64_t payload = payload_size(colour) + (a ? payload_size(*a) : 0);
    // Switches to 64-bit offsets once the payload comes within 16 MiB (1 << 24) of the 32-bit
    // limit; that margin covers the boxes before the data.
    l.wide = payload > (uint64_t{UINT32_MAX} - (uint64_t{1} << 24));
    // The boxes before the data have the same size whatever offsets they hold: made once to
    // learn where the data starts, then again with the offsets.
    const Bytes ftyp = make_ftyp(l);
    // A plain mdat header is size and type; the wide form adds a 64-bit largesize after size 1.
    const size_t mdat_header = l.wide ? 16 : 8;
    // Built with zero offsets: the offset fields are sized by l.wide, not by their values, so
    // these sizes hold for the final boxes.
    const size_t head =
        ftyp.size() + make_meta(l, colour, a).size() + make_moov(l, colour, a).size();
    // Colour samples come first in mdat and alpha directly after. Item and track offsets are the
    // same because items are first samples.
    colour.offset = head + mdat_header;
    if (alpha_track) alpha_track->offset = colour.offset + payload_size(colour);
    put_bytes(out, ftyp);
    put_bytes(out, make_meta(l, colour, a));
    put_bytes(out, make_moov(l, colour, a));
    // Size 1 announces the 64-bit largesize that follows the type.
    if (l.wide) {
        put_u32be(out, 1);
        put_text(out, "mdat");
        put_u64be(out, payload + 16);
    } else {
        put_u32be(out, static_cast<uint32_t>(payload + 8));
        put_text(out, "mdat");
    }
    // Written in the order the offsets assumed: every colour sample, then every alpha sample.
    for (const Bytes& sample : colour.samples)
        put_bytes(out, sample);
    if (a)
        for (const Bytes& sample : a->samples)
            put_bytes(out, sample);
}

}  // namespace imaging::codec
