# korval_area(NAME [LIBS ...]): a static library of one area, made of every .cpp file in the
# calling folder (new files are picked up without editing the CMake files).
function(korval_area name)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _sources INCLUDE REGEX "\\.cpp$")
  if(_sources)
    file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${name} STATIC ${_sources} ${_headers})
    target_link_libraries(${name} PUBLIC korval_version ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE korval_version ${A_LIBS})
  endif()
endfunction()

# korval_test(NAME SOURCES ... LIBS ... [X11]): a GoogleTest program run by CTest.
# Tests without X11 run on Qt's offscreen platform with no display; X11 tests are labelled
# "x11", run one at a time and need the test desktop (tests/support/test-desktop.sh).
# KORVAL_TEST_X11 tells the test main which: with 0 it takes DISPLAY and WAYLAND_DISPLAY away
# before anything starts, for the program and every program it starts. (A list of variables
# cannot be given here: gtest_discover_tests splits it into separate properties.)
function(korval_test name)
  cmake_parse_arguments(T "X11" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest korval_test_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_X11)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_EXTRA_ARGS --gtest_also_run_disabled_tests=0
      PROPERTIES LABELS "x11" RESOURCE_LOCK desktop TIMEOUT ${T_TIMEOUT}
                 ENVIRONMENT "KORVAL_TEST_X11=1"
      DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS "unit" TIMEOUT ${T_TIMEOUT}
                 ENVIRONMENT "KORVAL_TEST_X11=0"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# korval_test_folder(AREA LIBS ...): the tests of one folder. Every test_*.cpp file goes into
# the program test_AREA (no display, Qt's offscreen platform); every x11_*.cpp file into the
# program x11test_AREA, which runs in the test desktop.
function(korval_test_folder area)
  cmake_parse_arguments(F "" "TIMEOUT" "LIBS" ${ARGN})
  if(NOT F_TIMEOUT)
    set(F_TIMEOUT 120)
  endif()
  file(GLOB _unit CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB _x11 CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/x11_*.cpp)
  if(_unit)
    korval_test(test_${area} SOURCES ${_unit} LIBS ${F_LIBS} TIMEOUT ${F_TIMEOUT})
  endif()
  if(_x11)
    korval_test(x11test_${area} X11 SOURCES ${_x11} LIBS ${F_LIBS} TIMEOUT ${F_TIMEOUT})
  endif()
endfunction()
