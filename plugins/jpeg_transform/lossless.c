/* libjpeg's error handling leaves a failing call by longjmp, so this part is C: no object
 * with a destructor is ever jumped over. */
#include "lossless.h"

#include <limits.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>
#include <transupp.h>

struct error_manager {
    struct jpeg_error_mgr pub;
    jmp_buf jump;
    char* text;
    size_t capacity;
};

static void on_error(j_common_ptr cinfo) {
    struct error_manager* e = (struct error_manager*)cinfo->err;
    if (e->text && e->capacity) {
        char message[JMSG_LENGTH_MAX];
        cinfo->err->format_message(cinfo, message);
        snprintf(e->text, e->capacity, "%s", message);
    }
    longjmp(e->jump, 1);
}

/* Warnings (a damaged but readable file) go nowhere: there is no console to show them. */
static void on_message(j_common_ptr cinfo, int level) {
    (void)cinfo;
    (void)level;
}

static void set_error(char* error, size_t capacity, const char* text) {
    if (error && capacity) snprintf(error, capacity, "%s", text);
}

int jt_transform(const unsigned char* in, size_t in_size, int transform, int allow_trim,
                 jt_marker_editor edit, void* edit_user, unsigned char** out, size_t* out_size,
                 char* error, size_t error_capacity) {
    struct jpeg_decompress_struct src;
    struct jpeg_compress_struct dst;
    struct error_manager jerr;
    jpeg_transform_info info;
    jvirt_barray_ptr* src_coef;
    jvirt_barray_ptr* dst_coef;
    jpeg_saved_marker_ptr marker;
    unsigned char* buffer = NULL;
    unsigned long buffer_size = 0;
    volatile int made = 0;

    *out = NULL;
    *out_size = 0;
    if (transform < JT_NONE || transform > JT_ROT_270) {
        set_error(error, error_capacity, "unknown transform");
        return JT_ERROR;
    }
    if (in_size == 0 || in_size > ULONG_MAX) {
        set_error(error, error_capacity, "the file is empty or too large");
        return JT_ERROR;
    }

    memset(&info, 0, sizeof info);
    memset(&src, 0, sizeof src);
    memset(&dst, 0, sizeof dst);
    src.err = jpeg_std_error(&jerr.pub);
    dst.err = &jerr.pub;
    jerr.pub.error_exit = on_error;
    jerr.pub.emit_message = on_message;
    jerr.text = error;
    jerr.capacity = error_capacity;
    if (setjmp(jerr.jump)) {
        if (made) {
            jpeg_destroy_compress(&dst);
            jpeg_destroy_decompress(&src);
        }
        /* The output buffer is not freed: once libjpeg has grown it, `buffer` names a block it
         * freed already, and the one in use is private to it. Errors come almost always from
         * reading, before there is any buffer. */
        return JT_ERROR;
    }
    jpeg_create_decompress(&src);
    jpeg_create_compress(&dst);
    made = 1;

    jpeg_mem_src(&src, in, (unsigned long)in_size);
    jcopy_markers_setup(&src, JCOPYOPT_ALL);
    jpeg_read_header(&src, TRUE);

    info.transform = (JXFORM_CODE)transform;
    info.perfect = TRUE;
    if (!jtransform_request_workspace(&src, &info)) {
        if (!allow_trim) {
            jpeg_destroy_compress(&dst);
            jpeg_destroy_decompress(&src);
            return JT_NEEDS_TRIM;
        }
        info.perfect = FALSE;
        info.trim = TRUE;
        if (!jtransform_request_workspace(&src, &info)) {
            set_error(error, error_capacity, "the transform is not possible for this file");
            jpeg_destroy_compress(&dst);
            jpeg_destroy_decompress(&src);
            return JT_ERROR;
        }
    }

    src_coef = jpeg_read_coefficients(&src);
    jpeg_copy_critical_parameters(&src, &dst);
    dst_coef = jtransform_adjust_parameters(&src, &dst, src_coef, &info);
    /* The file keeps its kind of coding; Huffman tables fitted to the picture cost nothing in
     * quality. */
    if (src.progressive_mode) jpeg_simple_progression(&dst);
    if (src.arith_code)
        dst.arith_code = TRUE;
    else
        dst.optimize_coding = TRUE;

    if (edit)
        for (marker = src.marker_list; marker; marker = marker->next) {
            unsigned int length =
                edit(edit_user, marker->marker, marker->data, marker->data_length);
            if (length < marker->data_length) marker->data_length = length;
        }

    jpeg_mem_dest(&dst, &buffer, &buffer_size);
    jpeg_write_coefficients(&dst, dst_coef);
    jcopy_markers_execute(&src, &dst, JCOPYOPT_ALL);
    jtransform_execute_transform(&src, &dst, src_coef, &info);
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);

    *out = buffer;
    *out_size = buffer_size;
    return JT_OK;
}

void jt_free(unsigned char* buffer) {
    free(buffer);
}
