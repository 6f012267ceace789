// Playback and frame stepping arithmetic: the timer interval and the target of a frame step.
#pragma once

#include "imaging/image.h"

namespace core {

// Interval used when the image names no display time.
inline constexpr int DEFAULT_FRAME_DURATION_MS = 100;

// The timer interval for playback: the `duration` entry of the current frame with its fraction
// dropped, in milliseconds; 100 when there is none. A duration that is not a positive number
// also gives 100: a zero or negative interval would make the timer spin or wrap around.
int animation_interval(const imaging::Image& img);

// The frame `n` steps from `current` in a sequence of `count` frames, wrapping both ways into
// 0 .. count - 1 (back 1 from frame 0 is the last frame). 0 for an empty sequence.
int skip_frames_target(int current, int n, int count);

}  // namespace core
