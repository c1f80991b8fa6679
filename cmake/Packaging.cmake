# What an installed program needs besides the executable, its link, Resources/, the udev rules
# and the systemd user unit (installed by app/ and assets/): the sensor library beside the
# executable, the menu entry, the AppStream metadata, the icon in the hicolor theme and the
# manual page. `cmake --install` lays these out; the Debian package (debian/) ships that tree.
include(GNUInstallDirs)

set(TQV_APP_ID org.tarquelonvist.Tarquelonvist)
set(TQV_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/assets/desktop)
set(TQV_SCREENSHOT_URL "" CACHE STRING
  "Web address of the published docs/screenshots/ folder; empty leaves the screenshots out of the AppStream metadata")

# tqv_metainfo(output url): the AppStream metadata from its template. With an empty `url` the
# screenshots are left out, since software centres only show pictures they can fetch.
function(tqv_metainfo output url)
  set(template ${TQV_DESKTOP_DIR}/${TQV_APP_ID}.metainfo.xml.in)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${template})
  file(READ ${template} text)
  string(REGEX REPLACE "  <!-- The screenshots[^>]*-->\n" "" text "${text}")
  if(url STREQUAL "")
    string(REGEX REPLACE "  <screenshots>.*</screenshots>\n" "" text "${text}")
  else()
    string(REGEX REPLACE "/+$" "" TQV_SCREENSHOT_URL "${url}")
  endif()
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()

set(TQV_METAINFO ${CMAKE_BINARY_DIR}/desktop/${TQV_APP_ID}.metainfo.xml)
tqv_metainfo(${TQV_METAINFO} "${TQV_SCREENSHOT_URL}")

install(TARGETS cpuidsdk LIBRARY DESTINATION lib/tarquelonvist)
install(FILES ${TQV_DESKTOP_DIR}/${TQV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TQV_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/tarquelonvist.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The program's icon in the hicolor theme (16x16 to 256x256 and scalable), rendered by the skin
# build into the build tree.
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
  FILES_MATCHING PATTERN tarquelonvist.png PATTERN tarquelonvist.svg)
