# The newest entry of debian/changelog names the version of project(VERSION).
#   cmake -DCHANGELOG=debian/changelog -DVERSION=5.0 -P changelog_test.cmake
file(STRINGS ${CHANGELOG} first LIMIT_COUNT 1)
# "rollpunch (5.0) unstable; urgency=medium"
if(NOT first MATCHES "^[a-z0-9][a-z0-9+.-]* \\(([^ )]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the first line is no entry's heading: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest entry is version ${CMAKE_MATCH_1}, "
                      "the project's (project(VERSION) in CMakeLists.txt) ${VERSION}")
endif()
message(STATUS "${CHANGELOG}: version ${VERSION}, as the project's")
