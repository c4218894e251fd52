# Run while installing: writes the desktop entry and the bus's service files
# with the installed command's path, then installs them (DESTDIR honoured, the
# files recorded in the install manifest).

set(command "${CMAKE_INSTALL_PREFIX}/bin/quillet")
set(program "${CMAKE_INSTALL_PREFIX}/lib/quillet/quillet")

# An Exec argument of a desktop entry: quoted when it holds a reserved
# character, with the escapes of a quoted argument and then of a string value.
function(quillet_desktop_exec_arg path out)
  if(path MATCHES "^[A-Za-z0-9/._+@-]+$")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  set(text "${path}")
  string(REPLACE "\\" "\\\\\\\\" text "${text}")
  foreach(c "\"" "`" "$")
    string(REPLACE "${c}" "\\\\${c}" text "${text}")
  endforeach()
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# An Exec line of a bus service file is split as a shell would: single quotes
# keep everything but a single quote, which is closed, escaped and reopened.
# The file's own reader takes a backslash as an escape, so it is doubled.
function(quillet_service_exec_arg path out)
  string(REPLACE "'" "'\\''" text "${path}")
  string(REPLACE "\\" "\\\\" text "'${text}'")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

quillet_desktop_exec_arg("${command}" QUILLET_EXEC)
string(REPLACE "\\" "\\\\" QUILLET_TRYEXEC "${command}")
configure_file("${QUILLET_SOURCE_DIR}/resources/desktop/${QUILLET_APP_ID}.desktop.in"
               "${QUILLET_STAGE}/${QUILLET_APP_ID}.desktop" @ONLY)
file(INSTALL "${QUILLET_STAGE}/${QUILLET_APP_ID}.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")

quillet_service_exec_arg("${program}" QUILLET_INSTALLED_PROGRAM)
# The files carry the program's own name: another previewer's package installs
# the same bus names under their plain names, and the session bus reads every
# file of the folder whatever it is called.
foreach(name org.gnome.NautilusPreviewer org.nemo.Preview)
  set(service "${QUILLET_STAGE}/dbus/${QUILLET_APP_ID}-${name}.service")
  configure_file("${QUILLET_SOURCE_DIR}/resources/dbus/${name}.service.in" "${service}" @ONLY)
  file(INSTALL "${service}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services")
endforeach()
