// What the main thread spends on one progress report of a firmware update:
// the report as the worker posts it (its record copied into the message),
// delivered by one pass of the event loop to the updater, which formats the
// step text and sets text and bar of the open progress dialog. The clock
// stands still, so the dialog's own run (posted with a delay) never falls
// due and the presenter draws nothing: only the application's share is
// timed. Reports alternate between a step with a name and an indeterminate
// one, as an update sends them.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/messaging/message.h"
#include "qel/gui.h"
#include "qel/system.h"
#include "updater/firmwareupdatetask.h"
#include "updater/simplefirmwareupdater.h"

namespace {

int noWait(void*, void*, int, int) { return 0; }
int64_t frozenTicks(void*) { return 1000; }

void progressReportOnTheMainThread(benchmark::State& state) {
  QEL::IGUI* gui = QELGetGUI();
  gui->reset();
  gui->setWaitFunction(noWait, nullptr);
  QELSetTickFunction(frozenTicks, nullptr);
  auto* updater = new Gearbay::SimpleFirmwareUpdater;
  updater->beginProgress();
  if (!updater->isProgressDialogOpen()) {
    state.SkipWithError("no progress dialog class");
  }
  Gearbay::Host::FirmwareProgress reports[2];
  reports[0].phase = 1;
  reports[0].stepCount = 3;
  reports[0].stepIndex = 1;
  std::snprintf(reports[0].stepName, sizeof reports[0].stepName, "Presets");
  reports[0].progress = 0.42f;
  reports[1] = reports[0];
  reports[1].progress = -1.0f;
  int64_t sent = 0;
  for (auto _ : state) {
    auto* argument = new Gearbay::FirmwareProgressArgument(reports[sent & 1]);
    QEL::Variant value;
    value.setObject(argument->asUnknown(), true);
    argument->release();
    QEL::post(updater->asObserver(), 0, "updateProgress", value);
    gui->runPass(0);
    ++sent;
  }
  state.SetItemsProcessed(sent);
  updater->release();
  QELSetTickFunction(nullptr, nullptr);
  gui->setWaitFunction(nullptr, nullptr);
}
BENCHMARK(progressReportOnTheMainThread);

}  // namespace
