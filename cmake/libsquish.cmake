# libsquish for builds where Debian has no package of it (Windows): compiled
# from Debian's source package with the flags Debian builds it with (plain
# C++, no SIMD), so both builds compress every block alike.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
fontsheet_debian_source(FONTSHEET_SQUISH_SOURCE_DIR libsquish libsquish-dev squish.h)
set(fontsheet_squish_sources alpha clusterfit colourblock colourfit colourset maths rangefit singlecolourfit squish)
list(TRANSFORM fontsheet_squish_sources PREPEND "${FONTSHEET_SQUISH_SOURCE_DIR}/")
list(TRANSFORM fontsheet_squish_sources APPEND ".cpp")
add_library(fontsheet_squish STATIC ${fontsheet_squish_sources})
target_include_directories(fontsheet_squish SYSTEM PUBLIC "${FONTSHEET_SQUISH_SOURCE_DIR}")
target_compile_definitions(fontsheet_squish PRIVATE SQUISH_USE_SSE=0 SQUISH_USE_ALTIVEC=0)
fontsheet_foreign_library(fontsheet_squish)
