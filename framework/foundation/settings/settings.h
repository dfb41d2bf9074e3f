// Settings: a named document of sections, each an Attributes found by its
// path ("AmpManager", "UserOptions"), with the process-wide user settings.
#pragma once

#include <cstdint>

#include "foundation/containers/linkedlist.h"
#include "foundation/object/object.h"
#include "foundation/containers/objectarray.h"
#include "foundation/text/string.h"
#include "foundation/urls/urlfiletype.h"

namespace QEL {

class Attributes;
class ISettingsListener;
class SignalSink;

// Keeps its sections sorted by path. Nothing is stored here: XmlSettings
// gives the document a file.
class Settings : public Object {
  QEL_DECLARE_CLASS(Settings)
 public:
  class Section;

  // Flag bits.
  static constexpr uint32_t kMatchName = 0x01;      // load accepts only a document of this name
  static constexpr uint32_t kMatchVersion = 0x02;   // ... only of this version
  static constexpr uint32_t kMatchLanguage = 0x04;  // save writes the language; load accepts only the current one
  static constexpr uint32_t kCompanyFolder = 0x08;  // without folder names: the company's settings folder
  static constexpr uint32_t kAutoSave = 0x10;       // "AutoSaveSettings" makes the object flush
  static constexpr uint32_t kBackup = 0x20;         // "BackupSettings" makes the object hand out its location
  static constexpr uint32_t kCommonFolder = 0x40;   // without folder names: the folder for all users (before bit 3)
  static constexpr uint32_t kDefaultFlags = kMatchName | kMatchVersion;

  // The signal group that settings objects observe and its messages.
  static constexpr const char* kSignalGroup = "QEL.Settings";
  static constexpr const char* kAutoSaveSettings = "AutoSaveSettings";
  static constexpr const char* kBackupSettings = "BackupSettings";

  explicit Settings(const String& name = String());
  // Folder names, name, version, flags and a deep copy of the sections;
  // no listeners and no auto-save registration.
  Settings(const Settings& other);

  // The application's user settings, made on first call (an XmlSettings
  // with the empty name that saves on "AutoSaveSettings") and released only
  // at process exit. No reference is added; null only without memory.
  static Settings* instance();

  // {"User Settings", "settings", "text/xml"}
  static const FileType& getFileType();

  // Sends "AutoSaveSettings" to every settings object that observes the group.
  static void signalAutoSave();

  // The section of the path, or null.
  Section* getSection(const String& path) const;
  // The section's values; the section and its Attributes are made when
  // missing. No reference is added (the section owns it); null only
  // without memory.
  Attributes* getAttributes(const String& path);

  void enableAutoSave(bool state);
  // Appended at the end; the list takes over the caller's reference.
  void addListener(ISettingsListener* listener);

  virtual bool restore();  // 16: false here (nothing is stored)
  virtual bool flush();    // 17: false here

  const String& getName() const { return name; }
  void setName(const String& text) { name = text; }
  int32_t getVersion() const { return version; }
  void setVersion(int32_t value) { version = value; }
  uint32_t getFlags() const { return flags; }
  void setFlags(uint32_t value) { flags = value; }
  const String& getFirstFolderName() const { return firstFolderName; }
  const String& getSecondFolderName() const { return secondFolderName; }
  // The sub-folders of the settings folder the file lies in (empty: none).
  void setFolderNames(const String& first, const String& second);

  // The sections in path order.
  const ObjectArray& getSections() const { return sections; }

  Object* clone() const override;
  // Refused (false, sections as they were) when the name, version or
  // language does not match where the flags ask for it.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;

  void notify(ISubject* subject, IMessage* message) override;

  // Script: "getAttributes"(path).
  bool invokeMethod(Variant& result, IMessage& call) override;

 protected:
  ~Settings() override;

  void tellRestored();
  void tellFlushing();

 private:
  String firstFolderName;
  String secondFolderName;
  String name;
  int32_t version = 1;
  uint32_t flags = kDefaultFlags;
  ObjectArray sections;
  LinkedList<ISettingsListener*> listeners;
  SignalSink* autoSaveSink = nullptr;
};

}  // namespace QEL
