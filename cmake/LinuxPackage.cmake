# The Linux program installed as a Linux tool: plovik-update in bin/ with
# its manual page, the desktop's front end with its desktop entry and icons,
# and a Debian package of them (cpack -G DEB in the build directory). The package's dependencies are computed from the
# program's shared libraries by dpkg-shlibdeps, never written here.
include(GNUInstallDirs)
install(TARGETS plovik-update RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/linux_program/plovik-update.1
               ${PROJECT_BINARY_DIR}/man/plovik-update.1 @ONLY)
# Debian keeps manual pages compressed.
find_program(PLOVIK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/plovik-update.1.gz
  COMMAND ${PLOVIK_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/man/plovik-update.1
  DEPENDS ${PROJECT_BINARY_DIR}/man/plovik-update.1)
add_custom_target(plovik_manual ALL DEPENDS ${PROJECT_BINARY_DIR}/man/plovik-update.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/man/plovik-update.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop's front end, offered by the file manager's "Open With" for
# the exe's MIME types (the desktop entry lists them), with the exe's own
# icon in the icon theme's sizes.
install(TARGETS plovik-update-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/linux_program/desktop/plovik-update.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(PLOVIK_ICON_SIZES 16 24 32 48 64 128 256)
set(icon_dir ${PROJECT_BINARY_DIR}/icons)
set(icon_files ${PLOVIK_ICON_SIZES})
list(TRANSFORM icon_files REPLACE "(.+)" "${icon_dir}/hicolor/\\1x\\1/apps/plovik-update.png")
set(icon_tool ${PROJECT_SOURCE_DIR}/linux_program/desktop/theme_icons.py)
set(exe_icon ${PROJECT_SOURCE_DIR}/updater/package/PlovikUpdate.ico)
add_custom_command(OUTPUT ${icon_files}
  COMMAND ${PLOVIK_PYTHON} ${icon_tool} ${exe_icon} ${icon_dir} plovik-update
          ${PLOVIK_ICON_SIZES}
  DEPENDS ${icon_tool} ${exe_icon}
  COMMENT "Making the desktop entry's icons from the exe's"
  VERBATIM)
add_custom_target(plovik_icons ALL DEPENDS ${icon_files})
install(DIRECTORY ${icon_dir}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# Installed by hand (not packaged: dpkg's triggers do it there), the entry's
# MIME types go into the applications' cache, which "Open With" reads.
install(CODE "
  set(applications \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
  find_program(update_desktop_database update-desktop-database)
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT CPACK_TOPLEVEL_DIRECTORY AND update_desktop_database)
    execute_process(COMMAND \${update_desktop_database} \${applications})
  endif()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plovik-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PlovikUpdate maintainers <maintainers@plovik.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "applies a PlovikUpdate.exe release to the game in a Wine prefix")
if(PLOVIK_MAKER_SUBJECT)
  set(CPACK_PACKAGE_DESCRIPTION
      "It applies only a release signed with the maker's certificate (${PLOVIK_MAKER_SUBJECT}).")
else()
  set(CPACK_PACKAGE_DESCRIPTION "It applies any release that is whole, signed or not.")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
