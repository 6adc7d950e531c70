# What `cmake --install` puts where, and the Debian package CPack makes of it
# (`cpack -G DEB` in the build folder; scripts/package.sh does all of it).
#
#   bin/timerconfig, bin/timerctl              the program and its command-line tool
#   share/timerconfig/qsx.pdf, jpkgy.htm       the help documents
#   share/applications/timerconfig.desktop     starts the program in share/timerconfig,
#                                              where it opens the help documents by name
#   share/icons/hicolor/*/apps/timerconfig.*   the icon (SVG and PNG)
#   share/man/man1/timerconfig.1, timerctl.1   manual pages (Unix)
#   share/doc/timerconfig/copyright, changelog.gz
#
# Tests, benchmarks and the developer tools (helpdoc, screenshots, vcontroller)
# are not installed: `timerctl simulate` gives a technician the same virtual
# controller as vcontroller.

include(GNUInstallDirs)

set(TIMER_PACKAGE_NAME timerconfig)
set(TIMER_DATA_DIR "${CMAKE_INSTALL_FULL_DATADIR}/${TIMER_PACKAGE_NAME}")
set(TIMER_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(TIMER_PACKAGING_OUT "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS timerconfig timerctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Built into bin/ by tools/helpdoc (the helpdocs target is part of every build).
install(FILES ${PROJECT_BINARY_DIR}/bin/qsx.pdf ${PROJECT_BINARY_DIR}/bin/jpkgy.htm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${TIMER_PACKAGE_NAME})

if(UNIX AND NOT APPLE)
  # The desktop entry names the folder of the help documents as the working directory.
  configure_file(${TIMER_PACKAGING_DIR}/timerconfig.desktop.in
                 ${TIMER_PACKAGING_OUT}/${TIMER_PACKAGE_NAME}.desktop @ONLY)
  install(FILES ${TIMER_PACKAGING_OUT}/${TIMER_PACKAGE_NAME}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  install(FILES ${TIMER_PACKAGING_DIR}/icons/scalable/timerconfig.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48x48 128x128 256x256)
    install(FILES ${TIMER_PACKAGING_DIR}/icons/${size}/timerconfig.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps)
  endforeach()

  # Manual pages, compressed as Debian wants them (no name or time in the
  # gzip header, so that the package is the same on every build).
  find_program(TIMER_GZIP gzip)
  foreach(page timerconfig timerctl)
    set(out ${TIMER_PACKAGING_OUT}/${page}.1)
    configure_file(${TIMER_PACKAGING_DIR}/${page}.1 ${out} @ONLY)
    if(TIMER_GZIP)
      execute_process(COMMAND ${TIMER_GZIP} -9 -n -f -k ${out} RESULT_VARIABLE gzip_result)
      if(gzip_result EQUAL 0)
        set(out ${out}.gz)
      endif()
    endif()
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()

  install(FILES ${TIMER_PACKAGING_DIR}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TIMER_PACKAGE_NAME})
  # A native package's changelog, compressed like the manual pages.
  set(changelog ${TIMER_PACKAGING_OUT}/changelog)
  configure_file(${TIMER_PACKAGING_DIR}/changelog ${changelog} COPYONLY)
  if(TIMER_GZIP)
    execute_process(COMMAND ${TIMER_GZIP} -9 -n -f -k ${changelog} RESULT_VARIABLE gzip_result)
    if(gzip_result EQUAL 0)
      install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TIMER_PACKAGE_NAME})
    endif()
  endif()
endif()

# ---- the Debian package ------------------------------------------------------

# `cpack` alone makes the Debian package on Linux and a ZIP of the installed
# files elsewhere (Windows has no package here).
if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR ZIP)
endif()
set(CPACK_PACKAGE_NAME ${TIMER_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "鸿远科仪")
set(CPACK_PACKAGE_CONTACT "鸿远科仪 <support@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program of the timer controller (鸿远科仪-节拍开关仪)")
# Lines of the package description (the first line of the control field is the summary).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The desktop program writes the 60-line timer program of the controller,\n"
    "checks it, downloads it over a serial port, keeps it in settings files\n"
    "(*.bin) and sets the switch type of the inputs X1..X8. Every text of the\n"
    "program is Chinese.\n"
    "\n"
    "The command-line tool timerctl shows, checks, exports, imports and\n"
    "downloads settings files and runs a virtual controller.")
# Installed where the desktop entry and the manual pages expect it.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.com/")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Qt libraries come from dpkg-shlibdeps. What it cannot see: Qt loads its
# platform plugin at run time, the program loads Qt's Chinese translations,
# and every text needs a Chinese font (src/widgets/programfont.cpp lists them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-translations-l10n, fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk")
# The help menu hands the documents to xdg-open. A viewer for the PDF and a
# browser for the HTML help are present on nearly every desktop; they are only
# suggested so that a small system does not get a whole desktop's viewer.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "evince | okular | atril | qpdfview | pdf-viewer, firefox-esr | chromium | www-browser")

include(CPack)
