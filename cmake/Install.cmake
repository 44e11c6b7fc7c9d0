# Install rules and the Debian packages, after every target is declared:
# the programs in bin/, their manual pages in share/man/man1, the demo in
# share/rentsched/demo. The PostgreSQL engine (recmgr/, component
# "postgresql") goes into a package of its own, so the editor never depends
# on libpq.

set(rs_programs rentsched rentsched-desk rentsched-init rentsched-report rentsched-keys rentsched-form rentsched-pdf)
set(rs_installed "")
foreach(program ${rs_programs})
  if(TARGET ${program})
    list(APPEND rs_installed ${program})
  endif()
endforeach()
install(TARGETS ${rs_installed} RUNTIME DESTINATION bin COMPONENT main)

# Manual pages: the version filled in, compressed as Debian ships them.
set(rs_man_dir ${PROJECT_BINARY_DIR}/man)
set(rs_man_pages "")
foreach(program ${rs_installed})
  set(VERSION ${PROJECT_VERSION})
  configure_file(${PROJECT_SOURCE_DIR}/man/${program}.1 ${rs_man_dir}/${program}.1 @ONLY)
  add_custom_command(OUTPUT ${rs_man_dir}/${program}.1.gz
                     COMMAND gzip -9nkf ${rs_man_dir}/${program}.1
                     DEPENDS ${rs_man_dir}/${program}.1 VERBATIM)
  list(APPEND rs_man_pages ${rs_man_dir}/${program}.1.gz)
endforeach()
add_custom_target(man-pages ALL DEPENDS ${rs_man_pages})
install(FILES ${rs_man_pages} DESTINATION share/man/man1 COMPONENT main)

# The demo's form is written by rentsched-form when prepare runs.
install(FILES ${PROJECT_SOURCE_DIR}/demo/init-args
              ${PROJECT_SOURCE_DIR}/demo/sample-report.json ${PROJECT_SOURCE_DIR}/demo/xchange.txt
        DESTINATION share/rentsched/demo COMPONENT main)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/demo/prepare DESTINATION share/rentsched/demo COMPONENT main)

# What Debian asks of every package: a copyright file and a compressed
# changelog in its own doc directory.
set(RENTSCHED_MAINTAINER "rentsched developers <rentsched@example.org>"
    CACHE STRING "Maintainer of the Debian packages: name <address>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
                   COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
                   DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(package-changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
foreach(pair "main;rentsched" "postgresql;rentsched-postgresql")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rentsched)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${RENTSCHED_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${RENTSCHED_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)   # rentsched_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)    # Depends from the libraries actually linked
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
if(TARGET rentsched-pg)
  set(CPACK_COMPONENTS_ALL main postgresql)
else()
  message(STATUS "libpq not found: the packages leave out rentsched-postgresql")
  set(CPACK_COMPONENTS_ALL main)
endif()
set(CPACK_DEBIAN_MAIN_PACKAGE_NAME rentsched)
# rentsched-pdf reads the Liberation and DejaVu faces from their files; no
# library names them.
set(CPACK_DEBIAN_MAIN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-liberation2")
set(CPACK_DEBIAN_MAIN_PACKAGE_RECOMMENDS ncurses-term)   # tmux and screen terminal types
set(CPACK_DEBIAN_MAIN_PACKAGE_SUGGESTS rentsched-postgresql)
string(CONCAT CPACK_COMPONENT_MAIN_DESCRIPTION
    "text-mode editor for the comparable rent schedule of an appraisal\n"
    "A full-screen editor for the comparable rent schedule addendum of a\n"
    "residential appraisal report: a subject property beside three rental\n"
    "comparables with their adjustments, adjusted rents, free texts, a library\n"
    "of comment texts and a PCL printout over a prepared form. rentsched-desk\n"
    "lists the stored reports and opens, starts, copies, deletes and prints\n"
    "them. Reports are kept in SQLite files; rentsched-report moves them to and\n"
    "from JSON.")
set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_NAME rentsched-postgresql)
set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_DEPENDS "rentsched (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_POSTGRESQL_PACKAGE_SECTION misc)
string(CONCAT CPACK_COMPONENT_POSTGRESQL_DESCRIPTION
    "PostgreSQL engine for the rent schedule editor\n"
    "The record manager engine that keeps the reports of rentsched on a\n"
    "PostgreSQL server, for an office that shares them. The editor loads it\n"
    "only when RENTSCHED_RECMGR names a server.")
include(CPack)
