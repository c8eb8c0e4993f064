# cmake --install: zub, its manual page and the module, which goes to share/zub/zubsfx.exe,
# where zub looks for it when no module is named. The win32 build installs its own zubsfx.exe;
# a host build installs the one ZUB_SFX_MODULE names (by default that of the win32 preset's
# build folder; left out, with a warning, when it does not exist at install time).
# cpack -G DEB packs the same into a Debian package.
include(GNUInstallDirs)
set(ZUB_MODULE_DIR ${CMAKE_INSTALL_DATADIR}/zub)

install(TARGETS zub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/zub.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(WIN32)
  install(TARGETS zubsfx RUNTIME DESTINATION ${ZUB_MODULE_DIR})
else()
  set(ZUB_SFX_MODULE ${PROJECT_SOURCE_DIR}/build/win32/src/zubsfx.exe CACHE FILEPATH
      "The module (zubsfx.exe of a win32 build) installed with the host's zub")
  install(CODE "
    if(NOT EXISTS \"${ZUB_SFX_MODULE}\")
      message(WARNING \"No module at ${ZUB_SFX_MODULE}: build the win32 preset or set ZUB_SFX_MODULE; zub is installed without it\")
    endif()")
  install(FILES ${ZUB_SFX_MODULE} DESTINATION ${ZUB_MODULE_DIR} OPTIONAL)

  set(CPACK_PACKAGE_NAME zub)
  set(CPACK_PACKAGE_VENDOR "zubsfx")
  set(CPACK_PACKAGE_CONTACT "zubsfx maintainers <zub@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Zub archiver and self-extracting installer builder")
  set(CPACK_PACKAGE_DESCRIPTION "zub creates, lists, tests and extracts Zub archives and makes\
 self-extracting installers for 32-bit Windows with the zubsfx module it carries.")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode, wine")
  set(CPACK_GENERATOR DEB)
  include(CPack)
endif()
