// Runs the jpeg_transform plug-in's file transform from the command line, for the tests that
// compare it with jpegtran: jpeg_transform_cli OP FILE [trim]
// OP: none, rot90, rot180, rot270, fliph, flipv. Exit code 0 done, 2 the edges need trimming
// (file untouched), 1 failed (file untouched).
#include <cstdio>
#include <cwchar>
#include <string>

#include "transform_file.h"

int wmain(int argc, wchar_t** argv) {
    using jpeg_transform::Op;
    if (argc < 3) return 1;
    const std::wstring name = argv[1];
    Op op = Op::none;
    if (name == L"rot90")
        op = Op::rot_90;
    else if (name == L"rot180")
        op = Op::rot_180;
    else if (name == L"rot270")
        op = Op::rot_270;
    else if (name == L"fliph")
        op = Op::flip_h;
    else if (name == L"flipv")
        op = Op::flip_v;
    else if (name != L"none")
        return 1;
    const bool trim = argc > 3 && std::wstring(argv[3]) == L"trim";
    const jpeg_transform::Result result = jpeg_transform::transform_file(argv[2], op, trim);
    if (result.outcome == jpeg_transform::Outcome::done) return 0;
    if (result.outcome == jpeg_transform::Outcome::needs_trim) return 2;
    std::fwprintf(stderr, L"%ls\n", result.error.c_str());
    return 1;
}
