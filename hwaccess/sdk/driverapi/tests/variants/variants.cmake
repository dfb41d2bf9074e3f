# Stand-ins for driver-API libraries of several versions and export sets, for
# the loader's tests only (never deployed). Each is built from
# driverapivariant.cpp; a version script decides which names it exports.
#   driverapi_variant(<name> VERSION <hex> [REJECTS] [ACCEPTS_ALL] [SLOW_LOAD]
#                     [ONLY_VERSION_ENTRIES] [HIDES <entry>...])
set(DRIVERAPI_VARIANT_DIR "${CMAKE_CURRENT_BINARY_DIR}/driverapivariants")
set(driverapi_variant_targets)

function(driverapi_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "REJECTS;ACCEPTS_ALL;ONLY_VERSION_ENTRIES;SLOW_LOAD" "VERSION" "HIDES")
  if(arg_ONLY_VERSION_ENTRIES)
    set(global "TUSBAUDIO_GetApiVersion; TUSBAUDIO_CheckApiVersion; DriverApiVariant_*;")
  else()
    set(global "TUSBAUDIO_*; DriverApiVariant_*;")
  endif()
  set(local "")
  foreach(entry IN LISTS arg_HIDES)
    string(APPEND local "${entry}; ")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/driverapivariants/${name}.map")
  file(WRITE "${script}" "{ global: ${global} local: ${local}*; };\n")
  add_library(${name} SHARED "${CMAKE_CURRENT_SOURCE_DIR}/driverapi/tests/variants/driverapivariant.cpp")
  target_link_libraries(${name} PRIVATE usbaudio_api)
  target_compile_definitions(${name} PRIVATE DRIVERAPI_VARIANT_VERSION=${arg_VERSION}u)
  if(arg_REJECTS)
    target_compile_definitions(${name} PRIVATE DRIVERAPI_VARIANT_REJECTS)
  endif()
  if(arg_SLOW_LOAD)
    target_compile_definitions(${name} PRIVATE DRIVERAPI_VARIANT_SLOW_LOAD)
  endif()
  if(arg_ACCEPTS_ALL)
    target_compile_definitions(${name} PRIVATE DRIVERAPI_VARIANT_ACCEPTS_ALL)
  endif()
  target_link_options(${name} PRIVATE "-Wl,--version-script=${script}")
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET default
    LIBRARY_OUTPUT_DIRECTORY "${DRIVERAPI_VARIANT_DIR}" LINK_DEPENDS "${script}")
  set(driverapi_variant_targets ${driverapi_variant_targets} ${name} PARENT_SCOPE)
endfunction()

# What a library of 5.1 need not export: the entries of 5.2 and later.
set(driverapi_entries_after_5_1
  TUSBAUDIO_QueryDeviceStatistics TUSBAUDIO_GetControlPanelOptions TUSBAUDIO_GetExtendedInfo
  TUSBAUDIO_SetSoundDeviceProfile TUSBAUDIO_SetHwChannelHiddenFlags TUSBAUDIO_GetCustomString
  TUSBAUDIO_GetASIOInstanceCount TUSBAUDIO_GetASIOInstanceDetails TUSBAUDIO_GetASIORelation
  TUSBAUDIO_GetASIOInstanceAllowed TUSBAUDIO_GetStreamChannelCount TUSBAUDIO_GetStreamChannelIds
  TUSBAUDIO_EnablePeakMeters TUSBAUDIO_DisablePeakMeters TUSBAUDIO_GetPeakMeters
  TUSBAUDIO_SetVirtualSoundDeviceProfile)

driverapi_variant(driverapi_v5_12 VERSION 0x0005000C)
driverapi_variant(driverapi_v5_12_slow VERSION 0x0005000C SLOW_LOAD)
driverapi_variant(driverapi_v5_12_without_virtual_profile VERSION 0x0005000C
  HIDES TUSBAUDIO_SetVirtualSoundDeviceProfile)
driverapi_variant(driverapi_v5_1_lean VERSION 0x00050001 HIDES ${driverapi_entries_after_5_1})
driverapi_variant(driverapi_v5_1_without_preferred_asio VERSION 0x00050001
  HIDES TUSBAUDIO_SetPreferredASIODevice ${driverapi_entries_after_5_1})
driverapi_variant(driverapi_v5_2_without_statistics VERSION 0x00050002 HIDES TUSBAUDIO_QueryDeviceStatistics)
driverapi_variant(driverapi_v5_0_without_open VERSION 0x00050000 HIDES TUSBAUDIO_OpenDeviceByIndex)
driverapi_variant(driverapi_v5_4 VERSION 0x00050004)
driverapi_variant(driverapi_v5_5 VERSION 0x00050005)
driverapi_variant(driverapi_v4_legacy VERSION 0x00040000 ACCEPTS_ALL ONLY_VERSION_ENTRIES)
driverapi_variant(driverapi_rejects VERSION 0x0005000C REJECTS)
driverapi_variant(driverapi_without_version VERSION 0x0005000C HIDES TUSBAUDIO_GetApiVersion)
