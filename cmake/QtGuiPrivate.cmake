# Held keys go back into Qt through its window-system entry, which Qt declares
# only in its private headers (the Qt6::GuiPrivate target). Debian ships those
# headers apart, in qt6-base-private-dev, while the target comes with
# qt6-base-dev whether they are there or not: so the header itself is looked
# for, and configuration stops here with the reason rather than at the first
# file that needs it.
function(qm27dt_require_qt_gui_private)
  set(_header qpa/qwindowsysteminterface_p.h)
  string(CONCAT _install "On Debian and Ubuntu install qt6-base-private-dev (scripts/deps.sh installs it), "
         "elsewhere the private headers of the Qt the build uses.")
  if(NOT TARGET Qt6::GuiPrivate)
    message(FATAL_ERROR "Qt's private GUI headers are missing: this Qt defines no Qt6::GuiPrivate. "
                        "Keys typed during a firmware load go back to Qt through its window-system entry, "
                        "which only those headers declare. ${_install}")
  endif()
  get_target_property(_dirs Qt6::GuiPrivate INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT _dirs)
    set(_dirs "")
  endif()
  foreach(_dir IN LISTS _dirs)
    if(EXISTS "${_dir}/${_header}")
      return()
    endif()
  endforeach()
  list(JOIN _dirs ", " _where)
  if(_where STREQUAL "")
    set(_where "(Qt6::GuiPrivate names no folder)")
  endif()
  message(FATAL_ERROR "Qt's private GUI headers are missing: ${_header} is in none of ${_where}. "
                      "Keys typed during a firmware load go back to Qt through its window-system entry, "
                      "which only those headers declare. ${_install}")
endfunction()
