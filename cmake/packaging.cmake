# Packages of what cmake --install installs: cpack -G DEB in a Linux build
# tree, cpack -G ZIP in the Windows cross build tree.
set(CPACK_PACKAGE_NAME fontsheet)
set(CPACK_PACKAGE_VENDOR "fontsheet maintainers")
set(CPACK_PACKAGE_CONTACT "fontsheet maintainers <maintainers@users.noreply.c-seed-aef635d0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspector and converter for bitmap-font resource files")
# The package's long description: paragraphs of lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [=[fontsheet walks a bitmap-font resource file once and prints an exact report
of its blocks: the glyph widths with their sums, the geometry of the glyph
sheets, one line per character map, and where the letter A is drawn.

It converts all glyph sheets into one DDS image, or a PNG, can write a
bitmap-font descriptor with one PNG page per sheet and a picture of the
glyph layout, and opens the image in the desktop's viewer.]=])
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME fontsheet-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Every shared library the program links, read from it by dpkg-shlibdeps;
  # the package is not made without it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cpack-checks.cmake)
  # The viewer is opened with xdg-open; without it the run still does the rest.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)

  # /usr/share/doc/fontsheet/copyright in the machine-readable format, its
  # licence texts taken from the licence files, and the changelog a native
  # package carries, both as Debian policy asks.
  function(fontsheet_debian_licence_text file variable)
    file(READ ${file} text)
    string(FIND "${text}" "Permission is hereby granted" start)
    string(SUBSTRING "${text}" ${start} -1 text)
    string(STRIP "${text}" text)
    string(REGEX REPLACE "\n" "\n " text " ${text}")
    string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
    set(${variable} "${text}" PARENT_SCOPE)
  endfunction()
  fontsheet_debian_licence_text(${PROJECT_SOURCE_DIR}/LICENSE FONTSHEET_EXPAT_LICENSE)
  fontsheet_debian_licence_text(${PROJECT_SOURCE_DIR}/samples/LICENSE FONTSHEET_SAMPLES_LICENSE)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  fontsheet_gzip(${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
