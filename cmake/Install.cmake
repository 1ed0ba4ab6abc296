# Installing Kalvento as a desktop application, and packaging it for Debian with CPack:
#   cmake --install build --prefix /usr        (DESTDIR=... for a staging folder)
#   cd build && cpack -G DEB                   (kalvento_<version>_<arch>.deb)

include(GNUInstallDirs)

# The application icon, drawn at each size the hicolor theme holds as icon_<size>.png.
set(KALVENTO_ICON_FOLDER "${CMAKE_SOURCE_DIR}/ui/pictures" CACHE PATH
    "Folder holding the application icon and the tray icon at each size, as icon_<size>.png and tray_<size>.png")
set(KALVENTO_ICON_SIZES 16 22 24 32 48 64 128 256)
# The tray icon, drawn at each size notification areas show it as tray_<size>.png: a
# StatusNotifierItem host is told its name and draws it from the theme.
set(KALVENTO_TRAY_ICON_SIZES 16 22 24 32 48 64)

# The date of this version's release, for the AppStream metadata.
set(KALVENTO_RELEASE_DATE 2026-12-14)

configure_file(packaging/${KALVENTO_APP_ID}.desktop.in
               packaging/${KALVENTO_APP_ID}.desktop @ONLY)
configure_file(packaging/${KALVENTO_APP_ID}.metainfo.xml.in
               packaging/${KALVENTO_APP_ID}.metainfo.xml @ONLY)

install(TARGETS kalvento kalventoctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KALVENTO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${KALVENTO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size IN LISTS KALVENTO_ICON_SIZES)
    install(FILES ${KALVENTO_ICON_FOLDER}/icon_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${KALVENTO_APP_ID}.png)
endforeach()
foreach(size IN LISTS KALVENTO_TRAY_ICON_SIZES)
    install(FILES ${KALVENTO_ICON_FOLDER}/tray_${size}.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/status
            RENAME ${KALVENTO_TRAY_ICON_NAME}.png)
endforeach()
install(FILES packaging/kalvento.1 packaging/kalventoctl.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Not CMAKE_INSTALL_DOCDIR: that is named after the project (Kalvento), the package is kalvento.
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kalvento)

set(CPACK_PACKAGE_NAME kalvento)
set(CPACK_PACKAGE_VENDOR "The Kalvento developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-screen remote control for a set-top box on a serial line")
# Debian's long description: lines of at most 80 columns, paragraphs separated by an empty line.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Kalvento puts a remote-control handset on the screen. Clicking one of its"
    "keys sends the key's three-byte frame over a serial port (COM1 to COM4,"
    "each mapped to any serial device, such as a USB serial adapter), so that"
    "a set-top box, or any device that speaks these frames, can be driven from"
    "the desktop."
    ""
    "A debug console, painted as a television set, shows every frame sent and"
    "every line the device sends back. The tray icon's menu opens, closes and"
    "selects the port and shows and hides the windows."
    ""
    "Scripts and test rigs drive the running program with kalventoctl, which"
    "presses keys, works the port and follows the console's lines, or with any"
    "LIRC client such as irsend.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kalvento developers <developers@kalvento.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the libraries the program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
