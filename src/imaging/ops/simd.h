// Processor features for the byte-moving loops that pick a faster build at run time: the
// baseline x86-64 target has SSE2 only, which lacks the byte shuffle that regroups 3-byte
// pixels, so those loops come in a plain version and an SSSE3 one chosen once per process.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define IMAGING_X86_SIMD 1
#include <immintrin.h>
#else
#define IMAGING_X86_SIMD 0
#endif

#include <cstdint>

namespace imaging::detail {

#if IMAGING_X86_SIMD
inline bool cpu_has_ssse3() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return yes;
}

// SSE4.1 brings the 32-bit multiply that integer filters need; SSE2 has to emulate it.
inline bool cpu_has_sse41() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1") != 0;
    }();
    return yes;
}

inline bool cpu_has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

// A byte-shuffle control that gathers, for destination bytes 0..15, source byte
// `pick(i)` of a 16-byte register, or zero where pick gives a value outside 0..15.
template <class Pick>
[[gnu::target("ssse3")]] inline __m128i shuffle_control(Pick pick) {
    alignas(16) int8_t m[16];
    for (int i = 0; i < 16; ++i) {
        const int s = pick(i);
        m[i] = static_cast<int8_t>(s >= 0 && s < 16 ? s : -1);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}
#endif

}  // namespace imaging::detail
