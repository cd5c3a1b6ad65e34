# The saver's own windows on Wayland (src/shell/wayland/): libwayland-client, and the code of the
# protocols it speaks beyond the core one, written at build time by wayland-scanner from the XML
# files Debian's wayland-protocols ships.
set(wayland_protocols
  stable/xdg-shell/xdg-shell.xml
  stable/viewporter/viewporter.xml
  staging/fractional-scale/fractional-scale-v1.xml
  unstable/xdg-decoration/xdg-decoration-unstable-v1.xml
  unstable/xdg-output/xdg-output-unstable-v1.xml
)
set(wayland_generated ${CMAKE_CURRENT_BINARY_DIR}/generated/wayland)
file(MAKE_DIRECTORY ${wayland_generated})
set(wayland_protocol_sources)
foreach(protocol ${wayland_protocols})
  get_filename_component(name ${protocol} NAME_WE)
  set(xml ${WAYLAND_PROTOCOLS_DIR}/${protocol})
  add_custom_command(
    OUTPUT ${wayland_generated}/${name}.h ${wayland_generated}/${name}.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${wayland_generated}/${name}.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${wayland_generated}/${name}.c
    DEPENDS ${xml}
    COMMENT "Writing the client code of ${name}")
  list(APPEND wayland_protocol_sources ${wayland_generated}/${name}.c ${wayland_generated}/${name}.h)
endforeach()
add_library(orvalen_wayland_protocols STATIC ${wayland_protocol_sources})
target_include_directories(orvalen_wayland_protocols SYSTEM PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(orvalen_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)

add_library(orvalen_wayland STATIC
  src/shell/wayland/buffer_ledger.cpp
  src/shell/wayland/damage.cpp
  src/shell/wayland/native_choice.cpp
  src/shell/wayland/shared_view.cpp
  src/shell/wayland/shm_buffer.cpp
  src/shell/wayland/surface_scale.cpp
  src/shell/wayland/surface_shape.cpp
  src/shell/wayland/wayland_connection.cpp
  src/shell/wayland/wayland_desktop.cpp
  src/shell/wayland/wayland_seat.cpp
  src/shell/wayland/wayland_window.cpp
)
target_include_directories(orvalen_wayland PUBLIC ${layer_roots}/wayland)
target_include_directories(orvalen_wayland PRIVATE ${walls}/x11)
target_link_libraries(orvalen_wayland PUBLIC orvalen_shell orvalen_wayland_protocols)
check_headers(orvalen_wayland shell/wayland)
