#include "optionsdialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qel/sharedptr.h"

namespace QEL {

namespace {

// Every page of the lists that answer as page lists, each once, with a
// reference of its own: a page's apply or close may change the lists.
std::vector<SharedPtr<IOptionPage>> collectPages(IUnknown* const* lists, int count) {
  std::vector<SharedPtr<IOptionPage>> pages;
  for (int i = 0; i < count; ++i) {
    const SharedPtr<IOptionPageList> list = queryShared<IOptionPageList>(lists[i]);
    if (list == nullptr) {
      continue;
    }
    for (int index = 0; index < list->countPages(); ++index) {
      IOptionPage* page = list->getPage(index);
      if (page != nullptr && std::none_of(pages.begin(), pages.end(),
                                          [page](const SharedPtr<IOptionPage>& held) { return held.get() == page; })) {
        pages.emplace_back(page);
      }
    }
  }
  return pages;
}

}  // namespace

int OptionsDialog::run(IUnknown* const* lists, int count, int index) {
  if (lists == nullptr || count <= 0) {
    return DialogResult::kCancel;
  }
  // The lists are held while they are shown: a page's reset may let go of
  // the list that shows it, and a window presenter reads them all along.
  const std::vector<SharedPtr<IUnknown>> held(lists, lists + count);
  std::vector<IUnknown*> shown(lists, lists + count);
  std::vector<SharedPtr<IOptionPage>> pages = collectPages(lists, count);
  const std::string listCount = std::to_string(count);
  PresenterRequest request;
  request.kind = PresenterRequest::kDialog;
  request.name = "Options";
  request.style = index >= 0 && index < count ? index : 0;
  request.text = listCount.c_str();
  request.modal = true;
  request.objects = shown.data();
  request.objectCount = count;
  // Each page opens on the state in force (a page may make what it shows
  // only now).
  for (const SharedPtr<IOptionPage>& page : pages) {
    page->reset();
  }
  const int result = QELGetPresenter()->run(request);
  for (const SharedPtr<IOptionPage>& page : pages) {
    if (result == DialogResult::kOkay) {
      if (page->needsApply()) {
        page->apply();
      }
    } else {
      page->reset();
    }
  }
  for (SharedPtr<IOptionPage>& page : pages) {
    page->close();
    page.reset();
  }
  return result;
}

}  // namespace QEL
