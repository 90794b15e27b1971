# Writes the Debian package's copyright file (machine-readable format 1.0)
# from the licence at the top of the tree, run by the build (cmake -P):
#
#   cmake -DLICENSE=<tree>/LICENSE -DOUTPUT=<copyright> -P write-copyright.cmake
#
# LICENSE is the MIT licence, which the format calls Expat.  Its copyright
# line gives the Copyright field, the text from "Permission" on the licence
# paragraph, each line indented by one space and a blank line written " .".

file(READ "${LICENSE}" text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" line "${text}")
if(NOT line)
  message(FATAL_ERROR "${LICENSE} has no 'Copyright (c) ...' line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(FIND "${text}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "${LICENSE} is not the MIT licence: no 'Permission is hereby granted'")
endif()
string(SUBSTRING "${text}" ${start} -1 grant)
string(STRIP "${grant}" grant)
string(REGEX REPLACE "\n\n" "\n.\n" grant "${grant}")
string(REGEX REPLACE "\n" "\n " grant "${grant}")

file(WRITE "${OUTPUT}.new" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: turbinectl

Files: *
Copyright: ${holder}
License: Expat
Comment: The MIT License, as in the file LICENSE of the source tree.

License: Expat
 ${grant}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
