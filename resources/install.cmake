# Runs at install time: the desktop entries name the program where it was installed.
set(PERIKAM_EXEC "${CMAKE_INSTALL_PREFIX}/bin/perikam")
configure_file("${SOURCE}/perikam.desktop.in" "${BINARY}/perikam.desktop" @ONLY)
file(INSTALL "${BINARY}/perikam.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
if(AUTOSTART_DIR)
    file(INSTALL "${BINARY}/perikam.desktop" DESTINATION "${AUTOSTART_DIR}")
endif()
