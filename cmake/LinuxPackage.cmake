# The Linux program installed as a Linux tool: plovik-update in bin/ with
# its manual page, and a Debian package of the two (cpack -G DEB in the
# build directory). The package's dependencies are computed from the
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
