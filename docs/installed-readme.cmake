# Makes the README that is installed from the one of the source tree:
#   cmake -DIN=README.md -DOUT=FILE -DDOCDIR=DIR -DDATADIR=DIR -P installed-readme.cmake
# Each passage from a line "<!-- source tree -->" to a line "<!-- end source
# tree -->" (building, testing, the tree's own tools and pictures, the
# pointer to docs/HACKING.md, which is not installed) is left out;
# "examples/" becomes DOCDIR/examples/, docs/plot-waveforms.sh the installed
# DATADIR/rollpunch/plot-waveforms.sh, and the package's own folders in
# /usr/share those of DOCDIR and DATADIR.
cmake_minimum_required(VERSION 3.16)
foreach(var IN ITEMS IN OUT DOCDIR DATADIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "installed-readme.cmake: -D${var}=... missing")
  endif()
endforeach()
file(READ ${IN} text)
set(start "<!-- source tree -->\n")
set(end "<!-- end source tree -->\n")
string(LENGTH "${end}" endlength)
set(out "")
while(TRUE)
  string(FIND "${text}" "${start}" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${text}" 0 ${at} before)
  string(APPEND out "${before}")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "${end}" stop)
  if(stop EQUAL -1)
    message(FATAL_ERROR "installed-readme.cmake: ${IN}: a source tree passage does not end")
  endif()
  math(EXPR stop "${stop} + ${endlength}")
  string(SUBSTRING "${text}" ${stop} -1 text)
endwhile()
string(APPEND out "${text}")
if(out MATCHES "source tree -->")
  message(FATAL_ERROR "installed-readme.cmake: ${IN}: a source tree marker out of place")
endif()
# A passage left out leaves its blank lines: at most one stays.
string(REGEX REPLACE "\n\n\n+" "\n\n" out "${out}")
string(REGEX REPLACE "([\n `(])examples/" "\\1${DOCDIR}/examples/" out "${out}")
string(REPLACE "cd examples\n" "cd ${DOCDIR}/examples\n" out "${out}")
string(REPLACE "docs/plot-waveforms.sh" "${DATADIR}/rollpunch/plot-waveforms.sh" out
               "${out}")
# The package's folders, where the README names them, as this install has them.
string(REPLACE "/usr/share/rollpunch/" "${DATADIR}/rollpunch/" out "${out}")
string(REPLACE "/usr/share/doc/rollpunch/" "${DOCDIR}/" out "${out}")
file(WRITE ${OUT} "${out}")
