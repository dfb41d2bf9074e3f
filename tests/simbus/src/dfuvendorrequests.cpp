// The maker's requests on the DFU interface beside the standard's: the
// reboots and the target selection (class requests 0xF2 to 0xF4), and the
// bootloader's image check and unlock (vendor requests 0xD1 to 0xD5). None
// of them moves the DFU state.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>

#include "simbus/dfudevice.h"

namespace SimBus::Usb {

namespace {

constexpr size_t metadataHeaderSize = 60;
// 16 bytes of header and 64 of challenge fill the 80 exactly; unlockToken() copies without a
// check, so these sizes have to change together.
constexpr size_t unlockTokenSize = 80;
constexpr size_t challengeOffset = 16;
constexpr size_t challengeSize = 64;
constexpr size_t unlockResponseSize = 32;
constexpr size_t targetRegionSize = 16;

// Checks both the length the setup packet announces and the bytes that came with it, so handlers
// can read up to size.
bool outWithData(const Setup& setup, const Bytes& dataOut, size_t size) {
  return !setup.in() && setup.length == size && dataOut.size() == size;
}

}  // namespace

// The buffer starts at the largest digest size and is cut to what HMAC wrote, 32 bytes for
// SHA-256. A failure gives an empty result, which cannot equal the 32-byte response it is compared
// with.
Bytes hmacSha256(const Bytes& key, const Bytes& message) {
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), digest.data(),
            &length))
    return {};
  digest.resize(length);
  return digest;
}

// Runs with the mutex held by control(). A refusal is a plain stall and, unlike protocolError(),
// leaves the DFU state and status as they were.
DfuDevice::Reply DfuDevice::vendorRequest(DeviceContext& device, const Setup& setup, const Bytes& dataOut) {
  const bool dfuMode = mode_ == Mode::dfu;
  const bool classRequest = (setup.requestType & 0x60) == 0x20;
  const uint8_t target = static_cast<uint8_t>(setup.value & 0xFF);
  // Compares the full 16-bit value, while target keeps just the low byte: with two targets, 0x0101
  // is refused although its low byte is 1.
  const bool knownTarget = setup.value < options_.targets;
  if (classRequest) {
    if (setup.in())
      return {true, {}};
    switch (setup.request) {
      case DfuRequest::rebootIntoBootloader:
        // Only the application can vanish without an answer; in DFU mode the same request is
        // acknowledged and then restarts the bootloader.
        if (!dfuMode && options_.resetBeforeRebootAck)
          return rebootBeforeAck(device);
        reboot(device, Mode::dfu, options_.rebootDelayMs);
        return {};
      case DfuRequest::rebootIntoApplication:
        reboot(device, Mode::application, options_.rebootDelayMs);
        return {};
      case DfuRequest::selectImage:
        if (!dfuMode || !knownTarget)
          return {true, {}};
        target_ = target;
        return {};
      default:
        return {true, {}};
    }
  }
  if (!dfuMode)
    return {true, {}};  // the application has no bootloader requests
  switch (setup.request) {
    case DfuRequest::storeMetadataHeader:
      // The exact size matters later: compatibility() reads up to offset 0x1F without checking the
      // length.
      if (!outWithData(setup, dataOut, metadataHeaderSize))
        return {true, {}};
      metadataHeader_ = dataOut;
      return {};
    case DfuRequest::checkCompatibility: {
      if (!setup.in() || !knownTarget)
        return {true, {}};
      // Sent low byte first: an answer of 0x0102 goes out as 02 01 00 00.
      const uint32_t answer = compatibility(target);
      return {false,
              {static_cast<uint8_t>(answer), static_cast<uint8_t>(answer >> 8), static_cast<uint8_t>(answer >> 16),
               static_cast<uint8_t>(answer >> 24)}};
    }
    case DfuRequest::getUnlockToken:
      if (!setup.in() || !knownTarget)
        return {true, {}};
      return {false, unlockToken(target)};
    case DfuRequest::unlockTarget: {
      // Needs a token handed out earlier and not yet answered. Without a configured key no
      // response is accepted.
      if (!outWithData(setup, dataOut, unlockResponseSize) || !challenge_ || options_.unlockKey.empty())
        return {true, {}};
      // This copies the pair, so target and challenge remain usable after the reset on the next
      // line.
      const auto [challenged, challenge] = *challenge_;
      challenge_.reset();  // one answer a token
      if (hmacSha256(options_.unlockKey, challenge) != dataOut)
        return {true, {}};
      // Unlocks the target the token was issued for; the value in this request is not looked at.
      unlocked_.insert(challenged);
      return {};
    }
    case DfuRequest::setTargetRegion:
      if (!outWithData(setup, dataOut, targetRegionSize) || !knownTarget)
        return {true, {}};
      regions_[target] = dataOut;
      return {};
    default:
      return {true, {}};
  }
}

// 0 when the stored metadata header is a TL header for this target.
uint32_t DfuDevice::compatibility(uint8_t target) const {
  // An answer set by a test comes before the header check. An entry holding no answer falls
  // through to it.
  auto programmed = compatibilityAnswers_.find(target);
  if (programmed != compatibilityAnswers_.end() && programmed->second)
    return *programmed->second;
  if (!metadataHeader_)
    return options_.incompatibleAnswer;
  const Bytes& header = *metadataHeader_;
  static const uint8_t magic[] = {0xDE, 0xAD, 0xBE, 0xE1};
  static const char tag[] = "TL#IMG#METADATA#";
  // The marker sits at offsets 4 to 7, the 16-character tag without its terminator at 8 to 23, and
  // the target number at 31. All three have to match.
  const bool fits = std::memcmp(header.data() + 4, magic, 4) == 0 && std::memcmp(header.data() + 8, tag, 16) == 0 &&
                    header[0x1F] == target;
  return fits ? 0 : options_.incompatibleAnswer;
}

// Each call draws a new challenge and replaces the outstanding one, so only the latest token can
// be answered. Bytes 3 to 15 stay zero.
Bytes DfuDevice::unlockToken(uint8_t target) {
  Bytes token(unlockTokenSize, 0);
  token[0] = tokenSize_;
  token[1] = keyGeneration_;
  token[2] = target;
  Bytes challenge(challengeSize);
  // The generator is seeded from the options, so equal seeds and equal call order give the same
  // challenges.
  for (uint8_t& byte : challenge)
    byte = static_cast<uint8_t>(random_() & 0xFF);
  std::copy(challenge.begin(), challenge.end(), token.begin() + challengeOffset);
  challenge_ = std::make_pair(target, std::move(challenge));
  return token;
}

// Passing no answer brings back the check of the stored header.
void DfuDevice::setCompatibilityAnswer(uint8_t target, std::optional<uint32_t> answer) {
  std::lock_guard lock(mutex_);
  compatibilityAnswers_[target] = answer;
}

// Changes only what the first two bytes say; the token remains 80 bytes long whatever size is
// given.
void DfuDevice::setTokenHeader(uint8_t size, uint8_t keyGeneration) {
  std::lock_guard lock(mutex_);
  tokenSize_ = size;
  keyGeneration_ = keyGeneration;
}

// Becomes false again after a restart, as attached() empties the set; a bus reset in DFU mode that
// does not reboot the device leaves it.
bool DfuDevice::unlocked(uint8_t target) const {
  std::lock_guard lock(mutex_);
  return unlocked_.count(target) != 0;
}

std::optional<Bytes> DfuDevice::storedMetadataHeader() const {
  std::lock_guard lock(mutex_);
  return metadataHeader_;
}

std::map<uint8_t, Bytes> DfuDevice::targetRegions() const {
  std::lock_guard lock(mutex_);
  return regions_;
}

}  // namespace SimBus::Usb
