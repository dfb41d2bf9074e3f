// Themes of the GUI library (qelgui): images, visual styles and forms, read
// from a theme folder or a theme package. Main thread only.
//
// A theme folder ("name.theme/") holds "theme.xml" and the image files it
// names; a theme package is one file of the theme file type (also
// "*.theme"): either a zip package holding the folder's files, or the same
// document with every image inline:
//
//   <Theme name="default">
//     <Image name="OptionIcon:Keys" url="images/keys.png"/>   (folder)
//     <Image name="Logo" data="...base64 PNG..."/>            (package)
//     <Style name="Standard">
//       <Color name="textcolor" value="#202020"/>
//       <Metric name="padding" value="4"/>
//       <Font name="textfont" face="Sans" size="10" style="0"/>
//       <Gradient name="backcolor" start="#FFFFFF" end="#C0C0C0"/>
//       <Image name="background" image="Logo"/>
//     </Style>
//     <Form name="AboutApplication" title="About $APPNAME" width="400" height="300" style="Standard">
//       <View class="Label" name="version" param="appNameAndVersion"/>
//       <View class="Button" name="ok" title="OK" result="1"/>
//     </Form>
//   </Theme>
//
// Titles of forms and views are translated through the string table given
// to the load (scope "Theme") and their "$NAME" text variables replaced.
#pragma once

#include <cstdint>

#include "qel/base.h"
#include "qel/graphics.h"
#include "qel/variantrecord.h"

namespace QEL {

class IStringObject;
class IStringTable;
class IUrlBase;
struct FileTypeRecord;

// A named set of colours (0xAARRGGBB), metrics and fonts.
class IVisualStyle : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x51E2B7C4, 0x0D3A, 0x4F86, 0x9A21, 0x7C5B3E08D4F6);

  virtual const char* getName() const = 0;  // 3
  // 4 to 6: false, out unchanged, when the style has no such entry (the
  // caller then uses its own default). A font's face stays valid while the
  // theme lives.
  virtual bool getColor(uint32_t& colour, const char* name) const = 0;
  virtual bool getMetric(double& value, const char* name) const = 0;
  virtual bool getFont(FontRecord& font, const char* name) const = 0;
  // 7: the brush object of the name (an IGradientBrush), null when the
  // style has none; not retained, valid while the theme lives.
  virtual IUnknown* getBrush(const char* name) const = 0;
  // 8: the theme's image that the style's entry of the name refers to; null
  // when there is no such entry or image. Not retained.
  virtual IImage* getImage(const char* name) const = 0;

 protected:
  ~IVisualStyle() = default;
};

// Something that hands out the visual style of the views it makes.
class IStyleProvider : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x26E6C29D, 0x1AB2, 0x4178, 0x98D2, 0x18EC91A68E79);

  virtual IVisualStyle* getVisualStyle() = 0;  // 5: not retained; null when none

 protected:
  ~IStyleProvider() = default;
};

// A form (the root view made from a theme's form) or one of its views.
class IView : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x7A4C19E3, 0x6B52, 0x4D07, 0x8E3F, 0x2D91B0C6A574);

  // Attributes of setAttribute and getAttribute.
  static constexpr int kTitle = 1;   // string
  static constexpr int kWidth = 2;   // integer
  static constexpr int kHeight = 3;  // integer

  virtual const char* getName() const = 0;  // 3: never null
  // 4: string values are copied; false for an unknown attribute or type.
  virtual bool setAttribute(int attribute, const VariantRecord& value) = 0;
  // 5: out is overwritten; a string in it holds a reference of its own.
  virtual bool getAttribute(VariantRecord& out, int attribute) const = 0;
  virtual const char* getClassName() const = 0;  // 6: "Form" for a form, else the view's class
  // 7: the controller the form was made with (for a child view: its form's);
  // not retained for the caller. Null when none.
  virtual IUnknown* getController() const = 0;
  virtual int countChildren() const = 0;                 // 8
  virtual IView* getChild(int index) const = 0;          // 9: null out of range; not retained
  virtual IView* findView(const char* name) const = 0;   // 10: this view or one below it by name
  // 11: the view's other XML attributes ("param", "result", ...) by name,
  // null when absent; valid while the view lives.
  virtual const char* getProperty(const char* name) const = 0;
  // 12: the form's visual style (its "style" attribute), null when none.
  virtual IVisualStyle* getStyle() const = 0;

 protected:
  ~IView() = default;
};

// The view a view sits in. Views that belong to a tree answer it; a view
// reached through it is valid as long as the view asked is.
class IViewTree : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0x3D8E5B21, 0x9C47, 0x4A16, 0xB2E8, 0x6F1A0C7D4E93);

  virtual IUnknown* getParentView() const = 0;  // 3: null at the top; not retained

 protected:
  ~IViewTree() = default;
};

class ITheme : public IUnknown {
 public:
  static constexpr UID iid = makeUID(0xC61F0E8B, 0x2A97, 0x4B3D, 0xB5E4, 0x0F8A7D2C9316);

  virtual const char* getName() const = 0;  // 3
  // 11: the image of the name; not retained (the theme keeps it); null when
  // the theme has no such image or its file cannot be read.
  virtual IImage* getImage(const char* name) = 0;
  // 13: not retained; null when the theme has no such style.
  virtual IVisualStyle* getStyle(const char* name) = 0;
  // 15: a new form (one reference) made from the theme's form of the name,
  // holding a reference to the controller; null for a form the theme does
  // not have. data: passed on to the views; may be null.
  virtual IView* createView(const char* formName, IUnknown* controller, IUnknown* data) = 0;
  virtual int countForms() const = 0;                // 16
  virtual const char* getFormName(int index) const = 0;  // 17: null out of range

 protected:
  ~ITheme() = default;
};

class IThemeManager : public IUnknown {
 public:
  virtual const FileTypeRecord* getThemeFileType() const = 0;  // 3: extension "theme"
  // 4: loads the theme folder or package. On success *theme receives the
  // theme (no reference for the caller: the manager keeps it until
  // unloadTheme) and it becomes the current theme; on failure *theme is
  // null and kResultFailed answers. id names the application; strings
  // (may be null) translates the titles; module is recorded.
  virtual tresult loadTheme(ITheme** theme, const IUrlBase& location, const char* id, IStringTable* strings,
                            ModuleRef module) = 0;
  // 5: the same for a package held in memory (an embedded resource).
  virtual tresult loadThemeFromMemory(ITheme** theme, const void* data, int size, const char* id,
                                      IStringTable* strings, ModuleRef module) = 0;
  virtual ITheme* getCurrentTheme() = 0;  // 7: the last loaded theme not unloaded; null when none
  // 9: releases the manager's reference; the current theme becomes the one
  // loaded before it that is still loaded. kResultFalse for an unknown theme.
  virtual tresult unloadTheme(ITheme* theme) = 0;
  // 11: a theme folder or package whose images, styles and forms take
  // precedence over those of the themes loaded afterwards (null: none).
  virtual void setSecondLocation(const IUrlBase* location) = 0;

 protected:
  ~IThemeManager() = default;
};

}  // namespace QEL

QEL_EXPORT QEL::IThemeManager* QELGetThemeManager();
