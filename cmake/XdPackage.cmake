# Installation and the Debian package: cmake --build build --target package.
#
# The installed tree is relocatable: xuediao finds its helpers and data from its own location,
# <prefix>/bin/xuediao beside <prefix>/lib/xuediao and <prefix>/share/xuediao, so the package's
# tree works wherever it is unpacked.

set(XD_INSTALL_BINDIR bin)
set(XD_INSTALL_HELPERDIR lib/xuediao)
set(XD_INSTALL_DATADIR share/xuediao)
set(XD_INSTALL_DOCDIR share/doc/xuediao)
set(XD_PACKAGE_MAINTAINER "xuediao maintainers <maintainers@users.noreply.c-seed-6d8989b9.example>"
    CACHE STRING "Maintainer named in the Debian package")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# xd_install_program(<target>): a program the user starts, in bin.
function(xd_install_program target)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${XD_INSTALL_BINDIR})
  endif()
endfunction()

# xd_install_helper(<target>): a program that xuediao starts, never the user, in lib/xuediao.
# Putting a helper into the package is this one line beside its target.
function(xd_install_helper target)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION ${XD_INSTALL_HELPERDIR})
    set_property(GLOBAL APPEND PROPERTY XD_INSTALLED_HELPERS ${target})
  endif()
endfunction()

if(NOT XD_GUI)
  return()
endif()

set(res ${PROJECT_SOURCE_DIR}/resources)
set(staged ${PROJECT_BINARY_DIR}/package)

# The data files, in the same tree as their built-in copies (app.qrc, poster.qrc).
install(DIRECTORY ${res}/app DESTINATION ${XD_INSTALL_DATADIR})
install(FILES ${res}/poster/background.png DESTINATION ${XD_INSTALL_DATADIR}/poster)

install(FILES ${res}/desktop/xuediao.desktop DESTINATION share/applications)
# The systemd user units that run xuediao --service (one for the default program folder, one
# instance per folder).
install(FILES ${res}/package/xuediao.service ${res}/package/xuediao@.service DESTINATION lib/systemd/user)
install(FILES ${res}/desktop/org.xuediao.xuediao.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${res}/icons/hicolor DESTINATION share/icons)

# The changelog and the manual page are installed compressed, as Debian expects.
# The day of the build: the changelog changes once a day, not at every configure.
string(TIMESTAMP XD_PACKAGE_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
configure_file(${res}/package/changelog.in ${staged}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
set(compressed "")
foreach(pair "${staged}/changelog:${staged}/changelog.gz" "${res}/package/xuediao.1:${staged}/xuediao.1.gz")
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${GZIP} -9nc ${plain} > ${packed}
    DEPENDS ${plain}
    VERBATIM)
  list(APPEND compressed ${packed})
endforeach()
add_custom_target(xd_package_docs ALL DEPENDS ${compressed})
install(FILES ${staged}/changelog.gz ${res}/package/copyright DESTINATION ${XD_INSTALL_DOCDIR})
install(FILES ${staged}/xuediao.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME xuediao)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${XD_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "deal poster for Taobao affiliate marketers (雪貂发单软件)")
set(CPACK_PACKAGE_DESCRIPTION
    "Xuediao gathers product deals, turns every product and coupon link into\n\
the user's own affiliate link, renders each deal through per-channel\n\
templates, keeps the deals in a send pool and posts them with random pauses\n\
into the user's QQ groups, WeChat groups and mobile-Taobao seller groups.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the programs link; the poster font and the picture formats Qt
# reads through plug-ins (WebP, TIFF) are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-image-formats-plugins")
include(CPack)
