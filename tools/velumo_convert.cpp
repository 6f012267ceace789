// velumo-convert: the image library on the command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/program_codecs.h"
#include "imaging/codecs/versions.h"

namespace {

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
        "       velumo-convert info FILE\n"
        "       velumo-convert IN OUT [--format F] [--mode M] [--frame N] [--all-frames]\n"
        "                      [--option key=value ...]\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    core::register_program_codecs();
    if (argc == 2 && std::strcmp(argv[1], "--versions") == 0) return print_versions();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    usage(stderr);
    return 2;
}
