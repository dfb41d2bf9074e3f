// AsyncOperation: work that finishes later, with a state, a result, a
// completion handler and an optional progress object.
#pragma once

#include "foundation/object/object.h"
#include "foundation/text/variant.h"

namespace QEL {

class IAsyncOperation;

// Told when an operation it waits for finishes.
class IAsyncCompletionHandler : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x2F561B7F, 0x36D0, 0x4C10, 0x8B01, 0xB0F39D519EE4);

  virtual void onCompletion(IAsyncOperation* operation) = 0;  // 3

 protected:
  ~IAsyncCompletionHandler() = default;
};

class IAsyncOperation : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x5395A579, 0xE320, 0x48DB, 0x8B40, 0x0FAE65B72DFD);
  // Answered with the same table.
  static constexpr UID kAlternateUID = makeUID(0x26E783FE, 0x62BF, 0x427A, 0xA544, 0x6BD271E8DCF0);

  virtual int getState() const = 0;  // 3
  // 4: out holds a reference of its own to a referenced string or object.
  virtual void getResult(Variant& out) const = 0;
  virtual void setResult(const Variant& value) = 0;  // 5
  virtual void cancel() = 0;                         // 6
  virtual tresult clearResult() = 0;                 // 7
  // 8: called at once when the operation has already finished.
  virtual void setCompletionHandler(IAsyncCompletionHandler* handler) = 0;
  virtual void setProgress(IUnknown* progress) = 0;  // 9
  // 10: no reference is added. Without a progress object of its own, the
  // progress of the operation that the completion handler is (so a chain of
  // operations reports its innermost one).
  virtual IUnknown* getProgress() const = 0;

 protected:
  ~IAsyncOperation() = default;
};

// States from kFinished on mean finished; what they say beyond that belongs
// to the code that uses the operation. Every operation but postState belongs
// to the main thread.
class AsyncOperation : public Object, public IAsyncOperation {
  QEL_DECLARE_CLASS(AsyncOperation)
 public:
  static constexpr int kFinished = 2;
  static constexpr int kCanceled = 4;

  AsyncOperation() = default;
  AsyncOperation(const AsyncOperation& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  // IAsyncOperation
  int getState() const override { return state; }
  void getResult(Variant& out) const override;
  // The result holds a reference of its own even to a borrowed value: the
  // operation outlives the caller's variant.
  void setResult(const Variant& value) override;
  void cancel() override { setState(kCanceled); }
  tresult clearResult() override;
  void setCompletionHandler(IAsyncCompletionHandler* handler) override;
  void setProgress(IUnknown* progress) override;
  IUnknown* getProgress() const override;

  // A change into a finished state calls the completion handler.
  virtual void setState(int newState);
  // Any thread: the state changes (and the handler runs) where the signal
  // handler delivers posted messages.
  virtual void postState(int newState);

  // Object
  Object* clone() const override { return new AsyncOperation(*this); }
  // "setState" (the state, then the operation) calls setState.
  void notify(ISubject* subject, IMessage* message) override;

  IAsyncOperation* asOperation() { return this; }

 protected:
  ~AsyncOperation() override;

 private:
  void callCompletionHandler();

  int32_t state = 0;
  Variant result;
  IAsyncCompletionHandler* completionHandler = nullptr;
  IUnknown* progress = nullptr;
};

}  // namespace QEL
