// The presenter that shows the theme's forms, alerts and the progress dialog
// as GTK windows. Dialogs and alerts that must answer run as modal runs of
// our event loop (GTK's context is serviced from it), so posts from worker
// threads keep arriving while one is shown.
#pragma once

#include <gtk/gtk.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qel/presenter.h"
#include "qel/sharedptr.h"
#include "qel/windowpresenter.h"

namespace QEL {

class FormWidgets;
class IKeyMappingEditor;
class KeyMappingList;
class IMenuBar;
class ITextMetrics;
class ProgressWindow;

class GtkPresenter final : public IPresenter, public IWindowPresenter {
 public:
  GtkPresenter();

  tresult queryInterface(const UID& requested, void** obj) override;
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  int run(const PresenterRequest& request) override;
  void begin(const PresenterRequest& request, IPresenterReply* reply) override;
  bool perform(const PresenterRequest& request) override;
  bool offerCommand(ICommandHandler* handler, const CommandMsg& msg) override;
  bool mayClose() override { return true; }
  bool chooseFile(const PresenterRequest& request, char* path, int size) override;

  void setViewBinding(IViewBinding* binding) override;
  void refreshViews(IUnknown* controller) override;
  void* findWindow(const char* formName) const override;
  void storeWindowLayouts(IWindowStateStore& store) override;
  void restoreWindowLayouts(IWindowStateStore& store) override;

 private:
  struct Shown {
    GtkPresenter* owner = nullptr;  // what its window's signals answer to
    std::string name;
    GtkWidget* menuBox = nullptr;  // holds the menu bar of a window that shows one
    SharedPtr<IView> view;
    GtkWidget* window = nullptr;
    std::unique_ptr<FormWidgets> widgets;
    std::vector<std::unique_ptr<FormWidgets>> pages;  // the options dialog's pages
    SharedPtr<IKeyMappingEditor> editor;              // what the key list edits through
    std::unique_ptr<KeyMappingList> keys;             // the key-mapping editor's list
    // How it answers: a modal run of ours, or a reply told later.
    int64_t token = 0;
    bool modal = false;
    SharedPtr<IPresenterReply> reply;  // until told
    int closedResult = 0;              // closing it by its frame answers this
    std::string closeCategory;         // closing a window runs this command
    std::string closeName;
    bool isWindow = false;             // a form's window (not a dialog): its layout is kept
  };
  // Where a form's window was and how large, for the next start.
  struct Layout {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool hasPosition = false;
    bool maximized = false;
  };

  ~GtkPresenter();

  Shown* show(const PresenterRequest& request, bool modal);
  GtkWidget* makeWindow(const PresenterRequest& request, Shown& shown);
  void showMenuBar(Shown& shown);
  GtkWidget* keyMappingContent(const PresenterRequest& request, Shown& shown);
  static GtkWidget* optionPages(const PresenterRequest& request, std::vector<std::unique_ptr<FormWidgets>>& pages,
                                const SharedPtr<IViewBinding>& binding);
  void answer(Shown* shown, int result);
  void closed(Shown* shown);
  void forget(Shown* shown);
  Shown* findShown(const IView* view);
  GtkWindow* mainWindow() const;
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer data);
  void rememberLayout(const Shown& shown);
  void applyLayout(const Shown& shown) const;

  SharedPtr<IViewBinding> binding_;
  SharedPtr<IMenuBar> menuBar_;  // as the window manager last handed it over
  SharedPtr<ITextMetrics> textMetrics_;
  std::list<std::unique_ptr<Shown>> shown_;
  std::unique_ptr<ProgressWindow> progress_;
  std::map<std::string, Layout> layouts_;  // by form name
};

}  // namespace QEL
