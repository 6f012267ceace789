// Where the running program is: velumo.exe's full path, the folder the DLLs, the plug-ins
// and the notices ship in.
#pragma once

#include <filesystem>

std::filesystem::path program_path();
std::filesystem::path program_folder();
