# Build settings and helper functions shared by every folder.
#
#   tvx_add_dll(TARGET OUTPUT_NAME name [DEF file.def] [RC file.rc]
#               SOURCES ... [LINK ...])
#       A Windows DLL with the deliverable's file name (no "lib" prefix).
#   tvx_add_test(TARGET SOURCES ... [LINK ...] [LABELS ...] [RC file.rc])
#       A GoogleTest executable; CTest runs it under Wine on the x86_64 build,
#       in the emulated 32-bit machine on the i686 build, and directly (with
#       sanitizers) in the native build.
#   tvx_test_support(TARGET)
#       A folder's own test-support library compiled as the test programs are.
#
# What each build compiles (see ARCHITECTURE.md, "Builds"):
#   x86_64  every target: deliverables, tests, benchmarks and tools;
#   i686    the deliverables and the test programs it runs; benchmarks, tools
#           and the programs of host-side test scripts are not built;
#   native  the portable libraries and their tests (the top CMakeLists.txt
#           picks the folders); no benchmarks or tools.
# A benchmark or tool is an executable whose sources sit in a bench/, tools/
# or tests/ folder and that no test runs; in the i686 and native builds it is
# left out of "all" (it is still built when something built needs it).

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
# Debugging information costs a third of each compile and most of each link;
# CI's builds leave it out (scripts/common.sh), developers' builds keep it.
# The sanitizer build keeps line tables so that its reports name lines.
option(TVX_DEBUG_INFO "Compile with debugging information" ON)
if(NOT TVX_DEBUG_INFO)
  if(TVX_SANITIZE)
    set(tvx_debug_flag -g1)
  else()
    set(tvx_debug_flag "")
  endif()
  foreach(lang C CXX)
    foreach(config RELWITHDEBINFO DEBUG)
      string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " ${tvx_debug_flag} "
             CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# The native build links with LLVM's lld where it is installed (Debian's lld
# package), which links its test programs in a fraction of GNU ld's time.
# MinGW's GCC always runs the GNU ld it was configured with, so the two
# Windows builds link with GNU ld. TVX_LLD=OFF links the native build with
# GNU ld too.
option(TVX_LLD "Link the native build with LLVM's lld where it is installed" ON)
if(TVX_LLD AND NOT WIN32)
  find_program(TVX_LLD_PROGRAM NAMES ld.lld)
  if(TVX_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# True on the 32-bit target, whose record layouts the static_asserts pin.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TVX_ILP32 ON)
else()
  set(TVX_ILP32 OFF)
endif()

if(TVX_ILP32)
  # Floating point in SSE2 registers on the 32-bit target, as on the 64-bit
  # one: float and double arithmetic round as they do there (x87 registers
  # would carry 64-bit mantissas between operations), so both builds give the
  # same results and the tests compare them exactly. The 32-bit build thus
  # needs a processor with SSE2.
  # Callers on this target keep the stack only 4-byte aligned (the system's
  # convention: exports, callbacks, window procedures and thread entry points
  # are all entered that way). Every function that needs a 16-byte aligned
  # frame for SSE values realigns it on entry; MinGW's compiler does so by
  # default once SSE is on, the option says it outright.
  add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

if(WIN32)
  enable_language(RC)
  # The resource compiler's preprocessor lists the files a script includes
  # (string tables, artwork), so a change to one rebuilds the resources.
  set(CMAKE_DEPFILE_FLAGS_RC
      "--preprocessor-arg=-MD --preprocessor-arg=-MF --preprocessor-arg=<DEP_FILE> --preprocessor-arg=-MT --preprocessor-arg=<OBJECT>")
  set(CMAKE_RC_DEPFILE_FORMAT gcc)
  # Every DLL and EXE must run with nothing beside it: the runtime libraries
  # (libgcc, libstdc++, winpthread) are linked in.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  if(TVX_ILP32)
    # These machines run no 32-bit code: the tests run in an emulated
    # machine (scripts/i686-vm.sh), which `i686-vm.sh ctest` boots once for
    # a whole run; this emulator replays what that run brought back.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/i686-vm.sh exec)
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix)
  endif()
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
    # -O1, the level AddressSanitizer is made for: the optimiser folds fewer
    # checks away, and instrumented code compiles in half the time of -O2
    # (test files most of all). A folder's own -O option still wins.
    foreach(lang C CXX)
      foreach(config RELWITHDEBINFO RELEASE)
        string(REGEX REPLACE "(^| )-O[0-9s]( |$)" " -O1 " CMAKE_${lang}_FLAGS_${config}
               "${CMAKE_${lang}_FLAGS_${config}}")
      endforeach()
    endforeach()
  endif()
  # Built from source so that it carries the same sanitizer flags.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # GoogleTest looks for a Python interpreter for its own tests, which are
  # not built here; the search runs the interpreter half a dozen times, most
  # of the configure's time where python3 is a version manager's shim.
  set(CMAKE_DISABLE_FIND_PACKAGE_Python ON)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  unset(CMAKE_DISABLE_FIND_PACKAGE_Python)
endif()

# The product code of the Windows folders (libraries, programs and
# benchmarks) shares one precompiled header per build: the system's headers
# and the standard headers most of that code uses, which a unity batch
# otherwise reads and parses anew each time (windows.h alone takes a few
# seconds). Made once for the whole build with the build's own options; a
# target with optimisation, machine or code-generation options of its own
# (which a precompiled header must share) parses the headers itself. The test
# programs have their own (_tvx_test_pch).
set(TVX_WINDOWS_PCH_HEADERS
  <windows.h> <commctrl.h>
  <algorithm> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <string> <thread> <utility> <vector>)

function(_tvx_product_pch_all)
  if(NOT WIN32 OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  _tvx_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(users "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^tvx_test(_windows)?_pch$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${dir}" NORMALIZE ours)
    _tvx_windows_folder(${dir} windows)
    get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    if(NOT ours OR NOT windows OR reuse OR own)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(options AND options MATCHES "(^|;)(-[Ofm]|\\$<)")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    list(APPEND users ${target})
  endforeach()
  if(NOT users)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/tvx_windows_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own object.\n")
  add_library(tvx_windows_pch OBJECT EXCLUDE_FROM_ALL ${source})
  target_precompile_headers(tvx_windows_pch PRIVATE ${TVX_WINDOWS_PCH_HEADERS})
  foreach(target IN LISTS users)
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM tvx_windows_pch)
    add_dependencies(${target} tvx_windows_pch)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tvx_product_pch_all)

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

# tvx_host_tool(TOOL SOURCES ... [OPTIONS ...] [DEPENDS ...]): a program
# for the build host (an artwork or data generator), compiled by the host's
# compiler file by file through the build's compiler launcher (the compiler
# cache), then linked. Each tree and each build would otherwise compile it
# anew: a compile of several files into one program is one the cache cannot
# keep. OPTIONS are the compile options; DEPENDS the headers it includes.
function(tvx_host_tool tool)
  cmake_parse_arguments(H "" "" "SOURCES;OPTIONS;DEPENDS" ${ARGN})
  find_program(TVX_HOST_CXX NAMES c++ g++ REQUIRED)
  get_filename_component(name ${tool} NAME)
  set(objects "")
  foreach(source IN LISTS H_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.dir/${object_name}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${TVX_HOST_CXX} -std=c++17 ${H_OPTIONS}
              -c ${source} -o ${object}
      DEPENDS ${source} ${H_DEPENDS}
      COMMENT "Building ${relative} for the build host"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${tool}
    COMMAND ${TVX_HOST_CXX} ${objects} -o ${tool}
    DEPENDS ${objects}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    COMMENT "Linking ${name} for the build host"
    VERBATIM)
endfunction()

# The test programs' own sources (test bodies, fixtures, expected values) are
# compiled for a quick build rather than for speed: -Og compiles them in about
# half the time of -O2 (and of -O1 with the sanitizers), and what a test
# spends its time in, the libraries and programs under test, keeps the
# build's level. The precompiled header is made with the same level, which
# its users must share. TVX_TEST_OPTIMISATION="" keeps the build's.
set(TVX_TEST_OPTIMISATION "-Og" CACHE STRING
    "Optimisation option of the test programs' own sources (empty: the build's)")

function(_tvx_test_optimisation target)
  if(TVX_TEST_OPTIMISATION)
    target_compile_options(${target} PRIVATE ${TVX_TEST_OPTIMISATION})
  endif()
endfunction()

# Every test program shares one precompiled header of GoogleTest, which makes
# up much of what a small test file costs to compile. GoogleMock stays out:
# few tests use it, and every file would pay for its templates. Named by
# <...>, so the generated header holds no path of the checkout and the
# compiler cache serves it to any clone. Made by the first tvx_add_test;
# CMAKE_DISABLE_PRECOMPILE_HEADERS turns it off.
# The tests of the Windows folders (those not in TVX_PORTABLE_FOLDERS, whose
# code is written against the system's headers) share a second one that
# holds the system's headers too (TVX_WINDOWS_PCH_HEADERS, below): windows.h
# alone costs a test file as much to read as GoogleTest does.
function(_tvx_test_pch pch)
  if(TARGET ${pch})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${pch}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own object.\n")
  add_library(${pch} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${pch} PRIVATE GTest::gmock GTest::gtest)
  _tvx_test_optimisation(${pch})
  set(headers <gtest/gtest.h>)
  if(pch STREQUAL "tvx_test_windows_pch")
    list(APPEND headers ${TVX_WINDOWS_PCH_HEADERS})
  endif()
  target_precompile_headers(${pch} PRIVATE ${headers})
endfunction()

# Whether the folder DIR holds Windows code: it is neither one of
# TVX_PORTABLE_FOLDERS (the top CMakeLists.txt) nor below one.
function(_tvx_windows_folder dir out)
  set(windows OFF)
  if(WIN32)
    set(windows ON)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${dir})
    foreach(folder IN LISTS TVX_PORTABLE_FOLDERS)
      if(relative STREQUAL folder OR relative MATCHES "^${folder}/")
        set(windows OFF)
      endif()
    endforeach()
  endif()
  set(${out} ${windows} PARENT_SCOPE)
endfunction()

# The precompiled header a test program or test-support library of the
# current folder reuses.
function(_tvx_reuse_test_pch target)
  _tvx_windows_folder(${CMAKE_CURRENT_SOURCE_DIR} windows)
  if(windows)
    set(pch tvx_test_windows_pch)
  else()
    set(pch tvx_test_pch)
  endif()
  _tvx_test_pch(${pch})
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# A test-support library of a folder's own that shares the test programs'
# precompiled header, and so their optimisation level.
function(tvx_test_support target)
  _tvx_test_optimisation(${target})
  _tvx_reuse_test_pch(${target})
endfunction()

function(tvx_add_test target)
  cmake_parse_arguments(T "" "RC" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES} ${T_RC})
  target_link_libraries(${target} PRIVATE ${T_LINK} GTest::gmock GTest::gtest_main)
  _tvx_test_optimisation(${target})
  _tvx_reuse_test_pch(${target})
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${target} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# Makes the target depend on those of the named targets this build has: the
# programs a test or benchmark starts and the libraries it loads by file
# name, which nothing links. A build without one still builds the target
# (the tests that need it skip). Which targets the build has is known once
# every folder is configured: a program may be defined in a folder after
# the folder of its tests.
function(tvx_build_first target)
  if(ARGN)
    list(JOIN ARGN " " needed)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tvx_build_first_now [[${target}]] ${needed})")
  endif()
endfunction()

function(_tvx_build_first_now target)
  foreach(needed ${ARGN})
    if(TARGET ${needed})
      add_dependencies(${target} ${needed})
    endif()
  endforeach()
endfunction()

# A test program that works windows under the desktop: the folder's test
# main and the sources, linked with the UI driver, the folder's tests and
# INCLUDES on its include path; NEEDS names the programs and libraries it
# starts or loads (tvx_build_first); LOCK the resources it holds while it
# runs (by default the desktop, the data folder and the scanner library).
function(tvx_add_desktop_test name)
  cmake_parse_arguments(W "" "RC" "SOURCES;LINK;NEEDS;INCLUDES;LOCK" ${ARGN})
  if(NOT W_LOCK)
    set(W_LOCK desktop homepath tvxlib)
  endif()
  tvx_add_test(${name}
    RC ${W_RC}
    SOURCES tests/TestMain.cpp ${W_SOURCES}
    LINK ${W_LINK} tvx::uitest)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${W_INCLUDES})
  tvx_build_first(${name} ${W_NEEDS})
  set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${W_LOCK}")
endfunction()

# The 32-bit tests CI runs in the emulated machine, chosen to cover every
# deliverable within CI's time (floating point runs there about nine times
# slower than here, integer code near native speed): a test's name, or
# NAME=PROGRAM:FILTER for a part of a test program that CI runs on its own.
# Labelled "i686-ci"; `TVX_I686_ALL=1 scripts/test-all.sh` runs every test.
set(TVX_I686_CI_TESTS
  interface_tests           # every shared record and callback across a DLL boundary
  stack_alignment_tests     # the processing exports entered on a 4-byte aligned stack
  transport_tests
  base_e2e                  # the base library against the simulated scanner
  # the base library's exports at their ordinals (the push-button calls 31
  # to 34 named through the linker's stdcall fix-up, called as a caller
  # calls them) and its device lock, in one process and through the DLL's
  # shared section between two
  base_library_tests
  scanlib_e2e               # the scanner library against the base library and the simulator
  dvex_tests                # defect removal
  # the restoration engine's passes and kernel sets; one pass with eight
  # workers runs their kernels on 32-bit threads' stacks, and the pool's
  # other tests (held and aborted workers, failed writes, the same output
  # and statistics from one worker or eight: no code of the target's own,
  # most of the emulated machine's time) run in the x86_64 build only
  "morv_whole_engine_i686=morv_engine_tests:WholeEngine*:KernelSetSelection.*-WholeEngine.HeldWorkers*:WholeEngine.EightWorkersGiveTheStatistics*:WholeEngine.TheOutputGoesOutInTheSameWrites*:WholeEngine.AbortBetweenSlices*:WholeEngine.AFailedWrite*"
  "lumo_kernel_sets_i686=lumo_kernels_tests:SelfVerify.*:KernelTable.*:ScalarSets*"
  app_imaging_kernels_tests # the main program's vector kernels under both kernel sets
  # the main program's scanner binding, registry and records
  "app_scanning_i686=app_scanning_tests:*"
  # the easy-mode program's and the launcher's stored records and their
  # scan parameters on the 32-bit target
  "easy_records_i686=easy_core_tests:EasyRecords.*:WizardSettings.*:EasyScanParams.*"
  "launcher_records_i686=launcher_core_tests:LauncherFrameSetting.*:LauncherFrames.*:LauncherPreferences.*:LauncherBinding.*"
  tqknor_tests              # colour management
  pbrelnik_tests            # enhancement
  installer_tests
  tiff_gex_tests jpeg_gex_tests bmp_gex_tests bmp_gim_tests   # the export and import plug-ins
)
# ci: the i686 build compiles only the test programs of CI's tests; all: every
# test program (developers' builds, TVX_I686_ALL=1).
set(TVX_I686_TESTS all CACHE STRING "32-bit test programs to build: all or ci")

# Seconds the tests take under Wine (measured by scripts/test-costs.sh and
# CTest's own record; a sharded program's figure is the sum of its shards),
# so that CTest starts the longest first in a new build folder, as CI's
# fresh clone has (afterwards it keeps its own record). A test without a
# figure starts after every test that has one: a long test left out of this
# list ends the run alone, as the restored-defect scan tests and the
# launcher's did.
set(TVX_TEST_COSTS
  app_session_damaged_files_settings=340 app_session_damaged_files_special=380 app_session_negative_strip=80 app_session_negative_slides=80
  app_session_mono_strip=80 app_session_mono_slides=80 app_session_positive_slides=80 app_session_easy_slides=80
  launcher_batch_pictures=60
  easy_output_positive_strip=80 easy_output_negative_strip=75 easy_output_mono_strip=70
  easy_output_positive_slides=80 easy_output_negative_slides=80 easy_output_mono_slides=75
  launcher_batch_positive_strip=80 launcher_batch_mono_strip=100 launcher_batch_positive_slides=55
  launcher_batch_negative_slides=80 launcher_batch_mono_slides=55
  scanlib_scan_e2e=900 base_tests=300 app_ui_index_tests=260 app_ui_tests=240
  app_ui_panel_tests=210 scanlib_tests=210 app_ui_crop_tests=180 easy_pages_tests=150
  scanlib_restored_defect_tests=145 easy_output_walk=110 app_scanning_e2e=100 easy_app_tests=100
  easy_ui_tests=90 app_session=80 easy_wizard_walk=80 app_ui_correction_tests=80
  easy_print_tests=80 app_ui_controls_tests=60 launcher_core_tests=60 installer_tests=60
  framework_tests=60 easy_res_tests=60 app_scanning_tests=60 launcher_batch_e2e=70
  easy_core_tests=50 easy_output_tests=50 app_res_tests=50 base_whole_frame=50
  app_session_check_tests=120 launcher_batch_settings_e2e=40 launcher_app_tests=40
  scanlib_restoration_tests=30 easy_core_e2e=30 scanlib_e2e=30 tqknor_reference_check=30
  launcher_batch_tests=30 launcher_batch_detail_tests=30 jpeg_gex_readers=20 app_imaging_tests=20
  launcher_palettes_tests=15 synthetic_film_tests=15 bmp_gex_readers=12 image_bmp_identify=10
  tiff_gex_readers=9 bmp_gim_readers=8 morv_engine_tests=6 bmp_gex_tests=5 lumo_kernels_tests=5)

# Test programs that open the simulated scanner through the programs' own
# code and test nothing of the firmware download: the simulator reports
# downloads off for them (QS_SIMULATED_DOWNLOAD=0, as the scanner libraries'
# own tests set it), so the base library's check at each first information
# query ends at once instead of looking for an image and letting the device
# settle for three seconds, which every opening of the scanner paid.
set(TVX_TESTS_WITHOUT_DOWNLOAD
  app_ui_tests app_ui_index_tests app_scanning_tests app_scanning_i686 app_scanning_e2e easy_core_tests easy_core_e2e)

# Every test spares the simulated scanner the base library's settle pauses
# (three seconds after a firmware check and after the carriage went home,
# one before calibration): QS_SIMULATED_SETTLE_MS=0, which the base library
# honours only while the simulated scanner is in use. These sleeps made up
# much of the scan tests' time, and other threads' polls during them much of
# their processor time. A test that needs the real pauses is listed here.
set(TVX_TESTS_WITH_SETTLES)

# Test programs that run longest under Wine, each split into that many
# CTest entries (GoogleTest's shards: the first keeps the test's name, the
# others are NAME_shard1 and on), so that they run side by side; between
# them the shards run every test of the program once.
set(TVX_TEST_SHARDS scanlib_scan_e2e=4 base_tests=3 scanlib_tests=2 app_session_check_tests=3)

# Single long tests that run as CTest entries of their own on the x86_64
# build, beside the rest of their program: NEW-NAME=TEST:PATTERN, where TEST
# names a --gtest_filter on its command line (the pattern is added to its
# negative part, so the test still runs once). A test that takes minutes in
# one shard would otherwise set the end of the whole run. The new entry takes
# the test's properties.
set(TVX_TESTS_APART)

# Every test is registered through here, tvx_add_test's and the folders' own
# add_test calls alike. It notes which programs tests run, so that the i686
# and native builds leave every other bench/, tools/ and tests/ executable out
# (below), gives CI's 32-bit tests their label and the longest tests their
# cost. On the i686 build only the build's own programs can run (in the
# emulated machine): a test whose command is a host script or tool runs on
# the x86_64 build and is disabled here (CTest lists it as not run).
function(add_test)
  if(ARGV0 STREQUAL "NAME")
    cmake_parse_arguments(PARSE_ARGV 0 A "COMMAND_EXPAND_LISTS" "NAME;WORKING_DIRECTORY"
                          "COMMAND;CONFIGURATIONS")
    set(name ${A_NAME})
    list(GET A_COMMAND 0 program)
  else()
    set(name ${ARGV0})
    set(program ${ARGV1})
  endif()
  set(runs_a_program OFF)
  if(TARGET ${program})
    get_target_property(type ${program} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(runs_a_program ON)
      set_property(GLOBAL APPEND PROPERTY TVX_TEST_PROGRAMS ${program})
    endif()
  endif()
  set(arguments ${ARGV})
  set(apart "")
  if(WIN32 AND NOT TVX_ILP32 AND runs_a_program AND ARGV0 STREQUAL "NAME")
    foreach(entry IN LISTS TVX_TESTS_APART)
      if(entry MATCHES "^([^=]+)=${name}:(.+)$")
        set(apart_name ${CMAKE_MATCH_1})
        set(pattern ${CMAKE_MATCH_2})
        set(found OFF)
        set(index 0)
        foreach(argument IN LISTS arguments)
          if(argument MATCHES "^--gtest_filter=(.*)$")
            set(filter ${CMAKE_MATCH_1})
            if(filter MATCHES "-")
              string(APPEND filter ":${pattern}")
            else()
              string(APPEND filter "-${pattern}")
            endif()
            list(REMOVE_AT arguments ${index})
            list(INSERT arguments ${index} "--gtest_filter=${filter}")
            set(found ON)
            break()
          endif()
          math(EXPR index "${index} + 1")
        endforeach()
        if(NOT found)
          message(FATAL_ERROR "${name}: a test run apart needs a --gtest_filter on the command line")
        endif()
        list(APPEND apart ${apart_name})
        set(command ${A_COMMAND})
        list(FILTER command EXCLUDE REGEX "^--gtest_filter=")
        _add_test(NAME ${apart_name} COMMAND ${command} --gtest_filter=${pattern})
      endif()
    endforeach()
  endif()
  _add_test(${arguments})
  foreach(entry IN LISTS TVX_TEST_COSTS)
    if(entry MATCHES "^${name}=(.*)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(name IN_LIST TVX_TESTS_WITHOUT_DOWNLOAD)
    # At the end of the folder, after the folder's own properties, and
    # before the shards below take them.
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND PROPERTY ENVIRONMENT QS_SIMULATED_DOWNLOAD=0)")
  endif()
  if(runs_a_program AND NOT name IN_LIST TVX_TESTS_WITH_SETTLES)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND PROPERTY ENVIRONMENT QS_SIMULATED_SETTLE_MS=0)")
  endif()
  if(WIN32 AND NOT TVX_ILP32 AND runs_a_program)
    set(shards 1)
    foreach(entry IN LISTS TVX_TEST_SHARDS)
      if(entry MATCHES "^${name}=([0-9]+)$" AND ARGV0 STREQUAL "NAME")
        set(shards ${CMAKE_MATCH_1})
        math(EXPR last "${shards} - 1")
        foreach(shard RANGE 1 ${last})
          set(args ${arguments})
          list(REMOVE_AT args 1)
          list(INSERT args 1 ${name}_shard${shard})
          _add_test(${args})
        endforeach()
      endif()
    endforeach()
    # At the end of the folder, after the folder's own properties.
    foreach(test IN LISTS apart)
      cmake_language(EVAL CODE
        "cmake_language(DEFER CALL _tvx_finish_apart_test [[${name}]] [[${test}]])")
    endforeach()
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL _tvx_finish_wine_test [[${name}]] ${shards})")
  endif()
  if(NOT TVX_ILP32)
    return()
  endif()
  if(NOT runs_a_program)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  elseif(name IN_LIST TVX_I686_CI_TESTS)
    set_property(GLOBAL APPEND PROPERTY TVX_I686_CI_PROGRAMS ${program})
    # Labelled at the end of the folder, after the folder's own properties
    # (the name is written into the call: a deferred call reads variables
    # when it runs).
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND PROPERTY LABELS i686-ci)")
  endif()
endfunction()

# Resource locks a folder gives its tests for what every program of one Wine
# prefix shares: "desktop" the X display, the Wine desktop and the
# foreground window and keyboard focus (window tests); "homepath" the
# product's HomePath registry value (tests that point it at a data folder
# of their own); "tvxlib" the scanner library's machine-wide semaphore,
# which admits one process at a time. On the x86_64 build such a test runs
# on a Wine machine that is its alone while it runs (scripts/wine-run: a
# copy of the prefix with its own wineserver and display), so these locks go
# and the tests run side by side: under scripts/wine-ctest.sh a machine of a
# pool that CTest hands out as the resource "machine" and that is kept
# between tests, otherwise one booted for the test. The emulated 32-bit
# machine keeps the locks.
set(TVX_MACHINE_LOCKS desktop homepath tvxlib)
# The shards of a test take its properties, and each its part of the tests.
function(_tvx_finish_wine_test name shards)
  set(tests ${name})
  if(shards GREATER 1)
    get_test_property(${name} COST cost)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE 1 ${last})
      set(test ${name}_shard${shard})
      list(APPEND tests ${test})
      foreach(property ENVIRONMENT LABELS TIMEOUT RESOURCE_LOCK WORKING_DIRECTORY
                       SKIP_RETURN_CODE FIXTURES_REQUIRED DEPENDS DISABLED)
        get_test_property(${name} ${property} value)
        if(NOT value STREQUAL "NOTFOUND")
          set_property(TEST ${test} PROPERTY ${property} ${value})
        endif()
      endforeach()
      if(cost)
        # Each shard slightly less, in order: the first starts first.
        math(EXPR shard_cost "${cost} / ${shards} - ${shard}")
        set_property(TEST ${test} PROPERTY COST ${shard_cost})
      endif()
    endforeach()
    if(cost)
      math(EXPR shard_cost "${cost} / ${shards}")
      set_property(TEST ${name} PROPERTY COST ${shard_cost})
    endif()
    set(shard 0)
    foreach(test IN LISTS tests)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                   GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${shard})
      math(EXPR shard "${shard} + 1")
    endforeach()
  endif()
  foreach(test IN LISTS tests)
    _tvx_machine_of_its_own(${test})
  endforeach()
endfunction()

# A test run apart takes the properties of the test it came from, a cost of
# its own, and a machine of its own as that test gets.
function(_tvx_finish_apart_test from name)
  foreach(property ENVIRONMENT LABELS TIMEOUT RESOURCE_LOCK WORKING_DIRECTORY
                   SKIP_RETURN_CODE FIXTURES_REQUIRED DEPENDS DISABLED)
    get_test_property(${from} ${property} value)
    if(NOT value STREQUAL "NOTFOUND")
      set_property(TEST ${name} PROPERTY ${property} ${value})
    endif()
  endforeach()
  foreach(entry IN LISTS TVX_TEST_COSTS)
    if(entry MATCHES "^${name}=(.*)$")
      set_tests_properties(${name} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
  _tvx_machine_of_its_own(${name})
endfunction()

function(_tvx_machine_of_its_own name)
  get_test_property(${name} RESOURCE_LOCK locks)
  if(NOT locks)
    return()
  endif()
  set(kept ${locks})
  list(REMOVE_ITEM kept ${TVX_MACHINE_LOCKS})
  if(kept STREQUAL locks)
    return()
  endif()
  set_property(TEST ${name} PROPERTY RESOURCE_LOCK ${kept})
  set_property(TEST ${name} PROPERTY RESOURCE_GROUPS machine:1)
  # A test that works no windows shares the run's display when it boots a
  # machine for itself alone.
  if(desktop IN_LIST locks)
    set(machine own)
  else()
    set(machine own-server)
  endif()
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT TVX_WINE_MACHINE=${machine})
endfunction()

function(_tvx_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tvx_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# CI's parts of 32-bit test programs, as tests of their own (labelled
# "i686-ci-part" too, so that a run of every test leaves them out).
function(_tvx_add_i686_ci_parts)
  foreach(entry IN LISTS TVX_I686_CI_TESTS)
    if(NOT entry MATCHES "^([^=]+)=([^:]+):(.+)$")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(program ${CMAKE_MATCH_2})
    set(filter ${CMAKE_MATCH_3})
    if(TARGET ${program})
      add_test(NAME ${name} COMMAND ${program} --gtest_filter=${filter})
      set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS "i686-ci;i686-ci-part")
      set_property(GLOBAL APPEND PROPERTY TVX_I686_CI_PROGRAMS ${program})
    endif()
  endforeach()
endfunction()

# At the end of the configuration: on the i686 and native builds, executables
# in bench/, tools/ or tests/ folders that no test runs (benchmarks, tools,
# programs of host-side test scripts) are left out of "all"; on an i686 build
# of CI's tests only, so are the test programs CI does not run; and so are
# the static libraries that nothing left in "all" links.
function(_tvx_finish_build)
  if(WIN32 AND NOT TVX_ILP32)
    return()
  endif()
  if(TVX_ILP32)
    _tvx_add_i686_ci_parts()
  endif()
  get_property(programs GLOBAL PROPERTY TVX_TEST_PROGRAMS)
  get_property(ci_programs GLOBAL PROPERTY TVX_I686_CI_PROGRAMS)
  _tvx_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    # A static or object library is built when something built links it:
    # one that only programs left out of "all" need (a test-support library
    # of a test this build does not run) is left out with them.
    if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      continue()
    endif()
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    if(target IN_LIST programs)
      if(TVX_ILP32 AND TVX_I686_TESTS STREQUAL "ci" AND NOT target IN_LIST ci_programs)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
      endif()
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    list(GET sources 0 first)
    cmake_path(ABSOLUTE_PATH first BASE_DIRECTORY ${dir})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${first})
    if(relative MATCHES "(^|/)(bench|tools|tests)/")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tvx_finish_build)
