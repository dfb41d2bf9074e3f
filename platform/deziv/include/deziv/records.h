// Records that cross the network library's interface. Layouts are fixed:
// 64-bit, little-endian, natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Deziv {

// A server as it is published and as listeners are told of it. The texts are
// UTF-8; a publisher's texts need only live for the publish call.
struct LocalServerRecord {
  int32_t size = 48;
  const char* name = nullptr;
  const char* category = nullptr;
  const char* classId = nullptr;   // brace form of a UID
  const char* deviceId = nullptr;
  int32_t flags = 0;
};
static_assert(sizeof(LocalServerRecord) == 48);
static_assert(offsetof(LocalServerRecord, name) == 8);
static_assert(offsetof(LocalServerRecord, category) == 16);
static_assert(offsetof(LocalServerRecord, classId) == 24);
static_assert(offsetof(LocalServerRecord, deviceId) == 32);
static_assert(offsetof(LocalServerRecord, flags) == 40);

// Where a server lives, filled on request for a server identifier.
struct ServerInfoRecord {
  // Values of serverContext.
  static constexpr int32_t kRemote = 0;
  static constexpr int32_t kThisComputer = 1;
  static constexpr int32_t kThisProcess = 2;

  int32_t size = 144;
  int32_t serverContext = 0;
  char hostAddress[64] = {};
  char hostName[64] = {};
  uint16_t port = 0;
  uint16_t reserved = 0;
  int32_t flags = 0;
};
static_assert(sizeof(ServerInfoRecord) == 144);
static_assert(offsetof(ServerInfoRecord, serverContext) == 4);
static_assert(offsetof(ServerInfoRecord, hostAddress) == 8);
static_assert(offsetof(ServerInfoRecord, hostName) == 72);
static_assert(offsetof(ServerInfoRecord, port) == 136);
static_assert(offsetof(ServerInfoRecord, flags) == 140);

struct NetworkErrorRecord {
  int32_t size = 24;
  int32_t code = 0;
  const char* text = nullptr;  // UTF-8
  uint16_t port = 0;
  uint8_t flag = 0;
};
static_assert(sizeof(NetworkErrorRecord) == 24);
static_assert(offsetof(NetworkErrorRecord, code) == 4);
static_assert(offsetof(NetworkErrorRecord, text) == 8);
static_assert(offsetof(NetworkErrorRecord, port) == 16);
static_assert(offsetof(NetworkErrorRecord, flag) == 18);

// Two ASCII letters in the low 16 bits, value order: 'JM' is 0x4A4D.
constexpr uint32_t recordCode(const char (&c)[3]) {
  return (uint32_t(uint8_t(c[0])) << 8) | uint32_t(uint8_t(c[1]));
}

// The head of every record exchanged between servers and their clients.
struct NetworkRecordHeader {
  uint32_t code;
  uint32_t size;  // of the whole record
  int32_t sender;
  int32_t receiver;
};
static_assert(sizeof(NetworkRecordHeader) == 16);

// A record whose data lives apart from it; the codes below say how the data
// is written.
struct MessageBody {
  static constexpr uint32_t kJson = 0x4A4D;            // 'JM'
  static constexpr uint32_t kUbjson = 0x5542;          // 'UB'
  static constexpr uint32_t kCompressedJson = 0x5A4D;  // 'ZM'
  static constexpr uint32_t kCompressedUbjson = 0x5A42;  // 'ZB'

  NetworkRecordHeader header{kJson, 32, 0, 0};
  const void* data = nullptr;
  int32_t dataSize = 0;
  int32_t reserved = 0;

  static bool isBodyCode(uint32_t code) {
    return code == kJson || code == kUbjson || code == kCompressedJson || code == kCompressedUbjson;
  }
};
static_assert(sizeof(MessageBody) == 32);
static_assert(offsetof(MessageBody, data) == 16);
static_assert(offsetof(MessageBody, dataSize) == 24);

// The link over which a record reached a server.
struct NetworkConnection {
  int32_t size = 16;
  int32_t clientId = 0;
  int32_t serverId = 0;
  int32_t flags = 0;  // kRemoteClient when the client is on another computer

  static constexpr int32_t kRemoteClient = 1;
};
static_assert(sizeof(NetworkConnection) == 16);

}  // namespace Deziv
