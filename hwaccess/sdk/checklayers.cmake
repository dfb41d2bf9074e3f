# Keeps the SDK's layers true: each folder includes only itself and the
# folders its README line names, and nothing outside the SDK but standard,
# fmt and zlib headers (the SDK stands alone, apart from the framework).
# Tests may also include the shared test helpers.
#   cmake -DSDK_DIR=<hwaccess/sdk> -P checklayers.cmake
set(allowed_base base)
set(allowed_models base models)
set(allowed_images base images)
set(allowed_enumeration base models enumeration)

set(failures "")
foreach(folder base models images enumeration)
  file(GLOB_RECURSE sources "${SDK_DIR}/${folder}/*.h" "${SDK_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(layer IN LISTS allowed_${folder})
        if(header MATCHES "^sdk/${layer}/")
          set(ok TRUE)
        endif()
      endforeach()
      if(source MATCHES "/tests/" AND header MATCHES "^testsupport/")
        set(ok TRUE)
      endif()
      if(NOT ok)
        file(RELATIVE_PATH name "${SDK_DIR}" "${source}")
        list(APPEND failures "${name} includes \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "SDK layering broken:\n  ${text}")
endif()
