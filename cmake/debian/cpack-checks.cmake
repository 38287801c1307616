# Read by cpack before it makes each package. A Debian package needs the
# shared-library dependencies that dpkg-shlibdeps reads from the program;
# without the tool, cpack would make a package that installs where the
# program cannot start, so none is made.
if(CPACK_GENERATOR STREQUAL "DEB")
  cmake_policy(PUSH)
  cmake_policy(SET CMP0109 NEW) # a program is found only where it may be run
  find_program(FONTSHEET_DPKG_SHLIBDEPS dpkg-shlibdeps)
  cmake_policy(POP)
  if(NOT FONTSHEET_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is needed to state the package's dependencies: sudo apt-get install dpkg-dev")
  endif()
endif()
