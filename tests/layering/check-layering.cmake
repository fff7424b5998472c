# Runs the layering check over small folders of one file each and checks which
# it refuses. Run with -DLAYERING=<cmake/Layering.cmake> -DWORK=<scratch folder>.
if(CMAKE_ARGC LESS 5 OR NOT LAYERING OR NOT WORK)
  message(FATAL_ERROR "usage: cmake -DLAYERING=... -DWORK=... -P check-layering.cmake")
endif()

# name | file | line | refused?
set(cases
  "forms-quoted|src/A.cpp|#include \"forms/Application.h\"|1"
  "ui-angled-spaced|include/x/B.h|  #  include <ui/Unit1.h>|1"
  "forms-in-c|src/C.c|#include \"forms/Timer.h\"|1"
  "own-layer|src/D.cpp|#include \"desktop/Screen.h\"|0"
  "name-ending-in-forms|src/E.cpp|#include \"platforms/Thing.h\"|0"
  "a-comment-naming-forms|src/F.cpp|// see forms/Application.h|0")

file(REMOVE_RECURSE ${WORK})
set(failures 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 path)
  list(GET row 2 line)
  list(GET row 3 refused)
  file(WRITE ${WORK}/${name}/${path} "${line}\n")
  file(WRITE ${WORK}/${name}.cmake
       "set(CMAKE_SOURCE_DIR ${WORK})\ninclude(${LAYERING})\ntivorel_forbid_includes(${WORK}/${name} forms ui)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${WORK}/${name}.cmake RESULT_VARIABLE status
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(status EQUAL 0)
    set(got 0)
  else()
    set(got 1)
  endif()
  if(NOT got EQUAL refused)
    message(SEND_ERROR "${name}: expected refused=${refused}, got ${got}:\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(refused AND NOT out MATCHES "${name}/${path} includes a header of")
    message(SEND_ERROR "${name}: refused without naming the file:\n${out}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
message(STATUS "all layering cases as expected")
