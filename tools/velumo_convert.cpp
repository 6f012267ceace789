// velumo-convert: the image library on the command line. Opens files as the viewer does (text
// files, WAL textures, cursors with their mask, the same mode conversions), prints what it
// finds in them, and converts between formats with the same mode rules and encoder options as
// the program's Save command.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/document/open_document.h"
#include "core/formats/program_codecs.h"
#include "core/formats/save_rules.h"
#include "core/formats/text_document.h"
#include "imaging/codecs/io.h"
#include "imaging/codecs/registry.h"
#include "imaging/codecs/versions.h"
#include "imaging/file_io.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/gaussian_blur.h"
#include "imaging/ops/resize.h"
#include "imaging/ops/unsharp_mask.h"

namespace {

namespace fs = std::filesystem;
using imaging::InfoValue;

// One command-line argument: its text (UTF-8) and, for file names, the path as the system
// gave it (UTF-16 on Windows, so no name is ever narrowed).
struct Arg {
    std::string text;
    fs::path path;
};

struct UsageError {
    std::string message;
};

int print_versions() {
    for (const auto& [name, version] : imaging::codec_library_versions())
        std::printf("%-14s %s\n", name.c_str(), version.c_str());
    std::printf("%-14s %s\n", "AVIF encode", imaging::avif_can_encode() ? "yes" : "no");
    std::printf("%-14s %s\n", "AVIF decode", imaging::avif_can_decode() ? "yes" : "no");
    return 0;
}

void usage(FILE* out) {
    std::fputs(
        "usage: velumo-convert --versions\n"
        "       velumo-convert info FILE [--no-auto-rotate]\n"
        "       velumo-convert IN OUT [--format F] [--mode M] [--frame N] [--all-frames]\n"
        "                      [--no-auto-rotate] [--option key=value ...]\n"
        "                      [--resize WxH] [--blur RADIUS] [--sharpen "
        "RADIUS,PERCENT,THRESHOLD]\n"
        "Option values: integers, numbers, comma-separated lists, @FILE for bytes, or text.\n"
        "Pictures are turned upright as their EXIF orientation says, as the viewer shows them;\n"
        "--no-auto-rotate keeps the stored pixels.\n",
        out);
}

// Text files are read as UTF-8, else Windows-1252, and drawn with the first monospaced font
// found among the usual font files.
const imaging::Font& text_font() {
    static const imaging::Font font = [] {
        std::string tried;
        for (const fs::path& file : core::monospaced_font_files()) {
            std::error_code ec;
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
    return {[](std::string_view bytes) -> std::optional<std::string> {
                return core::text_file_to_utf8(bytes);
            },
            text_font};
}

// Frame `index` of a file read with read_document_file, made fit to be a document; the file's
// image keeps its frames for the next one.
imaging::Image document_frame(imaging::Image& file, const fs::path& path, int index,
                              bool auto_rotate) {
    if (index != file.frame_index()) file.seek(index);
    imaging::Image frame = file.copy();
    frame.set_format(file.format());
    core::prepare_document_image(frame, path, auto_rotate);
    return frame;
}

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
    if (!text.empty() && text[0] == '@') {
        auto u8 = std::u8string(text.begin() + 1, text.end());
        return InfoValue(imaging::read_file(fs::path(u8)));
    }
    if (text.find(',') != std::string::npos) {
        imaging::InfoList list;
        size_t start = 0;
        while (true) {
            size_t comma = text.find(',', start);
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

// The operations asked for on the command line, applied to every frame in their order.
struct Edit {
    enum Kind { Resize, Blur, Sharpen } kind;
    double a = 0, b = 0, c = 0;
};

// "960x600" for --resize; "2" or "2,150,3" for --blur and --sharpen.
Edit parse_edit(const std::string& option, const std::string& text) {
    Edit e{option == "--resize" ? Edit::Resize : option == "--blur" ? Edit::Blur : Edit::Sharpen};
    if (e.kind == Edit::Resize) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 ||
            h < 1)
            throw UsageError{"--resize needs WIDTHxHEIGHT"};
        e.a = w;
        e.b = h;
        return e;
    }
    InfoValue v = parse_value(text);
    std::vector<double> numbers;
    if (v.is_number()) numbers.push_back(v.as_double());
    if (v.is_list())
        for (const InfoValue& item : v.as_list())
            numbers.push_back(item.as_double());
    const size_t most = e.kind == Edit::Blur ? 1 : 3;
    if (numbers.empty() || numbers.size() > most || numbers[0] < 0)
        throw UsageError{option + (e.kind == Edit::Blur ? " needs a radius"
                                                        : " needs RADIUS[,PERCENT[,THRESHOLD]]")};
    e.a = numbers[0];
    e.b = numbers.size() > 1 ? numbers[1] : imaging::UNSHARP_DEFAULT_PERCENT;
    e.c = numbers.size() > 2 ? numbers[2] : imaging::UNSHARP_DEFAULT_THRESHOLD;
    return e;
}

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
            case Edit::Resize:
                out = imaging::resize(frame, static_cast<int>(e.a), static_cast<int>(e.b),
                                      imaging::Resample::Lanczos);
                break;
            case Edit::Blur:
                out = imaging::gaussian_blur(frame, e.a);
                break;
            case Edit::Sharpen:
                out =
                    imaging::unsharp_mask(frame, e.a, static_cast<int>(e.b), static_cast<int>(e.c));
                break;
        }
        out.set_format(frame.format());
        frame = std::move(out);
    }
    return frame;
}

// The frame made ready for the target format: forced mode, else the Save command's rules.
imaging::Image prepare(const imaging::Image& frame, const std::string& format,
                       const std::string& forced_mode) {
    std::optional<imaging::Mode> target;
    if (!forced_mode.empty())
        target = imaging::parse_mode(forced_mode);
    else
        target = core::save_mode_for(format, frame.mode());
    if (!target || *target == frame.mode()) return frame.copy();
    imaging::Image converted = imaging::convert(frame, *target);
    return converted;
}

int convert_file(const std::vector<Arg>& args) {
    const fs::path in = args[0].path, out = args[1].path;
    std::string format, mode;
    int frame = -1;
    bool all_frames = false;
    bool auto_rotate = true;
    imaging::SaveOptions options;
    std::vector<Edit> edits;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            return args[++i].text;
        };
        if (a == "--format") {
            format = imaging::codec::ascii_upper(value());
        } else if (a == "--mode") {
            mode = value();
        } else if (a == "--frame") {
            InfoValue n;
            if (!parse_number(value(), n) || !n.is_int() || n.as_int() < 0)
                throw UsageError{"--frame needs a frame number"};
            frame = static_cast<int>(n.as_int());
        } else if (a == "--resize" || a == "--blur" || a == "--sharpen") {
            edits.push_back(parse_edit(a, value()));
        } else if (a == "--all-frames") {
            all_frames = true;
        } else if (a == "--no-auto-rotate") {
            auto_rotate = false;
        } else if (a == "--option") {
            const std::string& kv = value();
            size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError{"--option needs key=value"};
            options.set(kv.substr(0, eq), parse_value(kv.substr(eq + 1)));
        } else {
            throw UsageError{"unknown argument " + a};
        }
    }
    if (all_frames && frame >= 0) throw UsageError{"--frame and --all-frames exclude each other"};
    if (format.empty()) {
        auto ext = out.extension().u8string();
        auto found = imaging::format_for_extension(std::string(ext.begin(), ext.end()));
        if (!found) throw imaging::Error("no format for the extension of " + args[1].text);
        format = *found;
    }
    if (!imaging::has_writer(format)) throw imaging::Error("no writer for format " + format);

    imaging::Image image = core::read_document_file(in, text_reading());
    imaging::Image first = prepare(
        apply_edits(
            document_frame(image, in, frame >= 0 ? frame : image.frame_index(), auto_rotate),
            edits),
        format, mode);

    std::vector<imaging::Image> rest;
    if (all_frames && image.frame_count() > 1) {
        // Every frame's own duration, unless the options say otherwise.
        imaging::InfoList durations;
        auto duration_of = [](const imaging::Image& im) {
            const InfoValue* d = im.info_get("duration");
            return d && d->is_number() ? InfoValue(d->as_double()) : InfoValue(100);
        };
        durations.push_back(duration_of(image));
        for (int i = 1; i < image.frame_count(); ++i) {
            imaging::Image document = document_frame(image, in, i, auto_rotate);
            durations.push_back(duration_of(image));
            rest.push_back(prepare(apply_edits(std::move(document), edits), format, mode));
        }
        if (!options.has("duration")) options.set("duration", std::move(durations));
        if (!options.has("save_all")) options.set("save_all", 1);
        for (const auto& f : rest)
            options.append_images.push_back(&f);
    }
    imaging::save_file(first, out, format, options);
    return 0;
}

int run(const std::vector<Arg>& args) {
    core::register_program_codecs();
    try {
        if (args.size() == 1 && args[0].text == "--versions") return print_versions();
        if (args.size() == 1 && (args[0].text == "--help" || args[0].text == "-h")) {
            usage(stdout);
            return 0;
        }
        if (args.size() == 2 && args[0].text == "info") return print_info(args[1].path, true);
        if (args.size() == 3 && args[0].text == "info" && args[2].text == "--no-auto-rotate")
            return print_info(args[1].path, false);
        if (args.size() >= 2 && args[0].text.rfind("--", 0) != 0) return convert_file(args);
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
