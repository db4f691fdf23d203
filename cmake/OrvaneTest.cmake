# orvane_add_test(NAME SOURCES ... LIBS ... [QT] [SCREENS FILE] [LABEL L])
# One executable per test file group; QT gives it a QApplication main and the
# exact-geometry offscreen screen, so window tests see a 1366 x 768 desktop.
# SCREENS names another screen layout for the offscreen platform. LABEL is the
# ctest label of its cases (unit unless told).
function(orvane_add_test name)
  cmake_parse_arguments(T "QT" "SCREENS;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_SCREENS)
    set(T_SCREENS ${PROJECT_SOURCE_DIR}/tests/offscreen-screen.json)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${name} PRIVATE orvane_qt_test_main ${T_LIBS} GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      LABELS ${T_LABEL}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${T_SCREENS};ORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
