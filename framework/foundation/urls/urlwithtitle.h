// UrlWithTitle: a Url with a title to show for it.
#pragma once

#include "foundation/urls/url.h"

namespace QEL {

class UrlWithTitle : public Url {
  QEL_DECLARE_CLASS(UrlWithTitle)
 public:
  UrlWithTitle() = default;
  UrlWithTitle(const IUrl& url, const String& titleText) : Url(url), title(titleText) {}
  UrlWithTitle(const UrlWithTitle& other) = default;
  ~UrlWithTitle() override = default;

  const String& getTitle() const { return title; }
  void setTitle(const String& text) { title = text; }

  Object* clone() const override { return new UrlWithTitle(*this); }
  using Url::clone;
  // By the toString texts, ignoring case. equals stays Url's: the title does not count.
  int compare(const Object& other) const override;
  // "title" before the Url's keys.
  bool load(const Storage& storage) override;
  bool save(const Storage& storage) const override;
  // The title, or the display string (mode 1) when there is none.
  bool toString(String& text) const override;

 private:
  String title;
};

}  // namespace QEL
