"""Codec rows of the benchmark table, Pillow side (names as in bench/codecs_bench.cpp).
Encoders print "size NAME BYTES" once on the error output, as the C++ side does."""
import io
import sys

_reported = set()
_cache = {}


def _palette_photo(inputs):
    """The grey photo as a palette image with a grey ramp, made once."""
    if "p" not in _cache:
        from PIL import Image
        p = Image.frombytes("P", inputs.l.size, inputs.l.tobytes())
        p.putpalette(bytes(v for i in range(256) for v in (i, i, i)))
        _cache["p"] = p
    return _cache["p"]


def _image(inputs, img):
    return _palette_photo(inputs) if img == "p" else getattr(inputs, img)


def _encode(row, img, fmt, **options):
    def run(inputs):
        buf = io.BytesIO()
        _image(inputs, img).save(buf, fmt, **options)
        if row not in _reported:
            _reported.add(row)
            print(f"size {row} {buf.tell()}", file=sys.stderr)
        return buf
    return run


def _decode(img, fmt):
    def run(inputs):
        from PIL import Image
        key = (img, fmt)
        if key not in _cache:
            buf = io.BytesIO()
            getattr(inputs, img).save(buf, fmt)
            _cache[key] = buf.getvalue()
        im = Image.open(io.BytesIO(_cache[key]))
        im.load()
        return im
    return run


OPS = {
    "png_encode_rgb": _encode("png_encode_rgb", "rgb", "PNG"),
    "png_encode_rgba": _encode("png_encode_rgba", "rgba", "PNG"),
    "png_encode_l": _encode("png_encode_l", "l", "PNG"),
    "png_encode_rgb_level1": _encode("png_encode_rgb_level1", "rgb", "PNG", compress_level=1),
    "png_encode_p": _encode("png_encode_p", "p", "PNG"),
    "png_encode_rgb_level9": _encode("png_encode_rgb_level9", "rgb", "PNG", compress_level=9),
    "png_decode_rgb": _decode("rgb", "PNG"),
    "jpeg_encode_rgb": _encode("jpeg_encode_rgb", "rgb", "JPEG"),
    "jpeg_encode_rgb_q90_444": _encode("jpeg_encode_rgb_q90_444", "rgb", "JPEG", quality=90,
                                       subsampling=0),
    "jpeg_encode_rgb_progressive": _encode("jpeg_encode_rgb_progressive", "rgb", "JPEG",
                                           progressive=True),
    "jpeg_decode_rgb": _decode("rgb", "JPEG"),
    "webp_encode_rgb": _encode("webp_encode_rgb", "rgb", "WEBP"),
    "webp_decode_rgb": _decode("rgb", "WEBP"),
    "gif_encode_l": _encode("gif_encode_l", "l", "GIF"),
    "gif_decode_l": _decode("l", "GIF"),
    "tiff_encode_rgb": _encode("tiff_encode_rgb", "rgb", "TIFF"),
    "tiff_decode_rgb": _decode("rgb", "TIFF"),
    "bmp_encode_rgb": _encode("bmp_encode_rgb", "rgb", "BMP"),
    "bmp_decode_rgb": _decode("rgb", "BMP"),
}
