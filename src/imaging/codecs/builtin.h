// Registration of the library's own codecs; called once by the registry on first use.
#pragma once

namespace imaging::codec {

void register_builtin_codecs();

// One per codec file: registers its readers, writers and extensions.
void register_png();
void register_jpeg();
void register_gif();
void register_bmp();
void register_camera_raw();
void register_tiff();
void register_webp();
void register_avif();
void register_heif();
void register_jpeg2000();
void register_jxl();
void register_ico();
void register_icns();
void register_ppm();
void register_pcx();
void register_qoi();
void register_sgi();
void register_xbm();
void register_tga();
void register_dds();
void register_pdf();
void register_eps();
void register_msp();
void register_psd();
void register_im();
void register_blp();
void register_fli();
void register_wal();

}  // namespace imaging::codec
