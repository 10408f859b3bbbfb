# Installing and packaging. `cmake --install` lays out the game and the server under the
# prefix; `cpack` makes two Debian packages of it, one per component: prophunt (the game, its
# content, desktop entry and icon, and the headless simulator) and prophunt-server (the room
# server, its systemd unit and the load tool). Two packages, because a server host needs no
# window, GL or fonts, and a player needs no service.

install(TARGETS prophunt prophunt-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${PROPHUNT_INSTALL_CONTENT_DIR}
        COMPONENT game FILES_MATCHING PATTERN "*.json")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prophunt.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icon/prophunt.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/icon/prophunt.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps COMPONENT game)

install(TARGETS prophunt-server prophunt-loadtest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        COMPONENT server)
# The unit names the program by the prefix of the install being made (cpack installs under
# /usr, `cmake --install --prefix P` under P), so it is written then. Under the prefix
# (/usr/lib/systemd/system for a /usr install), never an absolute /lib: an install into a
# scratch prefix stays inside it.
install(CODE "
  set(PROPHUNT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(PROPHUNT_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/doc/prophunt-server\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/prophunt-server.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/prophunt-server.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/packaging/prophunt-server.service\")"
  COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/prophunt-server.env
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/prophunt-server/examples COMPONENT server)

set(CPACK_PACKAGE_NAME prophunt)
set(CPACK_PACKAGE_VENDOR "The Prop Hunt developers")
set(CPACK_PACKAGE_CONTACT "The Prop Hunt developers <prophunt@example.com>")
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_INSTALL_DIRECTORY prophunt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries come from dpkg-shlibdeps; what the programs open by path is listed by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME prophunt)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The fonts are read by path; libGL is opened at run time by libepoxy.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-color-emoji, libgl1")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
# The first line is each package's summary (the project-wide summary is left unset for that).
string(CONCAT CPACK_DEBIAN_GAME_DESCRIPTION
  "online first-person hide-and-seek shooter\n"
  "Prop Hunt: one side hides disguised as furniture, the other hunts; also Capture\n"
  "Area, a level mode against a timer and an open world. Plays online over a\n"
  "prophunt-server or on a server inside the game.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME prophunt-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "redis-server")
string(CONCAT CPACK_DEBIAN_SERVER_DESCRIPTION
  "room server of the Prop Hunt game\n"
  "The dedicated room server of Prop Hunt (ENet over UDP): regions, lobbies, rooms,\n"
  "a master with game servers on threads, Prometheus metrics; with a systemd unit and\n"
  "a load tool.")
# postinst makes the host's join token key once; postrm removes it on purge.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
