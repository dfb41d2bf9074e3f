// CommandParam: a button bound to an application command. Clicking it turns
// it on, which runs the command and lets the button fall back to off.
#pragma once

#include "app/parameters/parameter.h"

namespace QEL {

class ICommandParameter : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xA99CC915, 0x729D, 0x4ED8, 0xA8A2, 0x549A6D309A13);

  virtual const MutableCString& getCategory() const = 0;                                   // 3
  virtual const MutableCString& getCommandName() const = 0;                                // 4
  virtual void setCommand(const MutableCString& category, const MutableCString& name) = 0;  // 5
  // 6: whether the command can run now (nothing runs); enables or disables
  // the parameter to match and answers the same.
  virtual bool updateEnabled() = 0;

 protected:
  ~ICommandParameter() = default;
};

class CommandParam : public Parameter, public ICommandParameter {
  QEL_DECLARE_CLASS(CommandParam)
 public:
  static constexpr UID classUID = makeUID(0xE046BDE8, 0xD9CD, 0x4A16, 0x946A, 0xF0E52ECDC6B3);

  explicit CommandParam(const MutableCString& initialName = MutableCString()) : Parameter(initialName) {}
  CommandParam(const CommandParam& other);

  tresult queryInterface(const UID& interfaceId, void** obj) override;
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  Object* clone() const override { return new CommandParam(*this); }

  int getType() const override { return kCommand; }
  // Runs the command, then the button falls back to off without telling anyone.
  void notifyController() override;

  // ICommandParameter
  const MutableCString& getCategory() const override { return category; }
  const MutableCString& getCommandName() const override { return commandName; }
  void setCommand(const MutableCString& newCategory, const MutableCString& newName) override;
  bool updateEnabled() override;

  // Offers the command to the controller when it handles commands, else to
  // the process-wide command table; answers whether it was (or, checking,
  // would be) carried out.
  bool runCommand(bool checkOnly);

 protected:
  ~CommandParam() override = default;

 private:
  MutableCString category;
  MutableCString commandName;
};

}  // namespace QEL
