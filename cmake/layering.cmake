# The walls between the libraries, on includes and on links.
#
# Includes: each library exposes only its own headers, at their place in the
# tree ("settings/apply.h"), so a target sees the headers of the libraries it
# links and no others: a core library that includes a platform or Qt header,
# or a header of another library of the same folder that it does not link,
# does not compile. The headers of a library are those it lists as sources;
# each is reached through a link in the build tree,
# <build>/include/<target>/<folder>/<header>. The links are made afresh at
# every configure, so a header that moved to another library is gone from the
# old one.
file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/include)

# tq580_expose(target [FOLDER folder])   FOLDER: the whole folder (relative to
#                                        the source root) instead, for the
#                                        shared helpers of tests and benchmarks
function(tq580_expose target)
  cmake_parse_arguments(E "" "FOLDER" "" ${ARGN})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_target_property(type ${target} TYPE)
  if(E_FOLDER)
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${E_FOLDER} ${root}/${E_FOLDER} SYMBOLIC)
  else()
    get_target_property(source_dir ${target} SOURCE_DIR)
    # An interface library may name its headers either way.
    get_target_property(sources ${target} SOURCES)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(interface_sources ${target} INTERFACE_SOURCES)
      list(APPEND sources ${interface_sources})
    endif()
    set(headers 0)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.h$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE file)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${file} NORMALIZE in_tree)
      if(NOT in_tree)
        continue() # generated: the target adds its own folder
      endif()
      file(RELATIVE_PATH place ${PROJECT_SOURCE_DIR} ${file})
      get_filename_component(parent ${root}/${place} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${file} ${root}/${place} SYMBOLIC)
      math(EXPR headers "${headers} + 1")
    endforeach()
    if(headers EQUAL 0)
      file(MAKE_DIRECTORY ${root})
    endif()
  endif()
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()

# Links: the layer table (cmake/layers.cmake) puts every library and program
# of the product in a layer, bottom up. A library links only libraries
# written before it in the table: those of the layers below, and those of its
# own layer that come before it, so no link runs up and none runs in a circle.
# Each layer names the outside libraries (Qt, system libraries) it may link.
# Checked at configure time on every link of every target; targets of tests/
# and bench/ stand above all layers and are not checked.
#
# tq580_layer(name [OUTSIDE regex] LIBS target...)
function(tq580_layer name)
  cmake_parse_arguments(L "" "OUTSIDE" "LIBS" ${ARGN})
  get_property(position GLOBAL PROPERTY TQ580_LAYER_COUNT)
  if(NOT position)
    set(position 0)
  endif()
  foreach(lib IN LISTS L_LIBS)
    get_property(known GLOBAL PROPERTY TQ580_LAYER_OF_${lib} SET)
    if(known)
      message(FATAL_ERROR "layering: ${lib} stands twice in the layer table")
    endif()
    math(EXPR position "${position} + 1")
    set_property(GLOBAL PROPERTY TQ580_LAYER_OF_${lib} ${name})
    set_property(GLOBAL PROPERTY TQ580_POSITION_OF_${lib} ${position})
  endforeach()
  set_property(GLOBAL PROPERTY TQ580_LAYER_COUNT ${position})
  set_property(GLOBAL PROPERTY TQ580_OUTSIDE_OF_${name} "${L_OUTSIDE}")
  set_property(GLOBAL APPEND PROPERTY TQ580_LAYER_LIBS ${L_LIBS})
endfunction()

# Every library and program defined in `dir` and below.
function(_tq580_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tq580_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tq580_check_layers([EXEMPT folder...])   folders (relative to the source
#                                          root) whose targets stand above all
function(tq580_check_layers)
  cmake_parse_arguments(C "" "" "EXEMPT" ${ARGN})
  _tq580_targets_under(${PROJECT_SOURCE_DIR} targets)
  set(checked 0)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    set(exempt FALSE)
    foreach(top IN LISTS C_EXEMPT)
      if(folder STREQUAL top OR folder MATCHES "^${top}/")
        set(exempt TRUE)
      endif()
    endforeach()
    if(exempt)
      continue()
    endif()
    get_property(layer GLOBAL PROPERTY TQ580_LAYER_OF_${target})
    if(NOT layer)
      message(FATAL_ERROR "layering: ${target} (${dir}/CMakeLists.txt) is in no layer: add it to cmake/layers.cmake")
    endif()
    get_property(position GLOBAL PROPERTY TQ580_POSITION_OF_${target})
    get_property(outside GLOBAL PROPERTY TQ580_OUTSIDE_OF_${layer})
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS direct interface)
      if(NOT item OR item MATCHES "-NOTFOUND$" OR item MATCHES "^::@")
        continue()
      endif()
      # $<LINK_ONLY:x> (private links of static libraries), $<BUILD_INTERFACE:x>:
      # the library inside counts.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
      set(ours FALSE)
      if(TARGET ${item})
        get_target_property(imported ${item} IMPORTED)
        if(NOT imported)
          set(ours TRUE)
        endif()
      endif()
      if(NOT ours)
        if(outside AND item MATCHES "${outside}")
          continue()
        endif()
        message(FATAL_ERROR "layering: ${target} (layer ${layer}) links ${item}, "
          "which the layer ${layer} may not link: keep the OS and Qt side in the layers above, behind a port in ports/")
      endif()
      get_property(item_layer GLOBAL PROPERTY TQ580_LAYER_OF_${item})
      if(NOT item_layer)
        message(FATAL_ERROR "layering: ${target} (layer ${layer}) links ${item}, which is in no layer")
      endif()
      get_property(item_position GLOBAL PROPERTY TQ580_POSITION_OF_${item})
      if(NOT item_position LESS position)
        message(FATAL_ERROR "layering: ${target} (layer ${layer}) links ${item} (layer ${item_layer}), "
          "which stands after it in cmake/layers.cmake: a library links only what stands before it")
      endif()
    endforeach()
    math(EXPR checked "${checked} + 1")
  endforeach()
  message(STATUS "layering: the links of ${checked} targets follow the layer table")
endfunction()
