# Generates the libwayland-client code of Wayland protocol files at build
# time: each XML file's client header and private code go into Target (a
# static library), and Target's users include the headers by the protocol's
# file name ("<name>-client-protocol.h").
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(korvex_wayland_protocols Target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  foreach(xml ${ARGN})
    get_filename_component(name ${xml} NAME_WE)
    set(out ${dir}/${name})
    add_custom_command(OUTPUT ${out}-client-protocol.h ${out}-protocol.c
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${out}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${out}-protocol.c
      DEPENDS ${xml} VERBATIM)
    target_sources(${Target} PRIVATE ${out}-client-protocol.h ${out}-protocol.c)
  endforeach()
  target_include_directories(${Target} PUBLIC ${dir})
endfunction()
