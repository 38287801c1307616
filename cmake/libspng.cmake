# libspng for builds where Debian has no package of it (Windows): its one
# source file from Debian's source package, built as Debian builds it
# (without the architecture-specific filter code), on zlib.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
fontsheet_debian_source(FONTSHEET_SPNG_SOURCE_DIR libspng libspng-dev spng/spng.c)
enable_language(C)
add_library(fontsheet_spng STATIC "${FONTSHEET_SPNG_SOURCE_DIR}/spng/spng.c")
target_include_directories(fontsheet_spng SYSTEM PUBLIC "${FONTSHEET_SPNG_SOURCE_DIR}/spng")
# SPNG_STATIC: linked in, so its functions are not imported from a DLL.
target_compile_definitions(fontsheet_spng PUBLIC SPNG_STATIC PRIVATE SPNG_DISABLE_OPT)
set_target_properties(fontsheet_spng PROPERTIES C_STANDARD 99)
target_link_libraries(fontsheet_spng PRIVATE ZLIB::ZLIB)
fontsheet_foreign_library(fontsheet_spng)
