#!/usr/bin/env bash
# Builds the tests of ampbridge's threads, locks and events, of the calls a
# firmware update makes from the updater's thread, and of every other part that
# shares work between threads (the list below names each program and its tests), with
# ThreadSanitizer into a folder of their own and runs them: a data race or a lock-order inversion
# fails the run. Only these few test programs are built, to keep CI quick.
#
#   scripts/tsan.sh
#
# Environment: GEARBAY_TSAN_BUILD_DIR (default build-tsan),
# GEARBAY_TSAN_JOBS (default: the number of cores).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${GEARBAY_TSAN_BUILD_DIR:-$root/build-tsan}"
jobs="${GEARBAY_TSAN_JOBS:-$(nproc 2>/dev/null || echo 2)}"
mkdir -p "$build"
flags="-fsanitize=thread -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S "$root" -B "$build" -G Ninja -DGEARBAY_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
  -DGEARBAY_BUILD_TESTS=ON -DGEARBAY_BUILD_BENCHMARKS=OFF -DGEARBAY_FUZZ=OFF "${launcher[@]}" \
  >"$build/tsan-configure.log" 2>&1 || { cat "$build/tsan-configure.log" >&2; echo "tsan: configure failed" >&2; exit 1; }

# Test program (path in the build folder) and the tests of it that run threads.
runs=(
  "hwaccess/core/runtime/ampcore_runtime_tests|CoreThread.*:CoreEvent.*:CoreWaitUntil.*:CoreCriticalSection.*"
  "hwaccess/sdk/ampsdk_factories_tests|FamilyEnumeratorRegistry.*:DriverApiEnumeratorTest.TheUpdateObjectUpdatesItsListedUnitEvenAfterTheListChanged"
  "hwaccess/sdk/ampsdk_driverapi_tests|DriverApiContainer.ConcurrentFirstRequestsLoadTheLibraryOnce:DriverApiContainer.AnOwnerKeepsTheLibraryAfterTheContainerIsGone"
  "hwaccess/sdk/ampsdk_bulk_tests|BulkPipeTest.*:BulkCommandTest.*:BulkSubdeviceTest.*:BulkHostileTest.*"
  "hwaccess/sdk/ampsdk_dfu_device_tests|DfuDeviceTest.*:DfuDeviceOnBusTest.*:DfuDeviceHostileTest.*"
  "hwaccess/sdk/ampsdk_dfu_api_tests|HandleTable.*:DfuApiHandles.*:SimulatedDfuTest.*:DfuApiHostileTest.*"
  "hwaccess/sdk/ampsdk_firmwareupdate_tests|FirmwareUpdateTest.*"
  "hwaccess/families/ampfamilies_tests|DeviceFamilyManager.UpdaterAndMainThreadCallsAreSerialised:DeviceFamilyManager.UpdaterRefresh*:DeviceFamilyManager.ARefreshAskedJustBeforeTheUpdateEnds*:FamilyUpdateScope.*:UsbDfuFamilyFactory.*:TransportTest.*:BootloaderTransport.*:AudioInterfaceOnBusTest.*"
  "platform/qelgui/qelgui_tests|EventLoopTest.APostFromAnotherThreadWakesTheSleepingLoop:EventLoopTest.PostsRacingThePassesNeverLeaveTheLoopAsleep"
  "platform/qelsystem/qelsystem_tests|ThreadPool.*:MemoryFilesThreads.*:PackagesThreadsTest.*:InstanceLockTest.ASenderThatSpacesItsBytes*"
  "app/appnetwork_tests|NetworkListenerTest.ReportsFromAnotherThreadArriveOnTheMainThread"
  "tests/simbus/simbus_usb_tests|UsbBusTest.ThreadsShareTheContextWhileTheEventThreadRuns:UsbBusTest.InterruptingTheEventHandlerWakesTheThreadBlockedInIt:UsbBusTest.CallbacksRunOnTheThreadHandlingEvents"
  "platform/usbkit/usbkit_tests|SimulatedBus.*:EventThread.*"
  "platform/usbaudio/usbaudio_tests|DeviceNotices.*"
  "tests/simbus/simbus_dfu_tests|SimulatedDfuDeviceTest.ReadsFromAnotherThreadWhileADownloadRuns"
  "app/appupdater_tests|UpdaterTest.*"
  "app/appdevicelist_tests|DeviceListTest.TheButtonIsOffWhileTheUpdateRunsAndTheVersionsAreReadAfreshWhenItEnds"
  "tests/testfamily/testfamily_tests|TestFamilyFirmware.AnUpdateThatNeverEnds*"
  "tests/endtoend/firmwareupdate_endtoend_tests|FirmwareUpdateEndToEnd.*"
  "tests/endtoend/audiointerfaceupdate_endtoend_tests|AudioInterfaceUpdateEndToEnd.*:AudioInterfacePulledOut.*:AudioInterfaceFaults.*"
  "tests/endtoend/windowed_endtoend_tests|WindowedApplication.AnUpdateClickedInTheWindow*:WindowedApplication.TheMainWindowIsNotClosedWhileTheProgressDialogRuns:SignalDuringUpdate.*"
  "tests/simbus/simbus_hid_tests|HidBusTest.*"
  "Plugins/devwatch/devwatch_manager_tests|HidManagerTest.ClosingADeviceWhileAnotherThreadReadsIt*"
  "tests/simamplifier/simamplifier_tests|AmplifierTest.AnswersAWriterThreadWhileAnotherArmsFaultsAndReadsTheTranscript"
  "hwaccess/families/ampfamilies_tests|HidSource.TheMainThreadsPollNeverTakesAReplyMeantForAnExchange:HidSourceOnTheMainThread.*"
  "hwaccess/families/ampfamilies_tests|DfuJob.*"
  "hwaccess/families/ampfamilies_tests|AmplifierUpdate.*:UpdateDriver.ADeviceClosedOffTheHostsThread*"
  "hwaccess/families/ampfamilies_tests|SdkDeviceAdapterTest.DriverNoticesReachTheSinkAsFlagsOnlyThroughThePoll:AudioInterfaceOnBusTest.*"
  "tests/endtoend/amplifierupdate_endtoend_tests|AmplifierUpdateEndToEnd.*:EachModel/*:EachPhase/*:Answers/*"
)
targets=()
for run in "${runs[@]}"; do
  program="${run%%|*}"
  targets+=("$(basename "$program")")
done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
failed=0
for run in "${runs[@]}"; do
  program="$build/${run%%|*}"
  filter="${run#*|}"
  log="$build/tsan-$(basename "$program").log"
  if (cd "$(dirname "$program")" && "$program" --gtest_brief=1 --gtest_filter="$filter") >"$log" 2>&1; then
    echo "tsan: $(basename "$program") $(grep -oE 'PASSED  \] [0-9]+ tests?' "$log" | tail -1)"
  else
    echo "tsan: $(basename "$program") FAILED (log: $log)"
    grep -m1 -A40 -E 'WARNING: ThreadSanitizer|FATAL|FAILED' "$log" || tail -40 "$log"
    failed=1
  fi
done
exit "$failed"
