# Run by `cmake --install` (and by CPack): installs the files whose text names installed
# paths, written for the prefix installed to, so that `--prefix DIR` gives files that
# name DIR and the package's (/usr) name /usr, /etc and /var. The prefix /usr keeps its
# machine-wide files in /etc and /var, as GNUInstallDirs has it; any other prefix keeps
# them below itself.
#
# Set by the install code before: QUOVARA_PACKAGING_SOURCE_DIR (the templates),
# QUOVARA_PACKAGING_BINARY_DIR (where they are written before they are installed),
# QUOVARA_INSTALL_NGINX_SNIPPET (whether the nginx module was built) and QUOVARA_TOOL (the
# built quovara tool, which writes the filter's registration).
set(QUOVARA_PREFIX "${CMAKE_INSTALL_PREFIX}")
if(QUOVARA_PREFIX STREQUAL "/usr")
  set(QUOVARA_ETC "/etc")
  set(QUOVARA_VAR "/var")
else()
  set(QUOVARA_ETC "${QUOVARA_PREFIX}/etc")
  set(QUOVARA_VAR "${QUOVARA_PREFIX}/var")
endif()

# quovara_install_configured(TEMPLATE DESTINATION NAME): TEMPLATE.in, its @VARIABLES@
# replaced, installed as DESTINATION/NAME with mode 0644.
# Written in a folder of this destination's own, so that installs to several prefixes at
# once (the tests) do not write the same file.
string(MD5 QUOVARA_STAGE "$ENV{DESTDIR}${QUOVARA_PREFIX}")
function(quovara_install_configured template destination name)
  set(staged "${QUOVARA_PACKAGING_BINARY_DIR}/staged/${QUOVARA_STAGE}/${name}")
  configure_file("${QUOVARA_PACKAGING_SOURCE_DIR}/${template}.in" "${staged}" @ONLY)
  file(INSTALL "${staged}" DESTINATION "${destination}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# quovara_install_registration(DESTINATION): the filter's registration in IIS 7's file, as
# `quovara iis install` writes it for these registry values, installed as
# DESTINATION/ApplicationHost.config. The tool writes it in a machine root of its own.
function(quovara_install_registration destination)
  set(root "${QUOVARA_PACKAGING_BINARY_DIR}/staged/${QUOVARA_STAGE}/root")
  file(REMOVE_RECURSE "${root}")
  configure_file("${QUOVARA_PACKAGING_SOURCE_DIR}/registry.ini.in"
                 "${root}/etc/quovara/registry.ini" @ONLY)
  foreach(step create install)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "QUOVARA_ROOT=${root}"
                            "${QUOVARA_TOOL}" iis ${step} --flavour iis7
                    OUTPUT_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "quovara iis ${step} failed (${status})")
    endif()
  endforeach()
  file(INSTALL "${root}/etc/quovara/system/inetsrv/config/ApplicationHost.config"
       DESTINATION "${destination}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

# The templates of the files the package's postinst makes where they are missing.
set(templates "${QUOVARA_PREFIX}/share/quovara")
if(QUOVARA_INSTALL_NGINX_SNIPPET)
  quovara_install_configured(mod-http-isapi.conf
    "${QUOVARA_PREFIX}/share/nginx/modules-available" mod-http-isapi.conf)
endif()
quovara_install_configured(quovara.logrotate "${QUOVARA_ETC}/logrotate.d" quovara)
quovara_install_configured(quovara.ini "${templates}" quovara.ini)
quovara_install_configured(registry.ini "${templates}" registry.ini)
quovara_install_registration("${templates}")
file(REMOVE_RECURSE "${QUOVARA_PACKAGING_BINARY_DIR}/staged/${QUOVARA_STAGE}")
