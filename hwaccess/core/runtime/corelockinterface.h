#pragma once

class CoreLockInterface {
public:
  virtual ~CoreLockInterface() = default;
  virtual void enter() = 0;
  virtual bool tryEnter() = 0;
  virtual void leave() = 0;
};

// Holds a lock for a scope; a null lock is allowed and does nothing.
class CoreScopedLock {
public:
  explicit CoreScopedLock(CoreLockInterface* lock) : lock_(lock) {
    if (lock_) lock_->enter();
  }
  ~CoreScopedLock() {
    if (lock_) lock_->leave();
  }
  CoreScopedLock(const CoreScopedLock&) = delete;
  CoreScopedLock& operator=(const CoreScopedLock&) = delete;

private:
  CoreLockInterface* lock_;
};
