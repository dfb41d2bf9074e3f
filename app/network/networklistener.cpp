/*
 * Turns each library callback into a posted message, and each posted message into a call of the
 * matching handler. The callbacks pack values and notify unpacks them, so message names, argument
 * order and argument types must agree on both sides. An argument of an unexpected type is read as
 * null, zero or empty text. Records are checked before their contents are used, and a refused
 * record posts nothing.
 */
#include "network/networklistener.h"

#include <cstring>
#include <string>

#include "foundation/messaging/message.h"
#include "foundation/text/textoutput.h"
#include "foundation/text/uidtext.h"
#include "foundation/text/variant.h"
#include "network/serverdescription.h"
#include "network/serverrecords.h"

namespace Gearbay {

QEL_DEFINE_ABSTRACT_CLASS(NetworkListener, QEL::Component, nullptr);

namespace {

// The delay that the posting service reads as "at the next idle pass".
constexpr int32_t kAtNextIdlePass = -1;

int64_t integerOf(const QEL::VariantRecord& value) {
  switch (value.valueType()) {
    case QEL::VariantRecord::kInt:
      return value.intValue;
    case QEL::VariantRecord::kFloat: {
      // The bounds lie just outside the 32-bit range because the cast cuts towards zero:
      // 2147483647.9 passes and becomes 2147483647, while 2147483648.0 gives 0. The condition is
      // negated as a whole so that NaN, for which both comparisons are false, gives 0 too.
      const double number = value.floatValue;
      // Out of range or not a number: no error code at all.
      if (!(number > -2147483649.0 && number < 2147483648.0)) {
        return 0;
      }
      return static_cast<int64_t>(number);
    }
    default:
      return 0;
  }
}

QEL::String stringOf(const QEL::VariantRecord& value) {
  QEL::String text;
  // A number is not turned into its digits here: whatever is not a string gives empty text.
  if (value.valueType() == QEL::VariantRecord::kString) {
    static_cast<const QEL::Variant&>(value).toString(text);
  }
  return text;
}

}  // namespace

NetworkListener::NetworkListener(const QEL::String& name, Deziv::NetworkManagerInterface* manager)
    : Component(name), networkManager(manager) {}

NetworkListener::~NetworkListener() { forgetSignals(); }

void NetworkListener::serverAvailable(int32_t serverId, const Deziv::LocalServerRecord* record) {
  if (!ServerRecords::isValid(record)) {
    return;
  }
  // Context, host address, host name and port come from a second record, fetched here by the
  // server's identifier.
  Deziv::ServerInfoRecord info = ServerRecords::emptyInfoRecord();
  if (networkManager != nullptr) {
    networkManager->getServerInfo(&info, serverId);
  }
  if (!ServerRecords::isValid(info)) {
    return;
  }
  ServerDescription* description = ServerDescription::createInstance();
  if (description == nullptr) {
    return;
  }
  description->setServerId(serverId);
  description->assign(*record);
  description->setServerContext(info.serverContext);
  description->setHostAddress(ServerRecords::utf8Text(info.hostAddress));
  description->setHostName(ServerRecords::utf8Text(info.hostName));
  description->setPort(info.port);
  QEL::String newUid;
  // Each report gets a fresh uid, which later becomes the item's component name. A server that
  // goes and returns under the same identifier is therefore a new item with a new name.
  description->setUid(QEL::newUIDString(newUid));
  QEL::Variant argument;
  argument.setObject(description->asUnknown());
  QEL::post(asObserver(), new QEL::Message(kServerAvailable, argument), 0);
  // Gives up the reference from createInstance; from here the description travels as the message's
  // argument.
  description->release();
}

void NetworkListener::serverUnavailable(int32_t serverId) {
  QEL::Variant argument;
  QEL::post(asObserver(), new QEL::Message(kServerUnavailable, argument.setInt(serverId)), 0);
}

void NetworkListener::serverChanged(int32_t serverId) {
  QEL::Variant argument;
  QEL::post(asObserver(), new QEL::Message(kServerChanged, argument.setInt(serverId)), kAtNextIdlePass);
}

void NetworkListener::errorReported(const Deziv::NetworkErrorRecord* record) {
  if (!ServerRecords::isValid(record)) {
    return;
  }
  QEL::Variant code;
  QEL::Variant text;
  QEL::Variant port;
  QEL::Variant flag;
  // notify reads the arguments by position: code, text, port, flag. A change of order here has to
  // be made there as well.
  code.setInt(record->code);
  text.setString(ServerRecords::utf8Text(record->text));
  port.setInt(record->port);
  flag.setInt(record->flag);
  QEL::post(asObserver(), new QEL::Message(kErrorReported, code, text, port, flag), 0);
}

void NetworkListener::notify(QEL::ISubject* subject, QEL::IMessage* message) {
  if (message == nullptr) {
    return;
  }
  if (QEL::isMessageName(*message, kServerAvailable)) {
    const QEL::VariantRecord& argument = message->getArg(0);
    // The object field is read only when the type says that the argument holds an object.
    QEL::IUnknown* object = argument.valueType() == QEL::VariantRecord::kObject ? argument.object : nullptr;
    onServerAvailable(QEL::castObject<ServerDescription>(object));
  } else if (QEL::isMessageName(*message, kServerUnavailable)) {
    onServerUnavailable(static_cast<int32_t>(integerOf(message->getArg(0))));
  } else if (QEL::isMessageName(*message, kServerChanged)) {
    onServerChanged(static_cast<int32_t>(integerOf(message->getArg(0))));
  } else if (QEL::isMessageName(*message, kErrorReported)) {
    // A port was stored as an integer from 0 to 65535, so the cast back to 16 bits loses nothing.
    // The flag was stored as an integer too and is read as a boolean.
    onErrorReported(static_cast<int32_t>(integerOf(message->getArg(0))), stringOf(message->getArg(1)),
                    static_cast<uint16_t>(integerOf(message->getArg(2))),
                    static_cast<QEL::Variant const&>(message->getArg(3)).asBool());
  } else {
    Component::notify(subject, message);
  }
}

// The library's lines tell what happens on it (a device's server published
// or withdrawn): its log, not warnings.
void reportNetworkMessage(const char* text) {
  // A null pointer must not reach %s, so it is printed as an empty line.
  QEL::debugPrintf("DEZIV:%s\n", text != nullptr ? text : "");
}

}  // namespace Gearbay
