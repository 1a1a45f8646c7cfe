# Build settings and helper functions shared by every folder.
#
#   tvx_add_dll(TARGET OUTPUT_NAME name [DEF file.def] [RC file.rc]
#               SOURCES ... [LINK ...])
#       A Windows DLL with the deliverable's file name (no "lib" prefix).
#   tvx_add_test(TARGET SOURCES ... [LINK ...] [LABELS ...] [RC file.rc])
#       A GoogleTest executable; CTest runs it under Wine on Windows builds
#       and directly (with sanitizers) in the native build.

include_guard(GLOBAL)
enable_testing()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

add_compile_options(-Wall -Wextra)

option(TVX_SANITIZE "Build with AddressSanitizer and UBSan (native build)" OFF)

# True on the 32-bit target, whose record layouts the static_asserts pin.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TVX_ILP32 ON)
else()
  set(TVX_ILP32 OFF)
endif()

if(WIN32)
  enable_language(RC)
  # Every DLL and EXE must run with nothing beside it: the runtime libraries
  # (libgcc, libstdc++, winpthread) are linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix)
  if(NOT TVX_DEPS_PREFIX)
    message(FATAL_ERROR "TVX_DEPS_PREFIX must name the cross-built dependency prefix "
                        "(scripts/setup.sh makes it)")
  endif()
  find_package(GTest CONFIG REQUIRED PATHS ${TVX_DEPS_PREFIX} NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)

  # The cross-built third-party libraries, static.
  foreach(dep jpeg lcms2 tiff)
    add_library(tvx::${dep} STATIC IMPORTED GLOBAL)
    set_target_properties(tvx::${dep} PROPERTIES
      IMPORTED_LOCATION ${TVX_DEPS_PREFIX}/lib/lib${dep}.a
      INTERFACE_INCLUDE_DIRECTORIES ${TVX_DEPS_PREFIX}/include)
  endforeach()
else()
  if(TVX_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  # Built from source so that it carries the same sanitizer flags.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The shared records and library interfaces.
add_library(tvx_interface INTERFACE)
target_include_directories(tvx_interface INTERFACE ${CMAKE_SOURCE_DIR}/include)
add_library(tvx::interface ALIAS tvx_interface)

function(tvx_add_dll target)
  cmake_parse_arguments(D "" "OUTPUT_NAME;DEF;RC" "SOURCES;LINK" ${ARGN})
  add_library(${target} SHARED ${D_SOURCES} ${D_DEF} ${D_RC})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${D_OUTPUT_NAME})
  if(D_DEF AND TVX_ILP32)
    # The .def files name exports undecorated; let ld match them to the
    # decorated __stdcall symbols on the 32-bit target.
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
  target_link_libraries(${target} PRIVATE ${D_LINK})
endfunction()

function(tvx_add_test target)
  cmake_parse_arguments(T "" "RC" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES} ${T_RC})
  target_link_libraries(${target} PRIVATE ${T_LINK} GTest::gmock GTest::gtest_main)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${target} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
