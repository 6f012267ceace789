// Sequence parameter set sizes from the 'hvcC' properties of a HEIF file (ISO/IEC 14496-15
// 8.3.3 for the configuration record, ITU-T H.265 7.3.2.2 for the SPS).
#include "imaging/codecs/hevc_header.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace imaging::codec {
namespace {

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Calls `visit(type, payload)` for each box of `data`; a box running past the end ends the walk.
template <typename Visit>
void for_each_box(std::span<const uint8_t> data, Visit&& visit) {
    size_t at = 0;
    while (data.size() - at >= 8) {
        uint64_t size = be32(data.data() + at);
        size_t header = 8;
        if (size == 1) {
            if (data.size() - at < 16) return;
            size = uint64_t{be32(data.data() + at + 8)} << 32 | be32(data.data() + at + 12);
            header = 16;
        } else if (size == 0) {
            size = data.size() - at;  // to the end
        }
        if (size < header || size > data.size() - at) return;
        visit(std::string_view(reinterpret_cast<const char*>(data.data() + at + 4), 4),
              data.subspan(at + header, static_cast<size_t>(size) - header));
        at += static_cast<size_t>(size);
    }
}

// Bits of an RBSP, read past its end as zeros (the caller checks `ok`).
class BitReader {
  public:
    explicit BitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool ok() const { return pos_ <= bytes_.size() * 8; }
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            const uint32_t bit =
                pos_ < bytes_.size() * 8 ? (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1 : 0;
            v = v << 1 | bit;
        }
        return v;
    }
    void skip(size_t n) { pos_ += n; }
    // Exp-Golomb ue(v); nullopt beyond 32 bits of value.
    std::optional<uint32_t> ue() {
        int zeros = 0;
        while (bits(1) == 0) {
            if (++zeros > 31 || !ok()) return std::nullopt;
        }
        return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + bits(zeros));
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

// The RBSP of a NAL unit after its two-byte header: emulation prevention bytes (0x03 after two
// zeros) taken out.
std::vector<uint8_t> rbsp(std::span<const uint8_t> nal) {
    std::vector<uint8_t> out;
    out.reserve(nal.size());
    int zeros = 0;
    for (size_t i = 2; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        out.push_back(nal[i]);
    }
    return out;
}

std::optional<std::pair<uint32_t, uint32_t>> sps_size(std::span<const uint8_t> nal) {
    BitReader r(rbsp(nal));
    r.skip(4);                              // sps_video_parameter_set_id
    const uint32_t sub_layers = r.bits(3);  // sps_max_sub_layers_minus1
    r.skip(1);                              // sps_temporal_id_nesting_flag
    // profile_tier_level(1, sps_max_sub_layers_minus1): the general profile and level, 96 bits.
    r.skip(96);
    bool profile_present[8] = {}, level_present[8] = {};
    for (uint32_t i = 0; i < sub_layers; ++i) {
        profile_present[i] = r.bits(1) != 0;
        level_present[i] = r.bits(1) != 0;
    }
    if (sub_layers > 0) r.skip(2 * (8 - sub_layers));
    for (uint32_t i = 0; i < sub_layers; ++i) {
        if (profile_present[i]) r.skip(88);
        if (level_present[i]) r.skip(8);
    }
    if (!r.ue()) return std::nullopt;  // sps_seq_parameter_set_id
    const auto chroma_format = r.ue();
    if (!chroma_format) return std::nullopt;
    if (*chroma_format == 3) r.skip(1);  // separate_colour_plane_flag
    const auto width = r.ue(), height = r.ue();
    if (!width || !height || !r.ok()) return std::nullopt;
    return std::pair{*width, *height};
}

void read_hvcc(std::span<const uint8_t> hvcc, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    constexpr size_t RECORD = 23;  // the fixed part of HEVCDecoderConfigurationRecord
    if (hvcc.size() < RECORD) return;
    size_t at = RECORD - 1;
    const int arrays = hvcc[at++];
    for (int a = 0; a < arrays; ++a) {
        if (hvcc.size() - at < 3) return;
        const int type = hvcc[at] & 0x3F;
        const int count = hvcc[at + 1] << 8 | hvcc[at + 2];
        at += 3;
        for (int n = 0; n < count; ++n) {
            if (hvcc.size() - at < 2) return;
            const size_t length = size_t{hvcc[at]} << 8 | hvcc[at + 1];
            at += 2;
            if (hvcc.size() - at < length) return;
            constexpr int SPS_NUT = 33;
            if (type == SPS_NUT)
                if (auto size = sps_size(hvcc.subspan(at, length))) out.push_back(*size);
            at += length;
        }
    }
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> hevc_picture_sizes(std::span<const uint8_t> file) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for_each_box(file, [&](std::string_view type, std::span<const uint8_t> meta) {
        if (type != "meta" || meta.size() < 4) return;
        for_each_box(meta.subspan(4), [&](std::string_view t, std::span<const uint8_t> iprp) {
            if (t != "iprp") return;
            for_each_box(iprp, [&](std::string_view t2, std::span<const uint8_t> ipco) {
                if (t2 != "ipco") return;
                for_each_box(ipco, [&](std::string_view t3, std::span<const uint8_t> property) {
                    if (t3 == "hvcC") read_hvcc(property, sizes);
                });
            });
        });
    });
    return sizes;
}

}  // namespace imaging::codec
