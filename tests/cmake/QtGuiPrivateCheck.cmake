# Runs the build's check for Qt's private GUI headers in small projects of its
# own, against fake Qt prefixes: a Qt6::GuiPrivate whose folders lack the
# headers (what qt6-base-dev without qt6-base-private-dev gives), no such
# target at all, and one whose folder holds them. Configuration must stop with
# the plain reason in the first two and go on in the third.
# Usage: cmake -DSOURCE_DIR=<source tree> -DWORK_DIR=<scratch folder> -P QtGuiPrivateCheck.cmake
cmake_minimum_required(VERSION 3.25)
foreach(_var SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "${_var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

set(_failures 0)

# Configures a project that defines the target as target_code says and asks for
# the headers; expect is "fails" or "passes"; every text in ARGN must be in
# what a failure prints.
function(check_case name target_code expect)
  set(_src "${WORK_DIR}/${name}/src")
  set(_prefix "${WORK_DIR}/${name}/prefix")
  file(MAKE_DIRECTORY "${_prefix}/include/QtGui/6.4.2/QtGui")
  file(WRITE "${_src}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.25)\n"
       "project(gui_private_check NONE)\n"
       "set(fake_prefix \"${_prefix}\")\n"
       "${target_code}\n"
       "include(\"${SOURCE_DIR}/cmake/QtGuiPrivate.cmake\")\n"
       "qm27dt_require_qt_gui_private()\n"
       "message(STATUS \"private headers found\")\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${_src}" -B "${WORK_DIR}/${name}/build"
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  # CMake wraps its error text; the reason is looked for with blanks made one.
  string(REGEX REPLACE "[ \t\r\n]+" " " _said "${_out} ${_err}")
  set(_ok TRUE)
  if(expect STREQUAL "fails")
    if(_result EQUAL 0)
      set(_ok FALSE)
      message("${name}: configuration went on without the private headers")
    endif()
    foreach(_text IN LISTS ARGN)
      string(FIND "${_said}" "${_text}" _at)
      if(_at EQUAL -1)
        set(_ok FALSE)
        message("${name}: the reason does not say \"${_text}\"")
      endif()
    endforeach()
  elseif(NOT _result EQUAL 0 OR NOT _said MATCHES "private headers found")
    set(_ok FALSE)
    message("${name}: configuration stopped although the headers are there")
  endif()
  if(NOT _ok)
    message("${_out}\n${_err}")
    math(EXPR _n "${_failures} + 1")
    set(_failures ${_n} PARENT_SCOPE)
  endif()
endfunction()

set(_fake_target [=[
add_library(Qt6::GuiPrivate INTERFACE IMPORTED)
set_target_properties(Qt6::GuiPrivate PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "${fake_prefix}/include/QtGui/6.4.2;${fake_prefix}/include/QtGui/6.4.2/QtGui")
]=])

check_case(headers_missing "${_fake_target}" fails
           "Qt's private GUI headers are missing"
           "qpa/qwindowsysteminterface_p.h is in none of"
           "install qt6-base-private-dev")
check_case(no_target "" fails
           "Qt's private GUI headers are missing: this Qt defines no Qt6::GuiPrivate"
           "install qt6-base-private-dev")
file(WRITE "${WORK_DIR}/headers_there/prefix/include/QtGui/6.4.2/QtGui/qpa/qwindowsysteminterface_p.h" "")
check_case(headers_there "${_fake_target}" passes)

if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} of 3 cases wrong")
endif()
message(STATUS "3 of 3 cases right")
