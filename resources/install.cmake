# Runs at install time: the desktop entries name the program where it was installed.
set(PERIKAM_EXEC "${CMAKE_INSTALL_PREFIX}/bin/perikam")
configure_file("${SOURCE}/perikam.desktop.in" "${BINARY}/perikam.desktop" @ONLY)
file(INSTALL "${BINARY}/perikam.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
# The autostart folder, unless one was chosen, is the installing user's: the home folder at
# configure time may be another's (a build made under sudo, a build folder moved).
if(AUTOSTART)
    if(NOT AUTOSTART_DIR)
        if(NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
            set(AUTOSTART_DIR "$ENV{XDG_CONFIG_HOME}/autostart")
        else()
            set(AUTOSTART_DIR "$ENV{HOME}/.config/autostart")
        endif()
    endif()
    file(INSTALL "${BINARY}/perikam.desktop" DESTINATION "${AUTOSTART_DIR}")
endif()
