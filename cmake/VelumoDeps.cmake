# The codec libraries behind src/imaging, as one interface target: velumo_codec_libs.
#  - native builds use Debian's -dev packages through pkg-config;
#  - the MinGW build links the static libraries that scripts/build-mingw-deps.sh
#    builds from Debian's source packages into a cache outside the tree, and the LGPL
#    ones (VELUMO_SHARED_LIBS) as DLLs beside the programs, linked for delay-loading so that
#    velumo.exe starts without them and says which is missing (app/platform/shared_libraries).
#    velumo_ship_shared_libs(TARGET) copies the DLLs beside a program after it is built.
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
  # The LGPL libraries: DLLs, with the libraries they use linked into them.
  set(VELUMO_SHARED_LIBS libheif libraw_r)
  set(VELUMO_SHARED_DLLS "")
  foreach(_lib IN LISTS VELUMO_SHARED_LIBS)
    foreach(_path "${VELUMO_DEPS_PREFIX}/lib/${_lib}.delay.a" "${VELUMO_DEPS_PREFIX}/bin/${_lib}.dll")
      if(NOT EXISTS "${_path}")
        message(FATAL_ERROR "missing ${_path}; run scripts/build-mingw-deps.sh again")
      endif()
    endforeach()
    target_link_libraries(velumo_codec_libs INTERFACE "${VELUMO_DEPS_PREFIX}/lib/${_lib}.delay.a")
    list(APPEND VELUMO_SHARED_DLLS "${VELUMO_DEPS_PREFIX}/bin/${_lib}.dll")
  endforeach()
  # The names the program checks for at start.
  set(_names "")
  foreach(_lib IN LISTS VELUMO_SHARED_LIBS)
    string(APPEND _names "L\"${_lib}.dll\", ")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/velumo_shared_libraries.h CONTENT
       "// The DLLs that ship beside velumo.exe, generated from VELUMO_SHARED_LIBS.\n#pragma once\n#define VELUMO_SHARED_LIBRARIES ${_names}\n")
  set(VELUMO_NOTICES "${VELUMO_DEPS_PREFIX}/third-party-notices.txt")
  # Order matters for static linking: users before what they use.
  # dav1d and aom for AVIF sequences: velumo's own static copies. libheif.dll links its own
  # too but exports none of their symbols (only its plugins' C++ entry points), so nothing
  # clashes.
  set(_libs tiff webpmux webpdemux webp openjp2 png16 jpeg gif freetype
            jxl_threads jxl hwy brotlienc brotlidec brotlicommon lcms2 expat dav1d aom deflate z)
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
  target_compile_definitions(velumo_codec_libs INTERFACE OPJ_STATIC XML_STATIC CMS_NO_REGISTER_KEYWORD=1
                             JXL_STATIC_DEFINE JXL_THREADS_STATIC_DEFINE)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VELUMO_PC REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg libtiff-4 libwebp libwebpmux libwebpdemux libopenjp2 libheif libde265
    dav1d aom
    freetype2 expat lcms2 libjxl libjxl_threads libdeflate libraw_r)
  find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
  find_library(GIF_LIBRARY gif REQUIRED)
  target_link_libraries(velumo_codec_libs INTERFACE PkgConfig::VELUMO_PC ${GIF_LIBRARY})
  target_include_directories(velumo_codec_libs SYSTEM INTERFACE ${GIF_INCLUDE_DIR})
endif()

# velumo_ship_shared_libs(TARGET): the shared libraries beside TARGET's executable.
function(velumo_ship_shared_libs target)
  if(WIN32 AND VELUMO_SHARED_DLLS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELUMO_SHARED_DLLS} $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()
