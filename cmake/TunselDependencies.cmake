# Every dependency is a Debian package (scripts/setup.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(Freetype REQUIRED)
find_package(TBB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
if(TUNSEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TUNSEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Libraries that a program may take from their static archives: one whose TUNSEL_STATIC_DEPS
# property is on links `tunsel_dep_<name>` from the archives listed (the library's own and
# those it needs, in link order), every other program the shared library. The development
# driver starts once per command, and loading some thirty shared libraries took most of its
# first 20 ms. Where an archive is missing, the shared library serves every program. `shared`
# may be a list.
set(TUNSEL_STATIC "$<BOOL:$<TARGET_PROPERTY:TUNSEL_STATIC_DEPS>>")
function(tunsel_dependency name shared)
  cmake_parse_arguments(ARG "" "" "ARCHIVES" ${ARGN})
  add_library(tunsel_dep_${name} INTERFACE)
  set(paths)
  foreach(archive ${ARG_ARCHIVES})
    find_library(TUNSEL_ARCHIVE_${archive} NAMES lib${archive}.a)
    if(NOT TUNSEL_ARCHIVE_${archive})
      target_link_libraries(tunsel_dep_${name} INTERFACE ${shared})
      return()
    endif()
    list(APPEND paths "$<${TUNSEL_STATIC}:${TUNSEL_ARCHIVE_${archive}}>")
  endforeach()
  foreach(lib ${shared})
    if(TARGET ${lib})
      target_include_directories(tunsel_dep_${name} INTERFACE
        $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endif()
    target_link_libraries(tunsel_dep_${name} INTERFACE "$<$<NOT:${TUNSEL_STATIC}>:${lib}>")
  endforeach()
  target_link_libraries(tunsel_dep_${name} INTERFACE ${paths}
    "$<${TUNSEL_STATIC}:Threads::Threads>" "$<${TUNSEL_STATIC}:${CMAKE_DL_LIBS}>")
endfunction()

tunsel_dependency(zlib ZLIB::ZLIB ARCHIVES z)
tunsel_dependency(crypto OpenSSL::Crypto ARCHIVES crypto)
tunsel_dependency(png PNG::PNG ARCHIVES png16 z)
tunsel_dependency(jpeg JPEG::JPEG ARCHIVES jpeg)
tunsel_dependency(webp PkgConfig::WEBP ARCHIVES webp)
tunsel_dependency(tiff TIFF::TIFF
  ARCHIVES tiff webp Lerc jbig zstd lzma jpeg deflate z)
tunsel_dependency(freetype Freetype::Freetype ARCHIVES freetype png16 brotlidec brotlicommon z)
tunsel_dependency(icuuc ICU::uc ARCHIVES icuuc icudata)
# What MuPDF's archives need, named after them.
tunsel_dependency(mupdf_needs "freetype;jbig2dec;openjp2;jpeg;mujs;gumbo;z"
  ARCHIVES freetype png16 brotlidec brotlicommon jbig2dec openjp2 jpeg mujs gumbo z)

# MuPDF's pkg-config file lists only part of what it links against.
find_library(MUPDF_LIB mupdf REQUIRED)
find_library(MUPDF_THIRD_LIB mupdf-third REQUIRED)
add_library(tunsel_mupdf INTERFACE)
target_link_libraries(tunsel_mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} harfbuzz tunsel_dep_mupdf_needs m)

find_library(ZINT_LIB zint REQUIRED)
add_library(tunsel_zint INTERFACE)
target_link_libraries(tunsel_zint INTERFACE ${ZINT_LIB})
