// Start-up against the fake scanner library: binding, discovery, choice and
// opening, host callbacks, shut-down.
#include <gtest/gtest.h>

#include <new>

#include "ScannerDiscovery.h"
#include "ScannerLibrary.h"
#include "ScannerTestSupport.h"

using tvx::fakelib::Call;

namespace {

// Boxes for scanner errors begin with the code on a line of its own and continue with the text.
constexpr char kNoScanner[] = "Error = 4\nCould not confirm scanner connection. Please check scanner connection.";

// The scanner list, the current scanner and the busy flag belong to the whole program and outlast
// a single test, so each test has to start by resetting them.
class ScannerBinding : public testing::Test {
protected:
  void SetUp() override {
    ResetScannerGlobals();
    // Needed as a separate step because a refused initialisation leaves the busy flag set, and a
    // following test would otherwise inherit it.
    ClearScannerLibraryBusy();
  }
  // Runs after the locals of the test body are gone, so the fake library no longer exists at this
  // point, while the sink, a member, is still alive.
  void TearDown() override { ResetScannerGlobals(); }

  // Records the message boxes and answers them from a list. With no answers listed, the retry
  // question is taken as accepted.
  RecordingMessageSink sink;
};

// Stands in for the selection dialog. It records how often it was asked and which names it was
// shown, then gives the prepared answer. The position is written even if the choice is refused, so
// the caller must go by the returned bool.
class RecordingChooser : public CScannerChooser {
public:
  bool Choose(const CStringArray& offered, int& chosen) override {
    ++asked;
    for (const CString& name : offered) names.push_back(name.Str());
    chosen = answer;
    return accept;
  }
  int asked = 0;
  std::vector<std::string> names;
  int answer = 0;
  bool accept = true;
};

TEST_F(ScannerBinding, MissingLibraryShowsCouldNotFind) {
  FakeScannerLibrary fake(FakeVariant::Missing);
  EXPECT_EQ(ChooseAndCreateScanner(), 0);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Could not find necessary library.");
  EXPECT_EQ(sink.boxes[0].caption, "QS_Varo88_2");
  EXPECT_EQ(sink.boxes[0].flags, UINT(MB_OK));
  EXPECT_EQ(GetCurrentScanner(), nullptr);
}

// A single absent entry point is enough for refusal, even one the program does not use. The
// refusal comes before LibInit, so the library has not been started and the busy flag stays clear.
TEST_F(ScannerBinding, LibraryWithoutTheUnusedFilmFormatCallIsRefused) {
  FakeScannerLibrary fake(FakeVariant::NoFilmFormat);
  EXPECT_EQ(LoadScannerLibrary(), 0);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Could not initialize necessary library.");
  EXPECT_EQ(fake.CountCalls(Call::LibInit), 0);
  EXPECT_FALSE(IsScannerLibraryBusy());
  // The library stays loaded until it is unloaded at the end.
  EXPECT_NE(GetModuleHandleA("TVXLib6813.dll"), nullptr);
  UnloadScannerLibrary();
  EXPECT_EQ(GetModuleHandleA("TVXLib6813.dll"), nullptr);
}

// Here binding succeeds and the library itself declines. The caller learns of it through the busy
// flag instead of a box, and no scanners are counted.
TEST_F(ScannerBinding, RefusedInitialisationSetsTheBusyFlagSilently) {
  FakeScannerLibrary fake(FakeVariant::InitRefuses);
  EXPECT_EQ(ChooseAndCreateScanner(), 0);
  EXPECT_TRUE(IsScannerLibraryBusy());
  EXPECT_TRUE(sink.boxes.empty());
  EXPECT_EQ(fake.CountCalls(Call::GetTotalScanner), 0);
  // Shut-down still ends the library it bound.
  DeleteScannersAndUnloadLibrary();
  EXPECT_EQ(fake.CountCalls(Call::LibEnd), 1);
}

TEST_F(ScannerBinding, OneScannerOpensWithoutAChoice) {
  FakeScannerLibrary fake;
  RecordingChooser chooser;
  ScannerDiscoveryOptions options;
  // A chooser is supplied so that the test can show it is not consulted for a single scanner.
  options.chooser = &chooser;
  ASSERT_EQ(ChooseAndCreateScanner(options), 1);
  EXPECT_EQ(chooser.asked, 0);
  CScanner* scanner = GetCurrentScanner();
  ASSERT_NE(scanner, nullptr);
  EXPECT_STREQ(scanner->GetScannerName(), "QS Varo88 2");
  EXPECT_STREQ(scanner->GetRevisionText(), "1.00");
  EXPECT_EQ(scanner->GetScannerType(), 13u);
  EXPECT_EQ(scanner->GetScanFunctions(), 0x2FF);
  EXPECT_EQ(GetCurrentScannerType(), 13u);
  // The scan areas ask the opened scanner from now on.
  EXPECT_EQ(GetScanGeometryHost().GetScannerType(), 13u);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ScannerBinding, NoScannerAsksUntilOneIsConnected) {
  FakeScannerLibrary fake;
  // The first two counts are zero and the third finds the fake's scanner. That makes two boxes,
  // three counts and one opening.
  FakeScannerLibrary::Script(fake.State().totalScanners, {0, 0});
  ASSERT_EQ(ChooseAndCreateScanner(), 1);
  ASSERT_EQ(sink.boxes.size(), 2u);
  for (const auto& box : sink.boxes) {
    EXPECT_EQ(box.text, kNoScanner);
    EXPECT_EQ(box.flags, UINT(MB_OKCANCEL));
    EXPECT_EQ(box.owner, nullptr);
  }
  EXPECT_EQ(fake.CountCalls(Call::GetTotalScanner), 3);
  EXPECT_EQ(fake.LastCall(Call::NewScanner)->index, 0);
}

TEST_F(ScannerBinding, CancelWithoutAScannerEndsStartUp) {
  FakeScannerLibrary fake;
  fake.SetScannerCount(0);
  // Cancel must break the loop after one box, since the count would stay at zero forever.
  sink.answers = {IDCANCEL};
  EXPECT_EQ(ChooseAndCreateScanner(), 0);
  EXPECT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 0);
}

TEST_F(ScannerBinding, TheChooserSeesEveryDescribedScannerAndTheChosenOneOpens) {
  FakeScannerLibrary fake;
  fake.SetScanner(1, 13, "Second scanner");
  fake.SetScanner(2, 13, "Third scanner");
  fake.SetScannerCount(3);
  // The second cannot be described: it is left out, and the list's second
  // position is the library's third scanner.
  fake.State().infoResult[1] = TVX_ERR_NO_SCANNER;
  RecordingChooser chooser;
  // The answer is a position in the offered list, which holds library scanners 0 and 2. Position 1
  // therefore has to open index 2; passing the position straight on would open the scanner that
  // could not be described.
  chooser.answer = 1;
  ScannerDiscoveryOptions options;
  options.chooser = &chooser;
  ASSERT_EQ(ChooseAndCreateScanner(options), 1);
  EXPECT_EQ(chooser.names, (std::vector<std::string>{"QS Varo88 2", "Third scanner"}));
  EXPECT_EQ(fake.LastCall(Call::NewScanner)->index, 2);
  EXPECT_STREQ(GetCurrentScanner()->GetScannerName(), "Third scanner");
  EXPECT_EQ(GetCurrentScanner()->GetIndex(), 2);
}

// Two scanners are counted but only one can be described, so no choice is offered. The remaining
// scanner must keep library index 1 although it is first in the list.
TEST_F(ScannerBinding, AnUndescribedScannerLeavesTheOtherToOpenUnderItsOwnIndex) {
  FakeScannerLibrary fake;
  fake.SetScanner(1, 13, "Second scanner");
  fake.SetScannerCount(2);
  fake.State().infoResult[0] = TVX_ERR_NO_SCANNER;
  RecordingChooser chooser;
  ScannerDiscoveryOptions options;
  options.chooser = &chooser;
  ASSERT_EQ(ChooseAndCreateScanner(options), 1);
  EXPECT_EQ(chooser.asked, 0);
  EXPECT_EQ(fake.LastCall(Call::NewScanner)->index, 1);
  EXPECT_STREQ(GetCurrentScanner()->GetScannerName(), "Second scanner");
}

// A cancelled choice ends quietly, with no box and no second question, unlike the case where no
// scanner is found.
TEST_F(ScannerBinding, CancelledChoiceEndsStartUp) {
  FakeScannerLibrary fake;
  fake.SetScanner(1, 13, "Second scanner");
  fake.SetScannerCount(2);
  RecordingChooser chooser;
  chooser.accept = false;
  ScannerDiscoveryOptions options;
  options.chooser = &chooser;
  EXPECT_EQ(ChooseAndCreateScanner(options), 0);
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_EQ(fake.CountCalls(Call::NewScanner), 0);
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ScannerBinding, OnlyAcceptedModelsAreOffered) {
  // As the easy-mode program asks: model 13 only; another model alone is no
  // scanner at all.
  FakeScannerLibrary fake;
  fake.SetScanner(0, 9, "Other model");
  fake.SetScanner(1, 13, "QS Varo88 2");
  fake.SetScannerCount(2);
  const int32_t accepted[] = {13};
  ScannerDiscoveryOptions options;
  // The options hold only a pointer, so the array has to live until the last start-up below, and
  // the count must be given separately.
  options.acceptedModels = accepted;
  options.acceptedModelCount = 1;
  ASSERT_EQ(ChooseAndCreateScanner(options), 1);
  EXPECT_EQ(GetCurrentScanner()->GetIndex(), 1);
  // Shuts down completely so that the next start-up discovers the scanners afresh.
  DeleteScannersAndUnloadLibrary();

  // Only model 9 is left now. It is filtered out, and the result is the same question as with no
  // scanner connected.
  fake.SetScannerCount(1);
  sink.answers = {IDCANCEL};
  EXPECT_EQ(ChooseAndCreateScanner(options), 0);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, kNoScanner);
}

// Pairs an error code from opening with whether its box offers a retry.
struct OpenCase {
  int32_t code;
  bool retry;
};

// Every code is tried with both answers. A second attempt to open needs a retry code and OK
// together; Cancel, or a code that offers no retry, leaves no current scanner.
TEST_F(ScannerBinding, OpeningOffersARetryForDoorAndHolderCodesOnly) {
  const OpenCase cases[] = {{11, true}, {36, true}, {41, true}, {42, true}, {50, true},
                            {1, false}, {7, false}, {12, false}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.code);
    for (int answer : {IDOK, IDCANCEL}) {
      FakeScannerLibrary fake;
      // Only the first attempt is scripted to fail, so a retry succeeds.
      FakeScannerLibrary::Script(fake.State().newScanner, {c.code});
      RecordingMessageSink boxes;
      boxes.answers = {answer};
      const int opened = ChooseAndCreateScanner();
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].flags, UINT(c.retry ? MB_OKCANCEL : MB_OK));
      // Searching backwards from position 0 can match only at the start of the text. The newline
      // in the prefix keeps code 1 from matching a box for code 11.
      EXPECT_EQ(boxes.boxes[0].text.rfind("Error = " + std::to_string(c.code) + "\n", 0), 0u);
      const bool retried = c.retry && answer == IDOK;
      EXPECT_EQ(opened, retried ? 1 : 0);
      EXPECT_EQ(fake.CountCalls(Call::NewScanner), retried ? 2 : 1);
      EXPECT_EQ(GetCurrentScanner() != nullptr, retried);
    }
  }
}

// Memory for the scanner is requested through the host callback while opening and is released once
// at shut-down. Shutting down also empties the list, clears the current scanner and sets the type
// seen by the geometry host back to 0.
TEST_F(ScannerBinding, TheLibraryAllocatesThroughTheProgramAndFreesAtShutDown) {
  FakeScannerLibrary fake;
  ASSERT_EQ(ChooseAndCreateScanner(), 1);
  EXPECT_EQ(fake.State().allocations, 1);
  EXPECT_EQ(fake.State().lastAllocateAnswer, 0);
  EXPECT_NE(fake.State().context[0].block, nullptr);
  EXPECT_EQ(fake.State().context[0].hostWord, 0);
  EXPECT_EQ(DeleteScannersAndUnloadLibrary(), 1);
  EXPECT_EQ(fake.State().releases, 1);
  EXPECT_EQ(fake.LastCall(Call::DeleteScanner)->index, 0);
  EXPECT_EQ(fake.CountCalls(Call::LibEnd), 1);
  EXPECT_EQ(ScannerList.GetSize(), 0);
  EXPECT_EQ(GetCurrentScanner(), nullptr);
  EXPECT_EQ(GetScanGeometryHost().GetScannerType(), 0u);
  EXPECT_EQ(GetModuleHandleA("TVXLib6813.dll"), nullptr);
}

// Imitates an exhausted heap for the host allocation callback.
void* RefuseAllocation(size_t) { throw std::bad_alloc(); }

TEST_F(ScannerBinding, AllocationThatCannotBeMetAnswersMinusOneInsteadOfThrowing) {
  SetHostAllocationForTesting(RefuseAllocation, nullptr);
  // The block and the host word start with non-zero values, so the checks can see that a failed
  // request clears them and does not leave a pointer that looks usable.
  TVXMemoryRequest request{reinterpret_cast<void*>(1), 0xFFFFFFFFu, 7};
  const int32_t answer = ProgramHostCallbacks().allocate(&request);
  SetHostAllocationForTesting(nullptr, nullptr);
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(request.block, nullptr);
  EXPECT_EQ(request.hostWord, 0);

  // Opening then fails with the library's memory code, after its box.
  FakeScannerLibrary fake;
  // Installed again for the opening. The callback must turn the exception into -1, and the library
  // then reports code 7, which leads to a single box and no retry.
  SetHostAllocationForTesting(RefuseAllocation, nullptr);
  EXPECT_EQ(ChooseAndCreateScanner(), 0);
  SetHostAllocationForTesting(nullptr, nullptr);
  EXPECT_EQ(fake.State().lastAllocateAnswer, -1);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, "Error = 7\nInsufficient memory.");
}

// The library's strip budget: 4 MB on the 32-bit and the 64-bit build alike
// (a 64-bit program's module handle, 0x140000000, would be no byte count).
TEST_F(ScannerBinding, TheThirdCallbackGivesTheStripBudget) {
  // The callback is typed to return a pointer, but the value is used as a number of bytes, so it
  // is converted to an integer: 4 times 1024 times 1024 is 4194304.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ProgramHostCallbacks().moduleHandle()), uintptr_t(4194304));
}

}  // namespace
