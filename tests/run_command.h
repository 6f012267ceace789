// Running an outside program from a test (Pillow, ImageMagick, the libraries' own tools, our
// command-line tool) and reading what it prints.
#pragma once

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace velumo_test {

// The command's standard output; `status`, when given, gets its exit code (128 + the signal when
// a signal ended it; -1 when it could not be run, as always on Windows, where tests run no
// outside programs).
inline std::string run_command(const std::string& command, int* status = nullptr) {
    std::string output;
    int code = -1;
#ifndef _WIN32
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        const int result = pclose(pipe);
        if (result != -1) code = WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
    }
#else
    (void)command;
#endif
    if (status) *status = code;
    return output;
}

}  // namespace velumo_test
