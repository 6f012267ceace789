/* Lossless JPEG transforms on a file held in memory: the DCT coefficients are moved, never
 * decoded to pixels and encoded again. */
#ifndef JPEG_TRANSFORM_LOSSLESS_H
#define JPEG_TRANSFORM_LOSSLESS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The transforms, numbered as libjpeg-turbo's JXFORM_CODE. */
enum {
    JT_NONE = 0,
    JT_FLIP_H = 1,
    JT_FLIP_V = 2,
    JT_TRANSPOSE = 3,
    JT_TRANSVERSE = 4,
    JT_ROT_90 = 5,
    JT_ROT_180 = 6,
    JT_ROT_270 = 7
};

enum { JT_OK = 0, JT_ERROR = 1, JT_NEEDS_TRIM = 2 };

/* Changes a saved marker's payload in place before it is written; returns its new length
 * (at most `length`). */
typedef unsigned int (*jt_marker_editor)(void* user, int marker, unsigned char* data,
                                         unsigned int length);

/* Transforms the JPEG file `in`. Every optional marker (EXIF, XMP, ICC profile, comments) is
 * kept, each passed through `edit` first when given. When the picture's edges are not whole
 * blocks the transform cannot be exact: without `allow_trim` the result is JT_NEEDS_TRIM and
 * nothing is written; with it the partial edge blocks are cut off. On JT_OK `*out` holds
 * `*out_size` bytes that the caller releases with jt_free; on JT_ERROR `error` holds the
 * reason. */
int jt_transform(const unsigned char* in, size_t in_size, int transform, int allow_trim,
                 jt_marker_editor edit, void* edit_user, unsigned char** out, size_t* out_size,
                 char* error, size_t error_capacity);

void jt_free(unsigned char* buffer);

#ifdef __cplusplus
}
#endif

#endif
