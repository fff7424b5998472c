# The layers below the program must not reach up into it: the screen code hears
# nothing of the window, and tells the program what it learns through events.
# Their targets do not see the upper layers' include folders, so the compiler
# already fails such an include; this says why, and catches one that a future
# include folder would let through. It runs at every configure, as on a fresh
# clone, over the folder's files as they are then.
#
#   tivorel_forbid_includes(DIRECTORY PREFIX...)
#
# fails the configure when a C or C++ file under DIRECTORY includes "PREFIX/...".
function(tivorel_forbid_includes directory)
  file(GLOB_RECURSE files ${directory}/*.h ${directory}/*.hpp ${directory}/*.cpp ${directory}/*.c)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      foreach(prefix IN LISTS ARGN)
        if(line MATCHES "#[ \t]*include[ \t]*[<\"]${prefix}/")
          file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
          message(FATAL_ERROR "${shown} includes a header of ${prefix}/, a layer above it: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
