# The Debian package that scripts/package builds: the program and what the desktop needs of it, under
# /usr, with its shared-library dependencies read from the binary by dpkg-shlibdeps.
include(GNUInstallDirs)
set(TAVO_PACKAGE_MAINTAINER "" CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")

# The package's documents: the copyright of the program and of what it bundles, and a changelog.
set(TAVO_PACKAGE_DOC ${CMAKE_BINARY_DIR}/package-doc)
set(copyright "Tavo, a desktop database client.\n\nCopyright: the Tavo developers. The repository states no licence for Tavo itself.\n\n")
string(APPEND copyright "Compiled into /usr/bin/tavo, from npm, each under its own licence (texts below):\n")
set(bundled_licences "")
foreach(bundled @tabler/icons sql-formatter js-beautify)
  file(READ ${PROJECT_SOURCE_DIR}/node_modules/${bundled}/package.json manifest)
  string(JSON bundled_version GET "${manifest}" version)
  string(JSON bundled_licence GET "${manifest}" license)
  file(READ ${PROJECT_SOURCE_DIR}/node_modules/${bundled}/LICENSE licence_text)
  string(APPEND copyright " - ${bundled} ${bundled_version} (${bundled_licence})\n")
  string(APPEND bundled_licences "\n--- ${bundled} ${bundled_version} ---\n\n${licence_text}")
endforeach()
file(CONFIGURE OUTPUT ${TAVO_PACKAGE_DOC}/copyright CONTENT "${copyright}${bundled_licences}")
# The changelog's date is the packaged commit's, so the same source gives the same package.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cD
                OUTPUT_VARIABLE commit_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT commit_date)
  string(TIMESTAMP commit_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
file(CONFIGURE OUTPUT ${TAVO_PACKAGE_DOC}/changelog CONTENT
  "tavo (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- ${TAVO_PACKAGE_MAINTAINER}  ${commit_date}\n")
add_custom_command(OUTPUT ${TAVO_PACKAGE_DOC}/changelog.gz
  COMMAND gzip -9nc ${TAVO_PACKAGE_DOC}/changelog > ${TAVO_PACKAGE_DOC}/changelog.gz
  DEPENDS ${TAVO_PACKAGE_DOC}/changelog)
add_custom_target(tavo_package_doc ALL DEPENDS ${TAVO_PACKAGE_DOC}/changelog.gz)
# Debian looks for them under the package's name, which is not the project's "Tavo".
install(FILES ${TAVO_PACKAGE_DOC}/copyright ${TAVO_PACKAGE_DOC}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop database client")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Saved connections to PostgreSQL (also Supabase), MySQL and MariaDB, SQLite\n"
  "files, MongoDB and Convex; a sidebar of databases, schemas, tables and\n"
  "collections; a data grid with pending edits; a SQL editor with completion;\n"
  "an encrypted query history; SSH tunnels; Docker discovery; an\n"
  "entity-relationship canvas; an AI agent; and notebooks with charts and\n"
  "dashboards.")
list(JOIN CPACK_DEBIAN_PACKAGE_DESCRIPTION "" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its X11 platform plugin and the SVG icon engine at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# Nor does any name the client libraries, libsecret and libcrypto, which the program opens on first use: each is
# depended on as its package's shlibs file asks, which is what dpkg-shlibdeps would write for a linked one.
foreach(soname ${TAVO_MONGOC_SONAME} ${TAVO_MARIADB_SONAME} ${TAVO_LIBPQ_SONAME} ${TAVO_LIBSECRET_SONAME}
        ${TAVO_LIBCRYPTO_SONAME})
  execute_process(COMMAND dpkg-query --search "*/${soname}" OUTPUT_VARIABLE owners COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^[^:]+" owner "${owners}")
  execute_process(COMMAND dpkg-query --control-show ${owner} shlibs OUTPUT_VARIABLE shlibs COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCH "^(.+)\\.so\\.(.+)$" _ ${soname})
  string(REPLACE "." "\\." shlibs_key "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ")
  if(NOT "\n${shlibs}" MATCHES "\n${shlibs_key}([^\n]+)")
    message(FATAL_ERROR "the shlibs file of ${owner} does not name ${soname}")
  endif()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${CMAKE_MATCH_1}")
endforeach()
# Tunnels start the system's ssh; passwords live in a Secret Service; links open in the browser.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "openssh-client, gnome-keyring, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "docker.io")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
