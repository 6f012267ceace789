// Open and Save dialog filter lists.
#include "core/formats/file_filters.h"

#include <algorithm>
#include <map>

#include "imaging/codecs/camera_raw.h"
#include "imaging/codecs/registry.h"

namespace core {
namespace {

std::string join(std::span<const std::string> parts, char separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

FileFilter format_line(const std::string& format, const std::string& patterns) {
    return {format_display_name(format) + " (" + patterns + ")", patterns};
}

}  // namespace

std::string format_display_name(const std::string& format) {
    return format == imaging::CAMERA_RAW_FORMAT ? "Camera RAW" : format;
}

std::vector<FileFilter> build_filter_open(
    std::span<const std::pair<std::string, std::string>> extensions, bool has_eps_reader) {
    // std::map orders the format names by code point (bytewise), as the list wants.
    std::map<std::string, std::vector<std::string>> groups;
    for (const auto& [ext, format] : extensions) {
        if (format == "EPS" && !has_eps_reader) continue;
        groups[format].push_back("*" + ext);
    }
    std::vector<FileFilter> lines;
    std::vector<std::string> all;
    for (const auto& [format, patterns] : groups) {
        const std::string joined = join(patterns, ';');
        all.push_back(joined);
        lines.push_back(format_line(format, joined));
    }
    lines.insert(lines.begin(), FileFilter{"Supported Files", join(all, ';')});
    return lines;
}

std::vector<FileFilter> build_filter_open() {
    std::vector<FileFilter> lines =
        build_filter_open(imaging::registered_extensions(), imaging::has_reader("EPS"));
    lines.push_back({"Raw pixel data (*.raw)", "*.raw"});
    lines.push_back({"Text files (*.txt)", "*.txt"});
    lines.push_back({"All files (*.*)", "*.*"});
    return lines;
}

std::vector<FileFilter> build_filter_save(std::span<const SaveFormat> formats) {
    std::vector<const SaveFormat*> sorted;
    for (const SaveFormat& f : formats)
        sorted.push_back(&f);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SaveFormat* a, const SaveFormat* b) { return a->name < b->name; });
    std::vector<FileFilter> lines;
    for (const SaveFormat* f : sorted) {
        std::string patterns;
        for (std::string_view p : f->patterns) {
            if (!patterns.empty()) patterns += ';';
            patterns += p;
        }
        lines.push_back(format_line(std::string(save_format_label(f->name)), patterns));
    }
    return lines;
}

std::string filter_text(std::span<const FileFilter> filters) {
    std::string out;
    for (const FileFilter& f : filters) {
        out += f.name;
        out += '\0';
        out += f.patterns;
        out += '\0';
    }
    out += '\0';
    return out;
}

}  // namespace core
