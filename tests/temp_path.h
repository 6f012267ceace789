// Scratch paths for tests. ctest runs test cases as parallel processes, so every process gets
// names of its own: two cases of one suite never share (or delete) each other's files.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define VELUMO_TEST_PID _getpid()
#else
#include <unistd.h>
#define VELUMO_TEST_PID getpid()
#endif

namespace velumo_test {

inline std::filesystem::path temp_path(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           (name + "-" + std::to_string(static_cast<long>(VELUMO_TEST_PID)));
}

}  // namespace velumo_test
