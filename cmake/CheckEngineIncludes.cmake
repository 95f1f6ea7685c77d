cmake_minimum_required(VERSION 3.25)
# Fails when a file of the engine includes a header of Qt Gui or Qt Widgets.
# Run with -DENGINE_DIR=<engine folder> -DQT_HEADERS=<Qt's include folder> [-DSTAMP=<file>].
# The forbidden names are every header that Qt ships in QtGui and QtWidgets ("QImage",
# "qimage.h", "QtGui/QImage"...), so that no spelling gets through.
set(forbidden)
foreach(module QtGui QtWidgets QtOpenGL QtOpenGLWidgets QtPrintSupport)
  file(GLOB headers RELATIVE "${QT_HEADERS}/${module}" "${QT_HEADERS}/${module}/*")
  list(APPEND forbidden ${headers})
endforeach()
# Names Qt Core also ships are allowed.
file(GLOB core_headers RELATIVE "${QT_HEADERS}/QtCore" "${QT_HEADERS}/QtCore/*")
list(REMOVE_ITEM forbidden ${core_headers})

file(GLOB_RECURSE sources "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cpp" "${ENGINE_DIR}/*.in")
set(offenders)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name "${line}")
    if(name MATCHES "^Qt(Gui|Widgets|OpenGL|OpenGLWidgets|PrintSupport)(/|$)")
      list(APPEND offenders "${source}: ${name}")
    elseif(name IN_LIST forbidden)
      list(APPEND offenders "${source}: ${name}")
    endif()
  endforeach()
endforeach()

if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The engine must not include Qt Gui or Widgets headers:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
