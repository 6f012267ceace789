# Warnings for our own targets only; third-party code keeps its own flags.
add_library(velumo_warnings INTERFACE)
target_compile_options(velumo_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wno-missing-field-initializers>
  # Clang has no "local" level of -Wshadow; GCC's catches a lambda or block hiding a local.
  $<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CXX_COMPILER_ID:GNU>>:-Wshadow=local>
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string concatenation
  # (GCC bug 105651); the warning says nothing about our code there.
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-restrict>)

# One static executable on Windows: no libgcc/libstdc++/winpthread DLLs beside it.
if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Collects a folder's sources; new files are picked up at the next build.
function(velumo_glob_sources out_var)
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS ${ARGN})
  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()
