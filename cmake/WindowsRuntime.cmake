# Windows: bin/ of the build becomes a runnable layout, as the zip ships it:
# the programs beside the Qt libraries and plugins they load, Qt's Chinese
# translations and the MinGW runtime. Nothing else needs to be set to start
# bin/timerconfig.exe. The test programs find the same files through PATH and
# QT_PLUGIN_PATH (scripts/windows/test.sh).
set(TIMER_BIN ${CMAKE_BINARY_DIR}/bin)
# Qt's folder: the one build.sh names, else the one above Qt6Core.dll's bin.
set(TIMER_WINDOWS_QT "" CACHE PATH "Qt for Windows (scripts/windows/qt.sh)")
if(TIMER_WINDOWS_QT)
  set(qt_prefix ${TIMER_WINDOWS_QT})
else()
  get_target_property(qtcore_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
  if(NOT qtcore_dll)
    get_target_property(qtcore_dll Qt6::Core IMPORTED_LOCATION)
  endif()
  get_filename_component(qt_prefix ${qtcore_dll} DIRECTORY)
  get_filename_component(qt_prefix ${qt_prefix} DIRECTORY)
endif()
set(qt_plugins ${qt_prefix}/plugins)

set(runtime_files)
foreach(module Core Gui Widgets Network PrintSupport)
  list(APPEND runtime_files "${qt_prefix}/bin/Qt6${module}.dll|.")
endforeach()
# windows: the window's platform; offscreen: timerctl's PDF sheet. Printing
# needs no plugin: Qt6PrintSupport.dll talks to the Windows printers itself.
foreach(plugin platforms/qwindows platforms/qoffscreen platforms/qminimal
               styles/qwindowsvistastyle)
  if(EXISTS ${qt_plugins}/${plugin}.dll)
    get_filename_component(plugin_dir ${plugin} DIRECTORY)
    list(APPEND runtime_files "${qt_plugins}/${plugin}.dll|${plugin_dir}")
  endif()
endforeach()

# The compiler's own runtime libraries, wherever this MinGW keeps them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE mingw_stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
                OUTPUT_VARIABLE mingw_gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(mingw_pthread libwinpthread-1.dll
          PATHS /usr/${TIMER_MINGW_TRIPLE}/lib /usr/${TIMER_MINGW_TRIPLE}/bin
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
foreach(dll ${mingw_stdcxx} ${mingw_gcc} ${mingw_pthread})
  if(NOT IS_ABSOLUTE ${dll} OR NOT EXISTS ${dll})
    message(FATAL_ERROR "MinGW runtime library not found: ${dll}")
  endif()
  list(APPEND runtime_files "${dll}|.")
endforeach()

# Qt's own Chinese texts (file dialogs, standard buttons): the .qm files are
# the same on every system, so the Linux build's serve.
find_file(qtbase_zh_cn qtbase_zh_CN.qm
          PATHS ${qt_prefix}/translations /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(qtbase_zh_cn)
  list(APPEND runtime_files "${qtbase_zh_cn}|translations")
  # The test programs run from tests/ and look beside themselves as well.
  list(APPEND runtime_files "${qtbase_zh_cn}|../tests/translations")
else()
  message(WARNING "qtbase_zh_CN.qm not found (Debian: qt6-translations-l10n): Qt's own texts stay English")
endif()

set(runtime_commands)
set(runtime_outputs)
foreach(entry ${runtime_files})
  string(REPLACE "|" ";" source_and_folder ${entry})
  list(GET source_and_folder 0 source)
  list(GET source_and_folder 1 subdir)
  get_filename_component(name ${source} NAME)
  set(target_file ${TIMER_BIN}/${subdir}/${name})
  list(APPEND runtime_outputs ${target_file})
  add_custom_command(OUTPUT ${target_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TIMER_BIN}/${subdir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${target_file}
    DEPENDS ${source}
    VERBATIM)
endforeach()
add_custom_target(windows-runtime ALL DEPENDS ${runtime_outputs})
# The help documents are printed by a program of this build under Wine.
if(TARGET helpdocs)
  add_dependencies(helpdocs windows-runtime)
endif()
