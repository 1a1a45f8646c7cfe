# The installed suite: one folder laid out as the programs expect their data
# folder (HomePath) to be. The three programs and the six libraries of the
# suite, the colour-management and enhancement libraries they link, and what
# they read from the data folder: the export plug-ins ("Exporter"), the
# scanner's colour profiles ("Profile"), the easy-mode skins ("EasyScan"),
# the easy-mode output sizes' Jobs ("Job\EasyScan") and the preferences
# folders. The launcher lies under the file name the installation support
# library registers, so a button press starts the launcher of this folder.
#
# These are plain install rules of the component "suite":
#     cmake --install BUILD --component suite --prefix FOLDER
# and the target tvx_suite (part of "all") refreshes <build>/suite with them
# on every build. A refresh writes only the suite's own files, and only those
# that changed: the preferences, caches, Master Setup folders and Jobs that
# the programs and the user keep in the folder are never in these rules, so
# they stay as they are.

set(TVX_SUITE_DIR ${CMAKE_BINARY_DIR}/suite CACHE INTERNAL "The installed suite that the build refreshes")
# Only the files that a refresh copies are named.
set(CMAKE_INSTALL_MESSAGE LAZY)

# Target, folder inside the suite: the programs and libraries at the top, the
# export plug-ins in "Exporter".
set(tvx_suite_binaries
  QS_Varo88_2 .
  QS_Varo88_2Easy .
  QS_Varo88_2Launcher .
  scanlib .
  base .
  transport .
  dvexqnt005 .
  morv_dll .
  Inst6812 .
  tqknor .
  pbrelnik .
  exporter_tiff Exporter
  exporter_jpeg Exporter
  exporter_bmp Exporter
  exporter_bmp_gim Exporter)
set(tvx_suite_targets "")
list(LENGTH tvx_suite_binaries count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET tvx_suite_binaries ${index} target)
  list(GET tvx_suite_binaries ${next} folder)
  # A build narrowed to some folders (TVX_ONLY) installs what it has.
  if(TARGET ${target})
    install(FILES $<TARGET_FILE:${target}> DESTINATION ${folder} COMPONENT suite)
    list(APPEND tvx_suite_targets ${target})
  endif()
endforeach()

if(TARGET tqknor_scanner_profiles)
  install(FILES ${CMAKE_BINARY_DIR}/bin/Profile/QNTV88_2N.icc ${CMAKE_BINARY_DIR}/bin/Profile/QNTV88_2P.icc
          DESTINATION Profile COMPONENT suite)
  list(APPEND tvx_suite_targets tqknor_scanner_profiles)
endif()
if(TARGET tvx_easy_skins)
  install(DIRECTORY ${TVX_EASY_SKIN_ROOT}/ DESTINATION EasyScan COMPONENT suite)
  list(APPEND tvx_suite_targets tvx_easy_skins)
endif()
file(GLOB tvx_suite_jobs ${PROJECT_SOURCE_DIR}/easy/data/Job/EasyScan/*.135 ${PROJECT_SOURCE_DIR}/easy/data/Job/EasyScan/*.APS)
if(TARGET QS_Varo88_2Easy AND tvx_suite_jobs)
  install(FILES ${tvx_suite_jobs} DESTINATION Job/EasyScan COMPONENT suite)
endif()
# The folders the programs keep their settings in, made empty: the
# installation opens "Prefs" and every folder of "Job" to all users.
foreach(folder prefs prefs/standard Job)
  install(DIRECTORY DESTINATION ${folder} COMPONENT suite)
endforeach()

# The refresh. It always runs (a suite folder removed by hand comes back with
# the next build); a refresh that finds every file up to date copies nothing.
add_custom_target(tvx_suite ALL
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --component suite --prefix ${TVX_SUITE_DIR}
  COMMENT "Refreshing the installed suite in ${TVX_SUITE_DIR}"
  VERBATIM)
if(tvx_suite_targets)
  add_dependencies(tvx_suite ${tvx_suite_targets})
endif()

# The suite's contents and a refresh over a user's settings (a host-side
# check; it installs into a scratch folder of its own).
add_test(NAME installed_suite
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/installed-suite-test
          -P ${CMAKE_CURRENT_LIST_DIR}/tests/InstalledSuiteTest.cmake)
