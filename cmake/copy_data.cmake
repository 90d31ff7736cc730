# Copies data/ into the program folder. Files the user changes while the
# program runs (the settings file and the user macro files) are copied only
# when missing, so a rebuild never throws away profiles or recorded macros.
# Usage: cmake -DSRC=... -DDST=... -P copy_data.cmake
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*")
foreach(rel IN LISTS files)
  set(from "${SRC}/${rel}")
  set(to "${DST}/${rel}")
  if(rel MATCHES "^(config\\.ini|Macro_EN\\.dat|Macro_CN\\.dat)$")
    if(NOT EXISTS "${to}")
      configure_file("${from}" "${to}" COPYONLY)
    endif()
  else()
    configure_file("${from}" "${to}" COPYONLY)
  endif()
endforeach()
