# Install layout: the program in a folder of its own, beside a link to its plate, which lives
# with the architecture-independent data; bin/orvalen is a link to the program.
include(GNUInstallDirs)

set(ORVALEN_PROGRAM_DIR "lib/orvalen" CACHE STRING
    "Folder for the program and the link to its plate, under the prefix")
set(ORVALEN_DATA_DIR "${CMAKE_INSTALL_DATADIR}/orvalen")

install(TARGETS orvalen RUNTIME DESTINATION ${ORVALEN_PROGRAM_DIR})
install(FILES data/plate.png DESTINATION ${ORVALEN_DATA_DIR})

# Relative links, so a staged or moved installation still holds together.
set(links ${CMAKE_CURRENT_BINARY_DIR}/install-links)
file(RELATIVE_PATH program_target "/${CMAKE_INSTALL_BINDIR}" "/${ORVALEN_PROGRAM_DIR}/orvalen")
file(RELATIVE_PATH plate_target "/${ORVALEN_PROGRAM_DIR}" "/${ORVALEN_DATA_DIR}/plate.png")
file(MAKE_DIRECTORY ${links}/bin ${links}/program)
file(CREATE_LINK ${program_target} ${links}/bin/orvalen SYMBOLIC)
file(CREATE_LINK ${plate_target} ${links}/program/plate.png SYMBOLIC)
install(FILES ${links}/bin/orvalen DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${links}/program/plate.png DESTINATION ${ORVALEN_PROGRAM_DIR})

# The manual page and the changelog, compressed as Debian wants them.
find_program(GZIP gzip REQUIRED)
foreach(source docs/orvalen.6 docs/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
    COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/${source} > ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(orvalen_docs ALL DEPENDS ${compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvalen.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/orvalen.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES docs/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A package with no upstream apart from itself names its changelog changelog.gz.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
)
# MATE's screensaver offers the themes in applications/screensavers/, and runs only programs in
# the folders it knows, XScreenSaver's hack folder among them: the theme names the program
# there, by a link.
install(FILES data/orvalen-mate.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers
        RENAME orvalen.desktop)
file(RELATIVE_PATH hack_target "/${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver"
     "/${ORVALEN_PROGRAM_DIR}/orvalen")
file(MAKE_DIRECTORY ${links}/hack)
file(CREATE_LINK ${hack_target} ${links}/hack/orvalen SYMBOLIC)
install(FILES ${links}/hack/orvalen DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
# XScreenSaver's settings dialog reads a saver's name and description from here.
install(FILES data/orvalen.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
# The icon is a frame of the saver itself: orvalen --capture DIR 2.1 128x128.
install(FILES data/orvalen.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
