#include "core/view/color_management.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/view/display_bitmap.h"
#include "imaging/pool.h"

namespace core {
namespace {

using imaging::Bytes;
using imaging::Image;
using imaging::Mode;

// The transform the display needs for a mode: what the pixels are, what they become, and the
// colour space their profile must describe.
struct Formats {
    cmsUInt32Number in = 0, out = 0, flags = 0;
    cmsColorSpaceSignature space = cmsSigRgbData;
};

std::optional<Formats> formats_for(Mode mode) {
    switch (mode) {
        case Mode::RGB:  // the display rows themselves, converted in place
            return Formats{TYPE_BGR_8, TYPE_BGR_8, 0, cmsSigRgbData};
        case Mode::P:  // the palette's entries
        case Mode::PA:
            return Formats{TYPE_RGB_8, TYPE_RGB_8, 0, cmsSigRgbData};
        case Mode::RGBA:
            return Formats{TYPE_RGBA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA, cmsSigRgbData};
        case Mode::L:
            return Formats{TYPE_GRAY_8, TYPE_BGR_8, 0, cmsSigGrayData};
        case Mode::LA:
            return Formats{TYPE_GRAYA_8, TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA, cmsSigGrayData};
        case Mode::CMYK:
            return Formats{TYPE_CMYK_8, TYPE_BGR_8, 0, cmsSigCmykData};
        default:
            return std::nullopt;
    }
}

const Bytes* embedded_profile(const Image& img) {
    const imaging::InfoValue* v = img.info_get("icc_profile");
    if (!v || !v->is_bytes() || v->as_bytes().empty()) return nullptr;
    return &v->as_bytes();
}

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile open_profile(std::span<const uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::shared_ptr<void>;

// Making a transform costs far more than applying it to a small picture, and animation frames
// and edits show the same profile again and again: the last few are kept.
class TransformCache {
  public:
    Transform get(const Bytes& source, std::span<const uint8_t> monitor, const Formats& f) {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.in == f.in && e.out == f.out && e.source == source &&
                std::equal(e.monitor.begin(), e.monitor.end(), monitor.begin(), monitor.end()))
                return e.transform;
        Transform t = make(source, monitor, f);
        if (entries_.size() == 4) entries_.erase(entries_.begin());
        entries_.push_back({source, Bytes(monitor.begin(), monitor.end()), f.in, f.out, t});
        return t;
    }

  private:
    static Transform make(const Bytes& source, std::span<const uint8_t> monitor, const Formats& f) {
        Profile in = open_profile(source);
        if (!in || cmsGetColorSpace(in.get()) != f.space) return nullptr;
        Profile out = open_profile(monitor);
        if (!out || cmsGetColorSpace(out.get()) != cmsSigRgbData ||
            !cmsIsIntentSupported(out.get(), INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT))
            out = Profile(cmsCreate_sRGBProfile());
        if (!out) return nullptr;
        cmsHTRANSFORM t =
            cmsCreateTransform(in.get(), f.in, out.get(), f.out, INTENT_PERCEPTUAL, f.flags);
        if (!t) return nullptr;
        return Transform(t, TransformDeleter{});
    }

    struct Entry {
        Bytes source;
        Bytes monitor;
        cmsUInt32Number in, out;
        Transform transform;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

TransformCache& cache() {
    static TransformCache c;
    return c;
}

Transform transform_for(const Image& img, std::span<const uint8_t> monitor, Formats* formats) {
    const Bytes* profile = embedded_profile(img);
    if (!profile) return nullptr;
    std::optional<Formats> f = formats_for(img.mode());
    if (!f) return nullptr;
    *formats = *f;
    return cache().get(*profile, monitor, *f);
}

// Runs rows(first, last) over [0, height) in bands on the worker pool. A transform converts
// each pixel alone and may be used from several threads at once.
template <class Rows>
void for_rows(int width, int height, Rows rows) {
    // A pixel through a colour transform costs some tens of byte operations.
    imaging::parallel_rows(height, imaging::rows_per_band(int64_t{width} * 32),
                           [&](int64_t first, int64_t last) {
                               rows(static_cast<int>(first), static_cast<int>(last));
                           });
}

}  // namespace

bool has_display_profile(const Image& img) {
    Formats f;
    return static_cast<bool>(transform_for(img, {}, &f));
}

void write_managed_display_rows(const Image& img, imaging::Rgb background, uint8_t* dst,
                                size_t stride, std::span<const uint8_t> monitor_profile) {
    Formats f;
    const Transform t = embedded_profile(img) ? transform_for(img, monitor_profile, &f) : nullptr;
    if (!t) {
        write_display_rows(img, background, dst, stride);
        return;
    }
    const int w = img.width(), h = img.height();
    switch (img.mode()) {
        case Mode::RGB:
            write_display_rows(img, background, dst, stride);
            for_rows(w, h, [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    uint8_t* row = dst + stride * static_cast<size_t>(y);
                    cmsDoTransform(t.get(), row, row, static_cast<cmsUInt32Number>(w));
                }
            });
            return;
        case Mode::L:
        case Mode::CMYK:
            // The rows give the padding; the conversion then writes every pixel.
            write_display_rows(img, background, dst, stride);
            for_rows(w, h, [&](int first, int last) {
                for (int y = first; y < last; ++y)
                    cmsDoTransform(t.get(), img.row(y), dst + stride * static_cast<size_t>(y),
                                   static_cast<cmsUInt32Number>(w));
            });
            return;
        case Mode::P:
        case Mode::PA: {
            Image shown = img.copy();
            imaging::Palette palette = img.palette();
            cmsDoTransform(t.get(), img.palette().rgb.data(), palette.rgb.data(),
                           static_cast<cmsUInt32Number>(palette.size()));
            shown.set_palette(std::move(palette));
            write_display_rows(shown, background, dst, stride);
            return;
        }
        case Mode::RGBA:
        case Mode::LA: {
            // Colours converted with their alpha kept, then composited as usual.
            Image shown(Mode::RGBA, w, h);
            for_rows(w, h, [&](int first, int last) {
                for (int y = first; y < last; ++y)
                    cmsDoTransform(t.get(), img.row(y), shown.row(y),
                                   static_cast<cmsUInt32Number>(w));
            });
            write_display_rows(shown, background, dst, stride);
            return;
        }
        default:
            write_display_rows(img, background, dst, stride);
    }
}

}  // namespace core
