# Shared helpers: every folder is one static library whose sources are the folder's own
# .cpp files, built with the project's warning flags.

set(PLAKORA_WARNINGS -Wall -Wextra)
if(PLAKORA_WERROR)
  list(APPEND PLAKORA_WARNINGS -Werror)
endif()

# plakora_library(<target> [FOLDERS <subfolders...>] [DEPS <targets...>]): the sources are the
# folder's own .cpp files, or those of the listed subfolders when one target spans several.
function(plakora_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;DEPS" ${ARGN})
  set(_sources)
  set(_headers)
  if(ARG_FOLDERS)
    foreach(_dir ${ARG_FOLDERS})
      file(GLOB _s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp)
      file(GLOB _h CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.h)
      list(APPEND _sources ${_s})
      list(APPEND _headers ${_h})
    endforeach()
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  # A developer may leave out work in progress (a regular expression on file names).
  if(PLAKORA_SOURCE_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${PLAKORA_SOURCE_EXCLUDE}")
  endif()
  if(NOT _sources)
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${_empty} "// no sources yet\n")
    set(_sources ${_empty})
  endif()
  add_library(${target} STATIC ${_sources} ${_headers})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(NOT ARG_FOLDERS)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_compile_options(${target} PRIVATE ${PLAKORA_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# plakora_test(<name> [DEPS <targets...>] [SOLO <Suite.Test...>]): one GoogleTest binary from
# the folder's .cpp files; ctest runs it a suite per process, the SOLO tests each alone.
function(plakora_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOLO" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A developer may build a subset of the test files (a regular expression on file names).
  if(PLAKORA_TEST_FILTER)
    list(FILTER _sources INCLUDE REGEX "${PLAKORA_TEST_FILTER}")
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  # The tests' own code is unoptimised in a Debug tree: it builds in half the time, and the
  # work the tests exercise is in the libraries, which keep the tree's optimisation.
  target_compile_options(${name} PRIVATE ${PLAKORA_WARNINGS} $<$<CONFIG:Debug>:-O0>)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} plakora_testsupport GTest::gtest GTest::gmock)
  # One ctest entry per suite, listed when ctest runs (see SuiteTests.cmake).
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${_include} CONTENT
"set(EXE \"$<TARGET_FILE:${name}>\")
set(LIST_FILE \"${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt\")
set(WORK_DIR \"${CMAKE_CURRENT_BINARY_DIR}\")
set(PREFIX \"\")
set(SOLO \"${ARG_SOLO}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/SuiteTests.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
