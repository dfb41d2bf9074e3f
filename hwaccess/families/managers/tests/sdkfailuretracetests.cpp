// The audio interface's job answers every SDK failure with one coarse result
// ("could not connect" for the user): what failed must stay in the trace.
#include "families/managers/tests/simulatedinterface.h"
#include "families/sdkdevices/sdkfirmwareupdater.h"
#include "sdk/base/trace.h"

#include <mutex>
#include <regex>

namespace simulatedinterface {
namespace {

// The error lines of the job itself while it lives.
class JobErrorLines {
public:
  // The sink captures this and may run as soon as it is installed, so lock_ and lines_ must be
  // declared before previous_: members are built in declaration order.
  JobErrorLines()
      : previous_(korsdk::setTraceSink([this](const korsdk::TraceModule&, int level, std::string_view line) {
          // The lock lets lines arrive from the job's own thread while the test reads them. rfind
          // from position 0 is a prefix test, so a line that merely mentions the class later on is
          // left out.
          std::lock_guard guard(lock_);
          if (level <= korsdk::kTraceError && line.rfind("SdkFirmwareUpdater::", 0) == 0) lines_.emplace_back(line);
        })) {}
  // Puts the earlier sink back before the members go, so no trace line can reach a destroyed
  // vector.
  ~JobErrorLines() { korsdk::setTraceSink(previous_); }

  std::string joined() {
    std::lock_guard guard(lock_);
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

private:
  std::mutex lock_;
  std::vector<std::string> lines_;
  korsdk::TraceSink previous_;
};

TEST_F(AudioInterfaceOnBusTest, EveryFailureAnsweredAsAFailedSdkCallTracesItsCause) {
  const std::vector<uint8_t> image = mainTargetImage(64 * 1024);
  struct Case {
    const char* name;
    bool plugged;
    bool unplugBeforeStart;
    bool leaveDuringDownload;
    const uint8_t* image;
    int32_t size;
    // A regular expression, searched for right behind the "SdkFirmwareUpdater::" prefix. The
    // download row demands a non-zero digit in the status: 0x0000000a matches, 0x00000000 does
    // not.
    const char* cause;  // what the job's error line must say
  };
  const Case cases[] = {
      {"no unit on the bus", false, false, false, image.data(), int32_t(image.size()),
       R"(Start: (no unit present|EnumerateDevices failed, st=0x[0-9a-f]+|unit \S+ not present))"},
      {"the unit gone before the start", true, true, false, image.data(), int32_t(image.size()),
       R"(Start: (no unit present|unit \S+ not present))"},
      {"no image", true, false, false, nullptr, 4096, R"(Start: no image or no device list, size=4096)"},
      {"the unit gone during the download", true, false, true, image.data(), int32_t(image.size()),
       R"(GetProgress: download failed, st=0x0*[1-9a-f][0-9a-f]*)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus::reset();
    SkippingClock clock;
    std::unique_ptr<FirmwareJob> job;
    Unit unit;
    if (c.plugged) {
      // Source and adapter end with this block while the job lives on, so the job may not depend
      // on either.
      unit = plug(4, u"PIO0001");
      SdkDeviceSource source(list_);
      ASSERT_EQ(source.start(nullptr), kResultSuccess);
      std::unique_ptr<DeviceAdapter> adapter = adapterOf(source, "PIO0001");
      ASSERT_NE(adapter, nullptr);
      job.reset(adapter->createUpdateJob());
    } else {
      // With nothing plugged there is no adapter to ask, so the job is built directly with a
      // container id.
      job = std::make_unique<SdkFirmwareUpdater>(list_, kTypeId, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    }
    ASSERT_NE(job, nullptr);
    if (c.unplugBeforeStart) bus::unplug(unit.usb);
    if (c.leaveDuringDownload) {
      bus::Fault leave;
      leave.match.request = bus::DfuRequest::dnload;
      leave.action = bus::Fault::Action::unplug;
      leave.skip = 5;
      bus::addFault(unit.usb, leave);
    }
    // Installed after the setup, so only errors from Start onwards are collected.
    JobErrorLines lines;
    int32_t result = job->Start(c.image, c.size, kSectionApplication, false);
    if (result == kResultSuccess) {
      result = runToEnd(*job);
      // Wait answers success even when the download failed; the outcome has to be taken from
      // GetProgress.
      EXPECT_EQ(job->Wait(), kResultSuccess);
    }
    EXPECT_EQ(result, kResultSdkCallFailed);
    const std::string traced = lines.joined();
    EXPECT_TRUE(std::regex_search(traced, std::regex(std::string("SdkFirmwareUpdater::") + c.cause))) << traced;
  }
}

}  // namespace
}  // namespace simulatedinterface
