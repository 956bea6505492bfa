# Installation and the Debian package.
#
# `cmake --install` puts the updater, the package tool and the demo updater into bin/, their
# compressed man pages, the demo's desktop entry and icons, and under share/doc/kestrel the READMEs,
# the machine-readable copyright file and the Debian changelog. CPack turns the same install tree
# into a .deb whose Depends come from dpkg-shlibdeps over the installed executables; lintian
# accepts it without an error or a warning (scripts/test.sh release checks).
#
# kestrel-demo ends in its firmware package, and strip would cut that off: the installed one is the
# package appended to an already stripped copy of kestrel (tools/CMakeLists.txt), installed as a
# plain file (install(PROGRAMS)), which neither `cmake --install --strip` nor CPack ever strips;
# only the targets kestrel and kestrel-pack go through install(TARGETS).
include(GNUInstallDirs)

if(WIN32 OR NOT TARGET kestrel OR NOT TARGET kestrel-pack)
    return()
endif()

# Installing and packaging take what the build made: without this, CPack's preinstall step would
# build the whole project (every test binary included) before it packs three programs.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS kestrel kestrel-pack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(man_pages kestrel.1 kestrel-pack.1)
if(TARGET kestrel-demo)
    if(CMAKE_STRIP AND NOT CMAKE_CROSSCOMPILING)
        install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/kestrel-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
    else()
        install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/kestrel-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
    list(APPEND man_pages kestrel-demo.1)
endif()
# The virtual keyboard on uhid (Linux), for trying an updater against the kernel's HID stack.
if(TARGET kestrel-vkbd)
    install(TARGETS kestrel-vkbd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND man_pages kestrel-vkbd.1)
endif()

# Man pages and the changelog go in compressed (gzip -9n: no name or time stamp, so the same bytes
# every build), made by the build like everything else that is installed.
find_program(KESTREL_GZIP gzip REQUIRED)
set(compressed "")
foreach(page IN LISTS man_pages)
    set(gz ${CMAKE_BINARY_DIR}/packaging/${page}.gz)
    add_custom_command(OUTPUT ${gz}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
        COMMAND ${KESTREL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/docs/man/${page} > ${gz}
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page})
    list(APPEND compressed ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${KESTREL_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(kestrel-install-files ALL DEPENDS ${compressed} ${changelog})
install(FILES ${changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrel)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kestrel)
install(FILES packaging/kestrel-demo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES res/kestrel-icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME kestrel.png)
install(FILES res/kestrel-icon-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
        RENAME kestrel.png)
install(FILES README.md tools/README-kestrel-pack.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision; packaging/changelog's latest entry names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_CONTACT "Kestrel developers <kestrel@orvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Orvane Kestrel USB keyboard")
# The long description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION "A self-contained firmware updater that carries its firmware package
appended to its own file, with the package tool kestrel-pack and a demo updater
for the simulated keyboard.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Strips what install(TARGETS) installs (kestrel, kestrel-pack), as `cmake --install --strip` does;
# kestrel-demo, a plain file, is left whole.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvane.example/kestrel")
include(CPack)
