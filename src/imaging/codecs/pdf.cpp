// PDF writer: one page per image (the image, then `append_images` with `save_all`), each page
// the size of its image at `resolution` dots per inch (72 by default). 'RGB', 'L' and 'CMYK'
// pages hold JPEG data; '1' (1 bit) and 'P' (indexed) are Flate-compressed; other modes are
// converted first ('RGBA', 'PA' -> 'RGB', 'LA' -> 'L', 'I', 'F', 'I;16' -> 'L'). `title` and
// `author` go into the document information.
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/checked.h"
#include "imaging/codecs/builtin.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/ops/convert.h"

namespace imaging::codec {
namespace {

// A PDF text string: ASCII as a literal with escapes, anything else as UTF-16BE in hex.
std::string pdf_text(const std::string& utf8) {
    // The string goes out as a literal only when every byte is printable ASCII (32 to 126); a
    // control character or any byte of 127 or more sends the whole string to the UTF-16 branch.
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c >= 32 && c < 127;
    if (ascii) {
        std::string out = "(";
        for (char c : utf8) {
            // Parentheses and backslashes are escaped so they cannot end the literal early or
            // start an escape.
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ")";
    }
    std::u32string code_points;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte alone. For example, "é" is C3 A9: n is 2, the masked
        // lead byte is 0x03, and the result is 0x03 << 6 | 0x29 = 0xE9.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        // A sequence cut off at the end of the string keeps the bits it has; i then steps past the
        // end, which ends the loop.
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        code_points.push_back(cp);
        i += n;
    }
    // The FEFF byte-order mark tells PDF readers the hex string is UTF-16BE.
    std::string out = "<FEFF";
    char buf[8];
    auto unit = [&](unsigned v) {
        std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
        out += buf;
    };
    for (char32_t cp : code_points) {
        // Code points above the BMP become surrogate pairs. For example, U+1F600 leaves 0xF600,
        // which gives D83D and then DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

Bytes deflate_bytes(const Bytes& raw) {
    // compressBound gives the largest size compress2 can produce, so one call always has room.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    // The size is checked first because zlib's uLong may hold only 32 bits, and the cast above
    // would shorten a larger buffer.
    if (raw.size() > 0xFFFFFFFFu ||
        compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Error("PDF: compression failed");
    out.resize(size);
    return out;
}

struct PageImage {
    std::string dictionary;  // everything but /Length
    Bytes data;
};

PageImage page_image(const Image& source) {
    Image converted;
    const Image* image = &source;
    // 'One', 'L', 'P', 'RGB' and 'CMYK' are written as they are. Any other mode not listed is
    // converted to 'RGB'.
    switch (source.mode()) {
        case Mode::One:
        case Mode::L:
        case Mode::P:
        case Mode::RGB:
        case Mode::CMYK:
            break;
        case Mode::LA:
        case Mode::I:
        case Mode::F:
        case Mode::I16:
            converted = convert(source, Mode::L);
            image = &converted;
            break;
        default:
            converted = convert(source, Mode::RGB);
            image = &converted;
            break;
    }
    const int w = image->width(), h = image->height();
    PageImage out;
    std::string size = "/Width " + std::to_string(w) + " /Height " + std::to_string(h);
    const Mode mode = image->mode();
    if (mode == Mode::One) {
        // Each row is padded to whole bytes, with the leftmost pixel in the high bit. For example,
        // w = 10 gives 2 bytes a row, and x = 9 sets 0x40 in the second byte.
        const size_t row = (static_cast<size_t>(w) + 7) / 8;
        Bytes raw(checked_mul(row, h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image->row(y)[x]) raw[row * y + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
        out.data = deflate_bytes(raw);
        out.dictionary = size + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode";
    } else if (mode == Mode::P) {
        Bytes raw(checked_mul(w, h));
        for (int y = 0; y < h; ++y)
            std::copy(image->row(y), image->row(y) + w, raw.begin() + static_cast<size_t>(w) * y);
        out.data = deflate_bytes(raw);
        std::string lookup;
        char hex[3];
        for (uint8_t b : image->palette().rgb) {
            std::snprintf(hex, sizeof hex, "%02X", b);
            lookup += hex;
        }
        // The number after /DeviceRGB is the highest palette index, which is the palette size
        // minus one.
        out.dictionary = size + " /ColorSpace [/Indexed /DeviceRGB " +
                         std::to_string(image->palette().size() - 1) + " <" + lookup +
                         ">] /BitsPerComponent 8 /Filter /FlateDecode";
    } else {
        // A JPEG stream is stored as it is and decoded by the reader's DCTDecode filter, so no
        // Flate step is applied.
        out.data = save_memory(*image, "JPEG");
        const char* space = mode == Mode::L     ? "/DeviceGray"
                            : mode == Mode::RGB ? "/DeviceRGB"
                                                : "/DeviceCMYK";
        out.dictionary = size + " /ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode";
        // Adobe's CMYK JPEGs store inverted inks.
        if (mode == Mode::CMYK) out.dictionary += " /Decode [1 0 1 0 1 0 1 0]";
    }
    return out;
}

// Numbers are given four decimals, then trailing zeros and a bare point are dropped. For example,
// 612.0 becomes "612" and 0.5 stays "0.5".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

void write_pdf(const Image& image, Bytes& out, const SaveOptions& options) {
    require_pixels(image, "PDF");
    const double resolution = options.get_double("resolution", 72.0);
    // Written as a negation so that NaN is rejected as well as zero and negatives.
    if (!(resolution > 0)) throw Error("option resolution: a positive number expected");
    std::vector<const Image*> pages{&image};
    if (options.get_bool("save_all", false))
        for (const Image* extra : options.append_images)
            if (extra && !extra->empty()) pages.push_back(extra);

    std::vector<size_t> offsets;
    // The byte offset is recorded before the header is written, which is where the xref table must
    // point. The returned number is 1-based and matches the object count written so far.
    auto begin_object = [&]() {
        offsets.push_back(out.size());
        put_text(out, std::to_string(offsets.size()) + " 0 obj\n");
        return offsets.size();
    };
    // By PDF convention, the second comment line holds bytes above 127 so that tools treat the
    // file as binary.
    put_text(out, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Objects: 1 catalog, 2 page tree, 3 info, then per page: page, contents, image.
    const size_t first_page = 4;
    begin_object();
    put_text(out, "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    begin_object();
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(first_page + 3 * i) + " 0 R ";
    put_text(out, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids +
                      "] >>\nendobj\n");
    begin_object();
    std::string info = "<< /Producer (Velumo)";
    if (std::string t = options.get_text("title"); !t.empty()) info += " /Title " + pdf_text(t);
    if (std::string a = options.get_text("author"); !a.empty()) info += " /Author " + pdf_text(a);
    put_text(out, info + " >>\nendobj\n");

    for (size_t i = 0; i < pages.size(); ++i) {
        const Image& page = *pages[i];
        // Sizes are in points, at 72 per inch. For example, 300 pixels at 150 dpi give 144 points.
        const double pw = page.width() * 72.0 / resolution, ph = page.height() * 72.0 / resolution;
        const size_t page_obj = first_page + 3 * i;
        begin_object();
        put_text(out, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(pw) + " " +
                          number(ph) + "] /Resources << /XObject << /Im0 " +
                          std::to_string(page_obj + 2) + " 0 R >> >> /Contents " +
                          std::to_string(page_obj + 1) + " 0 R >>\nendobj\n");
        // The matrix scales the image's unit square to the full MediaBox.
        const std::string content =
            "q " + number(pw) + " 0 0 " + number(ph) + " 0 0 cm /Im0 Do Q\n";
        begin_object();
        put_text(out, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "endstream\nendobj\n");
        PageImage xobject = page_image(page);
        begin_object();
        put_text(out, "<< /Type /XObject /Subtype /Image " + xobject.dictionary + " /Length " +
                          std::to_string(xobject.data.size()) + " >>\nstream\n");
        put_bytes(out, xobject.data);
        put_text(out, "\nendstream\nendobj\n");
    }
    const size_t xref = out.size();
    // Entry 0 is the free-list head that the xref format requires, which is why /Size is one more
    // than the object count.
    put_text(out, "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
    char line[24];
    for (size_t off : offsets) {
        // Every entry must be exactly 20 bytes: ten offset digits, a space, five generation
        // digits, a space, "n", a space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        put_text(out, line);
    }
    // startxref gives the offset of the "xref" keyword, which was recorded before the table was
    // written.
    put_text(out, "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
                      " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + std::to_string(xref) +
                      "\n%%EOF\n");
}

}  // namespace

void register_pdf() {
    // Only a writer is registered, so PDF files are saved but never opened.
    register_writer("PDF", write_pdf);
    register_extensions("PDF", {".pdf"});
}

}  // namespace imaging::codec
