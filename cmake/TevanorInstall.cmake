# Installing to a prefix, and the Debian package made from it (cpack -G DEB): the programs in
# bin/, the resource folder in share/tevanor3 (where the application looks beside its bin/), the
# desktop entry, its metainfo and its icon.
include(GNUInstallDirs)
set(TEVANOR_INSTALL_RESOURCES "${CMAKE_INSTALL_DATADIR}/tevanor3")

install(TARGETS tevanor3 tevanor3-cli tn3-installer quillet
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS tcprobe avimerge avimerge-remux avisplit avisplit-remux avifix tevanor3-renice
        RUNTIME DESTINATION "${TEVANOR_INSTALL_RESOURCES}")
# The polkit action of the priority helper, which polkit knows by the helper's path in the
# package (under /usr). Elsewhere pkexec's own action asks for the administrator's password.
set(TEVANOR_RENICE_PATH "/usr/${TEVANOR_INSTALL_RESOURCES}/tevanor3-renice")
configure_file(resources/polkit/com.ostrevan.tevanor3.renice.policy.in
               "${CMAKE_BINARY_DIR}/com.ostrevan.tevanor3.renice.policy" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/com.ostrevan.tevanor3.renice.policy"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions")
install(DIRECTORY resources/strings resources/icons resources/sounds resources/images
                  resources/manual resources/bubbles
        DESTINATION "${TEVANOR_INSTALL_RESOURCES}")
install(FILES resources/credits.html DESTINATION "${TEVANOR_INSTALL_RESOURCES}")

# The media programs under the names the application calls them by: links to Debian's, which
# the package depends on, and to our SRT converter in bin/.
set(links "${CMAKE_BINARY_DIR}/install-links")
file(MAKE_DIRECTORY "${links}")
foreach(pair mencoder:/usr/bin/mencoder dmplayer:/usr/bin/mplayer amplayer:/usr/bin/mplayer
             ffmpeg:/usr/bin/ffmpeg ogmdemux:/usr/bin/ogmdemux quillet.out:../../bin/quillet)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 target)
    file(CREATE_LINK "${target}" "${links}/${name}" SYMBOLIC)
    install(FILES "${links}/${name}" DESTINATION "${TEVANOR_INSTALL_RESOURCES}")
endforeach()

install(FILES resources/desktop/tevanor3.desktop
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES resources/desktop/com.ostrevan.tevanor3.metainfo.xml
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES resources/icons/Tevanor.svg
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME tevanor3.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevanor3)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Tevanor 3 team")
set(CPACK_PACKAGE_CONTACT "The Tevanor 3 team <team@tevanor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DVD to AVI converter with a persistent queue and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tevanor.org")
# The libraries we link come from dpkg-shlibdeps; the programs we drive, the subtitle font, the
# SVG icons' plugin and the tools of the desktop are named here (the runtime part of
# scripts/setup).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "mencoder, mplayer, ffmpeg, ogmtools, fonts-dejavu-core, libqt6svg6, qt6-qpa-plugins, libglib2.0-bin, pkexec, curl")
include(CPack)
