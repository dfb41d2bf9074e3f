// The application window: the theme's "MainWindow" form over the device
// list page, with the application's menu bar, opened once the application
// has started and closed before it shuts down. Under the window presenter
// its views read the page through a window binding.
#pragma once

namespace QEL {
class Application;
class IView;
}  // namespace QEL

namespace Gearbay {

class GBXDeviceList;
class WindowBinding;

class MainWindow {
 public:
  static constexpr const char* kFormName = "MainWindow";

  // Under the window presenter, forms read the application's values (the
  // terms' text, too) from here on.
  void bind(GBXDeviceList& page);
  // False when the theme has no such form or the presenter declines it.
  bool open(QEL::Application& application, GBXDeviceList& page);
  // Closes the window and ends the binding.
  void close();
  bool isOpen() const { return view != nullptr; }

 private:
  QEL::IView* view = nullptr;
  WindowBinding* binding = nullptr;
};

}  // namespace Gearbay
