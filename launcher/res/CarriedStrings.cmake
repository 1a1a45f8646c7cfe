# Writes the main program's string lines that the launcher carries: every
# line of the main program's string data file whose id the launcher does not
# define itself. Run with -DSOURCE=<ProgramStrings.txt> -DOUTPUT=<file>
# -DOWN_IDS=<id;id;...>.
file(STRINGS ${SOURCE} lines)
set(kept "// The main program's texts the launcher's carried components load.\nSTRINGTABLE\nBEGIN\n")
foreach(line IN LISTS lines)
  # Lines of a group are indented.
  if(line MATCHES "^[ \t]*([0-9]+) (.*)$")
    list(FIND OWN_IDS ${CMAKE_MATCH_1} own)
    if(own EQUAL -1)
      string(APPEND kept "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    endif()
  endif()
endforeach()
string(APPEND kept "END\n")
file(WRITE ${OUTPUT}.new "${kept}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
