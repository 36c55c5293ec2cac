# Include roots per layer, so that the compiler itself refuses an include that points up or sideways.
#
# Every header is included by its path below src/ ("core/service/vt_client.h"), so one root at src/ would
# let any target include any layer. Instead each target exports a root of its own below the build folder
# that holds links to just its own part of src/: mcd_support exports core/support, mcd_platform platform,
# mcd_core the rest of core, mcd_gui_rows gui/rows, mcd_gui_state gui/state, mcd_gui the rest of gui,
# mcd_cli cli and the program app. A target sees its own root and those of the targets it links publicly,
# which are the layers docs/architecture.md allows it (the command line and the window never see each other;
# the platform layer links the support layer privately, so the core sees the platform layer but the
# platform layer's users do not inherit support through it). The order inside the core and inside the
# window's rest stays with the test layers.includes_point_down.
#
# Where the file system cannot make links (a Windows host without the right to), the target falls back to
# the whole src/ root and the layer test remains the only guard.

set(MCD_LAYER_INCLUDE_DIR "${PROJECT_BINARY_DIR}/layer-include")

# mcd_layer_entries(<out> <folder below src> [EXCLUDE <name>...]): the entries of that folder (subfolders
# and headers, as paths below src/), without the excluded names; CMakeLists.txt and sources are left out.
function(mcd_layer_entries out folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "EXCLUDE")
  file(GLOB _children CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/src/${folder}"
       "${PROJECT_SOURCE_DIR}/src/${folder}/*")
  set(_entries "")
  foreach(_child IN LISTS _children)
    set(_path "${PROJECT_SOURCE_DIR}/src/${folder}/${_child}")
    if(_child IN_LIST ARG_EXCLUDE)
      continue()
    endif()
    if(IS_DIRECTORY "${_path}" OR _child MATCHES "\\.h$")
      list(APPEND _entries "${folder}/${_child}")
    endif()
  endforeach()
  set(${out} "${_entries}" PARENT_SCOPE)
endfunction()

# mcd_export_layer(<target> <root name> <entry>...): makes the root <root name> of links to the entries
# (paths below src/) and exports it from <target>.
function(mcd_export_layer target name)
  set(_root "${MCD_LAYER_INCLUDE_DIR}/${name}")
  set(_linked TRUE)
  foreach(_entry IN LISTS ARGN)
    set(_link "${_root}/${_entry}")
    get_filename_component(_parent "${_link}" DIRECTORY)
    file(MAKE_DIRECTORY "${_parent}")
    if(IS_SYMLINK "${_link}")
      file(REMOVE "${_link}")  # the link only; never what it points to
    endif()
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${_entry}" "${_link}" RESULT _result SYMBOLIC)
    if(NOT _result EQUAL 0)
      set(_linked FALSE)
    endif()
  endforeach()
  if(_linked)
    target_include_directories(${target} PUBLIC "${_root}")
  else()
    message(WARNING "${target}: keine Verknüpfungen unter ${_root} möglich; der Zielbau sieht ganz src/.")
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  endif()
endfunction()
