// ApplicationSpecifics: the component in which the application keeps what
// differs between operating systems. It is a child of the application, so
// it starts and stops with the others; on terminate it hands back to the
// alert service what a platform integration registered there.
#pragma once

#include "app/components/component.h"

namespace QEL {

class ApplicationSpecifics : public Component {
  QEL_DECLARE_CLASS(ApplicationSpecifics)
 public:
  ApplicationSpecifics();
  ApplicationSpecifics(const ApplicationSpecifics& other);

  Object* clone() const override { return new ApplicationSpecifics(*this); }

  // Lets go of the alert handler (the alert service first), then stops the
  // children. Harmless when called again.
  tresult terminate() override;

  // The object that stands for the platform's alert handling; it is handed
  // to the alert service by whoever sets it here. Retained.
  void setAlertHandler(IUnknown* handler);
  IUnknown* getAlertHandler() const { return alertHandler; }

 protected:
  ~ApplicationSpecifics() override;

 private:
  IUnknown* alertHandler = nullptr;
};

// The variant of this platform: nothing beyond the base.
class LinuxApplicationSpecifics : public ApplicationSpecifics {
  QEL_DECLARE_CLASS(LinuxApplicationSpecifics)
 public:
  LinuxApplicationSpecifics() = default;
  LinuxApplicationSpecifics(const LinuxApplicationSpecifics& other) = default;

  Object* clone() const override { return new LinuxApplicationSpecifics(*this); }

 protected:
  ~LinuxApplicationSpecifics() override = default;
};

}  // namespace QEL
