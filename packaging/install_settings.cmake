# Writes the unit and the settings for the prefix being installed to and
# installs them; run by cmake --install and by cpack, after the variables
# qorn_templates, qorn_written and qorn_bindir/libdir/datadir are set.
# As GNUInstallDirs has it, the prefix /usr keeps its settings in /etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc "/etc")
else()
  set(etc "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(bin "${CMAKE_INSTALL_PREFIX}/${qorn_bindir}")
set(lib "${CMAKE_INSTALL_PREFIX}/${qorn_libdir}")
set(share "${CMAKE_INSTALL_PREFIX}/${qorn_datadir}")

configure_file("${qorn_templates}/qorn.service.in" "${qorn_written}/qorn.service" @ONLY)
configure_file("${qorn_templates}/isapihost.conf.in" "${qorn_written}/isapihost.conf" @ONLY)
configure_file("${qorn_templates}/logrotate.in" "${qorn_written}/logrotate/qorn" @ONLY)
configure_file("${qorn_templates}/qorn-postgres-setup.in" "${qorn_written}/qorn-postgres-setup" @ONLY)

file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${qorn_written}/qorn.service")
file(INSTALL DESTINATION "${etc}/qorn" TYPE FILE
     FILES "${qorn_written}/isapihost.conf" "${qorn_templates}/datasources" "${qorn_templates}/environment")
file(INSTALL DESTINATION "${etc}/logrotate.d" TYPE FILE FILES "${qorn_written}/logrotate/qorn")
file(INSTALL DESTINATION "${bin}" TYPE PROGRAM FILES "${qorn_written}/qorn-postgres-setup")
