// AVIF image sequences ('avis' files): an ISOBMFF demuxer over dav1d for reading and a muxer
// over aom for writing, beside the still-image path through libheif (avif.cpp).
//
// A sequence is a 'moov' box with one colour track of 'av01' samples and, optionally, an
// alpha track that names the colour track in its 'auxl' track reference. Frames are decoded
// as they become current; durations come from the sample times, the loop count from the edit
// list (its repeat flag and the track's duration).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "imaging/image.h"
#include "imaging/info.h"

namespace imaging {
class SaveOptions;
}

namespace imaging::codec {

// True when the file is an image sequence: a 'moov' box at the top level holding a track of
// 'av01' samples. Files with an 'avis' brand but only items are stills.
bool is_avif_sequence(std::span<const uint8_t> data);

// The frames of a sequence: 'RGB', or 'RGBA' with an alpha track; deeper samples reduced to 8
// bits. Info of each frame: "duration" in milliseconds; of the file: "loop" (0 for ever, else
// the number of plays) when an edit list repeats the track, "icc_profile" from the colour box.
Image open_avif_sequence(std::shared_ptr<const Bytes> data);

// Writes `frames` (at least two, one size) as a sequence with the first frame also as the
// primary still item. Options as for AVIF stills (quality, speed, subsampling, icc_profile)
// and "duration" (ms, per frame), "loop" (0 for ever, the default; N plays N times).
void write_avif_sequence(std::span<const Image* const> frames, Bytes& out,
                         const SaveOptions& options);

// aom's speed when none is asked for: one step faster than libheif's 6, so that Export for
// Web's preview of a 3840 x 2400 photo (the same bytes as the file Save writes) comes in under
// 2 s on four cores: 14 % less time at 4 threads, for a file 21 % larger and 0.26 dB less PSNR
// (the bench photo at quality 75: 47.5 kB and 44.20 dB at speed 6, 57.4 kB and 43.94 dB at 7).
constexpr int AVIF_SPEED = 7;

// aom's tiles for a picture: log2 of the tile columns and rows, up to eight tiles, none below
// 512 pixels a side, from the picture's size alone so that the bytes follow no machine.
struct AvifTiles {
    int columns_log2 = 0;
    int rows_log2 = 0;
};
AvifTiles avif_tiles(int width, int height);

}  // namespace imaging::codec
