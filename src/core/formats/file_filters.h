// The filter lists of the Open and Save file dialogs.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/save_rules.h"

namespace core {

// The name a format goes by in the file lists: the format's own name, but "Camera RAW" for the
// camera raw reader's files (which are many containers, not one format).
std::string format_display_name(const std::string& format);

// One line of a file dialog's type list: a display name and its patterns ("*.png;*.apng").
struct FileFilter {
    std::string name;
    std::string patterns;
    bool operator==(const FileFilter&) const = default;
};

// The Open filter from the image library's extension map ((".png", "PNG") pairs in
// registration order): first "Supported Files" with every pattern, then one line
// "{FORMAT} ({patterns})" per format (its display name) in ascending order of format name, each
// format's patterns in the map's order. The "EPS" line is left out when `has_eps_reader` is false
// (reading EPS needs an interpreter that may be missing); formats that can only be written keep
// their lines.
std::vector<FileFilter> build_filter_open(
    std::span<const std::pair<std::string, std::string>> extensions, bool has_eps_reader);

// The same from the image library's registry as it stands (call after the program's own
// readers are registered).
// The Open dialog's list: the registry's, then the files the program reads itself by their
// name ("Raw pixel data (*.raw)", "Text files (*.txt)"), then "All files (*.*)", so that every
// reader can be reached without typing a name.
std::vector<FileFilter> build_filter_open();

// The Save filter: one line "{FORMAT} ({patterns})" per writable format in ascending order of
// name. The 1-based position of a line is the dialog's filter index of that format.
std::vector<FileFilter> build_filter_save(std::span<const SaveFormat> formats = formats_save());

// The text a Windows file dialog takes: name and patterns of each line as NUL-terminated
// texts, then one more NUL.
std::string filter_text(std::span<const FileFilter> filters);

}  // namespace core
