# Libraries that Debian packages for Linux only are compiled, for the Windows
# build, from Debian's source package of the version the Linux build links,
# so both builds give the same results. Each source is fetched once per build
# tree by cmake/fetch-debian-source.sh, or named with its *_SOURCE_DIR.
#   fontsheet_debian_source(VARIABLE SOURCE BINARY FILE): VARIABLE names the
#   unpacked source of Debian's source package SOURCE at the version of the
#   installed BINARY; FILE, relative to it, shows that the source is there.
function(fontsheet_debian_source variable source binary file)
  set(${variable} "${PROJECT_BINARY_DIR}/${source}-source" CACHE PATH "Unpacked source of ${source} (Debian's source package)")
  set(directory "${${variable}}")
  if(EXISTS "${directory}/${file}")
    return()
  endif()
  message(STATUS "Fetching Debian's ${source} source into ${directory}")
  execute_process(COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/fetch-debian-source.sh" ${source} ${binary} "${directory}"
                  RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0 OR NOT EXISTS "${directory}/${file}")
    message(FATAL_ERROR "No ${source} source: run cmake/fetch-debian-source.sh ${source} ${binary} DIR on a Debian "
                        "machine with network access, then configure with -D${variable}=DIR")
  endif()
endfunction()

# Compiled with the optimisation Debian builds it with; its warnings are its
# own code's, not ours to mend.
function(fontsheet_foreign_library target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /O2 /w)
  else()
    target_compile_options(${target} PRIVATE -O2 -w)
  endif()
endfunction()
