# The layering rules, on includes and on links.
#
# Includes: each library exposes only its own folder (tq580_expose), so a
# target sees the headers of the libraries it links and no others: a core
# library that includes a platform or Qt header does not compile. Headers are
# included by their place in the tree ("settings/apply.h"); each folder is
# reached through a link in the build tree, <build>/include/<folder>/<folder>.
#
# tq580_expose(target [FOLDER folder])   folder: relative to the source root,
#                                        default the current source folder
function(tq580_expose target)
  cmake_parse_arguments(E "" "FOLDER" "" ${ARGN})
  if(E_FOLDER)
    set(folder ${E_FOLDER})
  else()
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${folder})
  set(link ${root}/${folder})
  if(NOT EXISTS ${link})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()

# Links, checked at configure time: a core library links only
# other core libraries, the warning flags and the thread library, directly or
# through anything it links. A core target that reaches Qt, a platform/
# library or any system library stops the configure with the chain that
# leads there.
#
# tq580_check_core_links(CORE target... [ALLOW item...])
function(tq580_check_core_links)
  cmake_parse_arguments(L "" "" "CORE;ALLOW" ${ARGN})
  foreach(core IN LISTS L_CORE)
    if(NOT TARGET ${core})
      message(FATAL_ERROR "layering: ${core} is listed as a core library but is not a target")
    endif()
    set(queue ${core})
    set(seen ${core})
    set(via_${core} "${core}")
    while(queue)
      list(POP_FRONT queue current)
      get_target_property(direct ${current} LINK_LIBRARIES)
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      set(items)
      foreach(item IN LISTS direct interface)
        if(NOT item OR item MATCHES "-NOTFOUND$")
          continue()
        endif()
        # $<LINK_ONLY:x> (private links of static libraries), $<BUILD_INTERFACE:x>:
        # the library inside counts.
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
        string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
        list(APPEND items "${item}")
      endforeach()
      foreach(item IN LISTS items)
        if(item IN_LIST L_ALLOW)
          continue()
        endif()
        if(item IN_LIST L_CORE)
          if(NOT item IN_LIST seen)
            list(APPEND seen ${item})
            list(APPEND queue ${item})
            set(via_${item} "${via_${current}} -> ${item}")
          endif()
          continue()
        endif()
        message(FATAL_ERROR
          "layering: core library ${core} links ${item} (${via_${current}} -> ${item}); "
          "the core links no Qt, platform or system library: put the OS side behind a port in platform/")
      endforeach()
    endwhile()
  endforeach()
endfunction()
