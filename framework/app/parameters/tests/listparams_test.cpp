// List, menu, palette and string parameters: the item list and the range
// that follows it, separators, nearest-value search, text in and out, the
// script methods, and where their change protocol differs from Parameter's.
#include <gtest/gtest.h>

#include <vector>

#include "app/parameters/listparam.h"
#include "app/parameters/menuparam.h"
#include "app/parameters/paletteparam.h"
#include "app/parameters/stringparam.h"
#include "foundation/values/boxedstring.h"
#include "app/tests/paramtesting.h"
#include "qel/palette.h"

namespace QEL {
namespace {

using namespace ParamTesting;

// Builds a list of plain numbers, each appended at the end by the index -1. The selection has to
// come last: an empty list has the maximum -1 and holds its position at 0, so an index set earlier
// would be lost.
SharedPtr<ListParam> makeList(const std::vector<double>& values, int selected = 0) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam("list"));
  for (double v : values) {
    list->appendValue(doubleOf(v), -1);
  }
  list->setValue(intOf(selected), false);
  return list;
}

// The same order applies here, but the items are strings. A lone "-" among them acts as a
// separator when stepping.
SharedPtr<ListParam> makeTextList(const std::vector<const char*>& texts, int selected = 0) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam("list"));
  for (const char* text : texts) {
    list->appendString(String(text), -1);
  }
  list->setValue(intOf(selected), false);
  return list;
}

// Reads the text of any index through formatValue, so the selection stays where it is. An index
// without an item yields an empty string, because formatValue then leaves the text alone.
std::string itemText(ListParam& list, int index) {
  String text;
  list.formatValue(text, intOf(index));
  return textOf(text);
}

// Takes over the creation reference of message and releases it after the call, so callers pass a
// new Message and must not use it again. The return value tells whether the method name was known,
// while its answer goes to result.
bool call(Parameter& param, Variant& result, Message* message) {
  const bool answered = param.invokeMethod(result, *message->asMessage());
  message->release();
  return answered;
}

TEST(ListParamRange, EmptyListHasNothingToSelect) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam);
  EXPECT_EQ(list->getType(), IParameter::kList);
  EXPECT_TRUE(list->isEmpty());
  EXPECT_EQ(list->getMin().intValue, 0);
  // The maximum is the item count minus one, so -1 stands for an empty list. The position still
  // reads 0 although no item is there, which is why getSelectedValue answers an empty variant.
  EXPECT_EQ(list->getMax().intValue, -1);
  EXPECT_EQ(list->getValue().intValue, 0);
  EXPECT_EQ(list->getSelectedValue().valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(list->getValueAt(0).valueType(), VariantRecord::kEmpty);
  EXPECT_EQ(list->findNearest(intOf(3)), -1);
  EXPECT_FALSE(list->selectNearest(intOf(3), true));

  Watch watch(*list);
  // With no items a step in either direction has no target, so it must leave the position at 0 and
  // send nothing.
  list->increment();
  list->decrement();
  EXPECT_EQ(list->getValue().intValue, 0);
  EXPECT_TRUE(watch.recorder.ids.empty());
}

TEST(ListParamRange, FirstItemOpensTheRangeWithOneSignal) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam);
  Watch watch(*list);
  list->appendString(String("only"), -1);
  EXPECT_EQ(list->getMax().intValue, 0);
  EXPECT_EQ(list->getValue().intValue, 0);
  // The position is 0 before and after, so this signal cannot stem from a moved selection. It
  // tells that the list is no longer empty.
  EXPECT_EQ(watch.recorder.count("changed"), 1);
  EXPECT_EQ(flushSignals(), 0);
}

TEST(ListParamRange, RemoveAllClampsTheSelectionAndSignalsTheEmptiness) {
  // With index 3 selected, the position falls to 0 and signals, then the emptiness signals again,
  // which makes 2. With index 0 selected the position does not move, so only the second signal
  // remains.
  struct Row {
    int selected;
    int changedSignals;
  };
  for (const Row row : {Row{3, 2}, Row{0, 1}}) {
    SCOPED_TRACE(row.selected);
    SharedPtr<ListParam> list = makeList({1, 2, 3, 4}, row.selected);
    Watch watch(*list);
    list->removeAll();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(list->getMax().intValue, -1);
    EXPECT_EQ(list->getValue().intValue, 0) << "min 0 wins over max -1";
    EXPECT_EQ(watch.recorder.count("changed"), row.changedSignals);
  }
}

TEST(ListParamRange, RemoveAtKeepsTheRangeAndTheSelectionInside) {
  SharedPtr<ListParam> list = makeTextList({"a", "b", "c"}, 2);
  Watch watch(*list);
  list->removeAt(7);
  list->removeAt(-1);
  EXPECT_EQ(list->countItems(), 3);
  EXPECT_TRUE(watch.recorder.ids.empty()) << "an index without an item changes nothing";

  list->removeAt(2);
  EXPECT_EQ(list->getMax().intValue, 1);
  EXPECT_EQ(list->getValue().intValue, 1) << "the selection moved to the new last item";
  EXPECT_EQ(itemText(*list, 1), "b");
  EXPECT_EQ(watch.recorder.count("changed"), 2) << "from the clamped value and from the removal";

  // Two items are left with "b" selected at index 1. Removing "a" moves "b" down to index 0 and
  // closes the range to 0..0.
  list->removeAt(0);
  EXPECT_EQ(list->getMax().intValue, 0);
  EXPECT_EQ(itemText(*list, 0), "b");
}

TEST(ListParamItems, InsertionPlacesItemsOrAppends) {
  // The list grows from b to a b, then a b d. Inserting at 2 puts c before d, and 99 lies past the
  // end, so e is appended just as it would be with -1.
  SharedPtr<ListParam> list = makeTextList({"b"});
  list->appendString(String("a"), 0);
  list->appendString(String("d"), -1);
  list->appendString(String("c"), 2);
  list->appendString(String("e"), 99);
  std::vector<std::string> texts;
  for (int i = 0; i < list->countItems(); ++i) {
    texts.push_back(itemText(*list, i));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(list->getMax().intValue, 4);
}

TEST(ListParamItems, EachKindOfItemAnswersItsValueAndText) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam);
  list->appendString(String("text"), -1);
  list->appendValue(intOf(42), -1);
  // A titled value keeps number and text apart: getValueAt answers 0.5 while formatValue shows
  // "half".
  list->appendTitledValue(doubleOf(0.5), String("half"), -1);
  SharedPtr<ListParam> nested = makeTextList({"x"});
  {
    // An item of the application's own kind, handed over through the script.
    Variant object;
    object.setObject(nested->asUnknown());
    list->appendValue(object, -1);
  }

  Variant v = list->getValueAt(0);
  ASSERT_EQ(v.valueType(), VariantRecord::kString);
  String text;
  EXPECT_EQ(textOf(v.toString(text)), "text");
  EXPECT_EQ(list->getValueAt(1).intValue, 42);
  EXPECT_EQ(list->getValueAt(2).floatValue, 0.5);
  EXPECT_EQ(list->getValueAt(3).valueType(), VariantRecord::kObject);

  EXPECT_EQ(itemText(*list, 0), "text");
  EXPECT_EQ(itemText(*list, 1), "42");
  EXPECT_EQ(itemText(*list, 2), "half");

  // Filled beforehand, so that a text left alone can be told from one that was emptied.
  String untouched("keep");
  list->formatValue(untouched, intOf(9));
  EXPECT_EQ(textOf(untouched), "keep") << "no item at the index leaves the text";

  EXPECT_EQ(list->indexOf(intOf(42)), 1);
  EXPECT_EQ(list->indexOf(stringOf("text")), 0);
  // The search compares item values and not shown texts: 0.5 is found although the item shows
  // "half".
  EXPECT_EQ(list->indexOf(doubleOf(0.5)), 2);
  EXPECT_EQ(list->indexOf(intOf(43)), -1);
}

TEST(ListParamItems, BoxedValuesOutliveTheCallersValue) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam);
  {
    String text("transient");
    Variant borrowed;
    borrowed.setString(text, false);
    // Both the text and the variant end with this block. The read below works only if the list
    // keeps something of its own instead of pointing at the caller's string.
    list->appendValue(borrowed, -1);
  }
  String text;
  EXPECT_EQ(textOf(list->getValueAt(0).toString(text)), "transient");
}

TEST(ListParamItems, SetValueAtKeepsEachItemsKind) {
  SharedPtr<ListParam> list = makeTextList({"a"});
  list->appendValue(intOf(1), -1);
  Watch watch(*list);
  EXPECT_TRUE(list->setValueAt(0, intOf(7)));
  EXPECT_EQ(list->getValueAt(0).valueType(), VariantRecord::kString) << "a string item takes the value's text";
  EXPECT_EQ(itemText(*list, 0), "7");
  // Unlike the string item above, which turned the number 7 into the text "7", a value item takes
  // on the kind of the new value: the integer 1 becomes a string.
  EXPECT_TRUE(list->setValueAt(1, stringOf("one")));
  EXPECT_EQ(list->getValueAt(1).valueType(), VariantRecord::kString);
  EXPECT_FALSE(list->setValueAt(5, intOf(1)));
  EXPECT_FALSE(list->setValueAt(-1, intOf(1)));
  // Two replacements, two signals. The calls with the indices 5 and -1 return false and must not
  // add to the count.
  EXPECT_EQ(watch.recorder.count("changed"), 2);
}

TEST(ListParamStepping, SeparatorsAreSkipped) {
  struct Row {
    const char* label;
    std::vector<const char*> items;
    int selected;
    bool up;
    int expected;
  };
  // A step goes on past separators until it reaches an ordinary item: from 0 over the dashes at 1
  // and 2 to 3. If it runs out of items first, the position stays where it began instead of
  // resting on a separator.
  const Row rows[] = {
      {"over a separator", {"a", "-", "c"}, 0, true, 2},
      {"back over a separator", {"a", "-", "c"}, 2, false, 0},
      {"over two separators", {"a", "-", "-", "d"}, 0, true, 3},
      {"only separators ahead", {"a", "-", "-"}, 0, true, 0},
      {"only separators behind", {"-", "-", "c"}, 2, false, 2},
      {"plain step", {"a", "b", "c"}, 1, true, 2},
      {"at the end", {"a", "b"}, 1, true, 1},
      {"a dash inside a longer text is no separator", {"a", "-x-", "c"}, 0, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<ListParam> list = makeTextList(row.items, row.selected);
    FakeController controller;
    list->connect(&controller, 1);
    if (row.up) {
      list->increment();
    } else {
      list->decrement();
    }
    EXPECT_EQ(list->getValue().intValue, row.expected);
    // A move makes one call however many separators it passes, so the indices in between are never
    // reported. A step that goes nowhere makes none.
    EXPECT_EQ(controller.changedCalls(), row.expected != row.selected ? 1 : 0) << "stepping updates";
  }
}

TEST(ListParamSearch, FindNearestTakesTheClosestFirstItem) {
  struct Row {
    const char* label;
    std::vector<double> items;
    Variant probe;
    int expected;
  };
  // For 2.6 the item 2.5 is 0.1 away and 3 is 0.4 away, so index 2 wins. In the tie, 1 and 3 are
  // both 1 away from 2 and the earlier one is kept. The text "2" must not be parsed: read as 2 it
  // would choose 3 at index 0, but read as 0 it matches the last item.
  const Row rows[] = {
      {"between items", {1, 2, 3}, doubleOf(2.6), 2},
      {"closer middle item", {1, 2, 2.5, 3}, doubleOf(2.6), 2},
      {"exact", {1, 2, 3}, intOf(2), 1},
      {"tie keeps the first", {1, 3}, intOf(2), 0},
      {"below all", {5, 6}, intOf(-10), 0},
      {"above all", {5, 6}, intOf(100), 1},
      {"a text reads as 0", {3, 0.25, 0}, stringOf("2"), 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SharedPtr<ListParam> list = makeList(row.items);
    EXPECT_EQ(list->findNearest(row.probe), row.expected);
  }
}

TEST(ListParamSearch, SelectValueNeedsAnExactMatchWhileSelectNearestDoesNot) {
  SharedPtr<ListParam> list = makeList({10, 20, 30});
  FakeController controller;
  list->connect(&controller, 1);
  // 25 lies between two items, so the call fails, leaves the position at 0 and does not tell the
  // controller, although an update was asked for.
  EXPECT_FALSE(list->selectValue(intOf(25), true));
  EXPECT_EQ(list->getValue().intValue, 0);
  EXPECT_TRUE(list->selectValue(doubleOf(30), true));
  EXPECT_EQ(list->getValue().intValue, 2);
  EXPECT_DOUBLE_EQ(list->getSelectedValue().floatValue, 30);
  // 12 is 2 away from 10 and 8 away from 20, so the selection goes back to index 0. Passing false
  // keeps this move from the controller, whose single call came from selecting 30.
  EXPECT_TRUE(list->selectNearest(intOf(12), false));
  EXPECT_EQ(list->getValue().intValue, 0);
  EXPECT_EQ(controller.changedCalls(), 1) << "only the update asked for";
}

TEST(ListParamText, FromStringSelectsByShownText) {
  SharedPtr<ListParam> list = makeTextList({"low", "mid", "high"});
  // This item is found by its title "max". Its value 9 plays no part in matching the text.
  list->appendTitledValue(intOf(9), String("max"), -1);
  list->fromString(String("high"), false);
  EXPECT_EQ(list->getValue().intValue, 2);
  list->fromString(String("max"), false);
  EXPECT_EQ(list->getValue().intValue, 3);

  // Attached after the successful selections, so it hears only the two misses. "HIGH" is one of
  // them because upper and lower case must agree.
  Watch watch(*list);
  list->fromString(String("none"), true);
  list->fromString(String("HIGH"), true);
  EXPECT_EQ(list->getValue().intValue, 3) << "no item shows that text";
  EXPECT_TRUE(watch.recorder.ids.empty());

  String shown;
  list->toString(shown);
  EXPECT_EQ(textOf(shown), "max");
}

TEST(ListParamText, FormatterPrintsItemValuesAndScansToTheNearest) {
  SharedPtr<ListParam> list = makeList({1, 2, 4});
  auto* formatter = new FakeFormatter(0, "v=");
  list->setFormatter(formatter);
  // The list holds its own reference from setFormatter on, so the creation reference can go. The
  // calls below still use the formatter.
  formatter->release();
  EXPECT_EQ(itemText(*list, 2), "v=4");

  // No item shows "3.4", so the text can only take effect by being scanned as a number. It is 0.6
  // away from 4 and 1.4 away from 2, which selects index 2.
  list->fromString(String("3.4"), false);
  EXPECT_EQ(list->getValue().intValue, 2) << "3.4 is nearest to 4";
  list->fromString(String("1"), false);
  EXPECT_EQ(list->getValue().intValue, 0);

  // Unscannable text falls back to the shown texts, which the formatter makes
  // only through formatValue: the item's own text is matched.
  list->appendString(String("named"), -1);
  list->fromString(String("named"), false);
  EXPECT_EQ(list->getValue().intValue, 3);
}

TEST(ListParamScript, ListMethodsAndTheListValueState) {
  SharedPtr<ListParam> list = SharedPtr<ListParam>::adopt(new ListParam);
  Variant result;
  EXPECT_TRUE(call(*list, result, new Message("appendValue", intOf(1))));
  EXPECT_TRUE(call(*list, result, new Message("appendValue", intOf(2))));
  EXPECT_TRUE(call(*list, result, new Message("appendString", stringOf("three"))));
  EXPECT_EQ(list->countItems(), 3);

  EXPECT_TRUE(call(*list, result, new Message("getValueAt", intOf(1))));
  EXPECT_EQ(result.intValue, 2);

  // The call answers true although no item has the value 7: the return value says that the method
  // exists, not that it selected something.
  EXPECT_TRUE(call(*list, result, new Message("selectValue", intOf(7), intOf(1))));
  EXPECT_EQ(list->getValue().intValue, 0) << "selectValue wants an exact match";
  // The second argument may be left out, and the selection still moves to the item with the value
  // 2.
  EXPECT_TRUE(call(*list, result, new Message("selectValue", intOf(2))));
  EXPECT_EQ(list->getValue().intValue, 1);
  EXPECT_TRUE(call(*list, result, new Message("getSelectedValue")));
  EXPECT_EQ(result.intValue, 2);

  // The script value is the index, unless the list is told to take values.
  EXPECT_TRUE(call(*list, result, new Message("setValue", intOf(0))));
  EXPECT_EQ(list->getValue().intValue, 0);
  list->setState(IParameter::storeListValue, true);
  // With the state bit set, the number is looked up among the item values instead of being used as
  // an index. 1.9 is 0.1 away from the value 2 and 0.9 away from 1, so index 1 is selected.
  EXPECT_TRUE(call(*list, result, new Message("setValue", doubleOf(1.9))));
  EXPECT_EQ(list->getValue().intValue, 1) << "nearest to 1.9 is the value 2";

  // A list also answers to the type name IntParam, so a script can treat it as an integer
  // parameter.
  EXPECT_TRUE(call(*list, result, new Message("isType", stringOf("IntParam"))));
  EXPECT_TRUE(result.asBool());

  EXPECT_TRUE(call(*list, result, new Message("removeAll")));
  EXPECT_TRUE(list->isEmpty());
  EXPECT_FALSE(call(*list, result, new Message("noSuchMethod")));
}

TEST(ListParamLifecycle, CloneOwnsCopiesOfTheItems) {
  SharedPtr<ListParam> list = makeTextList({"a", "b"}, 1);
  SharedPtr<ListParam> copy = SharedPtr<ListParam>::adopt(static_cast<ListParam*>(list->clone()));
  // Both changes to the original come after cloning. If the two lists shared their items, the copy
  // would show "changed" at index 0 or have lost its second item.
  list->setValueAt(0, stringOf("changed"));
  list->removeAt(1);
  EXPECT_EQ(copy->countItems(), 2);
  EXPECT_EQ(copy->getValue().intValue, 1);
  EXPECT_EQ(copy->getMax().intValue, 1);
  EXPECT_EQ(itemText(*copy, 0), "a");

  // The copy must answer the list interface as well. A successful query adds a reference, which
  // the release below gives back.
  IListParameter* viaInterface = nullptr;
  ASSERT_EQ(queryInterfaceOf(copy->asParameter(), &viaInterface), kResultOk);
  EXPECT_EQ(viaInterface->getValueAt(1).valueType(), VariantRecord::kString);
  viaInterface->release();
}

TEST(MenuParam, ExtendMenuReachesTheControllerOnly) {
  SharedPtr<MenuParam> menu = SharedPtr<MenuParam>::adopt(new MenuParam("menu"));
  SharedPtr<ListParam> menuObject = SharedPtr<ListParam>::adopt(new ListParam);
  Watch watch(*menu);
  menu->extendMenu(menuObject->asUnknown());  // no controller: nothing

  FakeController plain(false);
  menu->connect(&plain, 1);
  menu->extendMenu(menuObject->asUnknown());
  EXPECT_TRUE(plain.feedback.empty());

  FakeController controller;
  // Connecting again replaces the previous controller. This one offers the observer interface, so
  // "extendMenu" reaches it as feedback even though the feedbackNeeded bit was not set here.
  menu->connect(&controller, 1);
  menu->extendMenu(menuObject->asUnknown());
  EXPECT_EQ(controller.feedback, (std::vector<std::string>{"extendMenu"}));
  EXPECT_EQ(controller.references, 0);
  EXPECT_TRUE(watch.recorder.ids.empty()) << "observers hear nothing of it";
  EXPECT_EQ(menu->getType(), IParameter::kList);

  IMenuParameter* viaInterface = nullptr;
  ASSERT_EQ(queryInterfaceOf(menu->asParameter(), &viaInterface), kResultOk);
  viaInterface->release();
}

TEST(PaletteParam, RangeFollowsThePalette) {
  const uint32_t colours[] = {0xFF000000, 0xFFFF0000, 0xFF00FF00};
  // The palette comes with one reference, which the test keeps until its last line. The counts
  // checked further down include it.
  IPalette* palette = QELCreatePalette(colours, 3);
  ASSERT_NE(palette, nullptr);
  SharedPtr<PaletteParam> param = SharedPtr<PaletteParam>::adopt(new PaletteParam("palette"));
  {
  // The enclosing block ends the watch before param is emptied further down, so the watch does not
  // outlive the parameter it refers to.
  Watch watch(*param);

  param->setObject(palette);
  EXPECT_EQ(param->getMax().intValue, 2);
  EXPECT_EQ(param->getObject(), palette);
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 0) << "only with the state bit";

  // Selects the last of the three colours, so that taking the palette away has a position to pull
  // back to 0.
  param->setValue(intOf(2), false);
  param->setState(IParameter::rangeOnObjectChange, true);
  watch.recorder.clear();
  param->setObject(nullptr);
  EXPECT_EQ(param->getMax().intValue, -1);
  EXPECT_EQ(param->getValue().intValue, 0);
  EXPECT_EQ(param->getObject(), nullptr);
  EXPECT_EQ(watch.recorder.count("rangeChanged"), 1);
  }

  // Not a palette: counts as none.
  SharedPtr<ListParam> notAPalette = SharedPtr<ListParam>::adopt(new ListParam);
  // The palette is put back first. The next call then shows that an object of another kind clears
  // the current palette and is not merely ignored.
  param->setObject(palette);
  param->setObject(notAPalette->asUnknown());
  EXPECT_EQ(param->getObject(), nullptr);
  EXPECT_EQ(param->getMax().intValue, -1);

  param->setObject(palette);
  // retain returns the new count: one for the test, one for the parameter and one just added make
  // 3. Each earlier setObject must have released the palette it replaced, or the count would be
  // higher.
  EXPECT_EQ(palette->retain(), 3u) << "ours and the parameter's, plus this one";
  palette->release();
  // Destroys the parameter, which must release its palette. Only the test's reference is then
  // left, so the next release returns 0.
  param = SharedPtr<PaletteParam>();
  EXPECT_EQ(palette->release(), 0u) << "the parameter gave its reference back";
}

TEST(StringParam, TakesTextsOnly) {
  SharedPtr<StringParam> param = SharedPtr<StringParam>::adopt(new StringParam("text"));
  FakeController controller;
  param->connect(&controller, 1);
  Watch watch(*param);

  param->setValue(intOf(42), true);
  EXPECT_TRUE(param->getValue().valueType() == VariantRecord::kString);
  String text;
  EXPECT_EQ(textOf(param->getValue().toString(text)), "");
  EXPECT_TRUE(watch.recorder.ids.empty()) << "a number is ignored";

  param->setValue(stringOf("hello"), true);
  EXPECT_EQ(textOf(param->getValue().toString(text)), "hello");
  EXPECT_EQ(watch.recorder.count("changed"), 1);
  EXPECT_EQ(controller.changedCalls(), 1);

  param->setValue(stringOf("hello"), true);
  EXPECT_EQ(watch.recorder.count("changed"), 1) << "the same text sends nothing";
  // With this bit set the same text signals and updates again, which takes both counts from 1 to
  // 2.
  param->setState(IParameter::signalAlways, true);
  param->fromString(String("hello"), true);
  EXPECT_EQ(watch.recorder.count("changed"), 2);
  EXPECT_EQ(controller.changedCalls(), 2);

  param->setState(IParameter::notifyBeforeChange, true);
  // The text differs this time, so the controller is called once with the old text in place and
  // once with the new one, going from 2 calls to 4.
  param->fromString(String("bye"), true);
  EXPECT_EQ(controller.changedCalls(), 4) << "before and after the change";
}

TEST(StringParam, RangeTextAndCopies) {
  SharedPtr<StringParam> param = SharedPtr<StringParam>::adopt(new StringParam);
  EXPECT_EQ(param->getType(), IParameter::kString);
  EXPECT_FALSE(param->canIncrement());
  EXPECT_EQ(param->getMin().intValue, 0);
  EXPECT_EQ(param->getMax().intValue, 0);

  // A number given as the default is kept as the text "5", whereas setValue ignores numbers.
  param->setDefault(intOf(5));
  String text;
  EXPECT_EQ(textOf(param->getDefault().toString(text)), "5");

  param->fromString(String("current"), false);
  String out("old");
  // The value passed in has no effect here, and the old content of out is replaced.
  param->formatValue(out, stringOf("other"));
  EXPECT_EQ(textOf(out), "current") << "always the current text";

  SharedPtr<IntParam> number = SharedPtr<IntParam>::adopt(new IntParam("n", 10));
  number->setValue(intOf(3), false);
  SharedPtr<StringParam> target = SharedPtr<StringParam>::adopt(new StringParam);
  target->takeValue(param->asParameter(), false);
  EXPECT_EQ(textOf(target->getValue().toString(text)), "current");
  // The integer parameter hands over the number 3, not its text. As with setValue, a number is
  // ignored, so the text taken from the first source stays.
  target->takeValue(number->asParameter(), false);
  EXPECT_EQ(textOf(target->getValue().toString(text)), "current") << "the raw number is no text";

  SharedPtr<StringParam> copy = SharedPtr<StringParam>::adopt(static_cast<StringParam*>(param->clone()));
  // Changed after cloning, so the checks below show that the copy keeps its own text and default.
  param->fromString(String("later"), false);
  EXPECT_EQ(textOf(copy->getValue().toString(text)), "current");
  EXPECT_EQ(textOf(copy->getDefault().toString(text)), "5");

  Variant result;
  // The property path turns the number 12 into text before storing it, unlike a direct setValue
  // with a number.
  ASSERT_TRUE(copy->setProperty("value", intOf(12)));
  EXPECT_EQ(textOf(copy->getValue().toString(text)), "12") << "a script value arrives as text";
}

}  // namespace
}  // namespace QEL
