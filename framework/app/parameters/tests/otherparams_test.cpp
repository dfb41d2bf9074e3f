// Command, scroll, colour, image and text-model parameters: a command runs
// once per click and reports what really happened, scroll steps follow the
// page size, colours go to text and back and step through a palette, and
// the providers hand their objects over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/parameters/colorparam.h"
#include "app/commands/commandhandler.h"
#include "app/parameters/commandparam.h"
#include "app/parameters/imageprovider.h"
#include "app/parameters/scrollparam.h"
#include "app/parameters/textmodelprovider.h"
#include "app/tests/paramtesting.h"
#include "qel/graphics.h"
#include "qel/palette.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// Each parameter is tested against a small fake of what it talks to: RecordingHandler logs command
// requests as SeenCommand entries, SteppingPalette supplies colours and FakeTextModel holds a
// text. Command tests put a handler into the process-wide table with TableRegistration, run the
// parameter and then read the handler's log. The others change a parameter through setValue,
// setObject or text, while Watch records signals and FakeController counts updates. Several fakes
// live on the stack, so whatever points at them has to let go before their scope ends.
struct SeenCommand {
  std::string category;
  std::string name;
  bool checkOnly;
  bool fromParameter;
};

// Answers every request of its category with a chosen result.
class RecordingHandler : public ICommandHandler {
 public:
  RecordingHandler(const char* handledCategory, bool answer) : category(handledCategory), result(answer) {}

  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == ICommandHandler::iid || interfaceId == kIUnknownUID) {
      *obj = static_cast<ICommandHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The handler lives on the stack and its scope ends it, so the count is a constant and release
  // deletes nothing. That is also why queryInterface hands out pointers without counting them.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool checkCommandCategory(const CommandMsg& msg) override { return category == msg.categoryText(); }
  bool interpretCommand(const CommandMsg& msg) override {
    // A foreign category is turned away before the log is written, so seen holds just the requests
    // meant for this handler.
    if (category != msg.categoryText()) {
      return false;
    }
    // Stays null if the invoker does not offer IParameter, which is how fromParameter becomes
    // false. A successful query brings a reference, given back once the entry is written.
    IParameter* invoker = nullptr;
    queryInterfaceOf(msg.invoker, &invoker);
    // Logged before the answer is given, so refused and check-only requests appear as well.
    seen.push_back({msg.categoryText(), msg.nameText(), msg.isCheckOnly(), invoker != nullptr});
    if (invoker != nullptr) {
      invoker->release();
    }
    return result;
  }

  std::string category;
  // Public and read on each request, so a test can change the answer halfway through.
  bool result;
  std::vector<SeenCommand> seen;
};

// Keeps a handler in the process-wide table for the length of a test.
struct TableRegistration {
  // Keeps just a reference, so the handler must be declared first. Locals are destroyed in reverse
  // order, which takes the handler out of the table while it still exists.
  explicit TableRegistration(ICommandHandler& registered) : handler(registered) {
    QELGetCommandTable()->addHandler(&handler);
  }
  // Without this the table would keep a pointer to a dead stack object, and later tests would run
  // into it.
  ~TableRegistration() { QELGetCommandTable()->removeHandler(&handler); }
  ICommandHandler& handler;
};

// A controller that handles commands itself.
class CommandController : public FakeController, public RecordingHandler {
 public:
  // The handler half answers to the category "Test", the one the command tests use.
  explicit CommandController(bool answer) : RecordingHandler("Test", answer) {}
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == ICommandHandler::iid) {
      *obj = static_cast<ICommandHandler*>(this);
      // The handler base does not count references, so the controller's counter is used here. This
      // makes a forgotten release visible in references.
      FakeController::retain();
      return kResultOk;
    }
    return FakeController::queryInterface(interfaceId, obj);
  }
  // Both bases declare these functions. One override serves both, so a release through an
  // ICommandHandler pointer reaches the same counter as one through the controller.
  uint32_t retain() override { return FakeController::retain(); }
  uint32_t release() override { return FakeController::release(); }
};

SharedPtr<CommandParam> makeCommand(const char* category, const char* name) {
  SharedPtr<CommandParam> param = SharedPtr<CommandParam>::adopt(new CommandParam("button"));
  param->setCommand(category, name);
  return param;
}

TEST(CommandParam, ClickRunsTheCommandOnceAndFallsBackToOff) {
  RecordingHandler handler("Test", true);
  TableRegistration registration(handler);
  SharedPtr<CommandParam> param = makeCommand("Test", "Go");
  FakeController controller;
  param->connect(&controller, 1);
  Watch watch(*param);

  // The click sets the value to 1, runs the command and then drops the value back to 0 by itself,
  // which accounts for the two signals checked below.
  param->setValue(intOf(1), true);

  // Fatal on purpose: the lines below read seen[0], which does not exist if nothing ran.
  ASSERT_EQ(handler.seen.size(), 1u);
  EXPECT_EQ(handler.seen[0].category, "Test");
  EXPECT_EQ(handler.seen[0].name, "Go");
  EXPECT_FALSE(handler.seen[0].checkOnly);
  EXPECT_TRUE(handler.seen[0].fromParameter) << "the parameter is the invoker";
  EXPECT_EQ(param->getValue().intValue, 0);
  EXPECT_EQ(watch.recorder.count("changed"), 2) << "on, then back off";
  EXPECT_EQ(controller.changedCalls(), 0) << "the command replaces the controller call";

  param->setValue(intOf(0), true);
  EXPECT_EQ(handler.seen.size(), 1u) << "nothing runs when the button stays off";
}

TEST(CommandParam, RunReportsTheTablesRealResult) {
  SharedPtr<CommandParam> param = makeCommand("Test", "Go");
  // No handler for "Test" is registered yet, so both a real run and a mere check have to report
  // failure.
  EXPECT_FALSE(param->runCommand(false)) << "nobody carried it out";
  EXPECT_FALSE(param->runCommand(true));

  RecordingHandler refusing("Test", false);
  TableRegistration refusal(refusing);
  EXPECT_FALSE(param->runCommand(false));
  {
    // Added while the refusing handler is still registered. A refusal does not end the search, so
    // this one is reached and its true becomes the result.
    RecordingHandler accepting("Test", true);
    TableRegistration acceptance(accepting);
    EXPECT_TRUE(param->runCommand(false));
    EXPECT_TRUE(param->runCommand(true));
    ASSERT_EQ(accepting.seen.size(), 2u);
    // The second entry comes from runCommand(true), which asks whether the command could run
    // without running it.
    EXPECT_TRUE(accepting.seen[1].checkOnly);
  }
  // The accepting handler left the table with its scope and only the refusing one remains, so the
  // answer turns false again.
  EXPECT_FALSE(param->runCommand(false));
}

TEST(CommandParam, ControllerThatHandlesCommandsComesFirst) {
  RecordingHandler tableHandler("Test", true);
  TableRegistration registration(tableHandler);
  // The controller says no while the table's handler would say yes, so each result below shows
  // which of the two was asked.
  CommandController controller(false);
  SharedPtr<CommandParam> param = makeCommand("Test", "Go");
  param->connect(&controller, 1);

  // updateEnabled sends a check-only request and keeps the answer as the enabled state, which
  // isEnabled then returns.
  EXPECT_FALSE(param->updateEnabled());
  EXPECT_FALSE(param->isEnabled());
  ASSERT_EQ(controller.seen.size(), 1u);
  EXPECT_TRUE(controller.seen[0].checkOnly);
  EXPECT_TRUE(tableHandler.seen.empty()) << "the controller's answer is final";

  controller.result = true;
  EXPECT_TRUE(param->updateEnabled());
  EXPECT_TRUE(param->isEnabled());
  // The parameter is still connected here, so neither the connection nor the handler lookups may
  // leave a counted reference on the controller.
  EXPECT_EQ(controller.references, 0);
}

TEST(CommandParam, CopiesKeepTheirOwnCommandTexts) {
  SharedPtr<CommandParam> param = SharedPtr<CommandParam>::adopt(new CommandParam);
  EXPECT_EQ(param->getType(), IParameter::kCommand);
  {
    MutableCString category("Edit");
    category.append("or");  // a buffer of its own that goes with this scope
    // The category text must be kept beyond this call, because its buffer is gone by the time the
    // copy is made.
    param->setCommand(category, "Undo");
  }
  SharedPtr<CommandParam> copy = SharedPtr<CommandParam>::adopt(static_cast<CommandParam*>(param->clone()));
  // Changing the original after cloning shows that the copy does not read its texts through the
  // original.
  param->setCommand("Other", "Thing");
  EXPECT_STREQ(copy->getCategory().str(), "Editor");
  EXPECT_STREQ(copy->getCommandName().str(), "Undo");

  ICommandParameter* viaInterface = nullptr;
  ASSERT_EQ(queryInterfaceOf(param->asParameter(), &viaInterface), kResultOk);
  EXPECT_STREQ(viaInterface->getCategory().str(), "Other");
  viaInterface->release();
}

// The step is max * pageSize / 12, cut to an integer and raised to at least 1. 100 * 0.25 / 12 =
// 2.08 gives 2, 100 * 0.05 / 12 = 0.42 gives 1, and 1200 * 0.5 / 12 gives 50.
TEST(ScrollParam, StepIsATwelfthOfAPageAtLeastOne) {
  struct Row {
    int max;
    float pageSize;
    int step;
  };
  const Row rows[] = {{100, 0.25f, 2}, {100, 0.05f, 1}, {100, 0.0f, 1}, {1200, 0.5f, 50}, {100, 2.0f, 16}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.max << " / " << row.pageSize);
    SharedPtr<ScrollParam> param = SharedPtr<ScrollParam>::adopt(new ScrollParam);
    param->setRange(row.max, row.pageSize);
    // Starting in the middle leaves room both ways, even for the largest step of its range, so no
    // row is cut short at an end.
    param->setValue(intOf(row.max / 2), false);
    FakeController controller;
    param->connect(&controller, 1);
    param->increment();
    EXPECT_EQ(param->getValue().intValue, row.max / 2 + row.step);
    param->decrement();
    // The first decrement returns to the middle and the second goes one step below it. With the
    // increment that makes three controller calls.
    param->decrement();
    EXPECT_EQ(param->getValue().intValue, row.max / 2 - row.step);
    EXPECT_EQ(controller.changedCalls(), 3);
  }
  SharedPtr<ScrollParam> atEnd = SharedPtr<ScrollParam>::adopt(new ScrollParam);
  atEnd->setValue(intOf(99), false);
  atEnd->setPageSize(0.5f);
  // The step is 100 * 0.5 / 12, cut to 4, so 99 would become 103 without the clamp.
  atEnd->increment();
  EXPECT_EQ(atEnd->getValue().intValue, 100) << "held at the end";
}

TEST(ScrollParam, RangeAndPageSizeSignalOnlyVisibleChanges) {
  SharedPtr<ScrollParam> param = SharedPtr<ScrollParam>::adopt(new ScrollParam);
  EXPECT_EQ(param->getType(), IParameter::kScroll);
  EXPECT_EQ(param->getMax().intValue, 100);
  param->setValue(intOf(80), false);
  Watch watch(*param);

  // The maximum, the page size and the value, which drops from 80 to 50, all change in this call,
  // yet observers get one signal for the lot.
  param->setRange(50, 2.0f);
  EXPECT_EQ(param->getValue().intValue, 50);
  EXPECT_EQ(param->getMax().intValue, 50);
  EXPECT_EQ(watch.recorder.count("changed"), 1);

  // A page size of 1 or more means that everything is visible. Moving from 2 to 3 to 4 changes
  // nothing a view could show, so the new sizes are stored without a signal.
  param->setRange(50, 2.0f);
  param->setRange(50, 3.0f);  // still everything fits
  param->setPageSize(4.0f);
  EXPECT_EQ(watch.recorder.count("changed"), 1);
  EXPECT_FLOAT_EQ(param->getPageSize(), 4.0f);
  EXPECT_FALSE(param->isScrollable());

  param->setRange(50, 0.5f);  // crosses back below 1
  EXPECT_EQ(watch.recorder.count("changed"), 2);
  EXPECT_TRUE(param->isScrollable());
  param->setPageSize(0.25f);
  EXPECT_EQ(watch.recorder.count("changed"), 3);

  // A negative maximum must not pull the value below 0.
  param->setRange(-5, 0.5f);
  EXPECT_EQ(param->getValue().intValue, 0) << "never below the start";
}

TEST(ScrollParam, ScriptPagesAndClone) {
  SharedPtr<ScrollParam> param = SharedPtr<ScrollParam>::adopt(new ScrollParam);
  // numPages is 1 / pageSize, rounded: 0.25 gives 4 and 0.4 gives 2.5, hence 3. A page size of 0
  // would divide by zero, so it is answered with one page.
  Variant result;
  ASSERT_TRUE(param->getProperty(result, "numPages"));
  EXPECT_EQ(result.floatValue, 1.0) << "without a page size";
  ASSERT_TRUE(param->getProperty(result, "currentPage"));
  EXPECT_EQ(result.intValue, 0);

  param->setPageSize(0.25f);
  param->setValue(intOf(60), false);
  ASSERT_TRUE(param->getProperty(result, "numPages"));
  EXPECT_EQ(result.floatValue, 4.0);
  ASSERT_TRUE(param->getProperty(result, "currentPage"));
  EXPECT_EQ(result.intValue, 2);
  param->setPageSize(0.4f);
  ASSERT_TRUE(param->getProperty(result, "numPages"));
  EXPECT_EQ(result.floatValue, 3.0) << "2.5 rounds away from zero";

  // The page count follows from the page size and cannot be set.
  EXPECT_FALSE(param->setProperty("numPages", intOf(9)));
  ASSERT_TRUE(param->getProperty(result, "max"));
  EXPECT_EQ(result.intValue, 100) << "Parameter's properties still answer";

  SharedPtr<ScrollParam> copy = SharedPtr<ScrollParam>::adopt(static_cast<ScrollParam*>(param->clone()));
  EXPECT_FLOAT_EQ(copy->getPageSize(), 0.4f);
  EXPECT_EQ(copy->getValue().intValue, 60);
}

// A palette that steps through its colours and tells its observers when it changes.
class SteppingPalette : public Object, public IPalette, public IPaletteNavigation {
 public:
  explicit SteppingPalette(std::vector<uint32_t> paletteColours, bool navigable = true)
      : colours(std::move(paletteColours)), offersNavigation(navigable) {}

  // This object lives on the heap and is shared, so unlike RecordingHandler each pointer handed
  // out is counted.
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == IPalette::iid) {
      retain();
      *obj = static_cast<IPalette*>(this);
      return kResultOk;
    }
    // With offersNavigation false the interface is denied although the class implements it. To the
    // parameter the object then looks like a palette that cannot be stepped through.
    if (interfaceId == IPaletteNavigation::iid && offersNavigation) {
      retain();
      *obj = static_cast<IPaletteNavigation*>(this);
      return kResultOk;
    }
    return Object::queryInterface(interfaceId, obj);
  }
  // The counting functions of the interfaces are routed to Object's counter, so a reference can be
  // given back through whichever pointer was queried.
  uint32_t retain() override { return Object::retain(); }
  uint32_t release() override { return Object::release(); }

  int countColors() const override { return int(colours.size()); }
  // colour is left as it was when the index is out of range, so callers have to look at the result
  // first.
  bool getColorAt(uint32_t& colour, int index) const override {
    if (index < 0 || index >= countColors()) {
      return false;
    }
    colour = colours[size_t(index)];
    return true;
  }
  // The modulo leads from the last colour back to the first. It needs at least one colour, since
  // an empty list would divide by zero.
  uint32_t nextColor(uint32_t colour) const override { return colours[(indexOf(colour) + 1) % colours.size()]; }
  uint32_t previousColor(uint32_t colour) const override {
    // The size is added before 1 is taken away because size_t has no negative numbers. At index 0
    // of 3 colours, (0 + 3 - 1) % 3 = 2 is the last one; a bare 0 - 1 would wrap to a huge number.
    return colours[(indexOf(colour) + colours.size() - 1) % colours.size()];
  }

 protected:
  // Protected, so a test cannot delete a palette or put one on the stack; its life ends through
  // release.
  ~SteppingPalette() override { forgetSignals(); }

 private:
  size_t indexOf(uint32_t colour) const {
    for (size_t i = 0; i < colours.size(); ++i) {
      if (colours[i] == colour) {
        return i;
      }
    }
    // An unknown colour counts as the first entry, so stepping up from it gives the second.
    return 0;
  }

  std::vector<uint32_t> colours;
  bool offersNavigation;
};

// Colours are held with alpha in the top byte, but the text puts alpha last and leaves it out when
// it is FF: 0x80A0B0C0 becomes #A0B0C080, and 0xFF123456 just #123456. Reading a text without
// alpha must therefore fill in FF to get the same number back.
TEST(ColorParam, TextRoundTrip) {
  struct Row {
    uint32_t colour;
    const char* text;
  };
  const Row rows[] = {
      {0xFF123456, "#123456"},
      {0xFF000000, "#000000"},
      {0x80A0B0C0, "#A0B0C080"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam("colour"));
    param->setColor(row.colour, false);
    String text;
    param->toString(text);
    EXPECT_EQ(textOf(text), row.text);
    String formatted("old");
    param->formatValue(formatted, intOf(row.colour));
    EXPECT_EQ(textOf(formatted), row.text);

    SharedPtr<ColorParam> other = SharedPtr<ColorParam>::adopt(new ColorParam);
    other->fromString(text, false);
    // No row uses 0, so a getColor that wrote nothing would be noticed.
    uint32_t back = 0;
    other->getColor(back);
    EXPECT_EQ(back, row.colour);
  }
}

TEST(ColorParam, UnreadableTextKeepsTheColourWhileSetValueTakesNumbers) {
  SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam);
  EXPECT_EQ(param->getValue().intValue, int64_t(ColorParam::kInitialColor));
  FakeController controller;
  param->connect(&controller, 1);
  Watch watch(*param);

  // A word, a text one digit short and one of 300 characters are all rejected. They ask for an
  // update, yet neither observers nor the controller may hear of them.
  param->fromString(String("not a colour"), true);
  param->fromString(String("#12345"), true);
  param->fromString(String(std::string(300, '#').c_str()), true);
  EXPECT_EQ(param->getValue().intValue, int64_t(ColorParam::kInitialColor));
  EXPECT_TRUE(watch.recorder.ids.empty());

  param->fromString(String("#FF0000"), true);
  EXPECT_EQ(param->getValue().intValue, int64_t(0xFFFF0000));
  EXPECT_EQ(controller.changedCalls(), 1);

  struct Row {
    const char* label;
    Variant input;
    int64_t stored;
  };
  // setValue reads a text as a plain integer, so "4096" works while "#FF0000" gives 0. Colour
  // notation is understood by fromString alone.
  const Row rows[] = {
      {"int", intOf(0x11223344), 0x11223344},
      {"double truncated", doubleOf(255.9), 255},
      {"integer text", stringOf("4096"), 4096},
      {"other text", stringOf("#FF0000"), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    param->setValue(row.input, false);
    EXPECT_EQ(param->getValue().intValue, row.stored);
  }
  const int before = watch.recorder.count("changed");
  // This relies on the last row of the table having left the value at 0.
  param->setValue(intOf(0), true);
  EXPECT_EQ(watch.recorder.count("changed"), before) << "the same colour sends nothing";
}

TEST(ColorParam, NormalizedPositionCoversTheRgbPart) {
  SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam);
  // The largest RGB value stays just below 1, so normalize divides by more than 0xFFFFFF.
  // denormalize scales by 0xFFFFFF and cuts the fraction: 0.5 gives 8388607.5, hence 0x7FFFFF. The
  // two are therefore not exact inverses.
  EXPECT_LT(param->normalize(intOf(0xFFFFFF)), 1.0f);
  EXPECT_GT(param->normalize(intOf(0xFFFFFF)), 0.9999f);
  EXPECT_EQ(param->normalize(intOf(0xFF000000)), 0.0f) << "alpha is not part of the position";
  EXPECT_EQ(param->denormalize(1.0f).intValue, 0xFFFFFF);
  EXPECT_EQ(param->denormalize(0.0f).intValue, 0);
  EXPECT_EQ(param->denormalize(0.5f).intValue, 0x7FFFFF);
}

TEST(ColorParam, StepsThroughANavigablePalette) {
  SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam);
  EXPECT_EQ(param->getType(), IParameter::kColor);
  EXPECT_FALSE(param->canIncrement());
  // Without a palette there is no next colour, so the call has to leave the value alone.
  param->increment();
  EXPECT_EQ(param->getValue().intValue, int64_t(ColorParam::kInitialColor));

  auto* fixed = new SteppingPalette({0xFF000000, 0xFF0000FF}, false);
  param->setObject(fixed->asUnknown());
  // The parameter took its own reference in setObject, so the creator's can go at once.
  fixed->release();
  EXPECT_FALSE(param->canIncrement());

  auto* palette = new SteppingPalette({0xFF000000, 0xFF0000FF, 0xFFFFFFFF});
  param->setObject(palette->asUnknown());
  palette->release();
  EXPECT_TRUE(param->canIncrement());
  FakeController controller;
  param->connect(&controller, 1);
  param->increment();
  EXPECT_EQ(param->getValue().intValue, int64_t(0xFF0000FF));
  param->decrement();
  // The first step goes back to the first colour and the second wraps round to the last.
  param->decrement();
  EXPECT_EQ(param->getValue().intValue, int64_t(0xFFFFFFFF));
  EXPECT_EQ(controller.changedCalls(), 3);
}

TEST(ColorParam, PaletteChangesSignalRangeChangedWhenAsked) {
  SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam);
  auto* first = new SteppingPalette({0xFF000000});
  auto* second = new SteppingPalette({0xFFFFFFFF});
  Watch watch(*param);

  param->setObject(first->asUnknown());
  first->signalChanged();
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 0) << "only with the state bit";

  param->setState(IParameter::rangeOnObjectChange, true);
  first->signalChanged();
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 1);

  // Replacing the palette counts as a range change in itself, even though neither palette
  // signalled.
  param->setObject(second->asUnknown());
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 2);
  first->signalChanged();
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 2) << "the old palette is no longer watched";
  second->signalChanged();
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 3);

  Variant held;
  ASSERT_TRUE(param->getProperty(held, "palette"));
  EXPECT_TRUE(isSameObject(held.object, second->asUnknown()));
  SharedPtr<ColorParam> copy = SharedPtr<ColorParam>::adopt(static_cast<ColorParam*>(param->clone()));
  EXPECT_EQ(copy->getObject(), param->getObject()) << "the copy shares the palette";

  // A value that holds no object clears the palette. The call still succeeds, because the property
  // itself is known.
  ASSERT_TRUE(param->setProperty("palette", intOf(3)));
  EXPECT_EQ(param->getObject(), nullptr);
  // The copy still refers to the second palette and lets go of it before the test gives back its
  // own references.
  copy = SharedPtr<ColorParam>();
  first->release();
  second->release();
}

TEST(ColorParam, GoneParameterNoLongerWatchesItsPalette) {
  auto* palette = new SteppingPalette({0xFF000000});
  SharedPtr<ColorParam> param = SharedPtr<ColorParam>::adopt(new ColorParam);
  param->setState(IParameter::rangeOnObjectChange, true);
  param->setObject(palette->asUnknown());
  // The copy is made while the palette is being watched, so its own share in the palette has to be
  // undone separately when it goes.
  SharedPtr<ColorParam> copy = SharedPtr<ColorParam>::adopt(static_cast<ColorParam*>(param->clone()));
  param = SharedPtr<ColorParam>();
  palette->signalChanged();  // must not reach the parameter that went
  copy = SharedPtr<ColorParam>();
  palette->signalChanged();
  // release returns what is left. Zero means the test held the last reference, so neither
  // parameter kept one.
  EXPECT_EQ(palette->release(), 0u) << "both parameters gave their references back";
}

// Two by two pixels are enough, because the tests compare which image is held and never look at
// its contents.
SharedPtr<IImage> makeImage() {
  return SharedPtr<IImage>::adopt(QELGetGraphicsHelper()->createBitmap(2, 2, IGraphicsHelper::kBitmapFormatRGBA, 1.0f));
}

TEST(ImageProvider, SetValueTakesImagesAndDropsAnythingElse) {
  SharedPtr<ImageProvider> provider = SharedPtr<ImageProvider>::adopt(new ImageProvider("image"));
  EXPECT_EQ(provider->getType(), IParameter::kImage);
  SharedPtr<IImage> image = makeImage();
  ASSERT_TRUE(image);
  FakeController controller;
  provider->connect(&controller, 1);
  Watch watch(*provider);

  Variant value;
  value.setObject(image.get());
  provider->setValue(value, true);
  EXPECT_EQ(provider->getImage(), image.get());
  EXPECT_TRUE(isSameObject(provider->getValue().object, image.get()));
  provider->setValue(value, true);
  EXPECT_EQ(watch.recorder.count("changed"), 1) << "the same image sends nothing";
  EXPECT_EQ(controller.changedCalls(), 1);

  String text("old");
  // An image has no text form, so the old text is cleared instead of being left standing.
  provider->formatValue(text, value);
  EXPECT_TRUE(text.isEmpty());

  // A number is not ignored here: it takes the held image away, and that is a change of its own.
  provider->setValue(intOf(5), false);
  EXPECT_EQ(provider->getImage(), nullptr);
  EXPECT_EQ(watch.recorder.count("changed"), 2);

  Variant result;
  // The second argument is the update flag; with 1 the controller is told, which brings its count
  // to 2.
  auto* call = new Message("setImage", value, intOf(1));
  EXPECT_TRUE(provider->invokeMethod(result, *call->asMessage()));
  call->release();
  EXPECT_EQ(provider->getImage(), image.get());
  EXPECT_EQ(controller.changedCalls(), 2);
}

// The held object is kept apart from the image: putting one in leaves the value alone, so no
// "changed" signal may appear.
TEST(ImageProvider, HolderObjectSignalsOnlyTheRange) {
  SharedPtr<ImageProvider> provider = SharedPtr<ImageProvider>::adopt(new ImageProvider);
  SharedPtr<IImage> image = makeImage();
  Watch watch(*provider);
  provider->setObject(image.get());
  EXPECT_TRUE(watch.recorder.ids.empty());
  provider->setState(IParameter::rangeOnObjectChange, true);
  // Taking the object away counts as a change as well. Comparing the whole list afterwards also
  // rules out any additional signal.
  provider->setObject(nullptr);
  EXPECT_EQ(watch.recorder.ids, (std::vector<std::string>{"rangeChanged"}));
  EXPECT_EQ(provider->getObject(), nullptr);

  // The same image now sits in both places when the provider is destroyed, so two separate
  // references have to be given up.
  provider->setObject(image.get());
  provider->setImage(image.get(), false);
}

TEST(ImageProvider, CopySharesImageAndHeldObject) {
  SharedPtr<ImageProvider> provider = SharedPtr<ImageProvider>::adopt(new ImageProvider);
  SharedPtr<IImage> image = makeImage();
  provider->setObject(image.get());
  provider->setImage(image.get(), false);
  SharedPtr<ImageProvider> copy = SharedPtr<ImageProvider>::adopt(static_cast<ImageProvider*>(provider->clone()));
  // The original goes before the copy is read, so the copy cannot be answering through it.
  provider = SharedPtr<ImageProvider>();
  EXPECT_EQ(copy->getImage(), image.get());
  EXPECT_EQ(copy->getObject(), image.get());
}

// Lives on the stack and counts references from 0 without ever deleting itself. The count thus
// shows how many references others still hold.
class FakeTextModel : public ITextModel {
 public:
  tresult queryInterface(const UID& interfaceId, void** obj) override {
    if (interfaceId == ITextModel::iid || interfaceId == kIUnknownUID) {
      ++references;
      *obj = static_cast<ITextModel*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t retain() override { return uint32_t(++references); }
  uint32_t release() override { return uint32_t(--references); }
  void getText(String& out) const override { out = text; }
  void setText(const String& newText) override { text = newText; }

  int references = 0;
  String text;
};

TEST(TextModelProvider, TextGoesThroughTheModel) {
  SharedPtr<TextModelProvider> provider = SharedPtr<TextModelProvider>::adopt(new TextModelProvider("text"));
  EXPECT_EQ(provider->getType(), IParameter::kTextModel);
  EXPECT_FALSE(provider->canIncrement());
  FakeController controller;
  provider->connect(&controller, 1);
  Watch watch(*provider);

  // Without a model there is nowhere to keep the text. It is dropped without a signal or
  // controller call, and toString then gives an empty text.
  provider->fromString(String("lost"), true);
  String out("old");
  provider->toString(out);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_TRUE(watch.recorder.ids.empty()) << "without a model nothing happens";
  EXPECT_EQ(controller.changedCalls(), 0);

  FakeTextModel model;
  {
    // The Variant ends with this block, so a reference it may hold cannot disturb the count
    // checked at the end.
    Variant value;
    value.setObject(&model);
    provider->setValue(value, false);
  }
  EXPECT_EQ(provider->getTextModel(), &model);
  EXPECT_EQ(watch.recorder.count("changed"), 1);

  // The text is stored in the model and not in the parameter, which still signals the change and
  // updates the controller.
  provider->fromString(String("hello"), true);
  EXPECT_EQ(textOf(model.text), "hello");
  provider->toString(out);
  EXPECT_EQ(textOf(out), "hello");
  EXPECT_EQ(watch.recorder.count("changed"), 2);
  EXPECT_EQ(controller.changedCalls(), 1);

  // A text is not a text model, so this takes the model away. It is also needed for the lifetimes:
  // the model was declared after the provider and is destroyed first, so the provider must not
  // hold it by then.
  provider->setValue(stringOf("no model"), false);
  EXPECT_EQ(provider->getTextModel(), nullptr);
  EXPECT_EQ(model.references, 0) << "every reference was given back";
}

}  // namespace
}  // namespace QEL
