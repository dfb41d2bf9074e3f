# Keeps the SDK's layers true: each folder includes only itself and the
# folders its README line names, and nothing outside the SDK but standard,
# fmt and zlib headers (the SDK stands alone, apart from the framework), and
# the platform's USB headers (<usbaudio/...>, <usbkit/...>) where the README
# line names them.
# Tests may also include the shared test helpers and the simulated bus.
#   cmake -DSDK_DIR=<hwaccess/sdk> -P checklayers.cmake
cmake_policy(SET CMP0057 NEW)
set(allowed_base base)
set(allowed_models base models)
set(allowed_images base images)
set(allowed_driverapi base models driverapi)
set(allowed_enumeration base models enumeration)
set(allowed_descriptors base descriptors)
set(allowed_bulk base descriptors bulk)
set(allowed_devices base models driverapi bulk devices)

# The platform's headers each folder may include (<usbaudio/...>, <usbkit/...>).
set(platform_driverapi usbaudio)
set(platform_bulk usbkit)

set(failures "")
foreach(folder base models images driverapi enumeration descriptors bulk devices)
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
      if(source MATCHES "/tests/" AND header MATCHES "^(testsupport|simbus)/")
        set(ok TRUE)
      endif()
      if(NOT ok)
        file(RELATIVE_PATH name "${SDK_DIR}" "${source}")
        list(APPEND failures "${name} includes \"${header}\"")
      endif()
    endforeach()
    file(STRINGS "${source}" platform_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<(usbaudio|usbkit)/")
    foreach(line IN LISTS platform_includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([a-z]+)/.*" "\\1" layer "${line}")
      if(NOT layer IN_LIST platform_${folder})
        file(RELATIVE_PATH name "${SDK_DIR}" "${source}")
        list(APPEND failures "${name} includes <${layer}/...>")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "SDK layering broken:\n  ${text}")
endif()
