# The build lays out an installation in build/deploy: the executable beside
# "3rd party" (platform layers), "Plugins", "hwaccess" and "license".
set(GEARBAY_DEPLOY_DIR "${CMAKE_BINARY_DIR}/deploy")
set(GEARBAY_THIRDPARTY_DIR "${GEARBAY_DEPLOY_DIR}/3rd party")
set(GEARBAY_PLUGINS_DIR "${GEARBAY_DEPLOY_DIR}/Plugins")
set(GEARBAY_HWACCESS_DIR "${GEARBAY_DEPLOY_DIR}/hwaccess")
set(GEARBAY_LICENSE_DIR "${GEARBAY_DEPLOY_DIR}/license")
# The test deployment: what tests load as an installation's folders (the test
# family plug-in in its "hwaccess"); never installed.
set(GEARBAY_TEST_DEPLOY_DIR "${CMAKE_BINARY_DIR}/testdeploy")
file(MAKE_DIRECTORY "${GEARBAY_THIRDPARTY_DIR}" "${GEARBAY_PLUGINS_DIR}"
     "${GEARBAY_HWACCESS_DIR}" "${GEARBAY_LICENSE_DIR}")

# A platform layer: a shared library placed in "3rd party".
function(gearbay_platform_layer target)
  add_library(${target} SHARED ${ARGN})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${GEARBAY_THIRDPARTY_DIR}"
    # Layers find each other in their own folder, and only there: the build
    # folder's path would tie the deployment to the machine it was built on.
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN")
  target_link_libraries(${target} PUBLIC qelbase)
endfunction()

# An executable of the deployment folder, finding its libraries in "3rd party".
function(gearbay_deployed_executable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${GEARBAY_DEPLOY_DIR}"
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN/3rd party")
endfunction()

# The longest a test may run before CTest stops it as hung. A test case takes
# well under a second; an end-to-end case starting the program waits at most
# a minute for it. Without a limit a hang holds a run for CTest's 25 minutes.
# Test programs' cases carry it as a property; CTest takes it as the default
# of every other test from DartConfiguration.tcl (the root CMakeLists.txt).
set(GEARBAY_TEST_TIMEOUT 180 CACHE STRING "Seconds a test may run before CTest stops it")

# One GoogleTest binary per folder, registered with CTest.
function(gearbay_test target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock testsupport)
  # The instrumented tree leaves the fuzzers' coverage out of test programs.
  set_target_properties(${target} PROPERTIES GEARBAY_TEST TRUE)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${GEARBAY_TEST_TIMEOUT})
endfunction()
