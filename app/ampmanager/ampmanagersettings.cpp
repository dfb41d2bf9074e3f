/*
 * Reads and writes the manager's keys in one section of the user settings. Reads go through
 * existingSection() and leave a missing section missing, while writes go through section(), which
 * may create it. Without a Settings instance, reads give the defaults and writes are dropped
 * silently.
 */
#include "ampmanager/ampmanagersettings.h"

#include "foundation/settings/settings.h"
#include "foundation/storage/attributes.h"
#include "foundation/text/variant.h"

namespace Gearbay::AmpManagerSettings {

namespace {

// Reading does not make the section: a missing one stays missing.
QEL::Attributes* existingSection() {
  QEL::Settings* settings = QEL::Settings::instance();
  if (settings == nullptr) {
    return nullptr;
  }
  // getSection() is asked first because getAttributes() would create a section that is not there.
  QEL::Settings::Section* section = settings->getSection(QEL::String(kSection));
  return section != nullptr ? settings->getAttributes(QEL::String(kSection)) : nullptr;
}

QEL::Attributes* section() {
  QEL::Settings* settings = QEL::Settings::instance();
  return settings != nullptr ? settings->getAttributes(QEL::String(kSection)) : nullptr;
}

void setInt(const char* key, int64_t value) {
  if (QEL::Attributes* values = section()) {
    QEL::Variant stored;
    values->setAttribute(key, stored.setInt(value), 0);
  }
}

}  // namespace

int64_t getAutoConnect() {
  QEL::Attributes* values = existingSection();
  return values != nullptr ? values->getInt(kAutoConnect) : kAutoConnectOff;
}

void setAutoConnect(int64_t mode) { setInt(kAutoConnect, mode); }

QEL::String getLastUsedDeviceId() {
  QEL::Attributes* values = existingSection();
  // Stays empty when there is no section, which connectToPreviousDevice() takes as no device to
  // look for.
  QEL::String deviceId;
  if (values != nullptr) {
    values->getString(kLastUsedDeviceId, deviceId);
  }
  return deviceId;
}

void setLastUsedDeviceId(const QEL::String& deviceId) {
  if (QEL::Attributes* values = section()) {
    values->setStringValue(kLastUsedDeviceId, deviceId);
  }
}

void setShowPermissionRequestScreen(int64_t value) { setInt(kShowPermissionRequestScreen, value); }

}  // namespace Gearbay::AmpManagerSettings
