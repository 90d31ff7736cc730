# The Debian package, built by CPack from the install rules (packaging/).
# Build it with scripts/package.sh, which configures a /usr prefix and the
# distribution's hardening flags.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tq580)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TQ580_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration utility of the TQ580 gaming mouse")
# Lines of the long description; CPack indents them and marks the empty one.
set(CPACK_PACKAGE_DESCRIPTION "tq580 gives each of the TQ580 USB gaming mouse's eight buttons a function (a
click the mouse performs itself, a media key, a program launch or a keyboard
macro), sets the four DPI steps, the lighting, the wheel option, the
rapid-fire time and the desktop's pointer speed, keeps five profiles, and
plays recorded macros with exact timing through the mouse.

Plugging the mouse in gives the user at the seat access to it and starts a
user service that applies the settings and ends when the mouse is removed.
The package also holds tq580ctl, the same operations from the shell, and
tq580-emu, an emulated mouse for trying the program without the hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TQ580_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries shlibdeps finds: the skin's fonts (without them every
# Chinese label is a box and the English texts overlap their buttons).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-zenhei")
# Without Qt's Wayland plugin the window runs through XWayland; without Qt's
# translations the file dialogs keep English buttons in the Chinese interface;
# without rtkit an ordinary user's macro player gets no real-time priority.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, rtkit")
# GNOME shows the tray icon only with this extension.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-shell-extension-appindicator")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
