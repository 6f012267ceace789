// The library's codecs, registered in detection order (one line per codec file).
#include "imaging/codecs/builtin.h"

namespace imaging::codec {

void register_builtin_codecs() {
    register_png();
    register_jpeg();
    register_gif();
    register_bmp();
    register_camera_raw();  // before TIFF: many camera files are TIFF files
    register_tiff();
    register_webp();
    register_avif();
    register_heif();
    register_jpeg2000();
    register_jxl();
    register_ico();
    register_icns();
    register_ppm();
    register_pcx();
    register_qoi();
    register_sgi();
    register_xbm();
    register_tga();
    register_dds();
    register_pdf();
    register_eps();
    register_msp();
    register_psd();
    register_im();
    register_blp();
    register_fli();
    register_wal();
}

}  // namespace imaging::codec
