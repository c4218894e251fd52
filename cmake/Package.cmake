# The Debian package (scripts/package): CPack over the install rules, with the
# shared-library dependencies computed by dpkg-shlibdeps from what the program
# and its modules link; the programs and data it only calls or reads at run
# time are declared here.

# Whoever builds the package maintains it: they set their own name and address
# (-DQUILLET_MAINTAINER="Name <address>"). Debian wants an address; the default
# one is in the .invalid domain, which no mail reaches, and its name says so.
# A build tree configured before keeps the former made-up address in its cache.
if(QUILLET_MAINTAINER STREQUAL "The Quillet developers <quillet@users.noreply.example>")
  unset(QUILLET_MAINTAINER CACHE)
endif()
set(QUILLET_MAINTAINER "Unofficial Quillet package <no-maintainer@quillet.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

# Files every Debian package carries: the copyright and a compressed changelog.
set(QUILLET_DEB_DOC ${QUILLET_STAGE}/doc)
configure_file(${CMAKE_SOURCE_DIR}/resources/debian/changelog.in ${QUILLET_DEB_DOC}/changelog @ONLY)
add_custom_command(OUTPUT ${QUILLET_DEB_DOC}/changelog.gz
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${QUILLET_DEB_DOC}/changelog
          ${QUILLET_DEB_DOC}/changelog.gz
  DEPENDS ${QUILLET_DEB_DOC}/changelog VERBATIM)
add_custom_target(quillet_package_docs ALL DEPENDS ${QUILLET_DEB_DOC}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright ${QUILLET_DEB_DOC}/changelog.gz
        DESTINATION share/doc/quillet)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLET_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/out)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Called or read at run time: the toolkit's X11 and picture plugins, the MIME
# database, CJK fonts for the Japanese interface, the legacy-document readers
# the converter starts, and the media player.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, shared-mime-info, hicolor-icon-theme, catdoc, fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mpv, qt6-image-formats-plugins, adwaita-icon-theme")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quick preview of files and folders")
set(CPACK_PACKAGE_DESCRIPTION "Quillet shows what a file or folder holds without opening the file's
own program: pictures, Japanese and Unicode text, rich text, HTML and
PDF, sound and video in the media player, Office and OpenDocument files
as text, folders, shortcuts and archives (ZIP, TAR, BZ2, CAB, LZH, 7Z),
up to four previews side by side. Space in a file manager previews the
selected file. The user interface is Japanese.")
# CPack writes a postinst and a postrm that run ldconfig whenever a shared
# object lies below /usr/lib, unless the control files name scripts of their
# own; it has no setting to leave the call out. The modules in the program
# folder are loaded by path, not through the linker's cache, so the package
# runs no ldconfig: it names a postinst that it does not have (CPack warns of
# the missing file and packs none), and its own postrm.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/resources/debian/postrm
    ${CMAKE_SOURCE_DIR}/resources/debian/no-script/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
