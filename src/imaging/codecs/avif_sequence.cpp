// Reading AVIF image sequences: the ISOBMFF boxes of the 'moov' (tracks, sample tables, edit
// list, sample entry with av1C and colr) read with every size checked against its parent, the
// 'av01' samples decoded by dav1d and converted from YUV to 8-bit RGB(A).
#include "imaging/codecs/avif_sequence.h"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/io.h"
#include "imaging/metadata/nclx_profile.h"
#include "imaging/pool.h"

namespace imaging::codec {
namespace {

constexpr char BROKEN[] = "broken AVIF data";
constexpr char TRUNCATED[] = "truncated AVIF data";
// As for stills (avif.cpp): AV1 codes one grey of 16000 x 16000 pixels in under 3 KB.
constexpr uint64_t PIXELS_PER_BYTE = uint64_t{1} << 18;
constexpr std::string_view ALPHA_URN = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";

constexpr uint32_t fourcc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

struct Box {
    uint32_t type = 0;
    std::span<const uint8_t> body;  // after the header
};

// The boxes inside `data`, one after the other. A size running past the parent is a cut
// file; a size of 0 means "to the end of the parent".
class Boxes {
  public:
    explicit Boxes(std::span<const uint8_t> data) : data_(data) {}

    std::optional<Box> next() {
        if (at_ >= data_.size()) return std::nullopt;
        if (data_.size() - at_ < 8) throw Error(TRUNCATED);
        const uint8_t* p = data_.data() + at_;
        uint64_t size = load_u32be(p);
        const uint32_t type = load_u32be(p + 4);
        size_t header = 8;
        if (size == 1) {
            if (data_.size() - at_ < 16) throw Error(TRUNCATED);
            size = uint64_t{load_u32be(p + 8)} << 32 | load_u32be(p + 12);
            header = 16;
        } else if (size == 0) {
            size = data_.size() - at_;
        }
        if (size < header) throw Error(BROKEN);
        if (size > data_.size() - at_) throw Error(TRUNCATED);
        Box box{type, data_.subspan(at_ + header, static_cast<size_t>(size) - header)};
        at_ += static_cast<size_t>(size);
        return box;
    }

    // The first box of a type, or none.
    static std::optional<Box> find(std::span<const uint8_t> data, uint32_t type) {
        Boxes boxes(data);
        while (auto box = boxes.next())
            if (box->type == type) return box;
        return std::nullopt;
    }

  private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

// A full box's version, with the reader past its version and flags.
struct FullBox {
    ByteReader in;
    unsigned version;
    uint32_t flags;
};
FullBox full_box(const Box& box) {
    ByteReader in(box.body, TRUNCATED);
    const uint32_t vf = in.u32be();
    return {std::move(in), vf >> 24, vf & 0xFFFFFF};
}

uint64_t u64be(ByteReader& in) {
    const uint64_t high = in.u32be();
    return high << 32 | in.u32be();
}

struct Sample {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0;  // in the media's timescale
};

struct Colour {
    int primaries = 2, transfer = 2, matrix = 2;  // 2: unspecified
    bool full_range = false;
    bool has_nclx = false;
    Bytes icc;
};

struct Track {
    uint32_t id = 0;
    uint32_t handler = 0;
    uint32_t timescale = 0;
    uint64_t duration = 0;  // tkhd's, in the movie's timescale
    bool duration_unknown = false;
    bool av01 = false;
    int width = 0, height = 0;
    Bytes config_obus;
    Colour colour;
    std::string aux_type;
    std::vector<uint32_t> auxl, prem;  // referenced track ids
    std::vector<Sample> samples;
    std::vector<uint32_t> sync;  // 0-based indices; empty: every sample is a sync sample
    bool has_edit = false, repeat = false;
    uint64_t edit_duration = 0;
};

void read_colr(const Box& box, Colour& colour) {
    ByteReader in(box.body, TRUNCATED);
    const uint32_t type = in.u32be();
    if (type == fourcc("nclx") && !colour.has_nclx) {
        colour.primaries = in.u16be();
        colour.transfer = in.u16be();
        colour.matrix = in.u16be();
        colour.full_range = (in.u8() & 0x80) != 0;
        colour.has_nclx = true;
    } else if ((type == fourcc("prof") || type == fourcc("rICC")) && colour.icc.empty()) {
        auto icc = in.take(in.remaining());
        colour.icc.assign(icc.begin(), icc.end());
    }
}

void read_sample_entry(const Box& stsd, Track& track) {
    FullBox fb = full_box(stsd);
    if (fb.in.u32be() == 0) throw Error(BROKEN);
    Boxes entries(stsd.body.subspan(8));
    const auto entry = entries.next();
    if (!entry || entry->type != fourcc("av01")) return;
    ByteReader in(entry->body, TRUNCATED);
    in.skip(24);  // reserved, data reference index, pre-defined fields
    track.width = in.u16be();
    track.height = in.u16be();
    in.skip(50);  // resolutions, frame count, compressor name, depth, pre-defined
    track.av01 = true;
    Boxes children(entry->body.subspan(in.pos()));
    while (auto child = children.next()) {
        if (child->type == fourcc("av1C")) {
            if (child->body.size() < 4 || (child->body[0] & 0x80) == 0) throw Error(BROKEN);
            track.config_obus.assign(child->body.begin() + 4, child->body.end());
        } else if (child->type == fourcc("colr")) {
            read_colr(*child, track.colour);
        } else if (child->type == fourcc("auxi")) {
            FullBox aux = full_box(*child);
            auto text = aux.in.take(aux.in.remaining());
            track.aux_type.assign(text.begin(), std::find(text.begin(), text.end(), 0));
        }
    }
}

// The sample tables into offsets, sizes and durations, every sample inside the file.
void read_sample_table(std::span<const uint8_t> stbl, size_t file_size, Track& track) {
    std::optional<Box> stsz, stsc, stco, co64, stts, stss, stsd;
    Boxes boxes(stbl);
    while (auto box = boxes.next()) {
        switch (box->type) {
            case fourcc("stsz"):
                stsz = box;
                break;
            case fourcc("stsc"):
                stsc = box;
                break;
            case fourcc("stco"):
                stco = box;
                break;
            case fourcc("co64"):
                co64 = box;
                break;
            case fourcc("stts"):
                stts = box;
                break;
            case fourcc("stss"):
                stss = box;
                break;
            case fourcc("stsd"):
                stsd = box;
                break;
            default:
                break;
        }
    }
    if (!stsd) throw Error(BROKEN);
    read_sample_entry(*stsd, track);
    if (!track.av01) return;
    if (!stsz || !stsc || !(stco || co64) || !stts) throw Error(BROKEN);

    FullBox sizes = full_box(*stsz);
    const uint32_t fixed_size = sizes.in.u32be();
    const uint32_t count = sizes.in.u32be();
    if (count == 0) throw Error(BROKEN);
    // Each entry is in the file: the count cannot make us allocate more than it holds.
    if (fixed_size == 0 && sizes.in.remaining() / 4 < count) throw Error(TRUNCATED);
    if (fixed_size != 0 && count > file_size / fixed_size) throw Error(TRUNCATED);
    track.samples.resize(count);
    for (Sample& s : track.samples)
        s.size = fixed_size ? fixed_size : sizes.in.u32be();

    std::vector<uint64_t> chunks;
    FullBox offsets = full_box(co64 ? *co64 : *stco);
    const uint32_t chunk_count = offsets.in.u32be();
    if (offsets.in.remaining() / (co64 ? 8 : 4) < chunk_count) throw Error(TRUNCATED);
    chunks.reserve(chunk_count);
    for (uint32_t i = 0; i < chunk_count; ++i)
        chunks.push_back(co64 ? u64be(offsets.in) : offsets.in.u32be());

    FullBox runs = full_box(*stsc);
    const uint32_t run_count = runs.in.u32be();
    if (runs.in.remaining() / 12 < run_count || run_count == 0) throw Error(BROKEN);
    struct Run {
        uint32_t first_chunk, samples;
    };
    std::vector<Run> run_list;
    for (uint32_t i = 0; i < run_count; ++i) {
        const uint32_t first = runs.in.u32be(), samples = runs.in.u32be();
        runs.in.skip(4);
        if (first == 0 || (!run_list.empty() && first <= run_list.back().first_chunk))
            throw Error(BROKEN);
        run_list.push_back({first, samples});
    }
    size_t next = 0, run = 0;
    for (uint32_t chunk = 1; chunk <= chunk_count && next < count; ++chunk) {
        while (run + 1 < run_list.size() && run_list[run + 1].first_chunk <= chunk)
            ++run;
        if (run_list[run].first_chunk > chunk) throw Error(BROKEN);
        uint64_t at = chunks[chunk - 1];
        for (uint32_t i = 0; i < run_list[run].samples && next < count; ++i, ++next) {
            Sample& s = track.samples[next];
            if (at > file_size || s.size > file_size - at) throw Error(TRUNCATED);
            s.offset = at;
            at += s.size;
        }
    }
    if (next < count) throw Error(BROKEN);

    FullBox times = full_box(*stts);
    const uint32_t time_runs = times.in.u32be();
    if (times.in.remaining() / 8 < time_runs) throw Error(TRUNCATED);
    next = 0;
    uint32_t last = 0;
    for (uint32_t i = 0; i < time_runs && next < count; ++i) {
        const uint32_t n = times.in.u32be();
        last = times.in.u32be();
        for (uint32_t k = 0; k < n && next < count; ++k)
            track.samples[next++].duration = last;
    }
    // Samples the table leaves out keep the last duration.
    for (; next < count; ++next)
        track.samples[next].duration = last;

    if (stss) {
        FullBox sync = full_box(*stss);
        const uint32_t n = sync.in.u32be();
        if (sync.in.remaining() / 4 < n) throw Error(TRUNCATED);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t number = sync.in.u32be();
            if (number >= 1 && number <= count) track.sync.push_back(number - 1);
        }
        std::sort(track.sync.begin(), track.sync.end());
        // A table naming no sample inside the track says nothing useful: the first sample is
        // where decoding starts in any case.
        if (track.sync.empty() || track.sync.front() != 0) track.sync.insert(track.sync.begin(), 0);
    }
}

void read_references(std::span<const uint8_t> tref, Track& track) {
    Boxes boxes(tref);
    while (auto box = boxes.next()) {
        std::vector<uint32_t>* ids = box->type == fourcc("auxl")   ? &track.auxl
                                     : box->type == fourcc("prem") ? &track.prem
                                                                   : nullptr;
        if (!ids) continue;
        ByteReader in(box->body, TRUNCATED);
        while (in.remaining() >= 4)
            ids->push_back(in.u32be());
    }
}

void read_edit_list(std::span<const uint8_t> edts, Track& track) {
    const auto elst = Boxes::find(edts, fourcc("elst"));
    if (!elst) return;
    FullBox fb = full_box(*elst);
    if (fb.in.u32be() == 0) return;
    track.has_edit = true;
    track.repeat = (fb.flags & 1) != 0;
    track.edit_duration = fb.version == 1 ? u64be(fb.in) : fb.in.u32be();
}

Track read_track(std::span<const uint8_t> trak, size_t file_size) {
    Track track;
    const auto tkhd = Boxes::find(trak, fourcc("tkhd"));
    const auto mdia = Boxes::find(trak, fourcc("mdia"));
    if (!tkhd || !mdia) throw Error(BROKEN);
    FullBox th = full_box(*tkhd);
    if (th.version == 1) {
        th.in.skip(16);
        track.id = th.in.u32be();
        th.in.skip(4);
        track.duration = u64be(th.in);
        track.duration_unknown = track.duration == UINT64_MAX;
    } else {
        th.in.skip(8);
        track.id = th.in.u32be();
        th.in.skip(4);
        track.duration = th.in.u32be();
        track.duration_unknown = track.duration == UINT32_MAX;
    }
    if (const auto tref = Boxes::find(trak, fourcc("tref"))) read_references(tref->body, track);
    if (const auto edts = Boxes::find(trak, fourcc("edts"))) read_edit_list(edts->body, track);

    const auto mdhd = Boxes::find(mdia->body, fourcc("mdhd"));
    const auto hdlr = Boxes::find(mdia->body, fourcc("hdlr"));
    const auto minf = Boxes::find(mdia->body, fourcc("minf"));
    if (!mdhd || !hdlr || !minf) throw Error(BROKEN);
    FullBox mh = full_box(*mdhd);
    mh.in.skip(mh.version == 1 ? 16 : 8);
    track.timescale = mh.in.u32be();
    FullBox hd = full_box(*hdlr);
    hd.in.skip(4);
    track.handler = hd.in.u32be();
    if (track.handler != fourcc("pict") && track.handler != fourcc("auxv") &&
        track.handler != fourcc("vide"))
        return track;
    const auto stbl = Boxes::find(minf->body, fourcc("stbl"));
    if (!stbl) throw Error(BROKEN);
    read_sample_table(stbl->body, file_size, track);
    if (track.av01 && track.timescale == 0) throw Error(BROKEN);
    return track;
}

struct Movie {
    uint32_t timescale = 0;
    std::vector<Track> tracks;
};

std::optional<Movie> read_movie(std::span<const uint8_t> data, bool parse_tracks) {
    Boxes top(data);
    std::optional<Box> moov;
    while (auto box = top.next()) {
        if (box->type == fourcc("moov")) {
            moov = box;
            break;
        }
    }
    if (!moov) return std::nullopt;
    Movie movie;
    Boxes children(moov->body);
    while (auto box = children.next()) {
        if (box->type == fourcc("mvhd")) {
            FullBox fb = full_box(*box);
            fb.in.skip(fb.version == 1 ? 16 : 8);
            movie.timescale = fb.in.u32be();
        } else if (box->type == fourcc("trak") && parse_tracks) {
            movie.tracks.push_back(read_track(box->body, data.size()));
        }
    }
    return movie;
}

// ---------------------------------------------------------------------------------------
// Decoding

struct Dav1dContextDeleter {
    void operator()(Dav1dContext* c) const { dav1d_close(&c); }
};

class PictureRef {
  public:
    PictureRef() = default;
    PictureRef(const PictureRef&) = delete;
    PictureRef& operator=(const PictureRef&) = delete;
    ~PictureRef() { reset(); }
    void reset() {
        if (pic.data[0]) dav1d_picture_unref(&pic);
        pic = {};
    }
    Dav1dPicture pic{};
};

void no_free(const uint8_t*, void*) {}

// One track's samples through a dav1d decoder. AV1 frames refer to the frames before them:
// a seek starts at the last sync sample at or before the frame, unless the decoder is already
// between it and the frame.
class TrackDecoder {
  public:
    TrackDecoder(const Track& track, std::span<const uint8_t> file) : track_(track), file_(file) {}

    const Dav1dPicture& decode(int index, PictureRef& out) {
        if (!ctx_) open();
        const int start = sync_at_or_before(index);
        if (index < next_ || start > next_) {
            dav1d_flush(ctx_.get());
            send_config();
            next_ = start;
        }
        while (next_ <= index) {
            out.reset();
            const Sample& s = track_.samples[static_cast<size_t>(next_)];
            send(file_.subspan(static_cast<size_t>(s.offset), s.size), out);
            ++next_;
        }
        if (!out.pic.data[0]) throw Error(BROKEN);
        return out.pic;
    }

    void close() { ctx_.reset(); }

  private:
    int sync_at_or_before(int index) const {
        if (track_.sync.empty()) return index;
        auto it =
            std::upper_bound(track_.sync.begin(), track_.sync.end(), static_cast<uint32_t>(index));
        return it == track_.sync.begin() ? 0 : static_cast<int>(*(it - 1));
    }

    void open() {
        Dav1dSettings settings;
        dav1d_default_settings(&settings);
        // A thread for every 256 x 256 pixels up to the pool's count: a small animation is
        // not worth starting fifteen threads for each time it is opened.
        const int64_t tiles = int64_t{track_.width} * track_.height / (256 * 256);
        settings.n_threads = static_cast<int>(std::clamp<int64_t>(tiles, 1, thread_count()));
        // One picture out for each sample in: what a seek needs, and frames are shown one at a
        // time anyway.
        settings.max_frame_delay = 1;
        settings.all_layers = 0;
        settings.frame_size_limit =
            static_cast<unsigned>(std::min<uint64_t>(pixel_budget(), UINT32_MAX));
        Dav1dContext* raw = nullptr;
        if (dav1d_open(&raw, &settings) < 0 || !raw) throw Error("out of memory");
        ctx_.reset(raw);
        next_ = 0;
        send_config();
    }

    // The sequence header of the sample entry, for samples that leave it out.
    void send_config() {
        if (track_.config_obus.empty()) return;
        PictureRef none;
        send(track_.config_obus, none);
    }

    // One temporal unit in; the picture it shows (if any) into `out`.
    void send(std::span<const uint8_t> bytes, PictureRef& out) {
        if (bytes.empty()) return;
        Dav1dData data{};
        if (dav1d_data_wrap(&data, bytes.data(), bytes.size(), no_free, nullptr) < 0)
            throw Error("out of memory");
        while (data.sz > 0) {
            const int sent = dav1d_send_data(ctx_.get(), &data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
                dav1d_data_unref(&data);
                fail(sent);
            }
            if (sent == DAV1D_ERR(EAGAIN) || data.sz == 0) {
                PictureRef pic;
                const int got = dav1d_get_picture(ctx_.get(), &pic.pic);
                if (got == 0) {
                    out.reset();
                    out.pic = pic.pic;
                    pic.pic = {};
                } else if (got != DAV1D_ERR(EAGAIN) || sent == DAV1D_ERR(EAGAIN)) {
                    // A decoder that takes no data and gives no picture would never move on.
                    dav1d_data_unref(&data);
                    fail(got == DAV1D_ERR(EAGAIN) ? 0 : got);
                }
            }
        }
    }

    [[noreturn]] static void fail(int code) {
        if (code == DAV1D_ERR(ENOMEM)) throw Error("out of memory");
        throw Error(BROKEN);
    }

    const Track& track_;
    std::span<const uint8_t> file_;
    std::unique_ptr<Dav1dContext, Dav1dContextDeleter> ctx_;
    int next_ = 0;  // sample the decoder takes next
};

// YUV to RGB in 16.16 fixed point: out = (y_mul * (Y - y_off) + c * (C - c_off)) >> 16.
struct YuvToRgb {
    int32_t y_off = 0, c_off = 0;
    int32_t y_mul = 0;
    int32_t r_v = 0, g_u = 0, g_v = 0, b_u = 0;
    bool identity = false;
};

YuvToRgb conversion(int matrix, bool full_range, int bits) {
    // Kr and Kb of ITU-T H.273's matrices; unspecified ones read as BT.601, as AV1 writers
    // that leave them out mean.
    double kr = 0.299, kb = 0.114;
    if (matrix == 1)
        kr = 0.2126, kb = 0.0722;  // BT.709
    else if (matrix == 9 || matrix == 10)
        kr = 0.2627, kb = 0.0593;  // BT.2020
    else if (matrix == 4)
        kr = 0.30, kb = 0.11;  // FCC
    else if (matrix == 7)
        kr = 0.212, kb = 0.087;  // SMPTE 240M
    const double max = (1 << bits) - 1;
    const double scale = 1 << (bits - 8);
    const double y_range = full_range ? max : 219 * scale;
    const double c_range = full_range ? max : 224 * scale;
    YuvToRgb t;
    t.y_off = full_range ? 0 : static_cast<int32_t>(16 * scale);
    t.c_off = 1 << (bits - 1);
    const double unit = 255.0 * 65536.0;
    t.y_mul = static_cast<int32_t>(std::lround(unit / y_range));
    t.identity = matrix == 0;
    const double kg = 1 - kr - kb;
    t.r_v = static_cast<int32_t>(std::lround(unit / c_range * 2 * (1 - kr)));
    t.b_u = static_cast<int32_t>(std::lround(unit / c_range * 2 * (1 - kb)));
    t.g_u = static_cast<int32_t>(std::lround(unit / c_range * 2 * kb * (1 - kb) / kg));
    t.g_v = static_cast<int32_t>(std::lround(unit / c_range * 2 * kr * (1 - kr) / kg));
    if (t.identity) t.r_v = t.b_u = t.y_mul;
    return t;
}

inline uint8_t clamp_8(int32_t v) {
    v = (v + 32768) >> 16;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One row of the picture into RGB(A) (the alpha byte is left as it is). Chroma is taken from
// the nearest sample, as libyuv's converters do.
template <class T>
void convert_row(const Dav1dPicture& pic, const YuvToRgb& t, int y, uint8_t* __restrict out,
                 int bands) {
    const int w = pic.p.w;
    const auto* __restrict luma =
        reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic.data[0]) + pic.stride[0] * y);
    if (pic.p.layout == DAV1D_PIXEL_LAYOUT_I400) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = clamp_8(t.y_mul * (luma[x] - t.y_off));
            out[bands * x] = out[bands * x + 1] = out[bands * x + 2] = v;
        }
        return;
    }
    const int sx = pic.p.layout == DAV1D_PIXEL_LAYOUT_I444 ? 0 : 1;
    const int sy = pic.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
    const ptrdiff_t cstride = pic.stride[1] * (y >> sy);
    const auto* __restrict u =
        reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic.data[1]) + cstride);
    const auto* __restrict v =
        reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic.data[2]) + cstride);
    if (t.identity) {
        // GBR stored as Y = G, U = B, V = R.
        for (int x = 0; x < w; ++x) {
            out[bands * x] = clamp_8(t.y_mul * (v[x >> sx] - t.y_off));
            out[bands * x + 1] = clamp_8(t.y_mul * (luma[x] - t.y_off));
            out[bands * x + 2] = clamp_8(t.y_mul * (u[x >> sx] - t.y_off));
        }
        return;
    }
    for (int x = 0; x < w; ++x) {
        const int32_t yy = t.y_mul * (luma[x] - t.y_off);
        const int32_t cb = u[x >> sx] - t.c_off, cr = v[x >> sx] - t.c_off;
        out[bands * x] = clamp_8(yy + t.r_v * cr);
        out[bands * x + 1] = clamp_8(yy - t.g_u * cb - t.g_v * cr);
        out[bands * x + 2] = clamp_8(yy + t.b_u * cb);
    }
}

template <class T>
void alpha_row(const Dav1dPicture& pic, int32_t off, int32_t mul, int y, uint8_t* __restrict out) {
    const auto* __restrict a =
        reinterpret_cast<const T*>(static_cast<const uint8_t*>(pic.data[0]) + pic.stride[0] * y);
    for (int x = 0; x < pic.p.w; ++x)
        out[4 * x + 3] = clamp_8(mul * (a[x] - off));
}

// The common case in one pass: 8-bit colour (chroma every SX + 1 pixels across) and, with
// BANDS 4, 8-bit alpha. Each chroma sample's contribution is computed once for the pixels
// that share it; the loop has no branches for the compiler to vectorise over.
template <int BANDS, int SX>
void convert_row_8(const Dav1dPicture& pic, const Dav1dPicture* alpha, const YuvToRgb& t,
                   int32_t a_off, int32_t a_mul, int y, uint8_t* __restrict out) {
    const int w = pic.p.w;
    const int sy = pic.p.layout == DAV1D_PIXEL_LAYOUT_I420 ? 1 : 0;
    const uint8_t* __restrict luma = static_cast<const uint8_t*>(pic.data[0]) + pic.stride[0] * y;
    const ptrdiff_t cstride = pic.stride[1] * (y >> sy);
    const uint8_t* __restrict u = static_cast<const uint8_t*>(pic.data[1]) + cstride;
    const uint8_t* __restrict v = static_cast<const uint8_t*>(pic.data[2]) + cstride;
    const uint8_t* __restrict a =
        BANDS == 4 ? static_cast<const uint8_t*>(alpha->data[0]) + alpha->stride[0] * y : nullptr;
    constexpr int STEP = 1 << SX;
    const int pairs = w >> SX;
    auto pixel = [&](int x, int32_t r, int32_t g, int32_t b) {
        const int32_t yy = t.y_mul * (luma[x] - t.y_off);
        out[BANDS * x] = clamp_8(yy + r);
        out[BANDS * x + 1] = clamp_8(yy + g);
        out[BANDS * x + 2] = clamp_8(yy + b);
        if constexpr (BANDS == 4) out[4 * x + 3] = clamp_8(a_mul * (a[x] - a_off));
    };
    for (int c = 0; c < pairs; ++c) {
        const int32_t cb = u[c] - t.c_off, cr = v[c] - t.c_off;
        const int32_t r = t.r_v * cr, g = -t.g_u * cb - t.g_v * cr, b = t.b_u * cb;
        for (int k = 0; k < STEP; ++k)
            pixel(c * STEP + k, r, g, b);
    }
    if (pairs * STEP < w) {  // an odd width's last pixel
        const int32_t cb = u[pairs] - t.c_off, cr = v[pairs] - t.c_off;
        pixel(w - 1, t.r_v * cr, -t.g_u * cb - t.g_v * cr, t.b_u * cb);
    }
}

void unpremultiply_row(uint8_t* p, int width) {
    for (int x = 0; x < width; ++x, p += 4) {
        const int a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + a / 2) / a));
    }
}

class SequenceFrames : public FrameSource {
  public:
    SequenceFrames(std::shared_ptr<const Bytes> data, Track colour, std::optional<Track> alpha)
        : data_(std::move(data)),
          colour_(std::move(colour)),
          alpha_(std::move(alpha)),
          colour_decoder_(colour_, *data_) {
        if (alpha_) alpha_decoder_.emplace(*alpha_, *data_);
        premultiplied_ = alpha_ && std::find(colour_.prem.begin(), colour_.prem.end(),
                                             alpha_->id) != colour_.prem.end();
        uint64_t time = 0;
        starts_.reserve(colour_.samples.size() + 1);
        for (const Sample& s : colour_.samples) {
            starts_.push_back(time);
            time += s.duration;
        }
        starts_.push_back(time);
    }

    int frame_count() const override { return static_cast<int>(colour_.samples.size()); }

    void seek(Image& image, int index) override {
        if (!data_) throw Error("image file is closed");
        PictureRef colour_pic;
        const Dav1dPicture& pic = colour_decoder_.decode(index, colour_pic);
        if (pic.p.w != colour_.width || pic.p.h != colour_.height ||
            (pic.p.bpc != 8 && pic.p.bpc != 10 && pic.p.bpc != 12))
            throw Error(BROKEN);
        PictureRef alpha_pic;
        if (alpha_decoder_) {
            const Dav1dPicture& a = alpha_decoder_->decode(index, alpha_pic);
            if (a.p.w != pic.p.w || a.p.h != pic.p.h) throw Error(BROKEN);
        }
        const Mode mode = alpha_ ? Mode::RGBA : Mode::RGB;
        if (image.mode() != mode || image.width() != pic.p.w || image.height() != pic.p.h) {
            Image pixels = Image::uninitialized(mode, pic.p.w, pic.p.h);
            image.swap_pixels(pixels);
        }
        // The container's colour box wins over the stream's own description.
        const Colour& c = colour_.colour;
        const Dav1dSequenceHeader* seq = pic.seq_hdr;
        const int matrix = c.has_nclx ? c.matrix : seq ? static_cast<int>(seq->mtrx) : 2;
        const bool full = c.has_nclx ? c.full_range : seq && seq->color_range != 0;
        const YuvToRgb t = conversion(matrix, full, pic.p.bpc);
        const int bands = image.bands();
        const bool deep = pic.p.bpc > 8;
        const Dav1dPicture* a = alpha_decoder_ ? &alpha_pic.pic : nullptr;
        int32_t a_off = 0, a_mul = 0;
        if (a) {
            const double scale = 1 << (a->p.bpc - 8);
            const bool a_full = !a->seq_hdr || a->seq_hdr->color_range != 0;
            a_off = a_full ? 0 : static_cast<int32_t>(16 * scale);
            const double range = a_full ? (1 << a->p.bpc) - 1 : 219 * scale;
            a_mul = static_cast<int32_t>(std::lround(255.0 * 65536.0 / range));
        }
        const bool unpremultiply = premultiplied_;
        const bool fast = !deep && !t.identity && pic.p.layout != DAV1D_PIXEL_LAYOUT_I400 &&
                          (!a || a->p.bpc == 8);
        const bool half = pic.p.layout != DAV1D_PIXEL_LAYOUT_I444;
        parallel_for_rows(pic.p.h, int64_t{pic.p.w} * bands, [&](int y) {
            uint8_t* row = image.row(y);
            if (fast) {
                if (a)
                    (half ? convert_row_8<4, 1> : convert_row_8<4, 0>)(pic, a, t, a_off, a_mul, y,
                                                                       row);
                else
                    (half ? convert_row_8<3, 1> : convert_row_8<3, 0>)(pic, a, t, a_off, a_mul, y,
                                                                       row);
                if (unpremultiply) unpremultiply_row(row, pic.p.w);
                return;
            }
            if (deep)
                convert_row<uint16_t>(pic, t, y, row, bands);
            else
                convert_row<uint8_t>(pic, t, y, row, bands);
            if (a) {
                if (a->p.bpc > 8)
                    alpha_row<uint16_t>(*a, a_off, a_mul, y, row);
                else
                    alpha_row<uint8_t>(*a, a_off, a_mul, y, row);
                if (unpremultiply) unpremultiply_row(row, pic.p.w);
            }
        });
        // Milliseconds between the frame's start and end, each rounded, so that the sum over
        // the frames is the track's length.
        const double ts = colour_.timescale;
        const auto ms = [&](uint64_t at) {
            return static_cast<int64_t>(std::llround(static_cast<double>(at) * 1000.0 / ts));
        };
        image.info_set("duration", ms(starts_[static_cast<size_t>(index) + 1]) -
                                       ms(starts_[static_cast<size_t>(index)]));
    }

    void close() override {
        colour_decoder_.close();
        if (alpha_decoder_) alpha_decoder_->close();
        data_.reset();
    }

  private:
    std::shared_ptr<const Bytes> data_;
    Track colour_;
    std::optional<Track> alpha_;
    TrackDecoder colour_decoder_;
    std::optional<TrackDecoder> alpha_decoder_;
    bool premultiplied_ = false;
    std::vector<uint64_t> starts_;  // start time of each sample, and the end of the last
};

bool is_alpha_track(const Track& t, uint32_t colour_id) {
    if (!t.av01 || std::find(t.auxl.begin(), t.auxl.end(), colour_id) == t.auxl.end()) return false;
    return t.aux_type.empty() ? t.handler == fourcc("auxv") : t.aux_type == ALPHA_URN;
}

}  // namespace

bool is_avif_sequence(std::span<const uint8_t> data) {
    try {
        Boxes top(data);
        std::optional<Box> moov;
        while (!moov && (moov = top.next()))
            if (moov->type != fourcc("moov")) moov.reset();
        if (!moov) return false;
        // A track whose sample entry is 'av01', found without reading the sample tables.
        static constexpr uint8_t AV01[] = {'a', 'v', '0', '1'};
        return std::search(moov->body.begin(), moov->body.end(), AV01, AV01 + 4) !=
               moov->body.end();
    } catch (const Error&) {
        // A damaged box tree: the sequence reader says what is wrong when the file has a moov.
        static constexpr uint8_t MOOV[] = {'m', 'o', 'o', 'v'};
        return std::search(data.begin(), data.end(), MOOV, MOOV + 4) != data.end();
    }
}

Image open_avif_sequence(std::shared_ptr<const Bytes> data) {
    auto movie = read_movie(*data, true);
    if (!movie) throw Error(BROKEN);
    // The colour track: the first 'av01' track that is nobody's auxiliary.
    auto colour = std::find_if(movie->tracks.begin(), movie->tracks.end(), [](const Track& t) {
        return t.av01 && t.auxl.empty() && t.handler != fourcc("auxv");
    });
    if (colour == movie->tracks.end()) throw Error(BROKEN);
    check_pixel_budget(colour->width, colour->height);
    check_unbounded_coding(colour->width, colour->height, data->size(), PIXELS_PER_BYTE, "AVIF");
    std::optional<Track> alpha;
    for (const Track& t : movie->tracks)
        if (&t != &*colour && is_alpha_track(t, colour->id) &&
            t.samples.size() == colour->samples.size() && t.width == colour->width &&
            t.height == colour->height)
            alpha = t;

    Image image;
    const Colour& c = colour->colour;
    Bytes icc = !c.icc.empty() ? c.icc
                : c.has_nclx   ? icc_for_h273(c.primaries, c.transfer)
                               : Bytes{};
    const bool repeat = colour->has_edit && colour->repeat;
    int64_t loop = -1;
    if (repeat) {
        // The track's duration over one pass of the edit: the number of plays, or for ever
        // when the duration is unknown (all ones) or the edit has no length.
        if (colour->duration_unknown || colour->edit_duration == 0)
            loop = 0;
        else
            loop = static_cast<int64_t>(std::min<uint64_t>(
                (colour->duration + colour->edit_duration - 1) / colour->edit_duration, 65535));
    }
    const int count = static_cast<int>(std::min<size_t>(colour->samples.size(), INT32_MAX));
    auto frames =
        std::make_shared<SequenceFrames>(std::move(data), std::move(*colour), std::move(alpha));
    frames->seek(image, 0);
    if (!icc.empty()) image.info_set("icc_profile", std::move(icc));
    if (loop >= 0) image.info_set("loop", loop);
    if (count > 1) image.set_frame_source(frames, 0);
    return image;
}

}  // namespace imaging::codec
