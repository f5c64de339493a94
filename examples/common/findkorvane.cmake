# Finds the installed libKorvane for an example built on its own: the Qt 5
# build (CMake package Korvane) by default, the Qt 6 build (KorvaneQt6) with
# -DKORVANE_QT_MAJOR=6. Both give the target Korvane::Korvane.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(KORVANE_QT_MAJOR 5 CACHE STRING "Qt major version of the libKorvane to build against (5 or 6)")
if(KORVANE_QT_MAJOR STREQUAL "6")
  find_package(KorvaneQt6 2.1 REQUIRED)
else()
  find_package(Korvane 2.1 REQUIRED)
endif()
