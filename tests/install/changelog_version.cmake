# The Debian package takes its version from debian/changelog, which is written
# by hand: it must name the version the programs print.
# cmake -DCHANGELOG=FILE -DVERSION=X.Y.Z -P changelog_version.cmake
file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
if(NOT top MATCHES "^quilvane \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not begin with a quilvane entry: '${top}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} names version ${CMAKE_MATCH_1}, the project ${VERSION}: "
                      "add a changelog entry (dch -v ${VERSION}) or correct the project's version")
endif()
