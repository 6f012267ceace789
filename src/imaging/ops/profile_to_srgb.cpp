// Conversion to sRGB through lcms2.
#include "imaging/ops/profile_to_srgb.h"

#include <lcms2.h>

#include <memory>

namespace imaging {
namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformCloser {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::unique_ptr<void, TransformCloser>;

struct CurveCloser {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

// Grey on the sRGB tone curve (IEC 61966-2-1) with the D65 white point: what a grey picture
// without a profile is taken to be.
Profile srgb_grey_profile() {
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    std::unique_ptr<cmsToneCurve, CurveCloser> curve(
        cmsBuildParametricToneCurve(nullptr, 4, params));
    if (!curve) return nullptr;
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    return Profile(cmsCreateGrayProfile(&white, curve.get()));
}

}  // namespace

std::optional<Image> profile_to_srgb(const Image& image) {
    const InfoValue* v = image.info_get("icc_profile");
    if (!v || !v->is_bytes() || v->as_bytes().empty() || v->as_bytes().size() > 0xFFFFFFFFu)
        return std::nullopt;
    const Bytes& icc = v->as_bytes();
    cmsUInt32Number in = 0, out = 0, flags = 0;
    cmsColorSpaceSignature space = cmsSigRgbData;
    Mode result_mode = image.mode();
    bool grey = false;
    switch (image.mode()) {
        case Mode::RGB:
        case Mode::P:
        case Mode::PA:
            in = out = TYPE_RGB_8;
            break;
        case Mode::RGBA:
            in = out = TYPE_RGBA_8;
            flags = cmsFLAGS_COPY_ALPHA;
            break;
        case Mode::L:
            in = out = TYPE_GRAY_8;
            space = cmsSigGrayData;
            grey = true;
            break;
        case Mode::LA:
            in = out = TYPE_GRAYA_8;
            flags = cmsFLAGS_COPY_ALPHA;
            space = cmsSigGrayData;
            grey = true;
            break;
        case Mode::CMYK:
            in = TYPE_CMYK_8;
            out = TYPE_RGB_8;
            space = cmsSigCmykData;
            result_mode = Mode::RGB;
            break;
        default:
            return std::nullopt;
    }
    Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != space) return std::nullopt;
    Profile target = grey ? srgb_grey_profile() : Profile(cmsCreate_sRGBProfile());
    if (!target) return std::nullopt;
    Transform t(cmsCreateTransform(source.get(), in, target.get(), out, INTENT_PERCEPTUAL, flags));
    if (!t) return std::nullopt;

    Image converted;
    if (image.mode() == Mode::P || image.mode() == Mode::PA) {
        converted = image.copy();
        Palette palette = image.palette();
        cmsDoTransform(t.get(), image.palette().rgb.data(), palette.rgb.data(),
                       static_cast<cmsUInt32Number>(palette.size()));
        converted.set_palette(std::move(palette));
    } else {
        converted = Image::uninitialized(result_mode, image.width(), image.height());
        converted.info() = image.info();
        for (int y = 0; y < image.height(); ++y)
            cmsDoTransform(t.get(), image.row(y), converted.row(y),
                           static_cast<cmsUInt32Number>(image.width()));
    }
    converted.info_erase("icc_profile");
    return converted;
}

}  // namespace imaging
