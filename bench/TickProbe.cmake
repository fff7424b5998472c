# tivorel_tick_probe: the program with a tick counter, for bench/program-ticks.sh.
# It needs the program's own entry pieces, which live beside ui/main.cpp rather
# than in tivorel_ui: the desktop session, and the icon images, embedded here the
# same way as for the program.
if(TIVOREL_BUILD_GUI AND NOT WIN32)
  file(GLOB tick_probe_icons CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icon/tivorel-*.png)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/TickProbeIcon.cpp
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/TickProbeIcon.cpp -DNAME=TivorelIcon
            "-DFILES=${tick_probe_icons}" -P ${PROJECT_SOURCE_DIR}/ui/EmbedFiles.cmake
    DEPENDS ${tick_probe_icons} ${PROJECT_SOURCE_DIR}/ui/EmbedFiles.cmake
    VERBATIM)
  add_executable(tivorel_tick_probe
    ${CMAKE_CURRENT_LIST_DIR}/TickProbe.cpp
    ${PROJECT_SOURCE_DIR}/ui/DesktopSessionX11.cpp
    ${CMAKE_CURRENT_BINARY_DIR}/TickProbeIcon.cpp)
  target_link_libraries(tivorel_tick_probe PRIVATE tivorel_ui tivorel_warnings)
endif()
