# Run at ctest time for one GoogleTest binary: lists its suites and adds one ctest entry per
# suite (--gtest_filter=Suite.*). A process per suite instead of per test: every test process
# pays the start of a sanitized binary with Qt (about a second of processor time), which was
# half of the whole test run; the tests of a suite share their fixtures' design anyway.
# The list is kept beside the binary and made again only when the binary is newer.
# Variables: EXE, LIST_FILE, WORK_DIR, PREFIX (names are PREFIX + suite), SOLO (tests that
# measure their whole process, e.g. its heap: each gets an entry and a process of its own).
if(NOT EXISTS "${EXE}")
  add_test("${PREFIX}NOT_BUILT" "${EXE}")
  return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR "${EXE}" IS_NEWER_THAN "${LIST_FILE}")
  set(ENV{QT_QPA_PLATFORM} offscreen)
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
  execute_process(COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 120
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    # A binary that cannot list its tests is one failing entry, not a silent nothing.
    add_test("${PREFIX}LIST_FAILED" "${EXE}" --gtest_list_tests)
    return()
  endif()
  set(_suites "")
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    # Suite lines start in the first column and end with a dot (a comment may follow).
    if(_line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND _suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  file(WRITE "${LIST_FILE}" "${_suites}")
endif()
file(READ "${LIST_FILE}" _suites)
set(_env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1")
foreach(_suite IN LISTS _suites)
  set(_filter "${_suite}.*")
  set(_minus "")
  foreach(_solo IN LISTS SOLO)
    if(_solo MATCHES "^([^.]+)\\.")
      if(CMAKE_MATCH_1 STREQUAL _suite)
        string(APPEND _minus ":${_solo}")
        add_test("${PREFIX}${_solo}" "${EXE}" "--gtest_filter=${_solo}")
        set_tests_properties("${PREFIX}${_solo}" PROPERTIES WORKING_DIRECTORY "${WORK_DIR}"
          ENVIRONMENT "${_env}")
      endif()
    endif()
  endforeach()
  if(_minus)
    string(SUBSTRING "${_minus}" 1 -1 _minus)
    set(_filter "${_filter}:-${_minus}")
  endif()
  add_test("${PREFIX}${_suite}" "${EXE}" "--gtest_filter=${_filter}")
  set_tests_properties("${PREFIX}${_suite}" PROPERTIES WORKING_DIRECTORY "${WORK_DIR}"
    ENVIRONMENT "${_env}")
endforeach()
