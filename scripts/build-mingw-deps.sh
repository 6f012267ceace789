#!/usr/bin/env bash
# Build the codec libraries Velumo links on Windows (x86-64, MinGW-w64) from
# Debian's own source packages (with Debian's patches), into a cache outside
# the work tree: static libraries, except the LGPL ones (SHARED_LIBS), which
# are DLLs that ship beside velumo.exe so that a user can replace them.
#
#   scripts/build-mingw-deps.sh          # build if needed, print the prefix
#
# Cache layout (VELUMO_CACHE defaults to ~/.cache/velumo):
#   $VELUMO_CACHE/mingw-deps/<key>/        finished prefix: include/ lib/
#                                          lib/pkgconfig/ lib/cmake/ ...
#                                          bin/<shared lib>.dll
#                                          third-party-notices.txt
#                                          versions.txt toolchain.txt .complete
#   $VELUMO_CACHE/mingw-deps/current       symlink to the <key> last used
#   $VELUMO_CACHE/mingw-deps/sources/      downloaded Debian source packages
#   $VELUMO_CACHE/mingw-deps/logs/<key>.log  build log
#   $VELUMO_CACHE/mingw-deps/build-<key>/  scratch dir while building
#   $VELUMO_CACHE/mingw-deps/.resolved     versions apt gave, memoised
#                                          against apt's lists
# The three most recently built prefixes are kept, older ones removed.
#
# <key> is a short hash of this script, the source package versions apt
# would fetch, and the MinGW toolchain version, so a change to any of them
# builds a fresh prefix next to the old one. A prefix counts only once it
# holds .complete; it is renamed into place after that stamp is written.
#
# The last line on stdout is the prefix path; everything else goes to
# stderr or the log.
#
# Consumers must define OPJ_STATIC (openjpeg), JXL_STATIC_DEFINE and
# JXL_THREADS_STATIC_DEFINE (libjxl); XML_STATIC (expat) is harmless
# and keeps MSVC-style headers honest. The .pc files carry these defines. Include dirs: include,
# include/freetype2, include/openjpeg-2.5 (png.h is also in include/).
# Link with the MinGW g++ (libheif is C++), e.g.
#   x86_64-w64-mingw32-g++-posix ... -static -L<prefix>/lib
#     -lheif -lde265 -laom -ldav1d -ltiff -ljpeg -lpng16 -lwebpmux -lwebpdemux -lwebp
#     -lopenjp2 -lfreetype -ljxl_threads -ljxl -lhwy -lbrotlienc -lbrotlidec
#     -lbrotlicommon -llcms2 -lgif -lexpat -ldeflate -lz
# (no extra Windows system libraries are needed). libtransupp.a holds
# libjpeg-turbo's lossless transforms (transupp.h) for programs that want them.
# LibRaw (camera raw files) is the DLL libraw_r (headers in include/libraw);
# call it through its C API, whose functions delay-load.
#
# Each of SHARED_LIBS is bin/<name>.dll (with its own dependencies and the
# MinGW runtime linked in statically, so it needs nothing but Windows), its
# import library lib/<name>.dll.a and a delay-load import library
# lib/<name>.delay.a: a program linked with the latter starts without the DLL
# and can check for it (LoadLibrary) before its first call into it.
#
# third-party-notices.txt gathers the debian/copyright file of every source
# package above and of the MinGW-w64 runtime linked into every program.
set -euo pipefail

HOST=x86_64-w64-mingw32
CC_BIN=${HOST}-gcc-posix
CXX_BIN=${HOST}-g++-posix
PACKAGES=(zlib libdeflate libjpeg-turbo libpng1.6 tiff giflib libwebp openjpeg2 freetype
          lcms2 dav1d aom libde265 libheif expat highway brotli jpeg-xl libraw)
REQUIRED_LIBS=(libz.a libdeflate.a libjpeg.a libtransupp.a libpng16.a libtiff.a libgif.a libwebp.a
               libwebpmux.a libwebpdemux.a libopenjp2.a libfreetype.a
               liblcms2.a libdav1d.a libaom.a libexpat.a libhwy.a
               libbrotlicommon.a libbrotlidec.a libbrotlienc.a libjxl.a
               libjxl_threads.a)
# The LGPL libraries, built as DLLs (see above); names without lib/.dll.
SHARED_LIBS=(libheif libraw_r)
# Linker flags of a shared library: everything it uses, the C++ and MinGW
# runtimes included, goes into the DLL itself.
SHARED_LDFLAGS="-static -static-libgcc -static-libstdc++ -Wl,--gc-sections -Wl,--exclude-libs,ALL"
# Debian packages whose runtime code the MinGW compiler links into every
# program; their copyright files join the notices.
RUNTIME_DOCS=(mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime)
SRC_LIST=/etc/apt/sources.list.d/velumo-src.sources

CACHE_ROOT=${VELUMO_CACHE:-$HOME/.cache/velumo}
BASE=$CACHE_ROOT/mingw-deps
SELF=$(readlink -f "${BASH_SOURCE[0]}")
export LC_ALL=C

say() { printf '[mingw-deps] %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

as_root() {
    if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# --------------------------------------------------------------------------
# Which source versions would apt fetch?
# --------------------------------------------------------------------------
APT_UPDATED=${VELUMO_DEPS_APT_UPDATED:-0}

apt_update() {
    [[ $APT_UPDATED == 1 ]] && return 0
    say "running apt-get update"
    as_root apt-get update >&2
    APT_UPDATED=1
}

ensure_deb_src() {
    [[ -f $SRC_LIST ]] && return 0
    say "adding $SRC_LIST"
    as_root tee "$SRC_LIST" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    APT_UPDATED=0
    apt_update
}

strip_epoch() { printf '%s\n' "${1#*:}"; }

declare -A VERSION=()

# Fills VERSION[pkg]; returns 1 when some package has no source record.
resolve_versions() {
    local records pkg ver line dsc
    records=$(apt-cache showsrc "${PACKAGES[@]}" 2>/dev/null || true)
    declare -A seen=()
    while read -r pkg ver; do
        [[ -n $pkg && -n $ver ]] || continue
        seen[$pkg]+="$ver "
    done < <(awk '/^Package: /{p=$2} /^Version: /{print p, $2}' <<<"$records")
    VERSION=()
    for pkg in "${PACKAGES[@]}"; do
        local -a vers=()
        read -r -a vers <<<"${seen[$pkg]:-}"
        # apt-cache lists a source version once per index that carries it
        mapfile -t vers < <(printf '%s\n' "${vers[@]}" | awk 'NF && !s[$0]++')
        if [[ ${#vers[@]} -eq 0 ]]; then
            return 1
        elif [[ ${#vers[@]} -eq 1 ]]; then
            VERSION[$pkg]=${vers[0]}
        else
            # Several candidates: let apt-get itself say which one it fetches.
            dsc=$(apt-get source --print-uris "$pkg" 2>/dev/null |
                  awk -v p="$pkg" '$2 ~ "^" p "_.*\\.dsc$" {print $2; exit}')
            [[ -n $dsc ]] || die "apt-get source cannot find $pkg"
            dsc=${dsc#"${pkg}_"}; dsc=${dsc%.dsc}
            for ver in "${vers[@]}"; do
                if [[ $(strip_epoch "$ver") == "$dsc" ]]; then
                    VERSION[$pkg]=$ver
                fi
            done
            [[ -n ${VERSION[$pkg]:-} ]] || VERSION[$pkg]=$dsc
        fi
    done
}

toolchain_id() {
    local v
    v=$("$CC_BIN" --version); echo "${v%%$'\n'*}"
    v=$("$CXX_BIN" --version); echo "${v%%$'\n'*}"
    dpkg-query -W -f '${Package}=${Version}\n' \
        gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
        gcc-mingw-w64-x86-64-posix-runtime binutils-mingw-w64-x86-64 \
        mingw-w64-x86-64-dev 2>/dev/null || true
}

command -v "$CC_BIN" >/dev/null || die "$CC_BIN not found"
command -v "$CXX_BIN" >/dev/null || die "$CXX_BIN not found"

# apt-cache showsrc is the slow part of a run with nothing to build (it
# parses every source index), so remember its answer for as long as apt's
# lists and configuration stay the same.
MEMO=$BASE/.resolved

apt_stamp() {
    {
        printf '%s\n' "${PACKAGES[@]}"
        stat -c '%n %s %Y' /var/lib/apt/lists/*Sources* /etc/apt/sources.list \
            /etc/apt/sources.list.d/* /etc/apt/preferences \
            /etc/apt/preferences.d/* 2>/dev/null || true
    } | sha256sum | cut -c1-16
}

load_memo() {
    local line k v p
    [[ -f $MEMO ]] || return 1
    {
        read -r line || return 1
        [[ $line == "stamp=$1" ]] || return 1
        VERSION=()
        while IFS='=' read -r k v; do VERSION[$k]=$v; done
    } <"$MEMO"
    for p in "${PACKAGES[@]}"; do [[ -n ${VERSION[$p]:-} ]] || return 1; done
}

save_memo() {
    local p
    mkdir -p "$BASE" 2>/dev/null || return 0
    {
        echo "stamp=$1"
        for p in "${PACKAGES[@]}"; do echo "$p=${VERSION[$p]}"; done
    } >"$MEMO.$$" 2>/dev/null && mv -f "$MEMO.$$" "$MEMO" || rm -f "$MEMO.$$"
}

ensure_deb_src
STAMP=$(apt_stamp)
if ! load_memo "$STAMP"; then
    if ! resolve_versions; then
        apt_update
        STAMP=$(apt_stamp)
        resolve_versions || die "no source record for some of: ${PACKAGES[*]}"
    fi
    save_memo "$STAMP"
fi

VERSIONS_TXT=$(for p in "${PACKAGES[@]}"; do echo "$p=${VERSION[$p]}"; done)
TOOLCHAIN_TXT=$(toolchain_id)
KEY=$( { sha256sum <"$SELF"; echo "$VERSIONS_TXT"; echo "$TOOLCHAIN_TXT"; } |
       sha256sum | cut -c1-16 )
PREFIX=$BASE/$KEY

point_current() {
    if [[ $(readlink "$BASE/current" 2>/dev/null || true) != "$KEY" ]]; then
        ln -sfn "$KEY" "$BASE/.current.$$"
        mv -Tf "$BASE/.current.$$" "$BASE/current"
    fi
}

if [[ -f $PREFIX/.complete ]]; then
    point_current
    echo "$PREFIX"
    exit 0
fi

# --------------------------------------------------------------------------
# Cold build. One build at a time per cache.
# --------------------------------------------------------------------------
mkdir -p "$BASE" "$BASE/logs" "$BASE/sources"
exec 9>"$BASE/.build.lock"
if ! flock -n 9; then
    say "another build is running; waiting for it"
    flock 9
fi
if [[ -f $PREFIX/.complete ]]; then     # built meanwhile by someone else
    point_current
    echo "$PREFIX"
    exit 0
fi

# Under the lock every scratch dir is a leftover of an interrupted run.
rm -rf "$BASE"/build-* "$BASE"/.current.*
[[ -e $PREFIX ]] && rm -rf "$PREFIX"

WORK=$BASE/build-$KEY
STAGE=$WORK/prefix
SRCDIR=$WORK/src
BLD=$WORK/build
LOG=$BASE/logs/$KEY.log
JOBS=$(nproc)
mkdir -p "$STAGE"/{include,lib/pkgconfig} "$SRCDIR" "$BLD"
: >"$LOG"

on_exit() {
    local rc=$?
    if [[ $rc -ne 0 ]]; then
        say "build FAILED (exit $rc); last lines of $LOG:"
        tail -n 60 "$LOG" >&2 || true
        say "scratch dir kept for inspection: $WORK"
    fi
}
trap on_exit EXIT

say "building prefix $PREFIX (log: $LOG, $JOBS jobs)"
T_START=$SECONDS

# Nothing from the caller's environment leaks into the cross build.
unset CC CXX CPP CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LIBS ASFLAGS \
      CMAKE_PREFIX_PATH CMAKE_TOOLCHAIN_FILE CMAKE_GENERATOR \
      PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH
export PKG_CONFIG_LIBDIR=$STAGE/lib/pkgconfig
export PKG_CONFIG_PATH=

OPT="-O2 -DNDEBUG"
SECTIONS="-ffunction-sections -fdata-sections"

TOOLCHAIN=$WORK/mingw-toolchain.cmake
cat >"$TOOLCHAIN" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC_BIN)
set(CMAKE_CXX_COMPILER $CXX_BIN)
set(CMAKE_RC_COMPILER ${HOST}-windres)
set(CMAKE_AR ${HOST}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${HOST}-ranlib CACHE FILEPATH "")
set(CMAKE_C_FLAGS_INIT "$SECTIONS")
set(CMAKE_CXX_FLAGS_INIT "$SECTIONS")
set(CMAKE_FIND_ROOT_PATH "$STAGE" /usr/$HOST)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

CROSSFILE=$WORK/mingw-cross.ini
cat >"$CROSSFILE" <<EOF
[binaries]
c = '$CC_BIN'
cpp = '$CXX_BIN'
ar = '${HOST}-ar'
strip = '${HOST}-strip'
windres = '${HOST}-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$STAGE/lib/pkgconfig'

[built-in options]
c_args = ['-ffunction-sections', '-fdata-sections']
cpp_args = ['-ffunction-sections', '-fdata-sections']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF

# --------------------------------------------------------------------------
# Sources
# --------------------------------------------------------------------------
fetch_sources() (
    cd "$BASE/sources"
    apt-get source --download-only "${PACKAGES[@]}"
)

say "downloading sources"
if ! fetch_sources >>"$LOG" 2>&1; then
    # Stale package lists point at files the archive no longer has: refresh
    # them and start over (the versions, and so the key, may change).
    if [[ $APT_UPDATED == 0 ]]; then
        say "download failed; refreshing package lists and retrying"
        apt_update 2>>"$LOG"
        trap - EXIT
        rm -rf "$WORK"
        flock -u 9
        VELUMO_DEPS_APT_UPDATED=1 exec bash "$SELF" "$@"
    fi
    die "cannot download the source packages"
fi

# srcdir <pkg>: unpacked tree with Debian's patches applied
declare -A SRC=()
unpack() {
    local pkg=$1 dsc
    dsc=$BASE/sources/${pkg}_$(strip_epoch "${VERSION[$pkg]}").dsc
    [[ -f $dsc ]] || die "missing $dsc"
    dpkg-source --no-copy -x "$dsc" "$SRCDIR/$pkg" >>"$LOG" 2>&1
    SRC[$pkg]=$SRCDIR/$pkg
}
say "unpacking sources"
for p in "${PACKAGES[@]}"; do unpack "$p"; done

# --------------------------------------------------------------------------
# Helpers
# --------------------------------------------------------------------------
# Explicit paths to our own static libraries, once they exist, so that no
# find_package() can settle for anything else.
dep_args() {
    local -a a=()
    if [[ -f $STAGE/lib/libz.a ]]; then
        a+=(-DZLIB_LIBRARY="$STAGE/lib/libz.a"
            -DZLIB_LIBRARY_RELEASE="$STAGE/lib/libz.a"
            -DZLIB_INCLUDE_DIR="$STAGE/include")
    fi
    if [[ -f $STAGE/lib/libjpeg.a ]]; then
        a+=(-DJPEG_LIBRARY="$STAGE/lib/libjpeg.a"
            -DJPEG_LIBRARY_RELEASE="$STAGE/lib/libjpeg.a"
            -DJPEG_INCLUDE_DIR="$STAGE/include")
    fi
    if [[ -f $STAGE/lib/libpng16.a ]]; then
        a+=(-DPNG_LIBRARY="$STAGE/lib/libpng16.a"
            -DPNG_LIBRARY_RELEASE="$STAGE/lib/libpng16.a"
            -DPNG_PNG_INCLUDE_DIR="$STAGE/include")
    fi
    if ((${#a[@]})); then printf '%s\n' "${a[@]}"; fi
}

# cmake_configure <src> <build> [cmake args...]
cmake_configure() {
    local src=$1 bld=$2; shift 2
    local -a deps
    mapfile -t deps < <(dep_args)
    cmake -S "$src" -B "$bld" -G Ninja --no-warn-unused-cli \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="$OPT" \
        -DCMAKE_CXX_FLAGS_RELEASE="$OPT" \
        -DCMAKE_INSTALL_PREFIX="$STAGE" \
        -DCMAKE_INSTALL_LIBDIR:PATH=lib \
        -DCMAKE_INSTALL_INCLUDEDIR:PATH=include \
        -DCMAKE_INSTALL_BINDIR:PATH=bin \
        -DCMAKE_PREFIX_PATH="$STAGE" \
        -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF \
        "${deps[@]}" "$@"
}

cmake_install() {
    cmake --build "$1" -j "$JOBS"
    cmake --install "$1"
}

# step <name> <function>: run one library build with its output in the log
step() {
    local name=$1 fn=$2 t0=$SECONDS
    say "building $name ${VERSION[$name]}"
    printf '\n===== %s %s =====\n' "$name" "${VERSION[$name]}" >>"$LOG"
    ( set -x; "$fn" ) >>"$LOG" 2>&1
    say "  $name done in $((SECONDS - t0)) s"
}

# has_symbol <archive> <regex>: does the archive's symbol table match?
has_symbol() {
    local syms
    syms=$(${HOST}-nm "$1")
    grep -Eq -- "$2" <<<"$syms"
}

need() { local f; for f; do [[ -f $f ]] || die "expected $f"; done; }

# --------------------------------------------------------------------------
# The libraries, in dependency order
# --------------------------------------------------------------------------
build_zlib() {
    local b=$BLD/zlib
    cmake_configure "${SRC[zlib]}" "$b"
    # Only the static archive: the shared target would need the resource
    # script Debian's repacked tarball drops, and the examples are not wanted.
    cmake --build "$b" -j "$JOBS" --target zlibstatic
    install -m644 "${SRC[zlib]}/zlib.h" "$b/zconf.h" "$STAGE/include/"
    install -m644 "$b/libzlibstatic.a" "$STAGE/lib/libz.a"
    install -m644 "$b/zlib.pc" "$STAGE/lib/pkgconfig/zlib.pc"
}

# libdeflate: whole-buffer deflate and zlib streams, several times faster than zlib; the
# PNG reader inflates with it, and libtiff's deflate codec uses it. Its Makefile names the
# static library libdeflatestatic.lib for a MinGW compiler.
build_deflate() {
    local s=${SRC[libdeflate]}
    make -C "$s" -j "$JOBS" libdeflatestatic.lib \
        CC="$CC_BIN" AR="${HOST}-ar" CFLAGS="$OPT $SECTIONS"
    install -m644 "$s/libdeflate.h" "$STAGE/include/"
    install -m644 "$s/libdeflatestatic.lib" "$STAGE/lib/libdeflate.a"
    cat >"$STAGE/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$STAGE
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: $(strip_epoch "${VERSION[libdeflate]}" | cut -d- -f1)
Libs: -L\${libdir} -ldeflate
Cflags: -I\${includedir}
EOF
    has_symbol "$STAGE/lib/libdeflate.a" 'T libdeflate_zlib_decompress$' ||
        die "libdeflate.a lacks libdeflate_zlib_decompress"
}

build_jpeg() {
    local b=$BLD/libjpeg-turbo
    cmake_configure "${SRC[libjpeg-turbo]}" "$b" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
        -DWITH_JAVA=OFF -DWITH_FUZZ=OFF \
        -DCMAKE_ASM_NASM_COMPILER=nasm
    # The install rules drag in cjpeg & co; install the library by hand.
    cmake --build "$b" -j "$JOBS" --target jpeg-static
    install -m644 "$b/jconfig.h" "${SRC[libjpeg-turbo]}/jerror.h" \
        "${SRC[libjpeg-turbo]}/jmorecfg.h" "${SRC[libjpeg-turbo]}/jpeglib.h" \
        "$STAGE/include/"
    install -m644 "$b/libjpeg.a" "$STAGE/lib/libjpeg.a"
    # The lossless transforms (rotation, flips, trimming, marker copying)
    # live in transupp.c, which upstream builds only into jpegtran and
    # TurboJPEG: ship it as a library of its own beside libjpeg.
    "$CC_BIN" -O2 -I"$b" -I"${SRC[libjpeg-turbo]}" \
        -c "${SRC[libjpeg-turbo]}/transupp.c" -o "$b/transupp.o"
    rm -f "$b/libtransupp.a"
    ${HOST}-ar rcs "$b/libtransupp.a" "$b/transupp.o"
    install -m644 "$b/libtransupp.a" "$STAGE/lib/libtransupp.a"
    install -m644 "${SRC[libjpeg-turbo]}/transupp.h" "$STAGE/include/"
    install -m644 "$b/pkgscripts/libjpeg.pc" "$STAGE/lib/pkgconfig/libjpeg.pc"
    # SIMD must really be in: the AVX2/SSE2 entry points live in the archive.
    has_symbol "$STAGE/lib/libjpeg.a" 'T jsimd_idct_islow_avx2$' ||
        die "libjpeg.a has no SIMD code"
}

build_png() {
    local b=$BLD/libpng
    cmake_configure "${SRC[libpng1.6]}" "$b" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF
    cmake_install "$b"
}

build_tiff() {
    local b=$BLD/tiff
    cmake_configure "${SRC[tiff]}" "$b" \
        -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
        -Dtiff-deprecated=OFF -Dtiff-opengl=OFF -Dcxx=OFF -Dsphinx=OFF \
        -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Dpixarlog=ON \
        -Dlzw=ON -Dpackbits=ON -Dccitt=ON -Dthunder=ON -Dnext=ON \
        -Dlogluv=ON -Dmdi=ON \
        -Dwebp=OFF -Dzstd=OFF -Dlzma=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=ON \
        -DDeflate_INCLUDE_DIR="$STAGE/include" -DDeflate_LIBRARY="$STAGE/lib/libdeflate.a" \
        -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_ZSTD=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_LibLZMA=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_JBIG=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_LERC=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON
    cmake_install "$b"
    # libtiff leaves libdeflate out without a word when it cannot find it.
    has_symbol "$STAGE/lib/libtiff.a" 'U libdeflate_zlib_decompress$' ||
        die "libtiff.a was built without libdeflate"
}

build_gif() {
    local s=${SRC[giflib]}
    make -C "$s" -j "$JOBS" libgif.a \
        CC="$CC_BIN" AR="${HOST}-ar" \
        OFLAGS="-O2" CFLAGS="-std=gnu99 -Wall -O2 -DNDEBUG $SECTIONS"
    install -m644 "$s/gif_lib.h" "$STAGE/include/"
    install -m644 "$s/libgif.a" "$STAGE/lib/libgif.a"
}

build_webp() {
    local b=$BLD/libwebp
    cmake_configure "${SRC[libwebp]}" "$b" \
        -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
        -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
        -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF \
        -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF \
        -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_WEBP_JS=OFF \
        -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_ENABLE_SIMD=ON -DWEBP_USE_THREAD=ON
    cmake_install "$b"
}

build_openjpeg() {
    local b=$BLD/openjpeg2
    cmake_configure "${SRC[openjpeg2]}" "$b" \
        -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_DOC=OFF \
        -DBUILD_JPIP=OFF -DBUILD_JAVA=OFF -DBUILD_VIEWER=OFF \
        -DBUILD_THIRDPARTY=OFF -DBUILD_UNIT_TESTS=OFF \
        -DBUILD_LUTS_GENERATOR=OFF -DBUILD_PKGCONFIG_FILES=ON
    cmake_install "$b"
}

build_freetype() {
    local b=$BLD/freetype
    # FT_DISABLE_ZLIB only drops the *system* zlib: freetype then compiles
    # its own private copy into the gzip module, whose symbols (inflate*,
    # crc32*, zlibVersion ...) stay global on Windows, where the hidden
    # visibility it relies on does not exist, and collide with libz.a in a
    # static link. Turn the gzip support off altogether.
    sed -i 's|^#define FT_CONFIG_OPTION_USE_ZLIB$|/* #undef FT_CONFIG_OPTION_USE_ZLIB */|' \
        "${SRC[freetype]}/include/freetype/config/ftoption.h"
    grep -q '#undef FT_CONFIG_OPTION_USE_ZLIB' \
        "${SRC[freetype]}/include/freetype/config/ftoption.h"
    cmake_configure "${SRC[freetype]}" "$b" \
        -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    cmake_install "$b"
}

build_lcms2() {
    local s=${SRC[lcms2]} b=$BLD/lcms2
    # Debian patches configure.ac, so regenerate the build system as
    # Debian does.
    (cd "$s" && autoreconf -fi)
    mkdir -p "$b"
    cd "$b"
    "$s/configure" --host=$HOST --prefix="$STAGE" --libdir="$STAGE/lib" \
        --disable-shared --enable-static \
        --without-jpeg --without-tiff --without-zlib \
        CC="$CC_BIN" AR="${HOST}-ar" RANLIB="${HOST}-ranlib" \
        CFLAGS="$OPT $SECTIONS"
    # Library, headers and .pc only: no utilities, no testbed.
    make -j "$JOBS" -C src
    make -C src install
    make -C include install
    make install-pkgconfigDATA
}

build_dav1d() {
    local b=$BLD/dav1d
    meson setup "$b" "${SRC[dav1d]}" --cross-file "$CROSSFILE" \
        --prefix="$STAGE" --libdir=lib --includedir=include \
        -Ddebug=false -Doptimization=2 -Db_ndebug=true \
        -Ddefault_library=static \
        -Denable_tools=false -Denable_tests=false -Denable_examples=false \
        -Denable_docs=false -Denable_asm=true
    meson compile -C "$b" -j "$JOBS"
    meson install -C "$b"
}

build_aom() {
    local b=$BLD/aom
    cmake_configure "${SRC[aom]}" "$b" \
        -DAOM_TARGET_CPU=x86_64 \
        -DENABLE_DOCS=0 -DENABLE_EXAMPLES=0 -DENABLE_TESTS=0 \
        -DENABLE_TOOLS=0 -DENABLE_TESTDATA=0 -DENABLE_CCACHE=0 \
        -DENABLE_NASM=1 -DCMAKE_ASM_NASM_COMPILER=nasm \
        -DCONFIG_LIBYUV=0 -DCONFIG_WEBM_IO=0 \
        -DCONFIG_TUNE_VMAF=0 -DCONFIG_TUNE_BUTTERAUGLI=0 \
        -DCONFIG_AV1_DECODER=0 -DCONFIG_AV1_ENCODER=1 \
        -DCONFIG_RUNTIME_CPU_DETECT=1 -DBUILD_SHARED_LIBS=0
    cmake_install "$b"
}

build_de265() {
    local b=$BLD/libde265
    # The library alone: no SDL player, no dec265/enc265 programs.
    cmake_configure "${SRC[libde265]}" "$b" \
        -DENABLE_SDL=OFF -DENABLE_DECODER=OFF -DENABLE_ENCODER=OFF
    cmake_install "$b"
}

build_heif() {
    local b=$BLD/libheif
    # LGPL: a DLL of its own (aom and dav1d, BSD-licensed, are linked into it).
    cmake_configure "${SRC[libheif]}" "$b" \
        -DBUILD_SHARED_LIBS=ON -DCMAKE_SHARED_LINKER_FLAGS="$SHARED_LDFLAGS" \
        -DWITH_AOM_ENCODER=ON -DWITH_AOM_ENCODER_PLUGIN=OFF \
        -DWITH_AOM_DECODER=OFF \
        -DWITH_DAV1D=ON -DWITH_DAV1D_PLUGIN=OFF \
        -DWITH_LIBDE265=ON -DWITH_LIBDE265_PLUGIN=OFF \
        -DWITH_X265=OFF -DWITH_RAV1E=OFF -DWITH_SvtEnc=OFF \
        -DWITH_EXAMPLES=OFF -DENABLE_PLUGIN_LOADING=OFF \
        -DWITH_DEFLATE_HEADER_COMPRESSION=OFF \
        -DAOM_INCLUDE_DIR="$STAGE/include" -DAOM_LIBRARY="$STAGE/lib/libaom.a" \
        -DDAV1D_INCLUDE_DIR="$STAGE/include" \
        -DDAV1D_LIBRARY="$STAGE/lib/libdav1d.a" \
        -DLIBDE265_INCLUDE_DIR="$STAGE/include" \
        -DLIBDE265_LIBRARY="$STAGE/lib/libde265.a"
    cmake_install "$b"
    grep -q 'HAVE_AOM_ENCODER=1' "$b/build.ninja" ||
        die "libheif was configured without the aom encoder"
    grep -q 'HAVE_DAV1D=1' "$b/build.ninja" ||
        die "libheif was configured without dav1d"
    grep -q 'HAVE_LIBDE265=1' "$b/build.ninja" ||
        die "libheif was configured without libde265"
}

build_expat() {
    local b=$BLD/expat
    # Debian's security backports test "#if XML_DTD == 1", which holds with
    # the autotools config header Debian builds with, but the CMake template
    # defines XML_DTD empty. Give it the value autotools gives it.
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' \
        "${SRC[expat]}/expat/expat_config.h.cmake"
    cmake_configure "${SRC[expat]}/expat" "$b" \
        -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF \
        -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_SHARED_LIBS=OFF \
        -DEXPAT_BUILD_PKGCONFIG=ON
    cmake_install "$b"
}

build_hwy() {
    local b=$BLD/highway
    cmake_configure "${SRC[highway]}" "$b" \
        -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_EXAMPLES=OFF \
        -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_INSTALL=ON \
        -DHWY_FORCE_STATIC_LIBS=ON -DHWY_WARNINGS_ARE_ERRORS=OFF
    cmake_install "$b"
    # The test helpers are installed even without the tests.
    rm -f "$STAGE/lib/libhwy_test.a" "$STAGE/lib/pkgconfig/libhwy-test.pc"
}

build_brotli() {
    local s=${SRC[brotli]} b=$BLD/brotli l
    # Brotli 1.0.9 always builds its DLLs too and installs its archives as
    # lib*-static.a: build the static ones alone and install them under the
    # names the .pc files (and libjxl) link with.
    cmake_configure "$s" "$b" -DBROTLI_DISABLE_TESTS=ON
    cmake --build "$b" -j "$JOBS" \
        --target brotlicommon-static brotlidec-static brotlienc-static
    install -d "$STAGE/include/brotli"
    install -m644 "$s"/c/include/brotli/*.h "$STAGE/include/brotli/"
    for l in common dec enc; do
        install -m644 "$b/libbrotli$l-static.a" "$STAGE/lib/libbrotli$l.a"
        install -m644 "$b/libbrotli$l.pc" "$STAGE/lib/pkgconfig/"
    done
}

build_jxl() {
    local b=$BLD/jpeg-xl
    # Debian's source leaves out the bundled third_party trees: highway,
    # brotli and lcms2 (instead of skcms) come from the steps above.
    cmake_configure "${SRC[jpeg-xl]}" "$b" \
        -DJPEGXL_ENABLE_TOOLS=OFF -DJPEGXL_ENABLE_BENCHMARK=OFF \
        -DJPEGXL_ENABLE_EXAMPLES=OFF -DJPEGXL_ENABLE_JNI=OFF \
        -DJPEGXL_ENABLE_SJPEG=OFF -DJPEGXL_ENABLE_OPENEXR=OFF \
        -DJPEGXL_ENABLE_PLUGINS=OFF -DJPEGXL_ENABLE_MANPAGES=OFF \
        -DJPEGXL_ENABLE_DOXYGEN=OFF -DJPEGXL_ENABLE_FUZZERS=OFF \
        -DJPEGXL_ENABLE_DEVTOOLS=OFF -DJPEGXL_ENABLE_VIEWERS=OFF \
        -DJPEGXL_ENABLE_TCMALLOC=OFF -DJPEGXL_ENABLE_COVERAGE=OFF \
        -DJPEGXL_ENABLE_SKCMS=OFF -DJPEGXL_BUNDLE_SKCMS=OFF \
        -DJPEGXL_ENABLE_TRANSCODE_JPEG=ON -DJPEGXL_STATIC=OFF \
        -DJPEGXL_WARNINGS_AS_ERRORS=OFF \
        -DJPEGXL_FORCE_SYSTEM_BROTLI=ON -DJPEGXL_FORCE_SYSTEM_HWY=ON \
        -DJPEGXL_FORCE_SYSTEM_LCMS2=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON
    cmake_install "$b"
    # The decoder-only archive repeats libjxl.a's symbols.
    rm -f "$STAGE/lib/libjxl_dec.a"
    # JPEG reconstruction must be in: JxlEncoderAddJPEGFrame is always
    # declared, but it works only with the transcoding code built.
    ! grep -q 'JPEGXL_ENABLE_TRANSCODE_JPEG=0' "$b/build.ninja" ||
        die "libjxl was configured without JPEG transcoding"
    has_symbol "$STAGE/lib/libjxl.a" 'T JxlEncoderAddJPEGFrame$' ||
        die "libjxl.a has no JPEG recompression"
}

build_libraw() {
    local s=${SRC[libraw]} b=$BLD/libraw src obj
    # LGPL/CDDL: a DLL of its own, built from the library's sources as listed
    # in its Makefile.am (no samples), thread-safe (no LIBRAW_NOTHREADS), no
    # OpenMP, with libjpeg (lossy DNG), zlib (deflate DNG) and lcms2 linked in.
    mkdir -p "$b"
    local -a objs=() srcs=()
    local -a flags=($OPT $SECTIONS -w -I"$s" -I"$STAGE/include"
                    -DUSE_JPEG -DUSE_JPEG8 -DUSE_ZLIB -DUSE_LCMS2)
    mapfile -t srcs < <(awk '/^lib_libraw_a_SOURCES/ {on = 1}
                             on {for (i = 1; i <= NF; i++) if ($i ~ /\.cpp$/) print $i
                                 if ($0 !~ /\\$/) on = 0}' "$s/Makefile.am")
    [[ ${#srcs[@]} -gt 40 ]] || die "cannot read LibRaw's source list"
    for src in "${srcs[@]}"; do
        obj=$b/$(tr / _ <<<"${src%.cpp}").o
        objs+=("$obj")
        "$CXX_BIN" "${flags[@]}" -c "$s/$src" -o "$obj" &
        while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || true; done
    done
    wait
    need "${objs[@]}"
    mkdir -p "$STAGE/bin" "$STAGE/include/libraw"
    # Only the C API is exported (libraw_*): the C++ class would drag the
    # standard library's template instances into the import library.
    {
        echo "LIBRARY libraw_r.dll"
        echo "EXPORTS"
        ${HOST}-nm -g --defined-only "${objs[@]}" |
            awk '$2 == "T" && $3 ~ /^libraw_/ {print $3}' | sort -u
    } >"$b/libraw_r.def"
    "$CXX_BIN" -shared -o "$STAGE/bin/libraw_r.dll" "$b/libraw_r.def" "${objs[@]}" \
        -Wl,--out-implib,"$STAGE/lib/libraw_r.dll.a" \
        -L"$STAGE/lib" -ljpeg -llcms2 -lz -lws2_32 $SHARED_LDFLAGS
    install -m644 "$s"/libraw/*.h "$STAGE/include/libraw/"
    has_symbol "$STAGE/lib/libraw_r.dll.a" ' T libraw_dcraw_process$' ||
        die "libraw_r.dll does not export the C API"
}

step zlib          build_zlib
step libdeflate    build_deflate
step libjpeg-turbo build_jpeg
step libpng1.6     build_png
step tiff          build_tiff
step giflib        build_gif
step libwebp       build_webp
step openjpeg2     build_openjpeg
step freetype      build_freetype
step lcms2         build_lcms2
step dav1d         build_dav1d
step aom           build_aom
step libde265      build_de265
step libheif       build_heif
step expat         build_expat
step highway       build_hwy
step brotli        build_brotli
step jpeg-xl       build_jxl
step libraw        build_libraw

# --------------------------------------------------------------------------
# Delay-load import libraries of the DLLs, and the licence notices
# --------------------------------------------------------------------------
# dlltool makes the delay-load library from a .def file: the DLL's own
# export table, read back with objdump.
delay_lib() {
    local name=$1 dll=$STAGE/bin/$1.dll def=$WORK/$1.def
    need "$dll" "$STAGE/lib/$name.dll.a"
    {
        echo "LIBRARY $name.dll"
        echo "EXPORTS"
        ${HOST}-objdump -p "$dll" |
            awk '/\[Ordinal\/Name Pointer\] Table/ {t = 1; next}
                 t && /^[ \t]*\[/ {print $NF; next} {t = 0}'
    } >"$def"
    [[ $(wc -l <"$def") -gt 2 ]] || die "$name.dll exports nothing"
    ${HOST}-dlltool --input-def "$def" --dllname "$name.dll" \
        --output-delaylib "$STAGE/lib/$name.delay.a"
    # Nothing but Windows' own DLLs and the other shared libraries may be imported.
    local imports allowed='kernel32|msvcrt|user32|advapi32|ws2_32|bcrypt|ole32|shell32' other
    for other in "${SHARED_LIBS[@]}"; do allowed+="|${other,,}"; done
    imports=$(${HOST}-objdump -p "$dll" | awk '/DLL Name:/ {print tolower($3)}' |
              grep -Ev "^($allowed)\\.dll$" || true)
    [[ -z $imports ]] || die "$name.dll needs $imports"
}

# The debian/copyright file of a source package, from its Debian tarball.
source_copyright() {
    local pkg=$1 tarball
    tarball=$(ls "$BASE/sources/${pkg}_$(strip_epoch "${VERSION[$pkg]}")".debian.tar.* 2>/dev/null | head -n 1)
    [[ -n $tarball ]] || die "no Debian tarball of $pkg"
    tar -xOf "$tarball" debian/copyright
}

write_notices() {
    local pkg name
    echo "Third-party software in Velumo"
    echo "=============================="
    echo
    echo "Velumo for Windows is built with the libraries below, from Debian's source"
    echo "packages of the versions named, with Debian's patches. Each section is the"
    echo "package's own copyright and licence file (debian/copyright)."
    echo
    echo "These libraries are licensed under the GNU Lesser General Public License and"
    echo "ship as DLLs beside velumo.exe, so that you can replace them with your own"
    echo "build of the same library (the source is in the Debian source package named):"
    for name in "${SHARED_LIBS[@]}"; do echo "  $name.dll"; done
    echo "Everything else is linked into the programs."
    echo
    for pkg in "${PACKAGES[@]}"; do
        printf '\n==== %s %s (Debian source package) ====\n\n' "$pkg" "${VERSION[$pkg]}"
        source_copyright "$pkg"
    done
    for pkg in "${RUNTIME_DOCS[@]}"; do
        printf '\n==== %s %s (MinGW-w64 runtime, Debian package) ====\n\n' "$pkg" \
            "$(dpkg-query -W -f '${Version}' "$pkg")"
        cat "/usr/share/doc/$pkg/copyright"
    done
}

say "delay-load libraries and notices"
for lib in "${SHARED_LIBS[@]}"; do delay_lib "$lib"; done
write_notices >"$STAGE/third-party-notices.txt"

# --------------------------------------------------------------------------
# Tidy, verify, stamp, move into place
# --------------------------------------------------------------------------
say "verifying"
{
    # No programs, scripts, manuals or docs; no libtool archives.
    keep=()
    for lib in "${SHARED_LIBS[@]}"; do
        keep+=(! -name "$lib.dll" ! -name "$lib.dll.a")
        # The static archive a shared build may leave must not be linked by mistake.
        rm -f "$STAGE/lib/$lib.a"
    done
    find "$STAGE/bin" -mindepth 1 "${keep[@]}" -print -delete 2>/dev/null || true
    rm -rf "$STAGE/share/man" "$STAGE/share/doc" \
           "$STAGE/share/thumbnailers" "$STAGE/share/info"
    rmdir "$STAGE/share" 2>/dev/null || true
    find "$STAGE" -name '*.la' -delete
    # Static otherwise: drop any other import library or DLL that slipped in.
    find "$STAGE" \( -iname '*.dll' -o -iname '*.dll.a' \) "${keep[@]}" -print -delete
} >>"$LOG" 2>&1

for lib in "${REQUIRED_LIBS[@]}"; do
    need "$STAGE/lib/$lib"
done
for lib in "${SHARED_LIBS[@]}"; do
    need "$STAGE/bin/$lib.dll" "$STAGE/lib/$lib.dll.a" "$STAGE/lib/$lib.delay.a"
done
if [[ -n $(find "$STAGE" \( -iname '*.dll' -o -iname '*.dll.a' \) "${keep[@]}" -print -quit) ]]; then
    die "DLL or import library left in the prefix"
fi
need "$STAGE/third-party-notices.txt"
# A static link fails on a global symbol defined by two of the libraries
# (a bundled private copy of another one, typically). The C++ libraries
# (libheif, libde265) both hold instantiations of the standard library's
# templates (std::shared_ptr's control block, std::stringbuf ...): those sit
# in COMDAT sections, which the linker folds, so they are not counted; so do
# MinGW's inline C++ overloads of printf and snprintf (libhwy, libjxl).
dups=$(for lib in "${REQUIRED_LIBS[@]}"; do
           ${HOST}-nm -g --defined-only "$STAGE/lib/$lib" 2>/dev/null |
               awk -v l="$lib" 'NF == 3 && $2 ~ /^[TDBRC]$/ && $3 !~ /^\.refptr\./ &&
                                $3 !~ /^_Z(Z?N|T[ISV])?St/ &&
                                $3 !~ /^_Z[0-9]+v?(s|sn|f)?printf/ {print $3, l}' |
               sort -u
       done | sort |
       awk '{n[$1]++; w[$1] = w[$1] " " $2} END {for (s in n) if (n[s] > 1) print s ":" w[s]}')
if [[ -n $dups ]]; then
    printf '%s\n' "$dups" >>"$LOG"
    die "symbols defined in more than one library: $(head -n 5 <<<"$dups" | tr '\n' ' ')"
fi

# Every -I/-L directory a .pc file hands out must be inside the prefix.
for pc in "$STAGE"/lib/pkgconfig/*.pc; do
    mod=$(basename "$pc" .pc)
    flags=$(pkg-config --static --cflags-only-I --libs-only-L "$mod") ||
        die "pkg-config cannot resolve $mod"
    for flag in $flags; do
        dir=${flag#-[IL]}
        [[ $dir == "$STAGE"/* && -d $dir ]] || die "$mod.pc points at $dir"
    done
done

# Defines a consumer of the static builds needs, where pkg-config users
# will see them.
add_cflags() {
    local pc=$STAGE/lib/pkgconfig/$1 def=$2
    [[ -f $pc ]] || die "missing $pc"
    grep -q -- "$def" "$pc" || sed -i "s|^Cflags:\(.*\)$|Cflags:\1 $def|" "$pc"
}
add_cflags libopenjp2.pc -DOPJ_STATIC
add_cflags expat.pc -DXML_STATIC
add_cflags libjxl.pc -DJXL_STATIC_DEFINE
add_cflags libjxl_threads.pc -DJXL_THREADS_STATIC_DEFINE

# The prefix was installed under the scratch dir: point the text files
# (.pc, CMake package files) at its final location.
{ grep -rlIF -- "$STAGE" "$STAGE" || true; } | while read -r f; do
    sed -i "s|$STAGE|$PREFIX|g" "$f"
done

printf '%s\n' "$VERSIONS_TXT" >"$STAGE/versions.txt"
printf '%s\n' "$TOOLCHAIN_TXT" >"$STAGE/toolchain.txt"
printf 'key=%s\nbuilt=%s\nseconds=%s\n' "$KEY" "$(date -u +%FT%TZ)" \
    "$((SECONDS - T_START))" >"$STAGE/.complete"

mv -T "$STAGE" "$PREFIX"
rm -rf "$WORK"
point_current

# Keep the three newest prefixes (other checkouts may still use them).
find "$BASE" -mindepth 2 -maxdepth 2 -name .complete -printf '%T@ %h\n' |
    sort -rn | tail -n +4 | cut -d' ' -f2- |
    while read -r old; do
        [[ $old == "$PREFIX" || -L $old ]] && continue
        say "removing old prefix $old"
        rm -rf "$old" "$BASE/logs/$(basename "$old").log"
    done
say "done in $((SECONDS - T_START)) s: $(du -sh "$PREFIX" | cut -f1)"
trap - EXIT
echo "$PREFIX"
