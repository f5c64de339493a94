# Helper functions shared by the library's subsystem and test CMakeLists.

# korvane_install_headers(<subsystem> <header>...)
# Installs public headers as <include dir>/korvane/<subsystem>/<header>, the
# include dir being include/ (Qt 5 build) or include/korvane-qt6/ (Qt 6).
function(korvane_install_headers subsystem)
  install(FILES ${ARGN}
          DESTINATION ${KORVANE_INSTALL_INCLUDEDIR}/korvane/${subsystem})
endfunction()

# Warning flags for the library's own code.
function(korvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# korvane_add_test(NAME <name> SOURCES <src>... [LIBS <lib>...] [TIMEOUT <s>])
# Builds a QtTest executable and registers it with CTest. Tests that need a
# display get it from the test runner, which starts Xvfb and exports DISPLAY.
function(korvane_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} korvane_testsupport Qt::Test)
  korvane_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
