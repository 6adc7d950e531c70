# Which folder may include which: the widget-free code (and the tools built on
# it) takes nothing from the widget folders; what both windows share takes
# nothing from either window; the switch type window takes nothing from the
# main window, which opens it. Run as a test:
#   cmake -DSOURCE_DIR=<source tree> -P tests/layout.cmake
# It fails naming every include that goes the wrong way.

set(widget_free "app|widgets|switchtypes")
# folder -> the folders its quoted includes must not name
set(rules
  "src/table=${widget_free}"
  "src/link=${widget_free}"
  "src/files=${widget_free}"
  "src/print=${widget_free}"
  "tools/timerctl=${widget_free}"
  "tools/vcontroller=${widget_free}"
  "tools/helpdoc=${widget_free}"
  "src/widgets=app|switchtypes"
  "src/switchtypes=app")

set(wrong "")
# Adds the include lines found in source to the report.
macro(note_wrong source lines suffix)
  foreach(line ${lines})
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    string(STRIP "${line}" line)
    string(APPEND wrong "\n  ${name}: ${line}${suffix}")
  endforeach()
endmacro()
foreach(rule ${rules})
  string(REPLACE "=" ";" sides "${rule}")
  list(GET sides 0 folder)
  list(GET sides 1 forbidden)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${forbidden})/")
    note_wrong("${source}" "${lines}" "")
  endforeach()
  # The widget-free folders name no widget class either.
  if(forbidden STREQUAL "${widget_free}")
    foreach(source ${sources})
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<Qt?Widgets|^[ \t]*#[ \t]*include[ \t]*<Q(Application|Widget|Dialog|MessageBox)>")
      note_wrong("${source}" "${lines}" " (widgets)")
    endforeach()
  endif()
endforeach()

if(wrong)
  message(FATAL_ERROR "Includes that go the wrong way:${wrong}")
endif()
message(STATUS "Every include goes the right way")
