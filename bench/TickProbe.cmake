# The program with a tick counter: tivorel_tick_probe on Linux (for
# bench/program-ticks.sh, peers.sh and latency.sh), tivorel_win32_tick_probe on
# Windows (for bench/wine-ticks.sh). Included from ui/, since a probe is built from
# the program's own entry pieces, which tivorel_ui leaves out: the embedded icon
# images and, on Windows, the resources. The two sources count the same ticks and differ only in how they report: the Linux probe answers
# signals on stdout, while nothing under Wine can signal the Windows one, so it
# writes its result to a file. Part of a bench build, else built on demand.
#
# On Windows, tivorel_win32_timer_floor too: a bare 1 ms waitable timer, the most
# ticks any program here could get (bench/WineTimerFloor.cpp).
if(WIN32)
  set(tick_probe tivorel_win32_tick_probe)
  add_executable(${tick_probe} WIN32 ${CMAKE_CURRENT_LIST_DIR}/WineTickProbe.cpp tivorel.rc)
  # Its typing finds the field's window behind the control.
  target_link_libraries(${tick_probe} PRIVATE tivorel_forms_internals)
  add_executable(tivorel_win32_timer_floor ${CMAKE_CURRENT_LIST_DIR}/WineTimerFloor.cpp)
  target_link_libraries(tivorel_win32_timer_floor PRIVATE tivorel_warnings)
  set_target_properties(tivorel_win32_timer_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(NOT TIVOREL_BUILD_BENCH)
    set_target_properties(tivorel_win32_timer_floor PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
else()
  set(tick_probe tivorel_tick_probe)
  add_executable(${tick_probe} ${CMAKE_CURRENT_LIST_DIR}/TickProbe.cpp)
endif()
target_sources(${tick_probe} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/IconImages.cpp)
target_link_libraries(${tick_probe} PRIVATE tivorel_ui tivorel_warnings)
# Beside the benches, where the scripts look for it.
set_target_properties(${tick_probe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
if(NOT TIVOREL_BUILD_BENCH)
  set_target_properties(${tick_probe} PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
