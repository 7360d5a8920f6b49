# The Debian package: `cpack -G DEB` in the build folder. Its version is the
# project's, with the Debian revision 1.
include(${CMAKE_CURRENT_LIST_DIR}/Gzip.cmake)

set(CPACK_PACKAGE_NAME contestlog)
set(CPACK_PACKAGE_VENDOR "the contestlog developers")
set(CPACK_PACKAGE_CONTACT "contestlog developers <contestlog@users.noreply.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CONTESTLOG_DEB_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# The synopsis and the extended description, each line at most 80 columns; an
# empty line separates paragraphs (and no semicolon: it would split the list). The new programs are named only where they
# are built.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "list, pack and merge amateur-radio contest logs, write QSL labels")
set(description
    "logdump lists the binary log of an amateur-radio contest as a text listing,"
    "one line per contact. logpack packs such a listing, as written or as edited,"
    "back into a binary log. qsl merges a log into the master list of the calls"
    "already confirmed band by band, and writes a QSL card label for every new"
    "call or band.")
if(TARGET logadif)
  list(APPEND description ""
       "logadif writes a log as ADIF, for today's logging programs and the"
       "confirmation services.")
endif()
if(TARGET qslsheet)
  list(APPEND description ""
       "qslsheet lays the labels that qsl writes out on sheets of self-adhesive"
       "labels for an office printer, as PDF.")
endif()
list(APPEND description ""
     "The programs come from MS-DOS and read and write the very same files, byte"
     "for byte, so files move freely between a DOS machine and this one.")
list(JOIN description "\n" CPACK_PACKAGE_DESCRIPTION)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binaries link (dpkg-shlibdeps, of dpkg-dev),
# with the versions their symbols need; stripped binaries, as Debian ships
# them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qslsort reads the country file of hamradio-files by default, and runs
# without it when given --cty; qslsheet reads the label templates of
# glabels-data, and keeps its built-in sheets without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hamradio-files, glabels-data")
set(CPACK_STRIP_FILES ON)

# copyright goes into every install; the Debian changelog and the lintian
# overrides only into the package (the component "debian" is left out of a
# plain cmake --install).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
contestlog_gzip(changelog ${PROJECT_BINARY_DIR}/packaging/changelog changelog.Debian)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
# The one lintian tag the package keeps, explained in the file.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME contestlog
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")

include(CPack)
