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

# plakora_test(<name> [DEPS <targets...>]): one GoogleTest binary from the folder's .cpp files.
function(plakora_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A developer may build a subset of the test files (a regular expression on file names).
  if(PLAKORA_TEST_FILTER)
    list(FILTER _sources INCLUDE REGEX "${PLAKORA_TEST_FILTER}")
  endif()
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_compile_options(${name} PRIVATE ${PLAKORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} plakora_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
