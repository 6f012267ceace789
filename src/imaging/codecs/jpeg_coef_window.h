// A store for libjpeg's coefficient blocks that keeps only a window of recent block rows.
//
// For a progressive file libjpeg sets aside every block of the picture for the scans to come
// (128 bytes per block and component: 55 MB for a 3840 x 2400 photo), and the first touches of
// that much fresh memory cost more than decoding a first scan. A reader that shows the first
// scan, rows output while the scan brings them, and then stops, needs only the rows around the
// current one: this store keeps those, reusing their memory as the scan moves down.
//
// Install it after jpeg_create_decompress and before jpeg_start_decompress, for one decode. When
// libjpeg asks for a row that has left the window (a file whose scans come in another order),
// the decode ends with a libjpeg error and coefficient_window_missed() tells; the caller then
// decodes again with libjpeg's own store.
#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace imaging::codec {

// Uses cinfo.client_data, which must be free.
void use_coefficient_window(jpeg_decompress_struct& cinfo);
bool coefficient_window_missed(const jpeg_decompress_struct& cinfo);

}  // namespace imaging::codec
