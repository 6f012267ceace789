// The host side of the plug-in interface (velumo/plugin.h): finding plug-ins, loading their
// DLLs, the table of host functions each one gets, and keeping a crashing or failing plug-in
// from taking the program down with it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "velumo/plugin.h"

class App;

// The entries of the plug-in folder in the order the file system lists them (UTF-8 names);
// none when the folder does not exist.
std::vector<std::string> plugin_folder_entries(const std::filesystem::path& folder);

// Loads the plug-in `name` from `folder` and starts it. On any failure (the DLL does not load,
// has no `Plugin`, needs a newer interface, fails or crashes while starting) everything it
// registered is taken back and the reason comes back in `error`; the result is then null.
std::shared_ptr<VelumoContext> start_plugin(App& app, const std::filesystem::path& folder,
                                            const std::string& name, std::wstring& error);
