/*
 * Keeps the list of subscribed clients and carries records between them and the component tree.
 * Records enter through receive, which picks a handler by code; messages and parameter records
 * then find their target by path. Subscribing adds a client and sends it the tree, and later
 * changes go out to every client through sendParameter, replaceChild or synchronizeAll. idle drops
 * clients whose last activity is too old, so the handlers that hear from a client renew that time.
 * clientsChanged follows a change of the list, never precedes it.
 */
#include "core/server/deviceserverbase.h"

#include <cstring>
#include <new>

#include "core/data/coreattributes.h"
#include "core/data/coremessagebody.h"
#include "core/data/coreparameter.h"
#include "core/runtime/coretime.h"
#include "core/server/serverparameterrecords.h"
#include "core/server/serverpaths.h"
#include "core/server/serverrecords.h"
#include "core/server/serversynchronization.h"

namespace {

using Deziv::NetworkRecordHeader;

constexpr uint32_t kRemoteAmpCommand = coreFourCC("RpAm");
constexpr uint32_t kRemoteControlCommand = coreFourCC("RpCo");

std::string_view messageId(const CoreAttributes& message) { return message.getString("id"); }

// Text members that are absent or not strings give an empty text.
void copyMember(CoreName64& to, const CoreAttributes& message, std::string_view name) {
  to = message.getString(name);
}

// Integers and floats; anything else, or no member, is 0.
const CoreAttribute* numberMember(const CoreAttributes& message, std::string_view name) {
  const CoreAttribute* member = message.find(name);
  bool number = member && (member->type() == CoreAttributeValue::kInteger || member->type() == CoreAttributeValue::kFloat);
  return number ? member : nullptr;
}

// The library's form of a body the core encoded.
Deziv::MessageBody libraryBody(const CoreMessageBody& body) {
  // The record takes data and dataSize as they are, so each caller keeps its encoded body in scope
  // until the record has been sent.
  Deziv::MessageBody record;
  record.header = {body.code, body.size, body.sender, body.receiver};
  record.data = body.data;
  record.dataSize = body.dataSize;
  return record;
}

template <typename T>
T readField(const NetworkRecordHeader& record, std::size_t offset) {
  // Copied bytewise because a field at an arbitrary offset of a received record need not be
  // aligned for T. The caller must have checked that the record is long enough to hold the field.
  T value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&record) + offset, sizeof value);
  return value;
}

}  // namespace

DeviceServerBase::DeviceServerBase(std::string_view name, uint32_t bodyCode, int32_t clientTimeoutMs,
                                   Deziv::NetworkManagerInterface* network,
                                   Deziv::FileTransferManagerInterface* fileTransfers)
    : DeviceServerComponent(name),
      bodyCode_(bodyCode),
      clientTimeoutMs_(clientTimeoutMs),
      network_(network ? network : ZUGetNetworkManager()),
      fileTransfers_(fileTransfers ? fileTransfers : ZUGetFileTransferManager()) {
  // Done in the body, when the members are initialised, because records may arrive from here on.
  ZURegisterServer(this);
}

DeviceServerBase::~DeviceServerBase() {
  // Unregistering comes first, so the library lets go of the server before its clients are freed.
  ZUUnregisterServer(this);
  // The vector holds plain void pointers and never frees what they point to; the cast gives delete
  // the real type.
  for (void* client : clients_) delete static_cast<DeviceServerClient*>(client);
  clients_.clear();
}

void* DeviceServerBase::queryInterface(uint32_t code) {
  if (code == kServerRootCode) return static_cast<DeviceServerBase*>(this);
  return DeviceServerComponent::queryInterface(code);
}

int64_t DeviceServerBase::clockMilliseconds() { return currentTimeMs(); }

DeviceServerClient* DeviceServerBase::findClient(int32_t clientId) const {
  // The pointer found stays valid only until the client is removed, so it must not be kept across
  // unsubscribe or a time-out check.
  for (void* item : clients_) {
    auto* client = static_cast<DeviceServerClient*>(item);
    if (client->clientId == uint32_t(clientId)) return client;
  }
  return nullptr;
}

void DeviceServerBase::touch(int32_t clientId) {
  // An unknown sender is ignored: a keep-alive renews a subscription but never creates one.
  if (DeviceServerClient* client = findClient(clientId)) client->lastActivity = currentTimeMs();
}

int32_t DeviceServerBase::sendRecord(NetworkRecordHeader& record, int32_t receiver) {
  // The addresses are overwritten on every send, which lets sendToEveryClient pass one record
  // round with a new receiver each time.
  record.sender = serverIdentifier_;
  record.receiver = receiver;
  return network_->send(&record, 0);
}

int32_t DeviceServerBase::sendToEveryClient(NetworkRecordHeader& record) {
  int32_t result = 0;
  // The result is that of the last send, and 0 when there are no clients.
  for (void* item : clients_) result = sendRecord(record, int32_t(static_cast<DeviceServerClient*>(item)->clientId));
  return result;
}

void DeviceServerBase::sendReply(int32_t clientId, const char* id) {
  CoreMessageAttributes reply;
  reply.setString("id", id);
  reply.sender = serverIdentifier_;
  reply.receiver = clientId;
  CoreEncodedMessageBody body;
  // Replies go out as plain JSON whatever bodyCode_ says; only synchronisation uses that code.
  if (!encodeMessageBodyAs(body, reply, kCoreBodyJson)) return;
  Deziv::MessageBody record = libraryBody(body.body);
  sendRecord(record.header, clientId);
}

// ---- records from clients

int32_t DeviceServerBase::receive(Deziv::NetworkConnection* connection, const NetworkRecordHeader* record) {
  // The size is checked before the code is read. This covers the header alone, so each handler
  // that reads further checks its own minimum.
  if (!record || record->size < sizeof(NetworkRecordHeader)) {
    ZUReportMessage(0, "Server %d: record shorter than its header dropped", serverIdentifier_);
    return Deziv::kInvalidArgument;
  }
  using namespace ServerRecord;
  int32_t result = 0;
  switch (record->code) {
    case kCoreBodyJson:
    case kCoreBodyUbjson:
    case kCoreBodyCompressedJson:
    case kCoreBodyCompressedUbjson:
      // handleMessage reads data and dataSize behind the header, so the record has to cover the
      // whole structure.
      if (record->size < sizeof(Deziv::MessageBody)) {
        ZUReportMessage(0, "Server %d: message body of %u bytes dropped", serverIdentifier_, record->size);
        return Deziv::kInvalidArgument;
      }
      result = handleMessage(connection, reinterpret_cast<const Deziv::MessageBody*>(record));
      break;
    case kParameterInteger:
    case kParameterEdit:
    case kParameterStep:
    case kParameterMode:
    case kParameterString:
    case kParameterValue:
      result = handleParameter(connection, record);
      break;
    case kKeepAlive:
      // A keep-alive has no other effect than to put off the sender's time-out.
      touch(record->sender);
      break;
    case kFileAnswer:
    case kFileData:
    case kFileStatus:
      touch(record->sender);
      result = fileTransfers_->handleRecord(connection, record);
      break;
    case kFileRequest:
      result = handleFileRequest(connection, record);
      break;
    case kRemoteCommand:
      result = handleBO(connection, record);
      break;
    case kMachineInfo:
      result = handleMI(connection, record);
      break;
    case kTimeCheck:
      result = handleTC(connection, record);
      break;
    default:
      // Codes the server does not handle itself are left to the network manager.
      result = network_->handleRecord(connection, record);
      break;
  }
  // Runs after every dispatched record, even one its handler refused; the two early returns above
  // skip it.
  afterRecord(connection, record);
  return result;
}

int32_t DeviceServerBase::handleFileRequest(Deziv::NetworkConnection*, const NetworkRecordHeader* record) {
  if (!record || record->size < sizeof(ServerRecord::FileRequestHead)) {
    ZUReportMessage(0, "Server %d: short file request dropped", serverIdentifier_);
    return Deziv::kInvalidArgument;
  }
  // The braces zero the members that are not set below. The record is needed only for the send and
  // is deleted right after it.
  auto* answer = new (std::nothrow) ServerRecord::FileAnswer{};
  if (!answer) return Deziv::kInvalidArgument;
  answer->header.code = ServerRecord::kFileData;
  answer->header.size = sizeof(ServerRecord::FileAnswer);
  // The answer goes back the way the request came, so the two addresses change places.
  answer->header.sender = record->receiver;
  answer->header.receiver = record->sender;
  // The request's own value is returned unchanged, and the status says only whether the sender is
  // a subscribed client.
  answer->requestValue = readField<uint32_t>(*record, offsetof(ServerRecord::FileRequestHead, value));
  answer->status = findClient(record->sender) ? ServerRecord::FileAnswer::kSubscribed
                                              : ServerRecord::FileAnswer::kNotSubscribed;
  int32_t result = network_->send(&answer->header, 0);
  delete answer;
  return result;
}

int32_t DeviceServerBase::handleBO(Deziv::NetworkConnection*, const NetworkRecordHeader* record) {
  if (!record || record->size < ServerRecord::kRemoteCommandFixedSize) {
    ZUReportMessage(0, "Server %d: short remote command dropped", serverIdentifier_);
    return Deziv::kInvalidArgument;
  }
  uint32_t command = readField<uint32_t>(*record, ServerRecord::kRemoteCommandOffset);
  // Other command codes are ignored and still answer 0; only a short record counts as an error.
  if (command == kRemoteAmpCommand || command == kRemoteControlCommand) remoteCommand(command);
  return 0;
}

int32_t DeviceServerBase::handleMessage(Deziv::NetworkConnection*, const Deziv::MessageBody* body) {
  if (!body) return Deziv::kInvalidArgument;
  CoreMessageBody coreBody;
  coreBody.code = body->header.code;
  coreBody.size = body->header.size;
  coreBody.sender = body->header.sender;
  coreBody.receiver = body->header.receiver;
  coreBody.data = body->data;
  coreBody.dataSize = body->dataSize;
  CoreMessageAttributes message;
  decodeMessageBody(message, coreBody);
  const CoreAttribute* url = message.find("url");
  const char* path = url ? url->getCString() : nullptr;
  // A message without a url, or with an empty one, is meant for the server itself. Subscribe,
  // Unsubscribe and Synchronize are handled on that way.
  if (!path || !*path) {
    handleMessage(message);
    return 0;
  }
  CoreComponent* target = resolveComponentPath(*this, path);
  // The path may lead to a component that is not a server component; asking for the interface
  // gives null then, and the message is dropped with result 0.
  if (auto* component = target ? static_cast<DeviceServerComponent*>(target->queryInterface(kServerComponentCode))
                               : nullptr) {
    component->handleMessage(message);
  }
  return 0;
}

// Applies a client's parameter record in stages: check its form, split the path, find the
// parameter, check the sender, compare the types, then set the value. Malformed or mistyped
// records are reported and give an error. A parameter that is missing, private or disabled, or a
// sender that is not subscribed, ends quietly with 0.
int32_t DeviceServerBase::handleParameter(Deziv::NetworkConnection*, const NetworkRecordHeader* record) {
  if (!record) return Deziv::kInvalidArgument;
  ClientParameterRecord checked;
  const char* reason = nullptr;
  if (!checkClientParameterRecord(*record, checked, reason)) {
    ZUReportMessage(0, "Server %d: parameter record 0x%X from client %d dropped: %s", serverIdentifier_,
                    record->code, record->sender, reason);
    return Deziv::kInvalidArgument;
  }
  // Read in place, never through a shorter copy: a cut path could name
  // another component.
  std::size_t slash = checked.path.rfind('/');
  // "Mixer/Gain" gives the component path "Mixer" and the name "Gain". "Gain" alone leaves the
  // component path empty, and the whole text is the name.
  std::string_view componentPath;
  const char* parameterName = checked.path.data();  // ends where the path does
  if (slash != std::string_view::npos) {
    // "/name" names a parameter of the root of the tree.
    componentPath = slash == 0 ? std::string_view("/") : checked.path.substr(0, slash);
    parameterName += slash + 1;
  }
  CoreComponent* component = resolveComponentPath(*this, componentPath);
  CoreParameter* parameter = component ? component->findParameter(parameterName) : nullptr;
  if (!parameter || (parameter->descriptor().flags & CoreParameter::kPrivate) || !parameter->enabled()) return 0;
  DeviceServerClient* client = findClient(record->sender);
  if (!client) return 0;

  using namespace ServerRecord;
  bool isString = parameter->descriptor().type == CoreParameter::kString;
  bool wantsString = checked.code == kParameterString;
  // Edit and mode records carry no value to compare, so they pass for a parameter of any type. For
  // the others, text must meet a string parameter and a number must not.
  bool carriesValue = checked.code != kParameterEdit && checked.code != kParameterMode;
  if (carriesValue && isString != wantsString) {
    ZUReportMessage(0, "Server %d: parameter record 0x%X for %s of another type dropped", serverIdentifier_,
                    record->code, parameter->name());
    return Deziv::kInvalidArgument;
  }
  client->lastActivity = currentTimeMs();
  switch (checked.code) {
    case kParameterInteger:
      parameter->setIntValue(readField<int32_t>(*record, offsetof(ParameterInteger, value)));
      break;
    case kParameterStep: {
      // Widened to 32 bits before the sign is turned, so that even -32768 becomes a valid 32768
      // steps down.
      int32_t count = readField<int16_t>(*record, offsetof(ParameterStep, count));
      if (count < 0)
        parameter->stepDown(-count);
      else
        parameter->stepUp(count);
      break;
    }
    case kParameterString:
      parameter->setString(reinterpret_cast<const char*>(record) + offsetof(ParameterString, value), true);
      break;
    case kParameterValue:
      parameter->setValue(readField<float>(*record, offsetof(ParameterValue, value)), true);
      break;
    // Edit and mode records end here: they have renewed the client's activity and change nothing
    // else.
    default:
      break;
  }
  return 0;
}

// ---- messages

void DeviceServerBase::handleMessage(const CoreMessageAttributes& message) {
  std::string_view id = messageId(message);
  if (id == "Synchronize") {
    // Only subscribed clients may change the tree this way; a Synchronize from another sender is
    // ignored.
    if (DeviceServerClient* client = findClient(message.sender)) {
      applySynchronization(*this, message);
      client->lastActivity = currentTimeMs();
    }
  } else if (id == "Subscribe") {
    subscribe(message);
  } else if (id == "Unsubscribe") {
    unsubscribe(message.sender);
  }
}

// Adds a client or, for an id already in the list, refreshes its details in place. Both cases get
// the tree and a reply again, so a client can repeat the message without appearing twice.
void DeviceServerBase::subscribe(const CoreMessageAttributes& message) {
  int32_t clientId = message.sender;
  // An id of 0 is not accepted as a client.
  if (clientId == 0) return;
  DeviceServerClient* client = findClient(clientId);
  if (!client) {
    // The limit applies to new clients only, so one already in the list can subscribe again when
    // the server is full.
    if (clients_.count() >= kMaxClients) {
      ZUReportMessage(0, "Client %d refused by server %d: it serves %d clients already", clientId,
                      serverIdentifier_, int(kMaxClients));
      return;
    }
    client = new (std::nothrow) DeviceServerClient;
    if (!client) return;
    client->clientId = uint32_t(clientId);
    client->lastActivity = currentTimeMs();
    // The list owns the client only once append succeeds; until then it has to be deleted here or
    // it would leak.
    if (!clients_.append(client)) {
      delete client;
      return;
    }
    ZUReportMessage(0, "Client %d attached to server %d", clientId, serverIdentifier_);
  }
  copyMember(client->name, message, "clientName");
  copyMember(client->internalName, message, "clientInternalName");
  copyMember(client->type, message, "clientType");
  copyMember(client->identifier, message, "clientIdentifier");
  copyMember(client->description, message, "clientDescription");
  // A member that is present but empty gives empty options; the defaults stand in only when it is
  // absent.
  if (message.find("clientOptions"))
    copyMember(client->options, message, "clientOptions");
  else
    client->options = defaultClientOptions_.view();
  client->networkClient = network_->isNetworkClient(clientId) != 0;
  const CoreAttribute* wan = numberMember(message, "clientWANConnection");
  client->wanConnection = wan && wan->asFloat() != 0.0;
  const CoreAttribute* encodingMember = numberMember(message, "clientEncoding");
  int64_t encoding = encodingMember ? encodingMember->asInteger() : 0;
  // Limited to the range of int32_t before the cast, so 3000000000 becomes 2147483647 instead of
  // wrapping to a negative number.
  client->encoding = encoding > INT32_MAX ? INT32_MAX : encoding < INT32_MIN ? INT32_MIN : int32_t(encoding);

  // By default this sends the whole tree, so the synchronisation goes out ahead of the
  // SubscriptionReply.
  clientSubscribed(*client);
  sendReply(clientId, "SubscriptionReply");
  afterRecord(nullptr, nullptr);
  // Renewed once more because making and sending the tree takes time. For a client that subscribes
  // again it is the only renewal in this method.
  client->lastActivity = currentTimeMs();
  clientsChanged();
}

void DeviceServerBase::unsubscribe(int32_t clientId) {
  for (int32_t i = 0; i < clients_.count(); ++i) {
    if (clientAt(i)->clientId != uint32_t(clientId)) continue;
    ZUReportMessage(0, "Client %d removed from server %d", clientId, serverIdentifier_);
    fileTransfers_->endClientTransfers(clientId, 0);
    removeClientAt(i);
    // Zero means that no check has been made yet. Without the reset, the time spent without
    // clients would look like a starved check once a new one arrives.
    if (clients_.empty()) lastTimeOutCheckMs_ = 0;
    clientsChanged();
    // Ids are unique in the list because subscribe looks them up first, so the search can end
    // here.
    return;
  }
}

void DeviceServerBase::removeClientAt(int32_t index) {
  // The pointer has to be taken first: removeAt moves the following clients down over this slot.
  DeviceServerClient* client = clientAt(index);
  clients_.removeAt(index);
  delete client;
}

void DeviceServerBase::clientSubscribed(DeviceServerClient& client) { synchronize(&client); }

void DeviceServerBase::subscriptionLost(Deziv::NetworkClientRecord* client) {
  if (client) sendReply(int32_t(client->clientId), "SubscriptionLost");
}

// ---- synchronisation

void DeviceServerBase::synchronize(const DeviceServerClient* client) {
  CoreEncodedMessageBody body;
  // The body is encoded once with the server's code and then sent to one client, or to all of them
  // when client is null. The null path goes with the whole tree, where replaceChild passes the
  // path of a branch.
  if (!encodeSynchronization(body, bodyCode_, *this, nullptr)) {
    ZUReportMessage(0, "Server %d: synchronisation could not be made", serverIdentifier_);
    return;
  }
  Deziv::MessageBody record = libraryBody(body.body);
  if (client)
    sendRecord(record.header, int32_t(client->clientId));
  else
    sendToEveryClient(record.header);
  afterRecord(nullptr, nullptr);
}

void DeviceServerBase::synchronizeAll() {
  if (!clients_.empty()) synchronize(nullptr);
}

bool DeviceServerBase::replaceChild(CoreComponent* parent, CoreComponent* child, CoreComponent* replacement) {
  if (!parent || !child || !replacement) return false;
  if (!parent->replaceChild(child, replacement)) return false;
  // From here on the answer is true whatever happens, since it tells that the child was replaced,
  // not that clients heard of it.
  if (clients_.empty() || paused_) return true;
  // The path is taken from the replacement after it has its place in the tree, and only that
  // branch is sent.
  CoreComponentPath path = serverComponentPath(*replacement);
  CoreEncodedMessageBody body;
  if (!encodeSynchronization(body, bodyCode_, *replacement, path.c_str())) return true;
  Deziv::MessageBody record = libraryBody(body.body);
  sendToEveryClient(record.header);
  afterRecord(nullptr, nullptr);
  return true;
}

void DeviceServerBase::sendParameter(const DeviceServerComponent& component, CoreParameter& parameter, int32_t kind) {
  // Nothing is queued: a change made while paused or without clients is not sent later by this
  // method.
  if (paused_ || clients_.empty()) return;
  CoreComponentPath path = serverComponentPath(component);
  // The full path is the component's path, a slash and the parameter's name, the form that
  // handleParameter splits again.
  CoreName<256> fullPath(path.view());
  fullPath.append("/");
  fullPath.append(parameter.name());
  auto* record = new (std::nothrow) OutgoingParameterRecord;
  if (!record) return;
  fillParameterRecord(*record, parameter, fullPath.view(), kind);
  sendToEveryClient(record->header);
  delete record;
  afterRecord(nullptr, nullptr);
}

// ---- time-outs

void DeviceServerBase::idle() {
  checkClientTimeOuts();
  DeviceServerComponent::idle();
}

// Drops the clients that have been silent for clientTimeoutMs_ or longer. With 6000 and a last
// activity at 10000, a check at 15999 keeps the client and one at 16000 removes it.
void DeviceServerBase::checkClientTimeOuts() {
  if (clients_.empty()) return;
  int64_t now = currentTimeMs();
  if (now - lastTimeOutCheckMs_ < kTimeOutCheckMs) return;
  // A long gap between two checks means that the server itself was not being run, so silence
  // proves nothing about the clients. All of them start a fresh period instead of being dropped
  // together.
  if (lastTimeOutCheckMs_ != 0 && now - lastTimeOutCheckMs_ >= kStarvedCheckMs) {
    ZUReportMessage(0, "Extending client time out");
    for (void* item : clients_) static_cast<DeviceServerClient*>(item)->lastActivity = now;
  }
  lastTimeOutCheckMs_ = now;
  bool dropped = false;
  // The index moves on only past a client that stays; after a removal the next client already sits
  // at i.
  for (int32_t i = 0; i < clients_.count();) {
    DeviceServerClient* client = clientAt(i);
    if (now - client->lastActivity < clientTimeoutMs_) {
      ++i;
      continue;
    }
    // Copied because the id is still needed while the client is taken apart and deleted.
    int32_t clientId = int32_t(client->clientId);
    ZUReportMessage(0, "Client %d removed from server %d - TIMED OUT!", clientId, serverIdentifier_);
    // Sent while the client still exists, since the message takes its receiver from the client's
    // record.
    subscriptionLost(client);
    fileTransfers_->endClientTransfers(clientId, 1);
    removeClientAt(i);
    dropped = true;
  }
  // Called once after the loop, so an override sees the final list however many clients were
  // dropped.
  if (dropped) {
    if (clients_.empty()) lastTimeOutCheckMs_ = 0;
    clientsChanged();
  }
}
