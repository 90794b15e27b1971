# Installs the site monitor's systemd unit and its options file, run by
# `cmake --install` and by cpack (install(SCRIPT) in CMakeLists.txt, which sets
# TURBINECTL_SOURCE_DIR, TURBINECTL_BINARY_DIR, TURBINECTL_BINDIR and
# TURBINECTL_DOCDIR first).  The prefix is known only now: make install gives
# it to cmake --install, and the package is installed with the prefix /usr.
#
# With the prefix /usr (the package, or make install PREFIX=/usr) the unit
# goes where Debian keeps the units of its packages, /lib/systemd/system, and
# the options file to /etc/default/turbinectl, where the unit reads it.  With
# any other prefix nothing is written outside it: the unit goes to
# PREFIX/lib/systemd/system (systemd reads /usr/local/lib/systemd/system), and
# the options file beside the documents, to be copied to /etc/default by hand
# (docs/service.md).  The unit names the program under the prefix.

set(unit turbinectl-monitor.service)
file(READ "${TURBINECTL_SOURCE_DIR}/docs/${unit}" text)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(unit_dir /lib/systemd/system)
  # An options file already there is the admin's (dpkg keeps a conffile
  # itself; the package's staging folder is always empty).
  if(NOT EXISTS "$ENV{DESTDIR}/etc/default/turbinectl")
    file(INSTALL DESTINATION /etc/default TYPE FILE RENAME turbinectl
         FILES "${TURBINECTL_SOURCE_DIR}/docs/turbinectl.default")
  endif()
else()
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
  string(REPLACE "ExecStart=/usr/bin/turbinectl "
                 "ExecStart=${CMAKE_INSTALL_PREFIX}/${TURBINECTL_BINDIR}/turbinectl " text "${text}")
  string(REPLACE "file:///usr/share/doc/turbinectl/"
                 "file://${CMAKE_INSTALL_PREFIX}/${TURBINECTL_DOCDIR}/" text "${text}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${TURBINECTL_DOCDIR}/docs" TYPE FILE
       FILES "${TURBINECTL_SOURCE_DIR}/docs/turbinectl.default")
endif()
# A folder of its own for each prefix and staging folder: the package test
# and an install can run side by side on one build.
string(MD5 key "${CMAKE_INSTALL_PREFIX}|$ENV{DESTDIR}")
set(made "${TURBINECTL_BINARY_DIR}/service/${key}/${unit}")
file(WRITE "${made}" "${text}")
file(INSTALL DESTINATION "${unit_dir}" TYPE FILE FILES "${made}")
