// The snapshot store: description documents and which one is effective,
// the user's own snapshots with their thumbnails, and the rules that keep
// documents the store could not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/plugins/pluginpresentation.h"
#include "app/plugins/tests/plugintesting.h"
#include "app/snapshots/pluginsnapshots.h"
#include "app/snapshots/snapshot.h"
#include "app/snapshots/snapshotfiles.h"
#include "app/snapshots/snapshotset.h"
#include "foundation/files/imagefile.h"
#include "foundation/messaging/signalsink.h"
#include "foundation/object/systemidentifiers.h"
#include "foundation/text/uidtext.h"
#include "foundation/urls/url.h"
#include "qel/graphics.h"
#include "qel/objecttable.h"
#include "qel/packages.h"
#include "qel/refcountedobject.h"
#include "qel/systemservice.h"
#include "testsupport/held.h"
#include "testsupport/temporaryfolder.h"
#include "testsupport/zipwriter.h"

namespace QEL {
namespace {

using PlugInTesting::fileUrl;
using PlugInTesting::readFile;
using PlugInTesting::RegisteredClasses;
using PlugInTesting::testClass;
using PlugInTesting::text;
using PlugInTesting::textOf;
using TestSupport::Held;
using TestSupport::TemporaryFolder;

// Creates the missing folders first. The stream is a temporary that closes at the end of its
// statement, so the content is on disk when the function returns.
void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << content;
}

// The UID in the same text form the store writes, so tests can build documents with it and search
// for it in saved ones.
std::string uidText(const UID& classID) {
  String out;
  formatUID(classID, out);
  return textOf(out);
}

// One "snapshots" entry.
std::string entry(const UID& classID, const char* image, const char* extra = "") {
  return "{\"cid\": \"" + uidText(classID) + "\", \"default\": \"" + image + "\"" + extra + "}";
}

// Joins the entries as they come, without checking them, so a test can slip in malformed ones.
std::string document(const std::vector<std::string>& entries) {
  std::string text = "{\"snapshots\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += (i == 0 ? "" : ", ") + entries[i];
  }
  return text + "]}";
}

// The caller owns the returned image. Each pixel gets the same colour, which lets a test recognise
// the picture after scaling.
IImage* picture(int width, int height, uint32_t colour = 0xFF4080C0u) {
  IImage* image = QELGetGraphicsHelper()->createBitmap(width, height, IGraphicsHelper::kBitmapFormatRGBA, 1.0f);
  std::fill(image->getPixels(), image->getPixels() + width * height, colour);
  return image;
}

// Uses the store's own PNG writer. A failed ASSERT leaves just this helper, so the calling test
// would still run on.
void writePng(const std::string& path, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Held<IImage> image(picture(width, height));
  ASSERT_TRUE(SnapshotFiles::writeImage(*image, fileUrl(path, IUrlBase::kFile)));
}

// The width and height of a PNG file, or 0 x 0.
std::pair<int, int> pngSize(const std::string& path) {
  // A file that is missing or cannot be decoded gives 0 x 0, so a size comparison fails plainly
  // instead of crashing.
  Held<IImage> image(QELGetGraphicsHelper()->loadImageFile(fileUrl(path, IUrlBase::kFile)));
  return image.get() != nullptr ? std::pair{image->getWidth(), image->getHeight()} : std::pair{0, 0};
}

// Records the messages of the "QEL.PlugIns" group.
class PlugInsObserver final : public RefCountedObject<IObserver> {
 public:
  // Flattens a message into one line, the ID followed by its arguments with spaces between; an
  // argument that is not a string shows as "?".
  void notify(ISubject*, IMessage* message) override {
    std::string text = message->getID();
    for (int i = 0; i < message->getArgCount(); ++i) {
      const VariantRecord& argument = message->getArg(i);
      text += " " + (argument.valueType() == VariantRecord::kString ? textOf(String(argument.string)) : "?");
    }
    received.push_back(text);
  }
  std::vector<std::string> received;
};

// The first three are registered through kClasses below. kUnknown is left out on purpose, for the
// cases where the plug-in manager has no description.
const UID kSynth = testClass(0x31);
const UID kEcho = testClass(0x32);
const UID kNameless = testClass(0x33);
const UID kUnknown = testClass(0x3F);

// The trailing dots of the first vendor are trimmed, so the synth and the echo share one vendor
// folder. "Synth/One" holds a character that a file name cannot keep, and the third class has
// neither name nor vendor.
const std::vector<PlugInTesting::TestClass> kClasses = {
    {kSynth, "Instrument", "Synth/One", "Synth", {{"Class:Vendor", "Acme Audio..."}}},
    {kEcho, "Effect", "Echo", "Delay", {{"Class:Vendor", "Acme Audio"}}},
    {kNameless, "Effect", "", "Delay"},
};

class SnapshotsTest : public ::testing::Test {
 protected:
  // The user content folder is redirected before the store is made, so that what the tests write
  // lands in the temporary folder. Each test has a store of its own rather than the shared
  // instance.
  void SetUp() override {
    QELSetSystemFolder(SystemFolder::kUserContent, content().c_str());
    store = new PlugInSnapshots;
  }
  // Runs before the fixture's members are destroyed, so the temporary folder still exists while
  // the store lets go of its sets.
  void TearDown() override {
    store->release();
    QELSetSystemFolder(SystemFolder::kUserContent, nullptr);
  }

  std::string content() const { return folder / "content"; }
  // The user's folder of the vendor "Acme Audio".
  std::string userFolder() const { return content() + "/Snapshots/Acme Audio"; }
  std::string userDocument() const { return userFolder() + "/snapshots.json"; }

  std::string description(const UID& classID) const {
    String text;
    return store->getDescription(text, classID) ? textOf(text) : "<none>";
  }
  std::string imageName(const UID& classID) const {
    PlugInSnapshots::Snapshot* snapshot = store->findSnapshot(classID);
    return snapshot != nullptr ? textOf(snapshot->getImage()) : "<none>";
  }

  // Members are destroyed in reverse order, so the folder outlives the registered classes.
  TemporaryFolder folder{"gearbay-snapshots"};
  RegisteredClasses classes{kClasses};
  PlugInSnapshots* store = nullptr;
};

// Three documents list the synth and are loaded in the order A, B, C; only A lists the echo.
// Unloading them from the end should bring each earlier one back.
TEST_F(SnapshotsTest, TheDocumentLoadedLastWinsAndUnloadingGivesTheOthersBack) {
  writeFile(folder / "a/snapshots.json",
            document({entry(kSynth, "a.png", ", \"description\": \"from A\""), entry(kEcho, "echo.png")}));
  writeFile(folder / "b/snapshots.json", document({entry(kSynth, "b.png", ", \"description\": \"from B\"")}));
  writeFile(folder / "c/snapshots.json", document({entry(kSynth, "c.png", ", \"description\": \"from C\"")}));

  // loadFolder() returns the number of sets it took in, here one for the folder's single document.
  EXPECT_EQ(store->loadFolder(fileUrl(folder / "a", IUrl::kFolder), false), 1);
  EXPECT_TRUE(store->loadDocument(fileUrl(folder / "b/snapshots.json", IUrl::kFile)));
  EXPECT_EQ(store->loadFolder(fileUrl(folder / "c", IUrl::kFolder), false), 1);
  EXPECT_EQ(description(kSynth), "from C");
  EXPECT_EQ(description(kEcho), "");

  // Unloading the winner shows the document loaded last among those left.
  store->unloadFolder(fileUrl(folder / "c", IUrl::kFolder));
  EXPECT_EQ(description(kSynth), "from B");
  // The set loaded through loadDocument() is unloaded by its folder too.
  store->unloadFolder(fileUrl(folder / "b", IUrl::kFolder));
  EXPECT_EQ(description(kSynth), "from A");
  EXPECT_FALSE(store->hasSnapshotsIn(fileUrl(folder / "b", IUrl::kFolder)));
  EXPECT_TRUE(store->hasSnapshotsIn(fileUrl(folder.path(), IUrl::kFolder))) << "a folder inside counts";

  // A parent folder takes every set below it along.
  store->unloadFolder(fileUrl(folder.path(), IUrl::kFolder));
  // Only A was left, and it goes with the parent, so both classes are now without a snapshot.
  EXPECT_EQ(description(kSynth), "<none>");
  EXPECT_EQ(description(kEcho), "<none>");
  EXPECT_TRUE(store->getSets().isEmpty());
}

// Of the six entries two survive. The others fail for lack of an image, for text that is no UID,
// for the null UID, and for being a string instead of an object.
TEST_F(SnapshotsTest, EntriesNeedAClassIDAndAnImage) {
  writeFile(folder / "a/snapshots.json",
            document({entry(kSynth, "synth.png", ", \"highlight\": 2, \"default2x\": \"synth@2x.png\""),
                      "{\"cid\": \"" + uidText(kEcho) + "\", \"description\": \"no image\"}",
                      "{\"cid\": \"not a uid\", \"default\": \"x.png\"}",
                      "{\"cid\": \"{00000000-0000-0000-0000-000000000000}\", \"default\": \"x.png\"}",
                      "\"not an object\"",
                      entry(kNameless, "nameless.png", ", \"highlight\": 0.0")}));
  ASSERT_EQ(store->loadFolder(fileUrl(folder / "a", IUrl::kFolder), false), 1);
  auto* set = static_cast<PlugInSnapshots::SnapshotSet*>(store->getSets().at(0));
  // The synth and the nameless class; append() was not reached for the rest.
  EXPECT_EQ(set->getSnapshots().count(), 2);
  EXPECT_TRUE(store->isHighlighted(kSynth)) << "any non-zero highlight";
  EXPECT_FALSE(store->isHighlighted(kNameless));
  EXPECT_EQ(textOf(store->findSnapshot(kSynth)->getImage2x()), "synth@2x.png");
  EXPECT_EQ(description(kEcho), "<none>");

  // Missing files: nothing taken in.
  EXPECT_EQ(store->loadFolder(fileUrl(folder / "none", IUrl::kFolder), true), 0);
  EXPECT_FALSE(store->loadDocument(fileUrl(folder / "none/snapshots.json", IUrl::kFile)));
  // A document that does not parse still gives a set, without snapshots.
  writeFile(folder / "broken/snapshots.json", "{\"snapshots\": [");
  EXPECT_EQ(store->loadFolder(fileUrl(folder / "broken", IUrl::kFolder), false), 1);
  // The set of folder "a" and the empty one of "broken"; the missing folder added none.
  EXPECT_EQ(store->getSets().count(), 2);
}

// The synth is named relative to the document, with a double-size companion; the echo by its full
// path in another folder; the third picture does not exist yet.
TEST_F(SnapshotsTest, ImagesAreFoundBesideTheDocumentOrByTheirPathAndFailuresAreRemembered) {
  writePng(folder / "a/synth.png", 6, 4);
  writePng(folder / "a/synth@2x.png", 12, 8);
  writePng(folder / "elsewhere/echo.png", 3, 3);
  writeFile(folder / "a/snapshots.json",
            document({entry(kSynth, "synth.png", ", \"default2x\": \"synth@2x.png\""),
                      entry(kEcho, (folder / "elsewhere/echo.png").c_str()), entry(kNameless, "later.png")}));
  ASSERT_EQ(store->loadFolder(fileUrl(folder / "a", IUrl::kFolder), false), 1);

  IImage* synth = store->getSnapshotImage(kSynth);
  ASSERT_NE(synth, nullptr);
  // The combined image reports the width of its normal-size part, 6, although the companion is 12
  // wide.
  EXPECT_EQ(synth->getWidth(), 6);
  void* found = nullptr;
  ASSERT_EQ(synth->queryInterface(IMultiResolutionImage::iid, &found), kResultOk);
  // Held takes over the reference that queryInterface() handed out.
  Held<IMultiResolutionImage> resolutions(static_cast<IMultiResolutionImage*>(found));
  ASSERT_EQ(resolutions->countRepresentations(), 2);
  EXPECT_EQ(resolutions->getRepresentation(1)->getWidth(), 12);
  // Comparing pointers shows that the second call returned the picture kept in the snapshot.
  EXPECT_EQ(store->getSnapshotImage(kSynth), synth) << "loaded once";

  IImage* echo = store->getSnapshotImage(kEcho);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->getWidth(), 3);

  // This first attempt sets imageFailed in the snapshot, since later.png is not there yet.
  EXPECT_EQ(store->getSnapshotImage(kNameless), nullptr);
  writePng(folder / "a/later.png", 2, 2);
  EXPECT_EQ(store->getSnapshotImage(kNameless), nullptr) << "a failed load is not retried";
  // A class that no loaded document lists has no snapshot and so no picture.
  EXPECT_EQ(store->getSnapshotImage(kUnknown), nullptr);
}

// The two pictures share the relative path "pictures/synth.png" but differ in width, so the width
// tells which folder was searched.
TEST_F(SnapshotsTest, ARelativePathWithAFolderIsFoundBesideTheDocumentWhereverTheProcessRuns) {
  writePng(folder / "a/pictures/synth.png", 5, 5);
  // A decoy where the working folder would lead.
  writePng(folder / "pictures/synth.png", 9, 9);
  writeFile(folder / "a/snapshots.json", document({entry(kSynth, "pictures/synth.png")}));
  const std::filesystem::path before = std::filesystem::current_path();
  // From here a path resolved against the working folder would reach the decoy.
  std::filesystem::current_path(folder.path());
  const int loaded = store->loadFolder(fileUrl(folder / "a", IUrl::kFolder), false);
  // The picture is loaded on this first request, so the call has to come before the working folder
  // is put back.
  IImage* synth = store->getSnapshotImage(kSynth);
  // Restored ahead of the assertions: a failing ASSERT returns at once and would leave later tests
  // running in a folder about to be deleted.
  std::filesystem::current_path(before);
  ASSERT_EQ(loaded, 1);
  ASSERT_NE(synth, nullptr);
  // 5 is the picture beside the document; the decoy would give 9.
  EXPECT_EQ(synth->getWidth(), 5);
}

// The double-size thumbnail is computed first and the normal one is half of it, which is why the
// quarter has to be even.
TEST(SnapshotThumbnails, AreAQuarterAndAnEighthRoundedToEvenSizes) {
  struct Case {
    int width, height;
    SnapshotFiles::Size thumbnail, thumbnail2x;
  };
  // 1001 / 4 = 250 is even already and halves to 125. 1004 / 4 = 251 is raised to 252 and halves
  // to 126. For 3 x 2 both quarters are 0 and become 1, and so do their halves.
  const Case cases[] = {
      {1001, 603, {125, 75}, {250, 150}},
      {1004, 604, {126, 76}, {252, 152}},
      {800, 600, {100, 75}, {200, 150}},
      {8, 8, {1, 1}, {2, 2}},
      {3, 2, {1, 1}, {1, 1}},  // never below one pixel
  };
  for (const Case& c : cases) {
    SnapshotFiles::Size thumbnail{}, thumbnail2x{};
    SnapshotFiles::getThumbnailSizes(thumbnail, thumbnail2x, c.width, c.height);
    EXPECT_EQ(thumbnail.width, c.thumbnail.width) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail.height, c.thumbnail.height) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail2x.width, c.thumbnail2x.width) << c.width << "x" << c.height;
    EXPECT_EQ(thumbnail2x.height, c.thumbnail2x.height) << c.width << "x" << c.height;
  }
}

// Covers a class with name and vendor, a registered one with neither, and one the manager does not
// know; the last two fall back on the same substitutes.
TEST_F(SnapshotsTest, FileNamesComeFromVendorAndClassName) {
  struct Case {
    UID classID;
    std::string base;
    std::string vendor;
  };
  const Case cases[] = {
      {kSynth, "Synth_One", "Acme Audio"},  // dots trimmed, "/" replaced
      {kNameless, uidText(kNameless), "(Unknown Vendor)"},
      {kUnknown, uidText(kUnknown), "(Unknown Vendor)"},
  };
  for (const Case& c : cases) {
    String base, vendor;
    SnapshotFiles::getFileNames(base, vendor, c.classID);
    EXPECT_EQ(textOf(base), c.base);
    EXPECT_EQ(textOf(vendor), c.vendor);
  }
}

// A 1001 x 603 picture goes through the whole path: three files, the entry in the user's document,
// the message to observers, and the picture read back.
TEST_F(SnapshotsTest, AUserSnapshotWritesTheImageAndBothThumbnails) {
  Held<PlugInsObserver> observer(new PlugInsObserver);
  SignalSink sink(Ids::QELPlugIns, observer.get());
  // Listening has to start before the snapshot is set, or its message would be missed.
  ASSERT_TRUE(sink.enable(true));

  Held<IImage> image(picture(1001, 603));
  ASSERT_TRUE(store->setSnapshot(kSynth, image.get()));
  // Switched off again so that the second setSnapshot() further down adds nothing to the recorded
  // messages.
  sink.enable(false);
  // The original keeps its full size; the two thumbnails have the sizes that getThumbnailSizes()
  // gives for it.
  EXPECT_EQ(pngSize(userFolder() + "/Synth_One.original.png"), (std::pair{1001, 603}));
  EXPECT_EQ(pngSize(userFolder() + "/Synth_One.png"), (std::pair{125, 75}));
  EXPECT_EQ(pngSize(userFolder() + "/Synth_One@2x.png"), (std::pair{250, 150}));
  // The snapshot names the normal-size thumbnail, not the original.
  EXPECT_EQ(imageName(kSynth), "Synth_One.png");
  EXPECT_TRUE(store->isUserSnapshot(kSynth));
  const std::string written = readFile(userDocument());
  EXPECT_NE(written.find(uidText(kSynth)), std::string::npos) << written;
  EXPECT_NE(written.find("\"Synth_One.png\""), std::string::npos) << written;
  // Comparing the whole list also proves that there was exactly one message. "Instrument" is the
  // category the synth is registered with.
  EXPECT_EQ(observer->received, std::vector<std::string>{"PluginPresentationChanged snapshotChanged Instrument"});

  // The thumbnail shows the picture: the scaled pixels keep its colour.
  IImage* thumbnail = store->getSnapshotImage(kSynth);
  ASSERT_NE(thumbnail, nullptr);
  // Interpolating between pixels of one colour yields that colour again, so an exact comparison
  // works despite the scaling.
  EXPECT_EQ(thumbnail->getPixels()[0], 0xFF4080C0u);

  // A class the plug-in manager does not know gets a folder all the same.
  ASSERT_TRUE(store->setSnapshot(kUnknown, image.get()));
  // Neither vendor nor name is available, so the folder is the substitute one and the file is
  // named after the UID text.
  EXPECT_TRUE(std::filesystem::exists(content() + "/Snapshots/(Unknown Vendor)/" + uidText(kUnknown) + ".png"));
}

// The user's snapshot covers one from a loaded document; taking it away must uncover that one and
// clean up its files.
TEST_F(SnapshotsTest, RemovingTheUserSnapshotRelinksTheOneOfAnotherDocument) {
  writeFile(folder / "factory/snapshots.json",
            document({entry(kSynth, "factory.png", ", \"description\": \"factory\"")}));
  ASSERT_EQ(store->loadFolder(fileUrl(folder / "factory", IUrl::kFolder), false), 1);
  Held<IImage> image(picture(40, 40));
  ASSERT_TRUE(store->setSnapshot(kSynth, image.get()));
  EXPECT_EQ(imageName(kSynth), "Synth_One.png");
  EXPECT_TRUE(store->isUserSnapshot(kSynth));

  // A null image asks for removal.
  ASSERT_TRUE(store->setSnapshot(kSynth, nullptr));
  // The factory set stayed loaded throughout, so its snapshot becomes effective again without
  // another load.
  EXPECT_EQ(description(kSynth), "factory");
  EXPECT_FALSE(store->isUserSnapshot(kSynth));
  // Original and both thumbnails were written together and have to go together.
  for (const char* name : {"Synth_One.original.png", "Synth_One.png", "Synth_One@2x.png"}) {
    EXPECT_FALSE(std::filesystem::exists(userFolder() + "/" + name)) << name;
  }
  EXPECT_EQ(readFile(userDocument()).find(uidText(kSynth)), std::string::npos) << "the entry is gone";
}

// Setting a snapshot has to read the existing document first; writing one with just the new class
// would lose the echo's entry.
TEST_F(SnapshotsTest, WritingIntoAFolderNotLoadedKeepsItsEarlierEntries) {
  // Written by an earlier run; this run has not loaded the user's folder.
  writeFile(userDocument(), document({entry(kEcho, "Echo.png", ", \"description\": \"mine\", \"highlight\": 1")}));
  Held<IImage> image(picture(16, 16));
  ASSERT_TRUE(store->setSnapshot(kSynth, image.get()));

  const std::string written = readFile(userDocument());
  EXPECT_NE(written.find(uidText(kEcho)), std::string::npos) << written;
  EXPECT_NE(written.find("\"mine\""), std::string::npos) << written;
  // The earlier entry had the mark, so it can only have been lost in rewriting.
  EXPECT_EQ(written.find("highlight"), std::string::npos) << "the writer drops highlight marks";
  EXPECT_NE(written.find(uidText(kSynth)), std::string::npos) << written;
  EXPECT_EQ(description(kEcho), "mine") << "the folder is loaded now";
}

// The document ends before its closing "]}", so it does not parse. Setting, removing and adding
// files must each be refused, whether or not the folder is loaded.
TEST_F(SnapshotsTest, ADocumentThatCouldNotBeReadIsNeverWrittenOver) {
  const std::string damaged = "{\"snapshots\": [" + entry(kEcho, "Echo.png");  // cut short
  writeFile(userDocument(), damaged);
  Held<IImage> image(picture(16, 16));

  // Not loaded yet, then loaded (as an empty set marked unreadable).
  EXPECT_FALSE(store->setSnapshot(kSynth, image.get()));
  // The damaged document still counts as a set, which carries the mark that makes saveDocument()
  // refuse.
  ASSERT_EQ(store->loadFolder(fileUrl(userFolder(), IUrl::kFolder), false), 1);
  EXPECT_FALSE(store->setSnapshot(kSynth, image.get()));
  // Removal would rewrite the document as well, so it is turned down for the same reason.
  EXPECT_FALSE(store->setSnapshot(kEcho, nullptr));
  EXPECT_FALSE(store->addSnapshotFiles(fileUrl(userDocument(), IUrl::kFile), kSynth,
                                       fileUrl(userFolder() + "/x.png", IUrl::kFile), Url()));

  // Compared in full: not a single character of the damaged text may change.
  EXPECT_EQ(readFile(userDocument()), damaged);
  EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Synth_One.png")) << "no files beside it either";
  // The refused call must not leave a snapshot in memory either, as it would vanish with the next
  // run.
  EXPECT_EQ(imageName(kSynth), "<none>");
}

// The store knows no snapshot of the class until the user's folder is loaded, so removing it must
// fail and leave files and entry alone.
TEST_F(SnapshotsTest, RemovingFromAFolderNotLoadedDeletesNothing) {
  writeFile(userDocument(), document({entry(kSynth, "Synth_One.png")}));
  writePng(userFolder() + "/Synth_One.png", 4, 4);
  writePng(userFolder() + "/Synth_One.original.png", 16, 16);

  EXPECT_FALSE(store->setSnapshot(kSynth, nullptr));
  EXPECT_TRUE(std::filesystem::exists(userFolder() + "/Synth_One.png"));
  EXPECT_TRUE(std::filesystem::exists(userFolder() + "/Synth_One.original.png"));
  // The entry is still in the document, matching the files that are still there.
  EXPECT_NE(readFile(userDocument()).find(uidText(kSynth)), std::string::npos);

  // Once loaded, the same removal goes through.
  ASSERT_EQ(store->loadFolder(fileUrl(userFolder(), IUrl::kFolder), false), 1);
  // The same call as above; the only difference is the loaded set.
  EXPECT_TRUE(store->setSnapshot(kSynth, nullptr));
  EXPECT_FALSE(std::filesystem::exists(userFolder() + "/Synth_One.png"));
}

// addSnapshotFiles() works on a document by its location. Its folder is not loaded beforehand
// here.
TEST_F(SnapshotsTest, AddingFilesUpdatesTheDocumentInPlace) {
  const std::string path = folder / "pack/snapshots.json";
  writeFile(path, document({entry(kSynth, "old.png", ", \"description\": \"kept\", \"highlight\": 1"),
                            entry(kEcho, "echo.png")}));
  writePng(folder / "pack/new.png", 4, 4);
  const Url documentUrl = fileUrl(path, IUrl::kFile);

  // A class already listed keeps its entry in the file.
  ASSERT_TRUE(store->addSnapshotFiles(documentUrl, kSynth, fileUrl(folder / "pack/new.png", IUrl::kFile), Url()));
  std::string written = readFile(path);
  // The file keeps its old entry, with the old image name and the highlight mark that a rewrite
  // through writeSnapshot() would have dropped.
  EXPECT_NE(written.find("old.png"), std::string::npos) << written;
  EXPECT_NE(written.find("highlight"), std::string::npos) << "entries are copied as they are";
  // In memory the class now points at the added file, by its full path, although the document
  // still says old.png.
  EXPECT_EQ(imageName(kSynth), folder / "pack/new.png");
  // new.png was written above, so the picture can really be loaded from that path.
  ASSERT_NE(store->getSnapshotImage(kSynth), nullptr);

  // A new class is appended with both names.
  ASSERT_TRUE(store->addSnapshotFiles(documentUrl, kNameless, fileUrl(folder / "pack/n.png", IUrl::kFile),
                                      fileUrl(folder / "pack/n@2x.png", IUrl::kFile)));
  written = readFile(path);
  EXPECT_NE(written.find(uidText(kNameless)), std::string::npos) << written;
  EXPECT_NE(written.find("n@2x.png"), std::string::npos) << written;
  // The entry that was already there has to survive the appending.
  EXPECT_NE(written.find(uidText(kEcho)), std::string::npos) << written;

  // A document that cannot be written is reported.
  writeFile(folder / "occupied", "a file where the folder should be");
  // A plain file has the folder's name, so no document can be created below it.
  EXPECT_FALSE(store->addSnapshotFiles(fileUrl(folder / "occupied/snapshots.json", IUrl::kFile), kEcho,
                                       fileUrl(folder / "pack/echo.png", IUrl::kFile), Url()));
}

// Files named "*.pack" are packages; "broken.pack" cannot be opened and
// "refused.pack" cannot be mounted. The packages hold no files of their own.
class FakePackages final : public IPackageHandler {
 public:
  // Counted like a real package, so that the mount and the set can each hold a reference.
  class Package final : public RefCountedObject<IPackage> {
   public:
    IFileSystem* getFileSystem() override { return nullptr; }
  };

  tresult queryInterface(const UID&, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  // The handler lives on the test's stack, so counting does nothing and a release can never delete
  // it.
  uint32_t retain() override { return 1; }
  uint32_t release() override { return 1; }

  bool isPackage(const IUrlBase& url) override { return pathOf(url).ends_with(".pack"); }
  IPackage* openPackage(const IUrlBase& url, int) override {
    // A new package starts with one reference, which belongs to the caller; null stands for a file
    // that cannot be opened.
    return pathOf(url).ends_with("broken.pack") ? nullptr : new Package;
  }
  tresult mountPackage(IPackage* package, const char* id, int) override {
    // Refuses a single mount and then resets itself, so the next package in the same folder goes
    // through.
    if (refuseNext) {
      refuseNext = false;
      return kResultFalse;
    }
    package->retain();
    // The mount holds the reference taken above until unmountPackage(). Packages and IDs are
    // recorded in mounting order.
    mounted.push_back(package);
    ids.push_back(id);
    return kResultOk;
  }
  tresult unmountPackage(IPackage* package) override {
    // A package that is not mounted is reported as a failure and not released, which keeps the
    // references balanced.
    auto found = std::find(mounted.begin(), mounted.end(), package);
    if (found == mounted.end()) {
      return kResultFalse;
    }
    mounted.erase(found);
    package->release();
    return kResultOk;
  }

  static std::string pathOf(const IUrlBase& url) {
    char path[1024];
    // A location that has no path, or one that does not fit the buffer, gives an empty string and
    // so matches no ".pack" name.
    return url.toPosixPath(path, sizeof path) ? path : "";
  }

  std::vector<IPackage*> mounted;
  std::vector<std::string> ids;
  bool refuseNext = false;
};

// Follows the mounts through a fake handler: a package must stay mounted for as long as its set is
// loaded, and no longer.
TEST_F(SnapshotsTest, PackagesInAFolderAreMountedAndLetGoWithTheirSets) {
  FakePackages packages;
  // Installed for this test alone; the pointer is taken back at the end because the handler is a
  // local object.
  QELSetPackageHandler(&packages);
  writeFile(folder / "packs/one.pack", "x");
  writeFile(folder / "packs/broken.pack", "x");
  writeFile(folder / "packs/notes.txt", "x");
  writeFile(folder / "packs/two.pack", "x");
  const Url packs = fileUrl(folder / "packs", IUrl::kFolder);

  EXPECT_EQ(store->loadFolder(packs, false), 0) << "packages only when asked";
  // one.pack and two.pack. The broken one cannot be opened, and notes.txt is no package.
  EXPECT_EQ(store->loadFolder(packs, true), 2);
  ASSERT_EQ(packages.mounted.size(), 2u);
  auto* set = static_cast<PlugInSnapshots::SnapshotSet*>(store->getSets().at(0));
  // The first set must carry the ID of the first mount, as loadImage() uses that ID as the host
  // name of its locations.
  EXPECT_EQ(textOf(set->getPackageID()), packages.ids[0]);
  EXPECT_TRUE(store->hasSnapshotsIn(packs));

  store->unloadFolder(packs);
  // Destroying the sets unmounted both packages.
  EXPECT_TRUE(packages.mounted.empty());

  // Whichever package comes first is refused, so one of the two good ones remains.
  packages.refuseNext = true;
  EXPECT_EQ(store->loadFolder(packs, true), 1) << "a package that cannot be mounted is skipped";
  // Unloaded while the fake handler is still installed, because the set's destructor asks for the
  // handler to unmount its package.
  store->unloadFolder(packs);
  QELSetPackageHandler(nullptr);
}

// Uses the real package handler from opening the archive to reading a picture inside it.
TEST_F(SnapshotsTest, AZipPackageGivesItsSnapshotsWithTheirPictures) {
  writePng(folder / "scratch/synth.png", 5, 4);
  writeFile(folder / "packs/acme.zip",
            TestSupport::zipArchive({{"snapshots.json", document({entry(kSynth, "pictures/synth.png")})},
                                     {"pictures/synth.png", readFile(folder / "scratch/synth.png")}}));
  // A ZIP archive has its directory at the end, so cutting it to 40 bytes leaves a file that
  // cannot be opened.
  writeFile(folder / "packs/damaged.zip", TestSupport::zipArchive({{"snapshots.json", "{}"}}).substr(0, 40));
  const Url packs = fileUrl(folder / "packs", IUrl::kFolder);

  ASSERT_EQ(store->loadFolder(packs, true), 1) << "the damaged package is skipped";
  IImage* synth = store->getSnapshotImage(kSynth);
  ASSERT_NE(synth, nullptr);
  // 5 x 4 is the size of the picture packed above, so it was read out of the archive.
  EXPECT_EQ(synth->getWidth(), 5);
  EXPECT_EQ(synth->getHeight(), 4);

  auto* set = static_cast<PlugInSnapshots::SnapshotSet*>(store->getSets().at(0));
  // Builds the location of the document inside the package in the form loadImage() uses for
  // pictures: the protocol "package" with the ID as host.
  Url inside;
  inside.setProtocol(String("package"));
  inside.setHostName(set->getPackageID());
  inside.setPath(String("snapshots.json"), IUrl::kFile);
  EXPECT_TRUE(QELGetFileSystem()->fileExists(inside)) << "mounted while its set is loaded";
  store->unloadFolder(packs);
  // The same location stops resolving, which shows that unloading ended the mount and not just the
  // set.
  EXPECT_FALSE(QELGetFileSystem()->fileExists(inside)) << "let go with its set";
}

// Checks the registration in the object table across one start and stop of the presentation.
TEST(PlugInSnapshotsService, IsPublishedWithThePresentation) {
  const std::filesystem::path settings = std::filesystem::current_path() / "pluginsnapshots-hooks";
  // Clears what an earlier run may have left, so the start does not depend on it.
  std::filesystem::remove_all(settings);
  QELSetSystemFolder(SystemFolder::kAppSettings, settings.c_str());
  ASSERT_TRUE(initPluginPresentation());
  // The redirection is needed for the start alone and is undone before the checks, so a failing
  // ASSERT cannot leave it set.
  QELSetSystemFolder(SystemFolder::kAppSettings, nullptr);

  IUnknown* published = QELGetObjectTable()->getObjectByName("PlugInSnapshots");
  ASSERT_NE(published, nullptr);
  // Compared by object identity, since the table hands out an IUnknown and not the store's own
  // type.
  EXPECT_TRUE(isSameObject(published, PlugInSnapshots::instance()));
  EXPECT_EQ(PlugInSnapshots::instance(), PlugInSnapshots::instance()) << "made once";
  exitPluginPresentation();
  // Stopping the presentation has to withdraw the name, or the table would go on offering the
  // store.
  EXPECT_EQ(QELGetObjectTable()->getObjectByName("PlugInSnapshots"), nullptr);
}

}  // namespace
}  // namespace QEL
