// Start-up of the easy-mode program against the fake scanner library: only
// model 13 is accepted, the program's own texts, caption and scanner object,
// and the library given back whenever no scanner opens.
#include <gtest/gtest.h>

#include "EasyScanner.h"
#include "EasyScannerBinding.h"
#include "EasyTestSupport.h"
#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"

using tvx::fakelib::Call;

namespace {

constexpr int32_t kModel13[] = {13};
constexpr char kNoScanner[] = "Error = 4\nCould not confirm scanner connection. Please check scanner connection.";
constexpr char kCaption[] = "QS_Varo88_2Easy";

// The fake library is not a member, because the tests need different variants of it and one of
// them needs a new one for each case.
class EasyBinding : public testing::Test {
protected:
  EasyGlobals globals;
  RecordingMessageSink sink;
};

TEST_F(EasyBinding, OneModel13ScannerOpensWithoutAChoiceAsTheEasyScannerObject) {
  FakeScannerLibrary fake;
  ASSERT_TRUE(easy::ChooseAndCreateScanner(kModel13, 1));
  // The cast gives null for any other scanner class, so this checks the type of the object as well
  // as its presence.
  EXPECT_NE(dynamic_cast<easy::CEasyScanner*>(GetCurrentScanner()), nullptr);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 1);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(EasyBinding, AnotherModelAloneIsNoScanner) {
  // OK asks again; Cancel ends start-up and gives the library back.
  FakeScannerLibrary fake;
  // The library still reports a scanner, but its model 9 is not in the accepted list, so start-up
  // treats it as none found.
  fake.SetScanner(0, 9, "Other model");
  // The first box is answered with OK and the search runs again; the second is cancelled. That
  // makes two boxes and two GetTotalScanner calls.
  sink.answers = {IDOK, IDCANCEL};
  EXPECT_FALSE(easy::ChooseAndCreateScanner(kModel13, 1));
  ASSERT_EQ(sink.boxes.size(), 2u);
  for (const auto& box : sink.boxes) {
    EXPECT_EQ(box.text, kNoScanner);
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.flags, UINT(MB_OKCANCEL));
  }
  EXPECT_EQ(fake.CountCalls(Call::GetTotalScanner), 2);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 0);
  EXPECT_EQ(fake.CountCalls(Call::LibEnd), 1);
  // A null handle shows that the DLL itself was unloaded, beyond the LibEnd call counted above.
  EXPECT_EQ(GetModuleHandleA("TVXLib6813.dll"), nullptr);
}

TEST_F(EasyBinding, AMissingEntryPointShowsOnlyCouldNotInitialize) {
  FakeScannerLibrary fake(FakeVariant::NoFilmFormat);
  EXPECT_FALSE(easy::ChooseAndCreateScanner(kModel13, 1));
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Could not initialize necessary library.");
  EXPECT_EQ(sink.boxes[0].caption, kCaption);
  // Binding fails before the library is started, so LibInit is not reached.
  EXPECT_EQ(fake.CountCalls(Call::LibInit), 0);
}

TEST_F(EasyBinding, ALibraryThatWillNotInitialiseShowsTheCode1Box) {
  FakeScannerLibrary fake(FakeVariant::InitRefuses);
  EXPECT_FALSE(easy::ChooseAndCreateScanner(kModel13, 1));
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Error = 1\nUnknown error. ");
  // Only an OK button: this failure offers no retry, and no scanners are counted afterwards.
  EXPECT_EQ(sink.boxes[0].flags, UINT(MB_OK));
  EXPECT_EQ(fake.CountCalls(Call::GetTotalScanner), 0);
}

TEST_F(EasyBinding, OpeningRetriesDoorAndHolderCodesButNot50) {
  struct Case {
    int32_t code;
    bool retry;
  };
  const Case cases[] = {{11, true}, {36, true}, {41, true}, {42, true}, {50, false}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    FakeScannerLibrary fake;
    // The script holds a single code, so a second NewScanner call succeeds. A code that allows a
    // retry therefore ends with the scanner open after one box and two calls; the others stop
    // after one call.
    FakeScannerLibrary::Script(fake.State().newScanner, {c.code});
    // A sink for each case, so the box count starts from zero every time.
    RecordingMessageSink boxes;
    const bool opened = easy::ChooseAndCreateScanner(kModel13, 1);
    EXPECT_EQ(opened, c.retry);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].flags, UINT(c.retry ? MB_OKCANCEL : MB_OK));
    EXPECT_EQ(fake.CountCalls(Call::NewScanner), c.retry ? 2 : 1);
    // A scanner that would not open gives the library back.
    if (!c.retry) {
      EXPECT_EQ(fake.CountCalls(Call::LibEnd), 1);
    }
  }
}

TEST_F(EasyBinding, TheTwoBoxesUseTheProgramsTable) {
  // The same code can have different texts at start-up and during an action, or a box in only one
  // of them: code 8 is shown at start-up alone, code 35 in neither.
  struct Case {
    int32_t code;
    const char* startup;  // null: no box
    const char* action;
  };
  const Case cases[] = {
      {8, "Error = 8\n", nullptr},
      {13, "Error = 13\nLight-source error.", "Error = 13\nScanner is busy. Processing canceled."},
      {22, "Error = 22\n", "Error = 22\n"},
      {35, nullptr, nullptr},
      {40, "Error = 40\n", "Error = 40\nFluorescent light cover is open. Processing will be stopped."},
      {45, nullptr, nullptr},
      {46, "Error = 46\n", "Error = 46\nASPI manager has not been loaded."},
      {50, "Error = 50\nA holder error has occurred. Open the front door of the scanner.",
       "Error = 50\nA holder error has occurred. Open the front door of the scanner."},
      {60, "Error = 60\n", "Error = 60\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RecordingMessageSink boxes;
    // Both functions return 1 even for a code that shows no box, so the result does not tell
    // whether the user saw anything.
    EXPECT_EQ(ShowStartupScannerError(c.code, MB_OK), 1);
    EXPECT_EQ(ShowScannerError(c.code), 1);
    // Built in the order of the two calls, start-up text first, with the nulls left out: code 13
    // expects two boxes, code 8 one and code 45 none.
    std::vector<std::string> expected;
    for (const char* text : {c.startup, c.action})
      if (text) expected.push_back(text);
    ASSERT_EQ(boxes.boxes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(boxes.boxes[i].text, expected[i]);
      EXPECT_EQ(boxes.boxes[i].caption, kCaption);
    }
    // One beep goes with each box, and a silent code does not beep either.
    EXPECT_EQ(boxes.beeps.size(), expected.size());
  }
}

}  // namespace
