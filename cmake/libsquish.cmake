# libsquish for builds where Debian has no package of it (Windows): compiled
# from Debian's source package of the version the Linux build links, with the
# flags Debian builds it with (plain C++, no SIMD), so both builds compress
# every block alike. The source is fetched once per build tree by
# cmake/fetch-libsquish-source.sh, or named with FONTSHEET_SQUISH_SOURCE_DIR.
set(FONTSHEET_SQUISH_SOURCE_DIR "${PROJECT_BINARY_DIR}/libsquish-source" CACHE PATH
    "Unpacked source of libsquish (Debian's source package)")
if(NOT EXISTS "${FONTSHEET_SQUISH_SOURCE_DIR}/squish.h")
  message(STATUS "Fetching Debian's libsquish source into ${FONTSHEET_SQUISH_SOURCE_DIR}")
  execute_process(COMMAND sh "${PROJECT_SOURCE_DIR}/cmake/fetch-libsquish-source.sh" "${FONTSHEET_SQUISH_SOURCE_DIR}"
                  RESULT_VARIABLE fontsheet_squish_fetched)
  if(NOT fontsheet_squish_fetched EQUAL 0 OR NOT EXISTS "${FONTSHEET_SQUISH_SOURCE_DIR}/squish.h")
    message(FATAL_ERROR "No libsquish source: run cmake/fetch-libsquish-source.sh DIR on a Debian machine with "
                        "network access, then configure with -DFONTSHEET_SQUISH_SOURCE_DIR=DIR")
  endif()
endif()
set(fontsheet_squish_sources alpha clusterfit colourblock colourfit colourset maths rangefit singlecolourfit squish)
list(TRANSFORM fontsheet_squish_sources PREPEND "${FONTSHEET_SQUISH_SOURCE_DIR}/")
list(TRANSFORM fontsheet_squish_sources APPEND ".cpp")
add_library(fontsheet_squish STATIC ${fontsheet_squish_sources})
target_include_directories(fontsheet_squish SYSTEM PUBLIC "${FONTSHEET_SQUISH_SOURCE_DIR}")
target_compile_definitions(fontsheet_squish PRIVATE SQUISH_USE_SSE=0 SQUISH_USE_ALTIVEC=0)
# Its own code: its warnings are not ours to mend.
if(MSVC)
  target_compile_options(fontsheet_squish PRIVATE /O2 /w)
else()
  target_compile_options(fontsheet_squish PRIVATE -O2 -w)
endif()
