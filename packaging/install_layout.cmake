# Runs at install time (`cmake --install`, also with --prefix and DESTDIR): writes the installed
# settings and the service unit with the folders of the prefix chosen then. Under the prefix /usr the
# settings go to /etc/velmo and the state to /var/lib/velmo; under any other prefix both stay below it.
# An existing settings file is kept: it holds the operator's changes.

set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix STREQUAL "/usr")
  set(VELMO_CONF_DIR "/etc/velmo")
  set(VELMO_STATE_DIR "/var/lib/velmo")
else()
  set(VELMO_CONF_DIR "${prefix}/etc/velmo")
  set(VELMO_STATE_DIR "${prefix}/var/lib/velmo")
endif()
set(VELMO_DATA_DIR "${prefix}/share/velmo")
set(VELMO_BIN "${prefix}/bin/velmo")
set(root "$ENV{DESTDIR}")

set(config "${root}${VELMO_CONF_DIR}/config.toml")
if(EXISTS "${config}")
  message(STATUS "Keeping: ${config}")
else()
  message(STATUS "Installing: ${config}")
  configure_file("${VELMO_SOURCE_DIR}/packaging/config.toml.in" "${config}" @ONLY)
endif()
file(MAKE_DIRECTORY "${root}${VELMO_STATE_DIR}/public")

# The unit in the repository names the paths of the prefix /usr.
file(READ "${VELMO_SOURCE_DIR}/packaging/velmo.service" unit)
string(REPLACE "/usr/bin/velmo" "${VELMO_BIN}" unit "${unit}")
string(REPLACE "/etc/velmo" "${VELMO_CONF_DIR}" unit "${unit}")
string(REPLACE "/var/lib/velmo" "${VELMO_STATE_DIR}" unit "${unit}")
set(unit_file "${root}${prefix}/lib/systemd/system/velmo.service")
message(STATUS "Installing: ${unit_file}")
file(WRITE "${unit_file}" "${unit}")
