// What the audio interface's end-to-end tests share: the unit's image as
// the plug-in carries it, what its record of requests shows, and the
// application fixture whose user presses a unit's update button.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <simbus/dfudevice.h>
#include <simbus/dfutranscript.h>
#include <simbus/usb.h>

#include "ampbridgeapplication.h"
#include "audiointerfaceunit.h"
#include "devicelist/gbxdevicelistitem.h"
#include "qel/gui.h"
#include "qel/presenter.h"
#include "userview.h"

namespace EndToEnd::AudioInterface {

namespace bus = SimBus::Usb;
using Gearbay::NetworkItem;

inline constexpr const char* kName = "Pellor I/O";
inline constexpr const char* kQuestion = "Do you want to update the firmware of Pellor I/O?";
inline constexpr const char* kSuccess = "The firmware has been updated successfully.";
inline constexpr size_t kImageSize = 375496;

inline constexpr int kUpdateFirmwareTag = Gearbay::GBXDeviceListItem::kUpdateFirmwareTag;
inline constexpr int kInstalledVersionTag = Gearbay::GBXDeviceListItem::kInstalledVersionTag;
inline constexpr int kUpdateVersionTag = Gearbay::GBXDeviceListItem::kUpdateVersionTag;

inline std::vector<uint8_t> readImage(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The image the plug-in carries for the unit.
inline std::vector<uint8_t> pluginImage() { return readImage(PELLOR_IMAGE); }

inline bool inBootloader(const bus::DfuDevice::Exchange& exchange) {
  return exchange.before >= bus::DfuState::dfuIdle;
}

using bus::askedBackIntoApplicationAfterDownload;

// The application asked the unit to reboot into its bootloader.
inline bool askedIntoBootloader(const bus::DfuDevice& firmware) {
  for (const bus::DfuDevice::Exchange& exchange : firmware.exchanges()) {
    if (!inBootloader(exchange) && !exchange.stalled &&
        (exchange.setup.request == bus::DfuRequest::detach ||
         exchange.setup.request == bus::DfuRequest::rebootIntoBootloader)) {
      return true;
    }
  }
  return false;
}

// The 60-byte metadata header of a TL image: the first 4-aligned place
// that starts with its magic and tag; empty when there is none.
inline bus::Bytes metadataHeaderOf(const std::vector<uint8_t>& image) {
  static const uint8_t start[] = {0xDE, 0xAD, 0xBE, 0xE1, 'T', 'L', '#', 'I', 'M', 'G', '#', 'M',
                                  'E',  'T',  'A',  'D',  'A', 'T', 'A', '#'};
  for (size_t at = 0; at + 60 <= image.size(); at += 4) {
    if (at >= 4 && std::equal(std::begin(start), std::end(start), image.begin() + static_cast<long>(at)))
      return bus::Bytes(image.begin() + static_cast<long>(at - 4), image.begin() + static_cast<long>(at + 56));
  }
  return {};
}

// The last metadata header the bootloader was given (it forgets it on a
// restart; its record of requests does not).
inline std::optional<bus::Bytes> sentMetadataHeader(const bus::DfuDevice& firmware) {
  std::optional<bus::Bytes> header;
  for (const bus::DfuDevice::Exchange& exchange : firmware.exchanges())
    if (exchange.setup.request == bus::DfuRequest::storeMetadataHeader && !exchange.stalled)
      header = exchange.dataOut;
  return header;
}

// A text the application showed as an update's result that is not the
// success (the tests' own notes of what went wrong start with '<').
inline bool isFailureText(const std::string& text) {
  return !text.empty() && text.front() != '<' && text.rfind(kSuccess, 0) != 0 && text.rfind(kQuestion, 0) != 0 &&
         text.rfind("The update process may take", 0) != 0;
}

class AudioInterfaceUpdateEndToEnd : public AmpbridgeApplicationTest {
 protected:
  std::unique_ptr<AudioInterfaceUnit> plug(uint8_t port, std::u16string serial,
                                           void (*adjust)(bus::DfuDevice::Options&) = nullptr) {
    bus::DfuDevice::Options options = AudioInterfaceUnit::options(port, std::move(serial));
    if (adjust != nullptr) adjust(options);
    return std::make_unique<AudioInterfaceUnit>(options);
  }

  // The user presses the item's update button, having told the presenter to
  // answer the question with yes.
  static void pressUpdate(NetworkItem* item) {
    ASSERT_NE(item, nullptr);
    QELGetHeadlessPresenter()->addAnswer(QEL::PresenterRequest::kAlert, kQuestion, QEL::AlertResult::kYes);
    QEL::IParameter* button = item->findParameterByTag(kUpdateFirmwareTag);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << "no update offered";
    QEL::Variant toggled;
    toggled.setInt(button->getValue().asBool() ? 0 : 1);
    button->setValue(toggled, true);
  }

  // The update's result, once shown: the last alert after the notice.
  static bool resultShown() {
    const std::vector<std::string> texts = alertTexts();
    return !texts.empty() && texts.back().rfind("The update process may take", 0) != 0 &&
           texts.back().rfind(kQuestion, 0) != 0 && QELGetGUI()->countModalRuns() == 0;
  }
};

}  // namespace EndToEnd::AudioInterface
