// Module and thread identity, the clock and identifiers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "qel/system.h"

namespace {

// Only its address is used, as a sample of code that lies in the executable.
int functionInTheExecutable() {
  return 42;
}

// Reads the variable behind the context on each call, so a test moves the clock by changing that
// variable.
int64_t fixedClock(void* context) {
  return *static_cast<int64_t*>(context);
}

TEST(ModuleIdentity, MainModuleIsTheExecutableImage) {
  const QEL::ModuleRef main = QELGetMainModuleRef();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(QELGetModuleIdentifier(reinterpret_cast<const void*>(&functionInTheExecutable)), main);
  // Static, so that it lies in the data of the executable's image; a plain local would be on the
  // stack, which belongs to no module.
  static int dataInTheExecutable = 0;
  EXPECT_EQ(QELGetModuleIdentifier(&dataInTheExecutable), main);
}

TEST(ModuleIdentity, LibraryAddressesBelongToTheLibrary) {
  // Looked up by name so that the address is the library's, not a stub in the executable.
  void* entry = dlsym(RTLD_DEFAULT, "QELGetSignalHandler");
  void* other = dlsym(RTLD_DEFAULT, "QELCreateUID");
  ASSERT_NE(entry, nullptr);
  const QEL::ModuleRef library = QELGetModuleIdentifier(entry);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library, QELGetMainModuleRef());
  // Two different functions of the library must give the same module, so the identifier stands for
  // the image and not for the address.
  EXPECT_EQ(QELGetModuleIdentifier(other), library);
}

TEST(ModuleIdentity, AddressesOutsideAnyImageHaveNoModule) {
  int onTheStack = 0;
  auto onTheHeap = std::make_unique<int>(0);
  EXPECT_EQ(QELGetModuleIdentifier(nullptr), nullptr);
  EXPECT_EQ(QELGetModuleIdentifier(&onTheStack), nullptr);
  EXPECT_EQ(QELGetModuleIdentifier(onTheHeap.get()), nullptr);
  // A small address that is not null but lies in no loaded image, so a null check alone would not
  // be enough to pass.
  EXPECT_EQ(QELGetModuleIdentifier(reinterpret_cast<const void*>(0x10)), nullptr);
}

TEST(ThreadIdentity, MainThreadIsTheLoadingThread) {
  // The test runner's main thread loaded the library; its kernel id is the process id.
  EXPECT_EQ(QELGetMainThread(), static_cast<uint64_t>(getpid()));
  EXPECT_EQ(QELGetThreadSelfID(), QELGetMainThread());
  uint64_t workerID = 0;
  uint64_t workerSeesMain = 0;
  std::thread worker([&] {
    workerID = QELGetThreadSelfID();
    workerSeesMain = QELGetMainThread();
  });
  // The join comes before the checks because it makes the worker's writes visible here; reading
  // the two variables earlier would be a data race.
  worker.join();
  EXPECT_NE(workerID, 0u);
  EXPECT_NE(workerID, QELGetMainThread());
  // The main thread's id is the same when asked from another thread, so it is not simply the
  // caller's id.
  EXPECT_EQ(workerSeesMain, QELGetMainThread());
}

TEST(SystemTicks, FollowsTheInstalledClockAndFallsBackToTheSteadyClock) {
  int64_t virtualTime = 5'000'000'000;
  QELSetTickFunction(fixedClock, &virtualTime);
  EXPECT_EQ(QELGetSystemTicks(), 5'000'000'000);
  virtualTime += 300'000;
  EXPECT_EQ(QELGetSystemTicks(), 5'000'300'000);
  // A null function brings back the built-in clock even though a context is still passed.
  QELSetTickFunction(nullptr, &virtualTime);

  const auto steady = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  const int64_t first = QELGetSystemTicks();
  // The fallback counts milliseconds on the steady clock. The two readings are taken one after the
  // other, so up to a second between them is allowed.
  EXPECT_LE(std::abs(first - steady), 1000);
  EXPECT_GE(QELGetSystemTicks(), first);
}

TEST(CreateUID, GivesDistinctVersionFourIdentifiers) {
  std::set<std::pair<uint64_t, uint64_t>> seen;
  for (int i = 0; i < 64; ++i) {
    QEL::UID uid{};
    QELCreateUID(&uid);
    // The top four bits of data3 hold the version, 4 for random identifiers, and the top two bits
    // of data4[0] hold the variant, binary 10.
    EXPECT_EQ(uid.data3 >> 12, 4);
    EXPECT_EQ(uid.data4[0] >> 6, 2);
    uint64_t words[2];
    // The identifier is copied into two 64-bit words so that the set can order and compare it as a
    // pair.
    std::memcpy(words, &uid, sizeof words);
    seen.emplace(words[0], words[1]);
  }
  EXPECT_EQ(seen.size(), 64u);
  // A null pointer must be tolerated; the test passes if the call returns.
  QELCreateUID(nullptr);
}

}  // namespace

namespace {

TEST(ModuleEntry, IsExportedAndAgreesToEveryReason) {
  using EntryFunction = int (*)(QEL::ModuleRef, int);
  // The lookup by name succeeds only if the library exports the symbol, so it tests the export as
  // well as the function.
  auto entry = reinterpret_cast<EntryFunction>(dlsym(RTLD_DEFAULT, "QELModuleMain"));
  ASSERT_NE(entry, nullptr);
  // The answer is 1 for a null module too, so the entry does not depend on being given a valid
  // one.
  EXPECT_EQ(entry(nullptr, 0), 1);
  EXPECT_EQ(entry(QELGetMainModuleRef(), 1), 1);
}

}  // namespace
