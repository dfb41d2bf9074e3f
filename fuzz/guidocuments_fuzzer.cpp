// The GUI library's documents as they arrive from theme packages, menu
// documents and key texts of command files (a user's mapping or an imported
// scheme is outside input). The whole input is one document; a theme that
// loads has every form made and every image read, and a key text that reads
// must read again to the same key after it was written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qel/bytestream.h"
#include "qel/commands.h"
#include "qel/graphics.h"
#include "qel/menus.h"
#include "qel/text.h"
#include "qel/theme.h"
#include "quietdebugoutput.h"

namespace {

class InputStream final : public QEL::IByteStream {
 public:
  InputStream(const uint8_t* data, size_t size) : data_(data), size_(static_cast<int>(size)) {}
  QEL::tresult queryInterface(const QEL::UID&, void** obj) override {
    *obj = nullptr;
    return QEL::kNoInterface;
  }
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }
  int read(void* destination, int count) override {
    const int got = count < size_ - position_ ? count : size_ - position_;
    for (int at = 0; at < got; ++at) {
      static_cast<uint8_t*>(destination)[at] = data_[position_ + at];
    }
    position_ += got > 0 ? got : 0;
    return got > 0 ? got : 0;
  }
  int write(const void*, int) override { return -1; }
  int tell() override { return position_; }
  bool isSeekable() override { return false; }
  int seek(int, int) override { return -1; }
  void* getData() override { return nullptr; }
  int getLength() override { return size_; }
  bool setLength(int) override { return false; }
  bool allocate(int) override { return false; }

 private:
  const uint8_t* data_;
  int size_;
  int position_ = 0;
};

void fuzzTheme(const uint8_t* data, size_t size) {
  QEL::IThemeManager* manager = QELGetThemeManager();
  QEL::ITheme* theme = nullptr;
  if (manager->loadThemeFromMemory(&theme, data, static_cast<int>(size), "fuzz", nullptr, nullptr) != QEL::kResultOk) {
    return;
  }
  for (int index = 0; index < theme->countForms(); ++index) {
    if (QEL::IView* form = theme->createView(theme->getFormName(index), nullptr, nullptr)) {
      for (int child = 0; child < form->countChildren(); ++child) {
        form->getChild(child)->getProperty("result");
      }
      form->release();
    }
  }
  theme->getImage("Logo");
  manager->unloadTheme(theme);
}

void fuzzMenus(const uint8_t* data, size_t size) {
  QEL::IMenuBar* bar = QELGetWindowManager()->createMenuBar(0);
  InputStream stream(data, size);
  bar->loadMenusFromStream(stream, nullptr, nullptr);
  bar->release();
}

void fuzzKeyText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  QEL::KeyEvent key;
  if (!QELGetGUIHelper()->keyEventFromText(key, text.c_str())) {
    return;
  }
  QEL::IStringObject* written = QELGetEmptyString()->clone();
  if (!QELGetGUIHelper()->keyEventToText(key, written, 1)) {
    __builtin_trap();  // a key that was read must be writable
  }
  char buffer[256];
  written->writeBytes(QEL::kEncodingUtf8, buffer, sizeof buffer, 0);
  written->release();
  QEL::KeyEvent again;
  if (!QELGetGUIHelper()->keyEventFromText(again, buffer) || !(again == key)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  QuietDebugOutput::install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzTheme(data, size);
  fuzzMenus(data, size);
  if (size < 64) {
    fuzzKeyText(data, size);
  }
  return 0;
}
