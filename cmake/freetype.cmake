# FreeType for builds where Debian has no package of it (Windows): compiled
# from Debian's source package (its patches applied, so the same options as
# Debian's library, subpixel rendering among them) with the modules of
# FreeType's default set, the font drivers Debian's library has. Of the
# optional libraries only zlib (compressed fonts): no HarfBuzz, libpng, bzip2
# or Brotli.
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
fontsheet_debian_source(FONTSHEET_FREETYPE_SOURCE_DIR freetype libfreetype-dev include/ft2build.h)
enable_language(C)
set(fontsheet_freetype_sources
  autofit/autofit.c base/ftbase.c base/ftbbox.c base/ftbdf.c base/ftbitmap.c base/ftcid.c base/ftfstype.c
  base/ftgasp.c base/ftglyph.c base/ftgxval.c base/ftinit.c base/ftmm.c base/ftotval.c base/ftpatent.c
  base/ftpfr.c base/ftstroke.c base/ftsynth.c base/fttype1.c base/ftwinfnt.c bdf/bdf.c cache/ftcache.c
  cff/cff.c cid/type1cid.c gzip/ftgzip.c lzw/ftlzw.c pcf/pcf.c pfr/pfr.c psaux/psaux.c pshinter/pshinter.c
  psnames/psnames.c raster/raster.c sdf/sdf.c sfnt/sfnt.c smooth/smooth.c svg/svg.c truetype/truetype.c
  type1/type1.c type42/type42.c winfonts/winfnt.c)
list(TRANSFORM fontsheet_freetype_sources PREPEND "${FONTSHEET_FREETYPE_SOURCE_DIR}/src/")
list(APPEND fontsheet_freetype_sources "${FONTSHEET_FREETYPE_SOURCE_DIR}/builds/windows/ftsystem.c"
                                       "${FONTSHEET_FREETYPE_SOURCE_DIR}/builds/windows/ftdebug.c")
add_library(fontsheet_freetype STATIC ${fontsheet_freetype_sources})
target_include_directories(fontsheet_freetype SYSTEM PUBLIC "${FONTSHEET_FREETYPE_SOURCE_DIR}/include")
target_compile_definitions(fontsheet_freetype PRIVATE FT2_BUILD_LIBRARY FT_CONFIG_OPTION_SYSTEM_ZLIB
                                                      _CRT_SECURE_NO_WARNINGS _CRT_NONSTDC_NO_WARNINGS)
target_link_libraries(fontsheet_freetype PRIVATE ZLIB::ZLIB)
fontsheet_foreign_library(fontsheet_freetype)
