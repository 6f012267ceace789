# The codec libraries behind src/imaging, as one interface target: velumo_codec_libs.
#  - native builds use Debian's -dev packages through pkg-config;
#  - the MinGW build links the static libraries that scripts/build-mingw-deps.sh
#    builds from Debian's source packages into a cache outside the tree.
add_library(velumo_codec_libs INTERFACE)

if(WIN32)
  if(NOT VELUMO_DEPS_PREFIX)
    if(DEFINED ENV{VELUMO_DEPS_PREFIX})
      set(_prefix "$ENV{VELUMO_DEPS_PREFIX}")
    elseif(DEFINED ENV{VELUMO_CACHE})
      set(_prefix "$ENV{VELUMO_CACHE}/mingw-deps/current")
    else()
      set(_prefix "$ENV{HOME}/.cache/velumo/mingw-deps/current")
    endif()
    set(VELUMO_DEPS_PREFIX "${_prefix}" CACHE PATH "Prefix of the MinGW codec libraries")
  endif()
  if(NOT EXISTS "${VELUMO_DEPS_PREFIX}/lib/libz.a")
    message(FATAL_ERROR "MinGW codec libraries not found in ${VELUMO_DEPS_PREFIX}; "
                        "run scripts/build-mingw-deps.sh first")
  endif()
  # Order matters for static linking: users before what they use.
  set(_libs heif de265 aom dav1d tiff webpmux webpdemux webp openjp2 png16 jpeg gif freetype lcms2 expat z)
  foreach(_lib IN LISTS _libs)
    set(_path "${VELUMO_DEPS_PREFIX}/lib/lib${_lib}.a")
    if(_lib STREQUAL "png16" AND NOT EXISTS "${_path}")
      set(_path "${VELUMO_DEPS_PREFIX}/lib/libpng.a")
    endif()
    if(NOT EXISTS "${_path}")
      message(FATAL_ERROR "missing ${_path}")
    endif()
    target_link_libraries(velumo_codec_libs INTERFACE "${_path}")
  endforeach()
  file(GLOB _opj_include LIST_DIRECTORIES true "${VELUMO_DEPS_PREFIX}/include/openjpeg-*")
  target_include_directories(velumo_codec_libs SYSTEM INTERFACE "${VELUMO_DEPS_PREFIX}/include"
                             "${VELUMO_DEPS_PREFIX}/include/freetype2" ${_opj_include})
  target_compile_definitions(velumo_codec_libs INTERFACE OPJ_STATIC LIBHEIF_STATIC_BUILD
                                                         LIBDE265_STATIC_BUILD XML_STATIC
                                                         CMS_NO_REGISTER_KEYWORD=1)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELUMO_PC REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg libtiff-4 libwebp libwebpmux libwebpdemux libopenjp2 libheif libde265
    freetype2 expat lcms2)
  find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
  find_library(GIF_LIBRARY gif REQUIRED)
  target_link_libraries(velumo_codec_libs INTERFACE PkgConfig::VELUMO_PC ${GIF_LIBRARY})
  target_include_directories(velumo_codec_libs SYSTEM INTERFACE ${GIF_INCLUDE_DIR})
endif()
