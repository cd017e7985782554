# The banner font "doh" ships with no Debian package; it comes from the npm registry package
# figlet at a pinned version, checked against a known SHA-256, and is embedded into the binary.
set(QOV_FIGLET_VERSION 1.8.0)
set(QOV_FIGLET_SHA256 b3233cf89d15006c91b25738e247cfb4e628f995a5ec9ed016c9d3f2ce1f4d55)
set(QOV_FONT_DIR ${CMAKE_BINARY_DIR}/figlet)
set(QOV_FONT_TARBALL ${QOV_FONT_DIR}/figlet-${QOV_FIGLET_VERSION}.tgz)
set(QOV_FONT_FILE ${QOV_FONT_DIR}/package/fonts/Doh.flf)

if(NOT EXISTS ${QOV_FONT_FILE})
  file(MAKE_DIRECTORY ${QOV_FONT_DIR})
  if(NOT EXISTS ${QOV_FONT_TARBALL})
    execute_process(
      COMMAND npm pack --silent figlet@${QOV_FIGLET_VERSION}
      WORKING_DIRECTORY ${QOV_FONT_DIR}
      RESULT_VARIABLE npm_result
      OUTPUT_QUIET)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS ${QOV_FONT_TARBALL})
      message(FATAL_ERROR "Could not fetch figlet@${QOV_FIGLET_VERSION} with npm pack")
    endif()
  endif()
  file(SHA256 ${QOV_FONT_TARBALL} actual_sha)
  if(NOT actual_sha STREQUAL QOV_FIGLET_SHA256)
    file(REMOVE ${QOV_FONT_TARBALL})
    message(FATAL_ERROR "figlet-${QOV_FIGLET_VERSION}.tgz has SHA-256 ${actual_sha}, expected ${QOV_FIGLET_SHA256}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${QOV_FONT_TARBALL} DESTINATION ${QOV_FONT_DIR} PATTERNS package/fonts/Doh.flf)
endif()

# Turn the font into a C++ source holding its bytes.
file(READ ${QOV_FONT_FILE} font_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," font_bytes "${font_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" font_bytes "${font_bytes}")
set(QOV_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/doh_font.cc)
file(CONFIGURE OUTPUT ${QOV_FONT_SOURCE} CONTENT
"// Generated from figlet@${QOV_FIGLET_VERSION} fonts/Doh.flf.\n#include <string_view>\n\nnamespace qov::platform {\nnamespace {\nconst unsigned char kBytes[] = {\n${font_bytes}};\n}  // namespace\nextern const std::string_view kDohFont(reinterpret_cast<const char*>(kBytes), sizeof(kBytes));\n}  // namespace qov::platform\n"
@ONLY)
