# The installed suite, checked from outside (cmake -P):
#   -DBUILD=<build folder> -DWORK=<scratch folder>
# 1. The build's own suite (<build>/suite) holds the programs and libraries
#    as the build made them: a build refreshes it.
# 2. The install rules make a suite in an empty folder with every file the
#    programs read from their data folder.
# 3. A refresh over a folder the programs and the user have written into
#    mends a damaged file of the suite's own and leaves every settings file,
#    saved Job and cache as it was.

set(failures "")
macro(fail message)
  list(APPEND failures "${message}")
endmacro()
macro(expect_exists path message)
  if(NOT EXISTS ${path})
    fail("${message}")
  endif()
endmacro()
macro(expect_same_file a b message)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ OUTPUT_QUIET ERROR_QUIET)
  if(NOT differ EQUAL 0)
    fail("${message}")
  endif()
endmacro()

function(install_suite folder)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --component suite --prefix ${folder}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${folder} failed: ${errors}")
  endif()
endfunction()

set(programs QS_Varo88_2.exe QS_Varo88_2Easy.exe QS_Varo88_2Launcher.exe)
set(libraries TVXLib6813.dll TVXBaseLib6813.dll TVXIFLib6813.dll DVEXQNT005.dll MORVQNT003.dll Inst6812.dll
              TQKNOR.dll PBrelnik20.dll)

# 1.
foreach(file IN LISTS programs libraries)
  expect_same_file(${BUILD}/bin/${file} ${BUILD}/suite/${file} "the build's suite does not hold the ${file} the build made")
endforeach()

# 2.
set(suite ${WORK}/suite)
file(REMOVE_RECURSE ${WORK})
install_suite(${suite})
foreach(file IN LISTS programs libraries)
  expect_exists(${suite}/${file} "no ${file} at the top of the suite")
endforeach()
foreach(file Exporter/TIFF.gex Exporter/JPEG.gex Exporter/BMP.gex Exporter/BMP.GIM Profile/QNTV88_2N.icc
             Profile/QNTV88_2P.icc)
  expect_exists(${suite}/${file} "no ${file} in the suite")
endforeach()
foreach(folder prefs/standard Job/EasyScan)
  if(NOT IS_DIRECTORY ${suite}/${folder})
    fail("no folder ${folder} in the suite")
  endif()
endforeach()
# The skins: every window's folder with its pictures.
foreach(window Page0 Page1 Page2 Page3 Page4 Progress Complete)
  file(GLOB pictures ${suite}/EasyScan/${window}/*.bmp)
  list(LENGTH pictures count)
  if(count EQUAL 0)
    fail("no skin pictures in EasyScan/${window}")
  endif()
endforeach()
# The twenty output sizes for 35 mm and for APS film.
file(GLOB jobs_135 ${suite}/Job/EasyScan/*.135)
file(GLOB jobs_aps ${suite}/Job/EasyScan/*.APS)
list(LENGTH jobs_135 count_135)
list(LENGTH jobs_aps count_aps)
if(NOT count_135 EQUAL 20 OR NOT count_aps EQUAL 20)
  fail("${count_135} 35 mm and ${count_aps} APS output-size Jobs, not 20 each")
endif()

# 3. What the programs and the user leave in the folder.
set(user_files
  prefs/standard/preference.dat
  prefs/standard/users/Mine/preference.dat
  prefs/standard/ImageCorrectJob/Mine.icj
  prefs/batch/preference.dat
  prefs/QS_Varo88_2.dat
  prefs/EasyScan/Cache/IDX01_135.bmp
  Job/Mine/Portrait.135
  Firmware/QS_Varo88_2.BIN)
foreach(file IN LISTS user_files)
  file(WRITE ${suite}/${file} "the user's own ${file}\n")
endforeach()
file(WRITE ${suite}/TVXLib6813.dll "damaged")
install_suite(${suite})
foreach(file IN LISTS user_files)
  file(READ ${suite}/${file} content)
  if(NOT content STREQUAL "the user's own ${file}\n")
    fail("the refresh changed the user's ${file}")
  endif()
endforeach()
expect_same_file(${BUILD}/bin/TVXLib6813.dll ${suite}/TVXLib6813.dll "the refresh did not mend the damaged TVXLib6813.dll")

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The installed suite:\n  ${text}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "the installed suite holds what the programs read, and a refresh keeps the user's files")
