# What `cmake --install` puts on a Debian desktop besides the program (app/): its menu
# entry, its icon in the hicolor theme and its AppStream record; and the .deb that CPack
# makes of it. The stream hosts and the about window's settings are those of this build.

set(AMBRIO_PACKAGE_MAINTAINER "Ambrio maintainers <maintainers@ambrio.invalid>"
  CACHE STRING "The maintainer named in the Debian package")

install(FILES ${CMAKE_SOURCE_DIR}/assets/ambrio.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/assets/invalid.ambrio.Ambrio.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# A Debian package documents its copyright and changes in its own folder; the changes
# and the manual page are compressed with gzip -9n.
set(doc_dir ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${doc_dir}/changelog @ONLY)
foreach(file ${doc_dir}/changelog ${CMAKE_CURRENT_LIST_DIR}/ambrio.1)
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${doc_dir}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ambrio.1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${doc_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${doc_dir}/ambrio.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ambrio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for live internet television and radio")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "One window shows 41 channels as logo buttons in eight groups around a"
  "television set. The picture plays on the set's screen, with six keys on its"
  "bezel and two status lines. The program lives in the notification area too,"
  "and the desktop's media keys drive it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${AMBRIO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libVLC finds its access, demuxer, decoder and output modules in its base plugins, and
# starts quickly only with the plugin cache that libvlc-bin's tool keeps; the about
# window's links open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "vlc-plugin-base, libvlc-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
