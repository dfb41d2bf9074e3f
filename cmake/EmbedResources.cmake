# Builds files into an executable as its resources, found at run time through
# "resource:///<name>" Urls (qel/resources.h). The bytes become arrays in a
# generated source whose static initialiser registers them, so the target
# needs no code of its own for it.
#
# gearbay_embed_resources(<target> <name>=<file> ...): <name> is the path the
# program asks for ("commands.xml", "default.theme"), <file> the source file.
set(GEARBAY_EMBED_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedResourcesScript.cmake")

function(gearbay_embed_resources target)
  set(manifest "")
  set(depends "")
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    if(at LESS 1)
      message(FATAL_ERROR "gearbay_embed_resources: \"${entry}\" is not <name>=<file>")
    endif()
    string(SUBSTRING "${entry}" 0 ${at} name)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${entry}" ${after} -1 file)
    # Names travel as C strings and must stay inside the resources.
    if(name MATCHES "[\"\\\\|]" OR name MATCHES "(^|/)\\.\\.?(/|$)" OR name MATCHES "^/" OR name MATCHES "//")
      message(FATAL_ERROR "gearbay_embed_resources: the name \"${name}\" cannot be a resource's")
    endif()
    string(APPEND manifest "${name}|${file}\n")
    list(APPEND depends "${file}")
  endforeach()
  set(manifestFile "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.txt")
  file(CONFIGURE OUTPUT "${manifestFile}" CONTENT "${manifest}" @ONLY)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp")
  add_custom_command(OUTPUT "${source}"
    COMMAND ${CMAKE_COMMAND} "-DMANIFEST=${manifestFile}" "-DOUTPUT=${source}" -P "${GEARBAY_EMBED_RESOURCES_SCRIPT}"
    DEPENDS ${depends} "${manifestFile}" "${GEARBAY_EMBED_RESOURCES_SCRIPT}"
    COMMENT "Building the resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
endfunction()
