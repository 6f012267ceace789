// Block compression of 4 x 4 pixel blocks (BC1/DXT1, BC2/DXT3, BC3/DXT5, BC4 channels of BC5):
// decoders and our own encoders, shared by the DDS and BLP codecs; BC6H and BC7 decoded only.
#pragma once

#include <cstdint>

namespace imaging::codec::dxt {

// `rgba` is 16 pixels, 4 bytes each, row by row.
void decode_bc1(const uint8_t* block, uint8_t* rgba, bool allow_transparent = true);
void decode_bc2(const uint8_t* block, uint8_t* rgba);
void decode_bc3(const uint8_t* block, uint8_t* rgba);
// One channel of 16 values from an 8-byte BC4 block (BC5 is two of them).
void decode_bc4(const uint8_t* block, uint8_t* values, int stride);
// The signed variant (BC4_SNORM, BC5_SNORM): -1..1 as 0..255, 0 as 128.
void decode_bc4_signed(const uint8_t* block, uint8_t* values, int stride);
// BC7 (BPTC): every mode of its 16-byte blocks; the reserved mode gives transparent black.
void decode_bc7(const uint8_t* block, uint8_t* rgba);
// BC6H, unsigned or signed half floats, clamped to 0..1 and scaled to 8 bits (alpha 255).
void decode_bc6h(const uint8_t* block, uint8_t* rgba, bool is_signed);

// Encoders write 8 (BC1, BC4) or 16 (BC2, BC3) bytes. BC1 uses its transparent colour for
// pixels with alpha below 128 when `alpha` is true.
void encode_bc1(const uint8_t* rgba, uint8_t* block, bool alpha);
void encode_bc2(const uint8_t* rgba, uint8_t* block);
void encode_bc3(const uint8_t* rgba, uint8_t* block);
void encode_bc4(const uint8_t* values, int stride, uint8_t* block);

}  // namespace imaging::codec::dxt
