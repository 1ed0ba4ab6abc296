# Installing Kalvento as a desktop application, and packaging it for Debian with CPack:
#   cmake --install build --prefix /usr        (DESTDIR=... for a staging folder)
#   ./build.sh package                         (a package build: build-package/kalvento_<version>_<arch>.deb)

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

# The user units that start an instance per device, with a display and without one. Beneath the
# prefix, not the library folder: systemd looks in <prefix>/lib/systemd/user.
set(KALVENTO_USER_UNITS kalvento@.service kalvento-headless@.service)
foreach(unit IN LISTS KALVENTO_USER_UNITS)
    configure_file(packaging/${unit}.in packaging/${unit} @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${unit} DESTINATION lib/systemd/user)
endforeach()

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
# The manual pages and the changelog are installed compressed, as Debian's policy asks: gzip -9,
# without the name and time of the file (-n), so that the same sources give the same package.
set(compressed_documents)
foreach(document packaging/kalvento.1 packaging/kalventoctl.1 packaging/changelog)
    set(compressed ${CMAKE_BINARY_DIR}/${document}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND gzip -9n --stdout ${CMAKE_SOURCE_DIR}/${document} > ${compressed}
                       DEPENDS ${CMAKE_SOURCE_DIR}/${document} VERBATIM)
    list(APPEND compressed_documents ${compressed})
endforeach()
add_custom_target(kalvento_documents ALL DEPENDS ${compressed_documents})
install(FILES ${CMAKE_BINARY_DIR}/packaging/kalvento.1.gz ${CMAKE_BINARY_DIR}/packaging/kalventoctl.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Not CMAKE_INSTALL_DOCDIR: that is named after the project (Kalvento), the package is kalvento.
# The licence is in copyright, in Debian's machine-readable form.
install(FILES README.md packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kalvento)

set(CPACK_PACKAGE_NAME kalvento)
set(CPACK_PACKAGE_VENDOR "The Kalvento developers")
# A build from a git checkout gets a version that grows with each commit; a release build, the
# project's version. CMake runs again after each commit, so the package's version follows it.
# KALVENTO_PACKAGE_VERSION: computed with the program's version (CMakeLists.txt).
set(CPACK_PACKAGE_VERSION ${KALVENTO_PACKAGE_VERSION})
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
# The package installs where the program was compiled to know itself installed (it keeps its
# settings in the user's folder when it runs from there): a package made with cpack from any
# build agrees with its program. ./build.sh package configures /usr, as Debian's packages are.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Kalvento developers <developers@kalvento.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies come from the libraries the program links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform, a plugin no library of the program links: without it the program runs
# under a Wayland session through XWayland alone, and QT_QPA_PLATFORM=wayland does not start.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
