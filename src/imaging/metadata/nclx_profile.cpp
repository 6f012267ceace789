// ICC profiles for H.273 colour descriptions, built with lcms2.
#include "imaging/metadata/nclx_profile.h"

#include <lcms2.h>

#include <memory>
#include <optional>
#include <string>

namespace imaging {
namespace {

struct ProfileDeleter {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct CurveDeleter {
    void operator()(cmsToneCurve* c) const { cmsFreeToneCurve(c); }
};

// The tone curve from encoded value to linear light, as an ICC parametric curve: type 1 is
// Y = X^g, type 4 is Y = (aX + b)^g above X = d and Y = cX below.
std::unique_ptr<cmsToneCurve, CurveDeleter> transfer_curve(int transfer) {
    cmsToneCurve* curve = nullptr;
    switch (transfer) {
        case 1:  // BT.709, and BT.601 and BT.2020 that use the same curve
        case 6:
        case 14:
        case 15: {
            const cmsFloat64Number p[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
            curve = cmsBuildParametricToneCurve(nullptr, 4, p);
            break;
        }
        case 13: {  // IEC 61966-2-1, sRGB
            const cmsFloat64Number p[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
            curve = cmsBuildParametricToneCurve(nullptr, 4, p);
            break;
        }
        case 4:  // BT.470 System M: gamma 2.2
            curve = cmsBuildGamma(nullptr, 2.2);
            break;
        case 5:  // BT.470 System B, G: gamma 2.8
            curve = cmsBuildGamma(nullptr, 2.8);
            break;
        case 8:  // linear
            curve = cmsBuildGamma(nullptr, 1.0);
            break;
        default:
            break;
    }
    return std::unique_ptr<cmsToneCurve, CurveDeleter>(curve);
}

// CIE 1931 chromaticities of red, green, blue and white.
struct Chromaticities {
    double red_x, red_y, green_x, green_y, blue_x, blue_y, white_x, white_y;
    const char* name;
};

std::optional<Chromaticities> h273_primaries(int primaries) {
    // ITU-T H.273 table 2 (white D65 unless noted); CIE XYZ (10) has no RGB primaries.
    switch (primaries) {
        case 1:  // BT.709, sRGB
            return Chromaticities{0.640, 0.330,  0.300,  0.600,   0.150,
                                  0.060, 0.3127, 0.3290, "BT.709"};
        case 4:  // BT.470 System M (white C)
            return Chromaticities{0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316, "BT.470 M"};
        case 5:  // BT.470 System B, G
            return Chromaticities{0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.3290, "BT.470 B/G"};
        case 6:  // BT.601 525 lines, SMPTE 170M
        case 7:  // SMPTE 240M
            return Chromaticities{0.630, 0.340,  0.310,  0.595,   0.155,
                                  0.070, 0.3127, 0.3290, "BT.601"};
        case 8:  // generic film (white C)
            return Chromaticities{0.681, 0.319, 0.243, 0.692,         0.145,
                                  0.049, 0.310, 0.316, "Generic film"};
        case 9:  // BT.2020, BT.2100
            return Chromaticities{0.708, 0.292,  0.170,  0.797,    0.131,
                                  0.046, 0.3127, 0.3290, "BT.2020"};
        case 11:  // SMPTE RP 431-2, DCI-P3 (white 0.314, 0.351)
            return Chromaticities{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351, "DCI-P3"};
        case 12:  // SMPTE EG 432-1, Display P3
            return Chromaticities{0.680, 0.320,  0.265,  0.690,       0.150,
                                  0.060, 0.3127, 0.3290, "Display P3"};
        case 22:  // EBU Tech. 3213-E
            return Chromaticities{0.630, 0.340,  0.295,  0.605,     0.155,
                                  0.077, 0.3127, 0.3290, "EBU 3213"};
        default:
            return std::nullopt;
    }
}

}  // namespace

Bytes icc_for_h273(int primaries, int transfer) {
    const std::optional<Chromaticities> found = h273_primaries(primaries);
    auto curve = transfer_curve(transfer);
    if (!found || !curve) return {};
    const Chromaticities& c = *found;
    const cmsCIExyY white{c.white_x, c.white_y, 1.0};
    const cmsCIExyYTRIPLE rgb{
        {c.red_x, c.red_y, 1.0}, {c.green_x, c.green_y, 1.0}, {c.blue_x, c.blue_y, 1.0}};
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    std::unique_ptr<void, ProfileDeleter> profile(
        cmsCreateRGBProfileTHR(nullptr, &white, &rgb, curves));
    if (!profile) return {};
    // The description says where the profile came from, as Image Information shows it.
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    if (mlu) {
        const std::string text = primaries == 1 && transfer == 13
                                     ? std::string("sRGB (from the nclx colour description)")
                                     : std::string(c.name) + " (from the nclx colour description)";
        cmsMLUsetASCII(mlu, "en", "US", text.c_str());
        cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    Bytes out(size);
    if (!cmsSaveProfileToMem(profile.get(), out.data(), &size)) return {};
    out.resize(size);
    return out;
}

}  // namespace imaging
