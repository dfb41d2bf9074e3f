// What one pass of the GUI event loop costs when nothing is due and when
// idle tasks are registered: an idle application runs such passes at most
// every 10 ms, so their cost is what "no CPU worth measuring" rests on. The
// wait is replaced by one that returns at once, so only the pass is timed.
// Beside it, looking up a key among the command table's mappings, which
// every key stroke does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qel/commands.h"
#include "qel/gui.h"

namespace {

int noWait(void*, void*, int, int) { return 0; }

class CountingIdleTask final : public QEL::IIdleTask {
 public:
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  void onIdle() override { ++calls; }
  int64_t calls = 0;
};

void eventLoopPass(benchmark::State& state) {
  QEL::IGUI* gui = QELGetGUI();
  gui->reset();
  gui->setWaitFunction(noWait, nullptr);
  std::vector<CountingIdleTask> tasks(static_cast<size_t>(state.range(0)));
  for (CountingIdleTask& task : tasks) {
    gui->addIdleTask(&task);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(gui->runPass(0));
  }
  for (CountingIdleTask& task : tasks) {
    gui->removeIdleTask(&task);
  }
  gui->setWaitFunction(nullptr, nullptr);
}
BENCHMARK(eventLoopPass)->Arg(0)->Arg(10);

void keyLookup(benchmark::State& state) {
  QEL::ICommandTable* table = QELGetCommandTable();
  std::vector<std::string> names;
  for (int index = 0; index < 200; ++index) {
    names.push_back("Command" + std::to_string(index));
    QEL::KeyEvent key;
    key.virtualKey = QEL::KeyEvent::kF1 + index % 24;
    key.modifiers = static_cast<uint32_t>(index / 24);
    table->addKey("Bench", names.back().c_str(), key);
  }
  QEL::KeyEvent wanted;
  wanted.virtualKey = QEL::KeyEvent::kF1 + 23;
  wanted.modifiers = 7;
  for (auto _ : state) {
    const char* category = nullptr;
    const char* name = nullptr;
    benchmark::DoNotOptimize(table->findKey(wanted, &category, &name));
  }
  for (const std::string& name : names) {
    table->removeKeys("Bench", name.c_str());
  }
}
BENCHMARK(keyLookup);

}  // namespace
