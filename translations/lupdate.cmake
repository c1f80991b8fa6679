# The window's translations brought up to date with the sources, or checked to be so. One place
# says how lupdate reads the sources, for the developer's update and for the test suite's check.
#
#   cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<tree> -DTS=<file.ts> [-DCHECK_COPY=<file>] -P lupdate.cmake
#
# Without CHECK_COPY the .ts is updated in place. With it, the .ts is copied there and the copy
# updated; the check fails when that changed anything (a text added, changed or gone in the
# sources) or when a text has no finished translation.
cmake_minimum_required(VERSION 3.25)

foreach(var LUPDATE SOURCE_DIR TS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "lupdate.cmake: ${var} is not set")
  endif()
endforeach()

# The language from the file's name: tarquelonvist_zh_CN.ts -> zh_CN.
get_filename_component(name "${TS}" NAME_WE)
string(REGEX REPLACE "^tarquelonvist_" "" language "${name}")

set(target "${TS}")
if(DEFINED CHECK_COPY)
  configure_file("${TS}" "${CHECK_COPY}" COPYONLY)
  set(target "${CHECK_COPY}")
endif()

# Only the window program's texts: ui/ and controls/. The command line (app/) stays English.
# No source locations, so that moving code does not change the file.
execute_process(
  COMMAND "${LUPDATE}" -silent -locations none -no-obsolete -extensions cpp,h
          -source-language en -target-language ${language}
          "${SOURCE_DIR}/ui" "${SOURCE_DIR}/controls" -ts "${target}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}):\n${output}")
endif()

if(NOT DEFINED CHECK_COPY)
  return()
endif()

file(READ "${TS}" committed)
file(READ "${CHECK_COPY}" updated)
set(problems "")
if(NOT committed STREQUAL updated)
  string(APPEND problems
    "  ${TS} is not what lupdate makes from the sources: a text was added, changed or removed.\n")
endif()
foreach(kind unfinished vanished obsolete)
  string(REGEX MATCHALL "type=\"${kind}\"" found "${updated}")
  list(LENGTH found count)
  if(count GREATER 0)
    string(APPEND problems "  ${count} ${kind} message(s)\n")
  endif()
endforeach()
# A message whose translation is empty is no translation either.
string(REGEX MATCHALL "<translation></translation>|<translation/>" empty "${updated}")
list(LENGTH empty count)
if(count GREATER 0)
  string(APPEND problems "  ${count} empty translation(s)\n")
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR
    "The ${language} translation is not complete:\n${problems}"
    "Update it with 'cmake --build <build> --target tqv_update_translations', translate what is "
    "marked unfinished (Qt Linguist: linguist ${TS}) and commit it. The updated copy is "
    "${CHECK_COPY}.")
endif()
message(STATUS "${language}: every text of the window is translated")
