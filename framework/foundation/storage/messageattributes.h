// MessageAttributes: a message whose payload is an attribute tree, and the
// codec between such a message and a message body.
#pragma once

#include "foundation/storage/attributes.h"
#include "foundation/storage/messagebody.h"
#include "qel/observer.h"

namespace QEL {

class IByteStream;
class IDataTransformer;
class ITransformStream;

// The ID is the attribute "id"; the two arguments are the body's header
// values. May live on the stack for one send or one receive.
class MessageAttributes : public Attributes, public IMessage {
  QEL_DECLARE_CLASS(MessageAttributes)
 public:
  // The inflater of a thread, made on the first compressed body it reads
  // and kept until the thread ends.
  struct Decompressor {
    IDataTransformer* transformer = nullptr;
    ITransformStream* stream = nullptr;
  };

  // Both arguments start as the integer 0.
  MessageAttributes() : MessageAttributes(nullptr) {}
  // Sets the attribute "id" as well; null: no ID.
  explicit MessageAttributes(const char* id);
  MessageAttributes(const MessageAttributes& other);
  ~MessageAttributes() override = default;

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Attributes::retain(); }
  uint32_t release() override { return Attributes::release(); }

  // IMessage. The ID is read from the attribute "id" on the first call and
  // kept from then on.
  const char* getID() const override;
  int getArgCount() const override { return 2; }
  // The first argument for index 0, the second for any other index.
  const VariantRecord& getArg(int index) const override { return index == 0 ? argument1 : argument2; }
  // The same choice of argument as getArg: what saveToData writes as the
  // header values.
  void setArg(int index, const Variant& value) { (index == 0 ? argument1 : argument2) = value; }

  Object* clone() const override;

  // Replaces the tree and the arguments by the body's contents. False when
  // the body cannot be read (unknown format code, empty, damaged or
  // truncated payload, or one that inflates beyond
  // ITransformStream::kDefaultOutputLimit): the tree is empty then, the
  // arguments still hold the header values.
  bool loadFromData(const MessageBody& body);
  // Writes the tree as JSON ('JM') into the record, the arguments as the
  // header values (doubles truncated toward zero, other values 0). False
  // when the document could not be written completely: the record then
  // carries no data.
  bool saveToData(MessageBodyBuffer& record) const;

  // The calling thread's decompressor.
  static Decompressor& getDecompressor();
  // Releases the calling thread's decompressor; the next compressed body
  // makes a new one.
  static void releaseThreadData();

  IMessage* asMessage() { return this; }

 private:
  bool parseBody(IByteStream& stream, bool ubjson);
  bool inflateInto(IByteStream& output, const MessageBody& body);

  Variant argument1;
  Variant argument2;
  mutable MutableCString idText;
};

}  // namespace QEL
