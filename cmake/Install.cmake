# What an install puts beside the program and into the desktop's folders. The
# program folder lib/quillet holds the program and every companion it looks for
# in its own folder; bin/quillet points at the launcher there.

set(QUILLET_APP_ID jp.vantreel.Quillet)
set(QUILLET_STAGE ${CMAKE_BINARY_DIR}/install)

install(TARGETS quillet quillet-window RUNTIME DESTINATION lib/quillet)
install(FILES ${CMAKE_SOURCE_DIR}/resources/ReadMe.txt
              ${CMAKE_SOURCE_DIR}/resources/quillet-space.gtkrc DESTINATION lib/quillet)

file(MAKE_DIRECTORY ${QUILLET_STAGE})
file(CREATE_LINK ../lib/quillet/quillet ${QUILLET_STAGE}/quillet SYMBOLIC)
install(FILES ${QUILLET_STAGE}/quillet DESTINATION bin)

# The desktop entry and the bus's service files name the installed command,
# which is known only when installing (cmake --install --prefix).
install(CODE "
  set(QUILLET_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
  set(QUILLET_STAGE \"${QUILLET_STAGE}\")
  set(QUILLET_APP_ID \"${QUILLET_APP_ID}\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallCommandFiles.cmake\")")

install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${QUILLET_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)

# The documentation; the about window's address is the Japanese one.
install(FILES ${CMAKE_SOURCE_DIR}/README.ja.md ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION share/doc/quillet)

# Icons: the SVG and PNGs of every size drawn from it at build time.
set(QUILLET_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/desktop/quillet.svg)
install(FILES ${QUILLET_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps
        RENAME ${QUILLET_APP_ID}.svg)
set(QUILLET_ICON_PNGS)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${QUILLET_STAGE}/icons/${size}/${QUILLET_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    # A sanitized build's leak report must not fail the build over the toolkit.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:quillet-iconrender> ${QUILLET_ICON_SVG} ${size} ${png}
    DEPENDS quillet-iconrender ${QUILLET_ICON_SVG} VERBATIM)
  list(APPEND QUILLET_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, compressed as manual pages are installed.
set(QUILLET_MAN ${QUILLET_STAGE}/quillet.1.gz)
add_custom_command(OUTPUT ${QUILLET_MAN}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${CMAKE_SOURCE_DIR}/resources/man/quillet.1
          ${QUILLET_MAN}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/man/quillet.1 VERBATIM)
install(FILES ${QUILLET_MAN} DESTINATION share/man/man1)

add_custom_target(quillet_desktop_files ALL DEPENDS ${QUILLET_ICON_PNGS} ${QUILLET_MAN})

# Removes what the last install wrote (build/install_manifest.txt).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  VERBATIM)
