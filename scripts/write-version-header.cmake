# Writes the header that holds turbinectl's version text, run by the build
# (cmake -P) each time it builds:
#
#   cmake -DVERSION=0.9.0 -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P write-version-header.cmake
#
# The text is the project version, and " (git <description>)" when the source
# tree is the top of a git checkout and git is there to describe it.  A source
# tarball, even one unpacked inside another checkout, gets the version alone.
# The header is rewritten only when the text changes, so an unchanged build
# recompiles nothing.

set(text "${VERSION}")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" describe --always --dirty
                      OUTPUT_VARIABLE description RESULT_VARIABLE failed
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT failed AND description)
        string(APPEND text " (git ${description})")
      endif()
    endif()
  endif()
endif()
string(REPLACE "\\" "\\\\" text "${text}")
string(REPLACE "\"" "\\\"" text "${text}")

set(contents "// Written by scripts/write-version-header.cmake at build time.\n#pragma once\n#define TURBINECTL_VERSION_TEXT \"${text}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL contents)
  file(WRITE "${OUTPUT}" "${contents}")
endif()
