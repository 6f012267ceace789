// velumo-convert: the image library on the command line. Opens files as the viewer does (text
// files, WAL textures, cursors with their mask, the same mode conversions), prints what it
// finds in them, and converts between formats with the same mode rules and encoder options as
// the program's Save command: one file, or a batch (wildcards, an output folder and a name
// pattern, resizing with the program's filters, quality, metadata kept or stripped), where
// one file's failure is reported and the others go on.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/adjust/resize_image.h"
#include "core/document/open_document.h"
#include "core/formats/batch_convert.h"
#include "core/formats/program_codecs.h"
#include "core/formats/save_metadata.h"
#include "core/formats/save_rules.h"
#include "core/formats/text_document.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "imaging/file_io.h"
#include "imaging/metadata/orientation.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/unsharp_mask.h"
#include "velumo_version.h"

namespace {

namespace fs = std::filesystem;
using imaging::InfoValue;

// One command-line argument: its text (UTF-8) and, for file names, the path as the system
// gave it (UTF-16 on Windows, so no name is ever narrowed).
struct Arg {
    std::string text;
    fs::path path;
};

// Thrown for a wrong command line; run prints its message and the usage and exits with 2, while
// any other exception exits with 1.
struct UsageError {
    std::string message;
};

// A path as UTF-8 text, with the system's own separators ("in\\a.png" on Windows).
std::string utf8_of(fs::path p) {
    // make_preferred changes the path in place, which is why it is taken by value; the char8_t
    // text is then copied byte for byte into a std::string.
    auto u8 = p.make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

// Prints each codec library with its version in a 14-column name field, then whether AVIF can be
// encoded and decoded.
int print_versions() {
    for (const auto& [name, version] : imaging::codec_library_versions())
        std::printf("%-14s %s\n", name.c_str(), version.c_str());
    std::printf("%-14s %s\n", "AVIF encode", imaging::avif_can_encode() ? "yes" : "no");
    std::printf("%-14s %s\n", "AVIF decode", imaging::avif_can_decode() ? "yes" : "no");
    return 0;
}

void usage(FILE* out) {
    std::fputs(
        "usage: velumo-convert --version | --versions\n"
        "       velumo-convert info FILE\n"
        "       velumo-convert IN OUT [OPTIONS]            one file\n"
        "       velumo-convert INPUT... -o DIR [OPTIONS]   several files; * and ? in names\n"
        "Options:\n"
        "  --name PATTERN       output names in DIR: {name} the input's name, {ext} the\n"
        "                       format's extension, {n} or {n:3} its number (default\n"
        "                       {name}.{ext})\n"
        "  --format F           output format (default: OUT's extension; with -o, the\n"
        "                       input's format)\n"
        "  --resize WxH | Wx | xH | N%   resize (a missing side keeps the aspect ratio)\n"
        "  --fit WxH            resize to fit inside WxH, keeping the aspect ratio\n"
        "  --filter NAME        bicubic (default), bilinear, box, hamming, lanczos, nearest\n"
        "  --quality N          encoder quality (JPEG, WebP, AVIF, JPEG XL, ...)\n"
        "  --keep-metadata      write EXIF, XMP and ICC data where the format holds them\n"
        "                       (the default)\n"
        "  --strip-metadata     write none of them\n"
        "  --auto-rotate        turn photos upright by their EXIF orientation, as the\n"
        "                       viewer shows them (the default)\n"
        "  --no-auto-rotate     keep the stored pixels\n"
        "  --blur RADIUS        Gaussian blur, before resizing\n"
        "  --sharpen RADIUS[,PERCENT[,THRESHOLD]]  unsharp mask, before resizing\n"
        "  --mode M  --frame N  --all-frames  --option key=value ...\n"
        "Option values: integers, numbers, comma-separated lists, @FILE for bytes, or text.\n"
        "A line per file goes to the error output; the exit status is 1 when any file\n"
        "failed, 2 for a wrong command line.\n",
        out);
}

// Text files are read as UTF-8, else Windows-1252, and drawn with the first monospaced font
// found among the usual font files.
const imaging::Font& text_font() {
    // The font is loaded once, for the first text file, from the first candidate that is a regular
    // file. When none exists, every name tried goes into the error; because the initializer
    // throws, the static stays uninitialized and the next call tries again.
    static const imaging::Font font = [] {
        std::string tried;
        for (const fs::path& file : core::monospaced_font_files()) {
            std::error_code ec;
            // The error_code overload makes a path that cannot be checked count as absent instead
            // of throwing.
            if (fs::is_regular_file(file, ec))
                return imaging::Font::load(file, core::TEXT_FONT_SIZE);
            auto u8 = file.u8string();
            tried += (tried.empty() ? "" : ", ") + std::string(u8.begin(), u8.end());
        }
        throw imaging::Error("no monospaced TrueType font for text files (looked for " + tried +
                             ")");
    }();
    return font;
}

core::TextReading text_reading() {
    // The decoder turns the bytes to UTF-8, or gives nullopt when they are not taken as text;
    // text_font is passed as a function, so no font is looked up here.
    return {[](std::string_view bytes) -> std::optional<std::string> {
                return core::text_file_to_utf8(bytes);
            },
            text_font};
}

// Frame `index` of a file read with read_document_file, made fit to be a document; the file's
// image keeps its frames for the next one.
imaging::Image document_frame(imaging::Image& file, const fs::path& path, int index,
                              bool auto_rotate) {
    // The file stays at the frame last sought; seeking only on a change lets callers step through
    // frames in order without repeated seeks.
    if (index != file.frame_index()) file.seek(index);
    imaging::Image frame = file.copy();
    // The format is set again on the frame's copy, for prepare_document_image and the Save rules
    // that read it later.
    frame.set_format(file.format());
    core::prepare_document_image(frame, path, auto_rotate);
    return frame;
}

// Opens the file as the viewer does and prints its format, mode, size and frame count, the palette
// size for palette modes, and each info entry as text.
int print_info(const fs::path& path, bool auto_rotate) {
    core::OpenOptions options{text_reading(), std::nullopt};
    options.auto_rotate = auto_rotate;
    imaging::Image image = core::open_document(path, options);
    std::printf("format: %s\n", image.format().c_str());
    std::printf("mode: %s\n", std::string(image.mode_name()).c_str());
    std::printf("size: %d x %d\n", image.width(), image.height());
    std::printf("frames: %d\n", image.frame_count());
    if (image.mode() == imaging::Mode::P || image.mode() == imaging::Mode::PA)
        std::printf("palette: %d colours\n", image.palette().size());
    for (const auto& [key, value] : image.info())
        std::printf("%s: %s\n", key.c_str(), value.to_string().c_str());
    return 0;
}

// Accepts text only when all of it parses, first as a 64-bit integer, then as a double. "7" gives
// the integer 7. For "0.5", stoll stops at the dot, so stod is tried and gives 0.5. "7x" fails
// both. No digits, or a value too large, makes stoll or stod throw, which counts as failure; an
// integer too large for 64 bits fails without a try as a double.
bool parse_number(const std::string& text, InfoValue& out) {
    if (text.empty()) return false;
    try {
        size_t used = 0;
        long long n = std::stoll(text, &used);
        if (used == text.size()) {
            out = InfoValue(static_cast<int64_t>(n));
            return true;
        }
        double d = std::stod(text, &used);
        if (used == text.size()) {
            out = InfoValue(d);
            return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// "7" -> int, "0.5" -> double, "1,2" -> list of numbers, "@file" -> the file's bytes,
// anything else -> text.
InfoValue parse_value(const std::string& text) {
    InfoValue v;
    if (parse_number(text, v)) return v;
    // The text after "@" is taken as a UTF-8 path, and the value is the file's bytes.
    if (!text.empty() && text[0] == '@') {
        auto u8 = std::u8string(text.begin() + 1, text.end());
        return InfoValue(imaging::read_file(fs::path(u8)));
    }
    // Every comma-separated part must be a number, else the whole text stays text: "1,2.5" gives
    // the list [1, 2.5], while "a,b" and "1," (an empty last part) stay text.
    if (text.find(',') != std::string::npos) {
        imaging::InfoList list;
        size_t start = 0;
        while (true) {
            size_t comma = text.find(',', start);
            // On the last part comma is npos, so the length npos - start is still huge and substr
            // takes the rest of the text.
            std::string part = text.substr(start, comma - start);
            InfoValue item;
            if (!parse_number(part, item)) return InfoValue(text);
            list.push_back(item);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return InfoValue(std::move(list));
    }
    return InfoValue(text);
}

// The frame made ready for the target format: forced mode, else the Save command's rules.
imaging::Image prepare(const imaging::Image& frame, const std::string& format,
                       const std::string& forced_mode) {
    // A mode given with --mode wins over the rules for the target format.
    std::optional<imaging::Mode> target;
    if (!forced_mode.empty())
        target = imaging::parse_mode(forced_mode);
    else
        target = core::save_mode_for(format, frame.mode());
    // When there is no target, or the frame is already in it, the frame is only copied.
    if (!target || *target == frame.mode()) return frame.copy();
    imaging::Image converted = imaging::convert(frame, *target);
    return converted;
}

// A filter run on every frame before it is resized.
struct Edit {
    // a, b and c are the radius, percent and threshold; a blur uses only a.
    enum Kind { Blur, Sharpen } kind;
    double a = 0, b = 0, c = 0;
};

// "2" for --blur; "2" or "2,150,3" for --sharpen.
Edit parse_edit(const std::string& option, const std::string& text) {
    // The option name picks the kind; parse_value gives a number for "2" and a list for "2,150,3",
    // while "@file" or plain text give no numbers and are refused below.
    Edit e{option == "--blur" ? Edit::Blur : Edit::Sharpen};
    InfoValue v = parse_value(text);
    std::vector<double> numbers;
    if (v.is_number()) numbers.push_back(v.as_double());
    if (v.is_list())
        for (const InfoValue& item : v.as_list())
            numbers.push_back(item.as_double());
    // A blur takes one number and a sharpen up to three; a missing percent or threshold takes the
    // unsharp mask's defaults, so "2,150" is radius 2, percent 150 and the default threshold. A
    // negative radius is refused.
    const size_t most = e.kind == Edit::Blur ? 1 : 3;
    if (numbers.empty() || numbers.size() > most || numbers[0] < 0)
        throw UsageError{option + (e.kind == Edit::Blur ? " needs a radius"
                                                        : " needs RADIUS[,PERCENT[,THRESHOLD]]")};
    e.a = numbers[0];
    e.b = numbers.size() > 1 ? numbers[1] : imaging::UNSHARP_DEFAULT_PERCENT;
    e.c = numbers.size() > 2 ? numbers[2] : imaging::UNSHARP_DEFAULT_THRESHOLD;
    return e;
}

// Runs the edits in command-line order, each on the output of the one before.
imaging::Image apply_edits(imaging::Image frame, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) {
        // Palette and bilevel pictures are filtered in colour, as an editor does.
        const imaging::Mode m = frame.mode();
        if (m == imaging::Mode::One || m == imaging::Mode::P || m == imaging::Mode::PA) {
            imaging::Image colour = imaging::convert(
                frame, imaging::mode_info(m).has_alpha ? imaging::Mode::RGBA : imaging::Mode::RGB);
            colour.set_format(frame.format());
            frame = std::move(colour);
        }
        imaging::Image out;
        switch (e.kind) {
            case Edit::Blur:
                out = imaging::gaussian_blur(frame, e.a);
                break;
            case Edit::Sharpen:
                out =
                    imaging::unsharp_mask(frame, e.a, static_cast<int>(e.b), static_cast<int>(e.c));
                break;
        }
        // The filters' output gets the format copied back, for the next edit and for the Save
        // rules.
        out.set_format(frame.format());
        frame = std::move(out);
    }
    return frame;
}

// The command line of a conversion, one file or a batch.
struct Settings {
    std::vector<Arg> positional;
    std::optional<fs::path> output_dir;
    // Used only with -o.
    std::string name_pattern = core::DEFAULT_NAME_PATTERN;
    std::string format, mode;
    // -1 means the frame the file is opened at.
    int frame = -1;
    bool all_frames = false;
    std::optional<core::SizeRequest> size;
    int filter = 0;  // index in core::RESAMPLE_FILTERS: bicubic
    bool keep_metadata = true;
    bool auto_rotate = true;
    std::vector<Edit> edits;  // --blur and --sharpen, in their order
    // Encoder options from --quality and --option, passed to the writer; metadata options are
    // added to a per-file copy.
    imaging::SaveOptions options;
};

// Every option of a conversion, in one place.
Settings parse_settings(const std::vector<Arg>& args) {
    // Scans left to right. An option's value is always the next argument, taken by value(), so
    // "--name -x" takes "-x" as the pattern. Anything that does not start with "-", and a lone
    // "-", is a path.
    Settings s;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        auto value = [&]() -> const Arg& {
            // An option given as the last argument has no value and is a usage error.
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "-o" || a == "--output") {
            s.output_dir = value().path;
        } else if (a == "--name") {
            s.name_pattern = value().text;
            try {
                core::check_name_pattern(s.name_pattern);
            } catch (const imaging::Error& e) {
                throw UsageError{e.what()};
            }
        } else if (a == "--format") {
            // Format names are kept in upper case, so "--format png" means PNG.
            s.format = imaging::codec::ascii_upper(value().text);
        } else if (a == "--mode") {
            s.mode = value().text;
        } else if (a == "--frame") {
            InfoValue n;
            if (!parse_number(value().text, n) || !n.is_int() || n.as_int() < 0)
                throw UsageError{"--frame needs a frame number"};
            s.frame = static_cast<int>(n.as_int());
        } else if (a == "--all-frames") {
            s.all_frames = true;
        } else if (a == "--resize" || a == "--fit") {
            const std::string& text = value().text;
            s.size = a == "--fit" ? core::parse_fit(text) : core::parse_resize(text);
            if (!s.size)
                throw UsageError{a + (a == "--fit" ? " needs WxH" : " needs WxH, Wx, xH or N%")};
        } else if (a == "--filter") {
            auto index = core::resample_filter_index(value().text);
            // args[i] is the value here, because value() has already advanced i.
            if (!index) throw UsageError{"unknown filter " + args[i].text};
            s.filter = *index;
        } else if (a == "--quality") {
            InfoValue n;
            // Only an integer from 0 to 100 passes; "80.5" parses as a double and is refused.
            if (!parse_number(value().text, n) || !n.is_int() || n.as_int() < 0 || n.as_int() > 100)
                throw UsageError{"--quality needs a number from 0 to 100"};
            s.options.set("quality", n);
        } else if (a == "--keep-metadata") {
            s.keep_metadata = true;
        } else if (a == "--strip-metadata") {
            s.keep_metadata = false;
        } else if (a == "--auto-rotate") {
            s.auto_rotate = true;
        } else if (a == "--no-auto-rotate") {
            s.auto_rotate = false;
        } else if (a == "--blur" || a == "--sharpen") {
            s.edits.push_back(parse_edit(a, value().text));
        } else if (a == "--option") {
            const std::string& kv = value().text;
            size_t eq = kv.find('=');
            // An empty key is refused; an empty value is kept as empty text, so "q=" sets q to "".
            if (eq == std::string::npos || eq == 0) throw UsageError{"--option needs key=value"};
            s.options.set(kv.substr(0, eq), parse_value(kv.substr(eq + 1)));
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown argument " + a};
        } else {
            s.positional.push_back(args[i]);
        }
    }
    if (s.all_frames && s.frame >= 0)
        throw UsageError{"--frame and --all-frames exclude each other"};
    // With -o any number of inputs from one up is allowed; without it there must be exactly IN and
    // OUT.
    if (s.output_dir ? s.positional.empty() : s.positional.size() != 2)
        throw UsageError{s.output_dir ? "no input files" : "needs IN and OUT, or -o DIR"};
    return s;
}

// The extension with its dot (".png") as UTF-8, or empty when there is none.
std::string ext_text(const fs::path& p) {
    auto u8 = p.extension().u8string();
    return std::string(u8.begin(), u8.end());
}

// A frame as it is written: blurred or sharpened, resized, in the format's mode, its metadata
// kept or not.
imaging::Image finish_frame(imaging::Image frame, const Settings& s, const std::string& format) {
    // The edits come first, so filters work on the full-size pixels, and the mode conversion comes
    // last, on the final size and metadata.
    frame = apply_edits(std::move(frame), s.edits);
    if (s.size) {
        // The request is resolved against each frame's own size; when it equals that size, no
        // resampling is done.
        const core::PixelSize size = core::requested_size(*s.size, frame.width(), frame.height());
        if (size.width != frame.width() || size.height != frame.height()) {
            imaging::Image resized =
                core::resize_image(frame, {size.width, size.height}, s.filter, false);
            // The resized picture keeps the file's metadata; entries tied to the old pixels
            // (a palette's transparent index) stay behind.
            for (const char* key : core::METADATA_KEYS)
                if (const InfoValue* v = frame.info_get(key)) resized.info_set(key, *v);
            frame = std::move(resized);
        }
    }
    // Stripping removes only the keys in METADATA_KEYS; other info entries stay.
    if (!s.keep_metadata)
        for (const char* key : core::METADATA_KEYS)
            frame.info_erase(key);
    return prepare(frame, format, s.mode);
}

void convert_one(const fs::path& in, const fs::path& out, const std::string& format,
                 const Settings& s) {
    // The writer is checked before the input is read, so a format without one fails without
    // decoding.
    if (!imaging::has_writer(format)) throw imaging::Error("no writer for format " + format);
    // A copy, because metadata options differ from file to file.
    imaging::SaveOptions options = s.options;
    imaging::Image image = core::read_document_file(in, text_reading());
    const imaging::Image shown =
        document_frame(image, in, s.frame >= 0 ? s.frame : image.frame_index(), s.auto_rotate);
    // first is built from a copy, so shown stays unedited for the comparisons below.
    imaging::Image first = finish_frame(shown.copy(), s, format);
    if (s.keep_metadata) {
        // What Save writes: orientation 1 once the picture is upright, the written size, no
        // stale thumbnail; what the command line gives itself wins.
        const bool edited = imaging::was_turned_upright(shown) || !s.edits.empty() ||
                            first.width() != shown.width() || first.height() != shown.height();
        imaging::SaveOptions with_metadata = options;
        core::add_metadata_options(with_metadata, shown, first,
                                   core::metadata_plan({image.format(), edited}, format));
        // Metadata keys given on the command line override those derived from the file.
        for (const char* key : core::METADATA_KEYS)
            if (const InfoValue* v = options.get(key)) with_metadata.set(key, *v);
        options = std::move(with_metadata);
    }

    std::vector<imaging::Image> rest;
    // A single-frame file is written as one frame even with --all-frames.
    if (s.all_frames && image.frame_count() > 1) {
        // Every frame's own duration, unless the options say otherwise.
        imaging::InfoList durations;
        // A frame's duration when it is a number, else 100.
        auto duration_of = [](const imaging::Image& im) {
            const InfoValue* d = im.info_get("duration");
            return d && d->is_number() ? InfoValue(d->as_double()) : InfoValue(100);
        };
        // The first duration comes from the frame already shown; each seek in the loop below
        // leaves that frame's duration in the image's info.
        durations.push_back(duration_of(image));
        for (int i = 1; i < image.frame_count(); ++i) {
            imaging::Image document = document_frame(image, in, i, s.auto_rotate);
            durations.push_back(duration_of(image));
            rest.push_back(finish_frame(std::move(document), s, format));
        }
        if (!options.has("duration")) options.set("duration", std::move(durations));
        if (!options.has("save_all")) options.set("save_all", 1);
        // append_images points into rest, which is complete before the pointers are taken and
        // outlives save_file.
        for (const auto& f : rest)
            options.append_images.push_back(&f);
    }
    imaging::save_file(first, out, format, options);
}

// The format a file is written in: --format, else the output's extension (one file) or the
// input's own format (a batch).
std::string output_format(const Settings& s, const fs::path& in, const fs::path* out) {
    if (!s.format.empty()) return s.format;
    if (out) {
        // A single file takes its format from OUT's extension.
        auto found = imaging::format_for_extension(ext_text(*out));
        if (!found) throw imaging::Error("no format for the extension of " + utf8_of(*out));
        return *found;
    }
    auto found = imaging::format_for_extension(ext_text(in));
    if (!found)
        throw imaging::Error("no format for the extension of " + utf8_of(in) +
                             "; give one with --format");
    return *found;
}

// The extension written for a format: the Save dialog's first one ("jpg" for JPEG), else its
// first registered one, without the dot.
std::string extension_for(const std::string& format) {
    if (const core::SaveFormat* f = core::find_save_format(format); f && !f->patterns.empty())
        return std::string(f->patterns.front().substr(2));  // "*.jpg"
    for (const auto& [ext, f] : imaging::registered_extensions())
        if (f == format) return ext.substr(1);
    // With no extension known, the format name in lower case is used.
    return imaging::codec::ascii_lower(format);
}

int convert_files(const std::vector<Arg>& args) {
    const Settings s = parse_settings(args);
    if (!s.output_dir) {
        const fs::path in = s.positional[0].path, out = s.positional[1].path;
        // Errors from the single conversion go up to run, which exits with 1.
        convert_one(in, out, output_format(s, in, &out), s);
        return 0;
    }
    std::vector<fs::path> named;
    for (const Arg& a : s.positional)
        named.push_back(a.path);
#ifdef _WIN32
    // On Windows, wildcards match names regardless of case.
    const bool ignore_case = true;
#else
    const bool ignore_case = false;
#endif
    std::vector<fs::path> unmatched;
    const std::vector<fs::path> inputs = core::expand_inputs(named, ignore_case, unmatched);
    int failed = 0, converted = 0;
    // A pattern that matches no file counts as a failure.
    for (const fs::path& p : unmatched) {
        std::fprintf(stderr, "velumo-convert: no file matches %s\n", utf8_of(p).c_str());
        ++failed;
    }
    std::error_code ec;
    // An error here does not stop the batch; if the folder cannot be made, each save fails and is
    // reported on its own line.
    fs::create_directories(*s.output_dir, ec);
    const size_t total = inputs.size();
    for (size_t i = 0; i < total; ++i) {
        const fs::path& in = inputs[i];
        // Each file gets a progress prefix, such as "[2/5] in\a.png".
        std::string line =
            "[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] " + utf8_of(in);
        try {
            const std::string format = output_format(s, in, nullptr);
            const std::u8string stem = in.stem().u8string();
            const std::string name =
                core::output_name(s.name_pattern, std::string(stem.begin(), stem.end()),
                                  extension_for(format), static_cast<int>(i + 1));
            const fs::path out = *s.output_dir / fs::path(std::u8string(name.begin(), name.end()));
            convert_one(in, out, format, s);
            std::fprintf(stderr, "%s -> %s\n", line.c_str(), utf8_of(out).c_str());
            ++converted;
        } catch (const std::exception& e) {
            // One file's failure is reported and the batch goes on.
            std::fprintf(stderr, "%s: error: %s\n", line.c_str(), e.what());
            ++failed;
        }
    }
    std::fprintf(stderr, "velumo-convert: %d converted, %d failed\n", converted, failed);
    // The status is 1 when any file failed, unmatched patterns included.
    return failed ? 1 : 0;
}

int run(const std::vector<Arg>& args) {
    // The codecs are registered before any command, so info and conversions see every format.
    core::register_program_codecs();
    try {
        if (args.size() == 1 && args[0].text == "--version") {
            std::printf("velumo-convert %s\n", VELUMO_VERSION);
            return 0;
        }
        if (args.size() == 1 && args[0].text == "--versions") return print_versions();
        if (args.size() == 1 && (args[0].text == "--help" || args[0].text == "-h")) {
            usage(stdout);
            return 0;
        }
        // "info FILE" turns photos upright; "info FILE --no-auto-rotate" keeps the stored pixels.
        if (args.size() == 2 && args[0].text == "info") return print_info(args[1].path, true);
        if (args.size() == 3 && args[0].text == "info" && args[2].text == "--no-auto-rotate")
            return print_info(args[1].path, false);
        // Any other arguments are a conversion; a wrong command line comes back as a UsageError.
        if (!args.empty()) return convert_files(args);
        usage(stderr);
        return 2;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "velumo-convert: %s\n", e.message.c_str());
        usage(stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velumo-convert: %s\n", e.what());
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
// Arguments arrive as UTF-16; each is kept as a path and also converted to UTF-8 text for option
// parsing.
int wmain(int argc, wchar_t** argv) {
    std::vector<Arg> args;
    for (int i = 1; i < argc; ++i) {
        fs::path p(argv[i]);
        auto u8 = p.u8string();
        args.push_back({std::string(u8.begin(), u8.end()), p});
    }
    return run(args);
}
#else
int main(int argc, char** argv) {
    std::vector<Arg> args;
    for (int i = 1; i < argc; ++i)
        args.push_back({argv[i], fs::path(argv[i])});
    return run(args);
}
#endif
