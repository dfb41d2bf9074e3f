/*
 * Turns a filter text into a DeviceFilter, one line at a time. parseDeviceFilter cuts off a line
 * and sends it either to parseGuidText or to parseIdLine, which splits it at commas and has
 * parseId read each number. Everything collects in a local record that is copied out at the end,
 * so an error on a late line leaves the caller's filter as it was. Spaces are not skipped
 * anywhere, so "VID = 0x12" is refused.
 */
#include "filterparser.h"

#include <string>

#include "guidtext.h"
#include "kittrace.h"

namespace usbkit {

namespace {

constexpr std::string_view kFunction = "usbkit::ParseFilterDescription";

// Folds only the ASCII letters, so the result does not depend on the locale.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// "0x" followed by one to four hexadecimal digits.
bool parseId(std::string_view text, uint16_t* id) {
  // Three to six characters are the prefix and one to four digits, so the value below cannot
  // exceed 16 bits.
  if (text.size() < 3 || text.size() > 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return false;
  }
  uint32_t value = 0;
  for (char c : text.substr(2)) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Each digit moves the earlier ones up four bits: "0x1A2" gives 0x1, 0x1A, then 0x1A2 (418).
    value = value << 4 | digit;
  }
  *id = static_cast<uint16_t>(value);
  return true;
}

// "VID=0x....,PID=0x...." in either order.
bool parseIdLine(std::string_view line, UsbIdPair* pair) {
  bool haveVendor = false;
  bool haveProduct = false;
  while (!line.empty()) {
    const size_t comma = line.find(',');
    const std::string_view entry = line.substr(0, comma);
    line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
    // Has to be caught here: with nothing left the loop would end and accept "VID=0x1,PID=0x2,".
    // An empty entry between two commas fails below for want of an equals sign.
    if (comma != std::string_view::npos && line.empty()) {
      return false;  // a trailing comma
    }
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      return false;
    }
    const std::string_view key = entry.substr(0, equals);
    const std::string_view value = entry.substr(equals + 1);
    // A repeated key fails both tests and falls to the last branch, so a second VID is refused
    // rather than overwriting the first.
    if (equalsIgnoringCase(key, "VID") && !haveVendor) {
      haveVendor = parseId(value, &pair->vendorId);
      if (!haveVendor) {
        return false;
      }
    } else if (equalsIgnoringCase(key, "PID") && !haveProduct) {
      haveProduct = parseId(value, &pair->productId);
      if (!haveProduct) {
        return false;
      }
    } else {
      return false;
    }
  }
  return haveVendor && haveProduct;
}

}  // namespace

Status parseDeviceFilter(std::string_view text, DeviceFilter* filter) {
  if (filter == nullptr) {
    return kInvalidParameter;
  }
  DeviceFilter result;
  size_t lineNumber = 0;
  // An empty text skips the loop and succeeds with no GUID and no ids. Blank lines are skipped but
  // still counted, so the traced number is the line's place in the text.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty()) {
      continue;
    }
    // A bare "GUID=" is too short for this branch; parseIdLine then refuses it as an unknown key,
    // with the same status.
    if (line.size() > 5 && equalsIgnoringCase(line.substr(0, 5), "GUID=")) {
      if (result.hasInterfaceGuid || parseGuidText(line.substr(5), &result.interfaceGuid) != kOk) {
        kitTrace(kTraceError, kFunction, "line {} is not a single valid GUID entry", lineNumber);
        return kInvalidFormat;
      }
      result.hasInterfaceGuid = true;
      continue;
    }
    UsbIdPair pair;
    if (!parseIdLine(line, &pair)) {
      kitTrace(kTraceError, kFunction, "line {} is neither GUID= nor VID=0x....,PID=0x....", lineNumber);
      return kInvalidFormat;
    }
    // Tested before the write, so the 129th entry fails instead of running past the array.
    // Repeated pairs are not merged and each takes a slot.
    if (result.idCount == DeviceFilter::kMaxIds) {
      kitTrace(kTraceError, kFunction, "more than {} VID/PID entries", DeviceFilter::kMaxIds);
      return kInvalidFormat;
    }
    result.ids[result.idCount++] = pair;
  }
  *filter = result;
  return kOk;
}

}  // namespace usbkit
