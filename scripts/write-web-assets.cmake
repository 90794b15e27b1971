# Writes the files of the page (src/web/assets/) into one C++ source as byte
# arrays, so the program serves them from its own image: a site has no
# internet and no files of ours beside the program.
#   cmake -DASSET_DIR=... -DOUTPUT=... -P write-web-assets.cmake
# The table lists each file under its URL path ("/app.js"), with its media
# type by its extension; files of other extensions (LICENSE, VERSION) are
# served as plain text.
file(GLOB_RECURSE files RELATIVE ${ASSET_DIR} ${ASSET_DIR}/*)
list(SORT files)
set(arrays "")
set(table "")
set(n 0)
foreach(file ${files})
  file(READ ${ASSET_DIR}/${file} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  if(file MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(file MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(file MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(file MATCHES "\\.svg$")
    set(type "image/svg+xml")
  else()
    set(type "text/plain; charset=utf-8")
  endif()
  string(APPEND arrays "const unsigned char asset${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"/${file}\", \"${type}\", asset${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Written by scripts/write-web-assets.cmake from src/web/assets/; do not edit.
#include \"web/web_assets.h\"

namespace {
${arrays}
const WebAsset table[] = {
${table}};
}  // namespace

std::span<const WebAsset> webAssets() {
    return table;
}
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
