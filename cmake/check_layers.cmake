# The include layering, checked on every build (cmake -DTOP=<source> -P ...).
# Every library depends on this check, so a file that includes against the
# direction below stops the build before anything is compiled.
#
#   layer   files                              may include
#   recio   recio/*                            recio
#   state   state/*                            recio, state
#   stats   stats/*                            recio, state, stats
#   llsq    llsq/*                             recio, state, llsq
#   plot    plot/*                             recio, state, stats, plot
#   report  report/*                           recio, state, stats, report
#   fit     fit/*                              everything above
# A unit test (*_test.cc) or test helper (*_testing.h) may include the test
# helpers and references under tests/ as well.
# Includes are written from the repository root ("recio/edit.h"); one in
# quotes that names no layer counts as a fault too.

cmake_minimum_required(VERSION 3.22)

function(layer_of path out)
  if(path MATCHES "^(recio|state|stats|llsq|plot|report|fit|tests)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(allowed_recio recio)
set(allowed_state recio state)
set(allowed_stats recio state stats)
set(allowed_llsq recio state llsq)
set(allowed_plot recio state stats plot)
set(allowed_report recio state stats report)
set(allowed_fit recio state stats llsq plot report fit)

file(GLOB_RECURSE files RELATIVE ${TOP}
  ${TOP}/recio/*.h ${TOP}/recio/*.cc ${TOP}/state/*.h ${TOP}/state/*.cc
  ${TOP}/stats/*.h ${TOP}/stats/*.cc
  ${TOP}/fit/*.h ${TOP}/fit/*.cc
  ${TOP}/llsq/*.h ${TOP}/llsq/*.cc ${TOP}/plot/*.h ${TOP}/plot/*.cc
  ${TOP}/report/*.h ${TOP}/report/*.cc)

set(faults "")
foreach(f IN LISTS files)
  layer_of(${f} from)
  set(allowed ${allowed_${from}})
  if(f MATCHES "(_test\\.cc|_testing\\.h)$")
    list(APPEND allowed tests)
  endif()
  file(STRINGS ${TOP}/${f} incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS incs)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${line}")
    layer_of(${inc} to)
    if(NOT to OR NOT to IN_LIST allowed)
      if(NOT to)
        set(to "no layer")
      endif()
      string(APPEND faults "  ${f}: #include \"${inc}\" (${from} may not include ${to})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layering:\n${faults}")
endif()
