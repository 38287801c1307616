# Packages of what cmake --install installs: cpack -G DEB in a Linux build
# tree, cpack -G ZIP in the Windows cross build tree.
set(CPACK_PACKAGE_NAME fontsheet)
set(CPACK_PACKAGE_VENDOR "fontsheet maintainers")
set(CPACK_PACKAGE_CONTACT "fontsheet maintainers <maintainers@users.noreply.c-seed-aef635d0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "inspector and converter for bitmap-font resource files")
set(CPACK_PACKAGE_DESCRIPTION
  "fontsheet walks a bitmap-font resource file once and prints an exact report of its blocks: glyph widths, glyph-sheet geometry, character maps and where the letter A is drawn. It converts the glyph sheets into one DDS or PNG image, can write a bitmap-font descriptor with PNG pages and a picture of the glyph layout, and opens the image in the desktop's viewer.")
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
  # The C and C++ runtime dependencies, read from the program by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The viewer is opened with xdg-open; without it the run still does the rest.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
endif()

include(CPack)
