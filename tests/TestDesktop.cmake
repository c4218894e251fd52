# Makes the desktop every test run sees (run by the build, cmake -P): a data and
# a config folder that link what the distribution's packages ship in /usr/share
# and /etc/xdg, without what decides which program opens a file or answers on
# the bus. The tests point XDG_DATA_DIRS and XDG_CONFIG_DIRS here, so nothing
# else installed on the machine (program entries, mimeapps lists, bus services,
# a Quillet package) changes a result. It is made outside the test programs and
# anew at every build, so it follows what is installed.
#
# Left out:
# - applications, dbus-1, autostart and mimeapps lists: the machine's programs,
#   services and associations; the one program entry in it is the media player
#   the project depends on (mpv), as every desktop Quillet runs on has a player;
#   other programs a test needs, it adds itself;
# - fonts: fontconfig finds the system's fonts by their own path and also looks
#   in XDG_DATA_DIRS, where a link would be a second, unindexed font folder that
#   every program started scans anew (seconds, with the CJK fonts).
# /usr/local is the machine's own and is not looked at.

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/share/applications" "${OUT}/etc-xdg")

function(link_entries from into)
  file(GLOB entries RELATIVE "${from}" LIST_DIRECTORIES true "${from}/*")
  foreach(name IN LISTS entries)
    if(name MATCHES "^(applications|dbus-1|autostart|fonts)$" OR name MATCHES "mimeapps\\.list$")
      continue()
    endif()
    file(CREATE_LINK "${from}/${name}" "${into}/${name}" SYMBOLIC)
  endforeach()
endfunction()

link_entries(/usr/share "${OUT}/share")
link_entries(/etc/xdg "${OUT}/etc-xdg")
if(EXISTS /usr/share/applications/mpv.desktop)
  file(CREATE_LINK /usr/share/applications/mpv.desktop "${OUT}/share/applications/mpv.desktop"
       SYMBOLIC)
endif()
