// ServerDescription: one server that the network library announced, carried
// through the application as a value: who serves it, where, under which name,
// version, category and class, with the device identifier its publisher gave.
#pragma once

#include <cstdint>

#include "deziv/records.h"
#include "foundation/object/object.h"
#include "foundation/text/string.h"

namespace Gearbay {

class IServerDescription : public QEL::IUnknown {
 public:
  static constexpr QEL::UID iid = QEL::makeUID(0xD09022EC, 0xF588, 0x4825, 0x9CA8, 0xA0E72F467E5E);

  virtual const QEL::String& getName() const = 0;         // 3
  virtual const QEL::String& getVersion() const = 0;      // 4
  virtual const QEL::String& getCategory() const = 0;     // 5
  virtual const QEL::String& getHostAddress() const = 0;  // 6
  virtual const QEL::String& getHostName() const = 0;     // 7
  virtual int32_t getServerId() const = 0;                // 8
  virtual int32_t getFlags() const = 0;                   // 9
  virtual int32_t getInterfaceType() const = 0;           // 10: the low four bits of the flags
  virtual const QEL::String& getPersistentId() const = 0; // 11
  virtual int32_t getServerContext() const = 0;           // 12
  virtual const QEL::UID& getClassId() const = 0;         // 13

 protected:
  ~IServerDescription() = default;
};

class ServerDescription : public QEL::Object, public IServerDescription {
  QEL_DECLARE_CLASS(ServerDescription)
 public:
  // Bits of the flags.
  static constexpr int32_t kInterfaceTypeMask = 0xf;
  static constexpr int32_t kMidiExtensions = 0x100;
  static constexpr int32_t kDemoDevice = 0x4000;

  // A new description with one reference for the caller.
  static ServerDescription* createInstance() { return new ServerDescription; }

  ServerDescription() = default;
  // Copies every field, the uid too.
  ServerDescription(const ServerDescription& other);

  QEL::tresult queryInterface(const QEL::UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  QEL::Object* clone() const override { return new ServerDescription(*this); }
  // Equal when everything but the host name and the uid is equal: the same
  // server seen under another host name is still the same server.
  bool equals(const QEL::Object& other) const override;
  // The uid is neither stored nor restored: it names one run's list entry.
  bool load(const QEL::Storage& storage) override;
  bool save(const QEL::Storage& storage) const override;

  // Takes name, version, category, class, device identifier and flags from
  // the library's record; leaves identifier, context, host and uid alone.
  void assign(const Deziv::LocalServerRecord& record);

  // An announced name "display name/version" split at its last "/"; without
  // one the version is empty.
  static void splitAnnouncedName(const QEL::String& announced, QEL::String& name, QEL::String& version);

  // IServerDescription
  const QEL::String& getName() const override { return name; }
  const QEL::String& getVersion() const override { return version; }
  const QEL::String& getCategory() const override { return category; }
  const QEL::String& getHostAddress() const override { return hostAddress; }
  const QEL::String& getHostName() const override { return hostName; }
  int32_t getServerId() const override { return serverId; }
  int32_t getFlags() const override { return flags; }
  int32_t getInterfaceType() const override { return flags & kInterfaceTypeMask; }
  const QEL::String& getPersistentId() const override { return persistentId; }
  int32_t getServerContext() const override { return serverContext; }
  const QEL::UID& getClassId() const override { return classId; }

  const QEL::String& getUid() const { return uid; }
  uint16_t getPort() const { return port; }
  bool isRemote() const { return serverContext == Deziv::ServerInfoRecord::kRemote; }

  void setServerId(int32_t value) { serverId = value; }
  void setServerContext(int32_t value) { serverContext = value; }
  void setHostAddress(const QEL::String& value) { hostAddress = value; }
  void setHostName(const QEL::String& value) { hostName = value; }
  void setPort(uint16_t value) { port = value; }
  void setName(const QEL::String& value) { name = value; }
  void setVersion(const QEL::String& value) { version = value; }
  void setCategory(const QEL::String& value) { category = value; }
  void setClassId(const QEL::UID& value) { classId = value; }
  void setFlags(int32_t value) { flags = value; }
  void setUid(const QEL::String& value) { uid = value; }
  void setPersistentId(const QEL::String& value) { persistentId = value; }

  IServerDescription* asServerDescription() { return this; }

 protected:
  ~ServerDescription() override = default;

 private:
  int32_t serverId = 0;
  int32_t serverContext = 0;
  QEL::String hostAddress;
  QEL::String hostName;
  uint16_t port = 0;
  QEL::String name;
  QEL::String version;
  QEL::String category;
  QEL::UID classId{};
  int32_t flags = 0;
  QEL::String uid;
  QEL::String persistentId;
};

}  // namespace Gearbay
