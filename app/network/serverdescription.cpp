/*
 * Fills, copies, compares and stores the value object that stands for one announced server.
 * Besides the setters, fields arrive in two ways: from a library record, whose combined name is
 * split in two, or from attributes that an earlier save wrote under the same keys. Either way,
 * class text that does not parse leaves a default UID. A field added to the class has to be added
 * by hand to the copy, the comparison and the save and load pair.
 */
#include "network/serverdescription.h"

#include <cstring>

#include "foundation/object/storage.h"
#include "foundation/settings/settingsstorage.h"
#include "foundation/text/mutablecstring.h"
#include "foundation/text/uidtext.h"
#include "foundation/text/variant.h"
#include "network/serverrecords.h"

namespace Gearbay {

QEL_DEFINE_CLASS(ServerDescription, QEL::Object, nullptr);

namespace {

// save and load share these names, so renaming one leaves values stored under the old name unread.
constexpr const char* kServerIdKey = "serverId";
constexpr const char* kServerContextKey = "serverContext";
constexpr const char* kHostAddressKey = "hostAddress";
constexpr const char* kHostNameKey = "hostName";
constexpr const char* kPortKey = "port";
constexpr const char* kNameKey = "name";
constexpr const char* kVersionKey = "version";
constexpr const char* kCategoryKey = "category";
constexpr const char* kClassIdKey = "classId";
constexpr const char* kFlagsKey = "flags";
constexpr const char* kPersistentIdKey = "persistentId";

}  // namespace

// clone relies on this list: a field left out of it would silently keep its default in the copy.
ServerDescription::ServerDescription(const ServerDescription& other)
    : Object(other),
      IServerDescription(),
      serverId(other.serverId),
      serverContext(other.serverContext),
      hostAddress(other.hostAddress),
      hostName(other.hostName),
      port(other.port),
      name(other.name),
      version(other.version),
      category(other.category),
      classId(other.classId),
      flags(other.flags),
      uid(other.uid),
      persistentId(other.persistentId) {}

QEL::tresult ServerDescription::queryInterface(const QEL::UID& interfaceId, void** obj) {
  if (obj != nullptr && interfaceId == IServerDescription::iid) {
    // The caller gets a counted reference and has to release it. The cast picks the interface's
    // own base part, whose address differs from that of the Object part. A null obj never gets
    // here and is left to the base class.
    retain();
    *obj = static_cast<IServerDescription*>(this);
    return QEL::kResultOk;
  }
  return Object::queryInterface(interfaceId, obj);
}

bool ServerDescription::equals(const QEL::Object& other) const {
  // Has to come before the cast below, which checks nothing itself.
  if (!other.canCast(metaClass)) {
    return false;
  }
  const auto& that = static_cast<const ServerDescription&>(other);
  return serverId == that.serverId && serverContext == that.serverContext && hostAddress == that.hostAddress &&
         port == that.port && name == that.name && version == that.version && category == that.category &&
         classId == that.classId && flags == that.flags &&
         persistentId == that.persistentId;
}

bool ServerDescription::save(const QEL::Storage& storage) const {
  QEL::IAttributeList* list = storage.getAttributes();
  // Having no attribute list counts as success: nothing is written and the caller sees no failure.
  // load does the same and leaves the fields as they were.
  if (list == nullptr) {
    return true;
  }
  QEL::SettingsStorage values(*list);
  QEL::Variant number;
  list->setAttribute(kServerIdKey, number.setInt(serverId), 0);
  list->setAttribute(kServerContextKey, number.setInt(serverContext), 0);
  values.setStringValue(kHostAddressKey, hostAddress);
  values.setStringValue(kHostNameKey, hostName);
  list->setAttribute(kPortKey, number.setInt(port), 0);
  values.setStringValue(kNameKey, name);
  values.setStringValue(kVersionKey, version);
  values.setStringValue(kCategoryKey, category);
  char text[QEL::kUIDTextBufferSize];
  QEL::formatUID(classId, text);
  values.setString(kClassIdKey, text);
  list->setAttribute(kFlagsKey, number.setInt(flags), 0);
  values.setStringValue(kPersistentIdKey, persistentId);
  return true;
}

bool ServerDescription::load(const QEL::Storage& storage) {
  QEL::IAttributeList* list = storage.getAttributes();
  if (list == nullptr) {
    return true;
  }
  QEL::SettingsStorage values(*list);
  serverId = static_cast<int32_t>(values.getInt(kServerIdKey));
  serverContext = static_cast<int32_t>(values.getInt(kServerContextKey));
  hostAddress = values.getString(kHostAddressKey);
  hostName = values.getString(kHostNameKey);
  // The cast keeps the low 16 bits, so a stored 65537 would come back as port 1.
  port = static_cast<uint16_t>(values.getInt(kPortKey));
  name = values.getString(kNameKey);
  version = values.getString(kVersionKey);
  category = values.getString(kCategoryKey);
  // A stored class that cannot be read is no class at all.
  QEL::MutableCString classText = values.getCString(kClassIdKey);
  // The zero fill and the copy of at most size - 1 characters together guarantee a terminator,
  // since strncpy adds none when the text is too long. The parser therefore stops inside the
  // buffer.
  char bounded[QEL::kUIDTextBufferSize] = {};
  std::strncpy(bounded, classText.str(), sizeof(bounded) - 1);
  QEL::UID parsed{};
  classId = QEL::parseUID(parsed, bounded) ? parsed : QEL::UID{};
  flags = static_cast<int32_t>(values.getInt(kFlagsKey));
  persistentId = values.getString(kPersistentIdKey);
  return true;
}

void ServerDescription::splitAnnouncedName(const QEL::String& announced, QEL::String& displayName,
                                           QEL::String& versionText) {
  const char16_t* characters = announced.characters();
  int slash = -1;
  // Searching from the end lets the display name itself contain slashes. "Desk/2/1.4" has 10
  // characters and its last slash at index 6, so the head is the first 6 characters, "Desk/2", and
  // the tail is the 10 - 6 - 1 = 3 characters from index 7, "1.4".
  for (int i = announced.length() - 1; i >= 0; --i) {
    if (characters[i] == u'/') {
      slash = i;
      break;
    }
  }
  if (slash < 0) {
    displayName = announced;
    versionText.clear();
    return;
  }
  // Both parts are cut before either result is written, so a caller may pass the announced string
  // itself as one of the results.
  QEL::String head;
  QEL::String tail;
  announced.substring(head, 0, slash);
  announced.substring(tail, slash + 1, announced.length() - slash - 1);
  displayName = head;
  versionText = tail;
}

void ServerDescription::assign(const Deziv::LocalServerRecord& record) {
  splitAnnouncedName(ServerRecords::utf8Text(record.name), name, version);
  category = ServerRecords::utf8Text(record.category);
  QEL::UID parsed{};
  // The null test has to stay first, as it keeps the parser from being given a null text. With no
  // text or an unreadable one, a class from an earlier assign is replaced, not kept.
  classId = record.classId != nullptr && QEL::parseUID(parsed, record.classId) ? parsed : QEL::UID{};
  persistentId = ServerRecords::utf8Text(record.deviceId);
  flags = record.flags;
}

}  // namespace Gearbay
