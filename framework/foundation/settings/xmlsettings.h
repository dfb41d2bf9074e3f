// XmlSettings: a settings document kept as an XML file (root element
// "Settings") in one of the system's settings folders.
#pragma once

#include "foundation/settings/settings.h"
#include "foundation/urls/urlinterface.h"
#include "qel/bytestream.h"

namespace QEL {

class XmlSettings : public Settings {
  QEL_DECLARE_CLASS(XmlSettings)
 public:
  explicit XmlSettings(const String& name = String());
  // Shares the other's location.
  XmlSettings(const XmlSettings& other);

  // The file, computed from the name, the folder names and the flags on
  // first use unless it was set. No reference added; null only without memory.
  IUrl* getLocation();
  // Shares the location; null makes the next getLocation compute it.
  void setLocation(IUrl* newLocation);

  // A missing file is no error: true, nothing changes. A file that cannot
  // be read or is refused gives false and leaves the sections as they were;
  // a copy of it is kept beside it (DamagedCopy) and the log says where.
  // When no copy can be made, saves leave the file alone (false) until a
  // later restore reads it.
  bool restore() override;
  // What the last restore logged about a file it could not read, for the
  // application to show the user; taken once (empty afterwards, and when
  // the file was read).
  String takeUnreadFileNote();
  // Tells the listeners, then writes the file (saveFile).
  bool flush() override;

  bool loadFile(const IUrl& file);
  // Writes a temporary file beside the target and puts it in the target's
  // place in one step, so that the previous file survives any failure
  // whole; false then, and no temporary file is left.
  bool saveFile(const IUrl& target);

  Object* clone() const override;

  // "BackupSettings" hands a copy of the location to the list in the first
  // argument (flag bit 5); "AutoSaveSettings" flushes (flag bit 4).
  void notify(ISubject* subject, IMessage* message) override;

 protected:
  ~XmlSettings() override;

  // The stream a save writes to (one reference), or null. Tests put a
  // stream that fails midway in its place.
  virtual IByteStream* openWriteStream(const IUrl& file);

 private:
  void computeLocation();
  void keepUnreadFile(const IUrl& file);

  IUrl* location = nullptr;
  bool unreadFileHeld = false;  // a file that could not be read, and has no copy
  String unreadFileNote;
};

}  // namespace QEL
