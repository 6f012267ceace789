// EPS writer: an encapsulated level-2 PostScript file that draws the image in 'L', 'RGB' or
// 'CMYK' (other modes are converted: '1', 'P' and colour modes to 'RGB', 'LA' to 'L') at one
// point per pixel, the samples ASCII-hex encoded. There is no reader: reading PostScript needs
// an interpreter.
#include <string>

#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

namespace imaging::codec {
namespace {

void write_eps(const Image& source, Bytes& out, const SaveOptions&) {
    require_pixels(source, "EPS");
    Image converted;
    const Image* image = &source;
    const Mode m = source.mode();
    if (m != Mode::L && m != Mode::RGB && m != Mode::CMYK) {
        converted = convert(source, m == Mode::LA || m == Mode::I || m == Mode::F || m == Mode::I16
                                        ? Mode::L
                                        : Mode::RGB);
        image = &converted;
    }
    const int w = image->width(), h = image->height();
    const Mode mode = image->mode();
    const char* space = mode == Mode::L     ? "/DeviceGray"
                        : mode == Mode::RGB ? "/DeviceRGB"
                                            : "/DeviceCMYK";
    const char* decode = mode == Mode::L     ? "[0 1]"
                         : mode == Mode::RGB ? "[0 1 0 1 0 1]"
                                             : "[0 1 0 1 0 1 0 1]";
    const std::string W = std::to_string(w), H = std::to_string(h);
    put_text(out, "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Velumo\n%%BoundingBox: 0 0 " + W + " " + H +
                      "\n%%LanguageLevel: 2\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                      "gsave\n" +
                      W + " " + H + " scale\n" + space +
                      " setcolorspace\n"
                      "<< /ImageType 1 /Width " +
                      W + " /Height " + H + " /BitsPerComponent 8 /Decode " + decode +
                      " /ImageMatrix [" + W + " 0 0 -" + H + " 0 " + H +
                      "] /DataSource currentfile /ASCIIHexDecode filter >> image\n");
    static const char HEX[] = "0123456789ABCDEF";
    const size_t row_bytes = static_cast<size_t>(w) * image->pixel_size();
    size_t column = 0;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image->row(y);
        for (size_t i = 0; i < row_bytes; ++i) {
            out.push_back(static_cast<uint8_t>(HEX[src[i] >> 4]));
            out.push_back(static_cast<uint8_t>(HEX[src[i] & 15]));
            if (++column == 39) {  // lines of 78 characters, under the DSC limit of 255
                out.push_back('\n');
                column = 0;
            }
        }
    }
    put_text(out, ">\ngrestore\nshowpage\n%%Trailer\n%%EOF\n");
}

}  // namespace

void register_eps() {
    register_writer("EPS", write_eps);
    register_extensions("EPS", {".eps", ".ps"});
}

}  // namespace imaging::codec
