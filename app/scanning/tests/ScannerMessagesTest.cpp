/*
 * Checks how scanner codes and status records become what the user reads. Most tests make a
 * RecordingMessageSink, which stores each box and beep and supplies the answers, then call one of
 * the show functions and compare texts, flags and counts. Actions and start-up have separate
 * wordings for the same code, so the case table holds both side by side. The message table and the
 * data folder path are shared with the code under test: the test that swaps the table has to put
 * the main one back. Progress lines are formatted straight from a record, without a sink.
 */
#include <gtest/gtest.h>

#include "ScannerMessages.h"
#include "ScannerTestSupport.h"
#include "TestHome.h"

namespace {

constexpr char kCaption[] = "QS_Varo88_2";
constexpr char kBusy[] = "Scanner is busy. Processing canceled.";

// One code with the full text expected from each of the two boxes. The two can differ: 8 is silent
// for an action but shows its code line at start-up, and 13 has two different explanations.
struct BoxCase {
  int32_t code;
  const char* action;   // null: no box
  const char* startup;  // null: no box
};

// Both tables by what the user reads.
const BoxCase kBoxCases[] = {
    {0, nullptr, nullptr},
    {8, nullptr, "Error = 8\n"},
    {35, nullptr, nullptr},
    {45, nullptr, nullptr},
    {34, "Error = 34\nScanner is busy. Processing canceled.", "Error = 34\nScanner is busy. Processing canceled."},
    {13, "Error = 13\nScanner is busy. Processing canceled.",
     "Error = 13\nLight source error. Processing will be stopped."},
    {1, "Error = 1\nUnknown error. \nConfirm all other Qorim Scan software is closed.",
     "Error = 1\nUnknown error. \nConfirm all other Qorim Scan software is closed."},
    {3, "Error = 3\nThe operation has exceeded the time limit. Processing canceled.", "Error = 3\n"},
    {7, "Error = 7\nInsufficient memory.", "Error = 7\nInsufficient memory."},
    {22, "Error = 22\n", "Error = 22\n"},
    {25, "Error = 25\nThis is not a monitor profile.", "Error = 25\nThis is not a monitor profile."},
    {33, "Error = 33\nSetting up", "Error = 33\n"},
    {40, "Error = 40\nFluorescent light cover is open. Processing will be stopped.", "Error = 40\n"},
    {46, "Error = 46\nASPI manager has not been loaded.", "Error = 46\n"},
    {49, "Error = 49\nSlide feeder is already installed.\n The slide-feeder holder cannot be ejected.",
     "Error = 49\n"},
    {50, "Error = 50\nA holder error has occurred. Open the front door of the scanner.",
     "Error = 50\nA holder error has occurred. Open the front door of the scanner."},
    // Past the table: string 9020 + code, which 51 does not have.
    {51, "Error = 51\n", "Error = 51\n"},
};

// A null text means that neither a box nor a beep may occur; otherwise there must be exactly one
// of each.
void ExpectBox(const RecordingMessageSink& sink, const char* text, UINT flags) {
  if (!text) {
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_TRUE(sink.beeps.empty());
    return;
  }
  // A fatal failure leaves only this helper, which is enough to keep boxes[0] from being read when
  // the list is empty.
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, text);
  EXPECT_EQ(sink.boxes[0].caption, kCaption);
  EXPECT_EQ(sink.boxes[0].flags, flags);
  ASSERT_EQ(sink.beeps.size(), 1u);
  // Compared as the 16-bit value 0xFFFF; a 32-bit -1 would not match.
  EXPECT_EQ(sink.beeps[0], 0xFFFFu);
}

TEST(ScannerMessages, ActionAndStartupBoxesShowTheirTablesTexts) {
  for (const BoxCase& c : kBoxCases) {
    SCOPED_TRACE(c.code);
    {
      // Each call gets a sink in a scope of its own, so the counts start at zero and one box's
      // record cannot hide in the other's.
      RecordingMessageSink sink;
      // IDOK is itself 1 in Windows, so the answer cannot tell a silent code from a box closed
      // with OK. ExpectBox makes that distinction.
      EXPECT_EQ(ShowScannerError(c.code), c.action ? IDOK : 1);
      ExpectBox(sink, c.action, MB_OK);
    }
    {
      RecordingMessageSink sink;
      EXPECT_EQ(ShowStartupScannerError(c.code), c.startup ? IDOK : 1);
      ExpectBox(sink, c.startup, MB_OK);
    }
  }
}

TEST(ScannerMessages, BoxesPassFlagsOwnerAndAnswer) {
  RecordingMessageSink sink;
  // The answer the sink gives to the next box. The show function must hand it back unchanged, here
  // IDCANCEL.
  sink.answers = {IDCANCEL};
  // Not a real window: the value is only recorded and compared.
  const HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(ShowStartupScannerError(4, MB_OKCANCEL, owner), IDCANCEL);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].owner, owner);
  EXPECT_EQ(sink.boxes[0].flags, UINT(MB_OKCANCEL));
  EXPECT_EQ(sink.boxes[0].text,
            "Error = 4\nCould not confirm scanner connection. Please check scanner connection.");
}

TEST(ScannerMessages, ActionBoxTakesTheCodeAsSixteenBits) {
  RecordingMessageSink sink;
  // 0x10000 + 34 keeps 34 in its low sixteen bits, so the box must show code 34 and not 65570.
  ShowScannerError(0x10000 + 34);
  ASSERT_EQ(sink.boxes.size(), 1u);
  EXPECT_EQ(sink.boxes[0].text, std::string("Error = 34\n") + kBusy);
  // 0x10008 is the cancel code 8: silent.
  EXPECT_EQ(ShowScannerError(0x10008), 1);
  // Still the one box from the first call, which shows that the silent code added none.
  EXPECT_EQ(sink.boxes.size(), 1u);
}

TEST(ScannerMessages, AnotherProgramsTableReplacesTheMainOne) {
  // A program whose start-up box keeps 8 silent and shows the holder error
  // under another id.
  const ScannerMessageEntry entries[] = {{8, kMessageSilent, kMessageSilent}, {50, 9036, kMessageCodeLineAlone}};
  // Two entries, with 9020 as the base for codes that have none: code 34 leads to string 9020 + 34
  // = 9054.
  const ScannerMessageTable table = {entries, 2, 9020, 57344};
  SetScannerMessageTable(&table);
  RecordingMessageSink sink;
  // The main table shows a code line for 8 at start-up, so silence here proves that the
  // replacement is in use.
  EXPECT_EQ(ShowStartupScannerError(8), 1);
  ShowScannerError(50);
  ShowStartupScannerError(50);
  ShowScannerError(34);  // not in this table: string 9054, which does not exist
  // Null brings the main table back. It comes before the ASSERT below, which could leave the test
  // early and let later tests run with the replacement.
  SetScannerMessageTable(nullptr);
  ASSERT_EQ(sink.boxes.size(), 3u);
  // Each entry gives the action string first and the start-up string second, so code 50 shows
  // string 9036 here and just its code line in the next box.
  EXPECT_EQ(sink.boxes[0].text,
            "Error = 50\nThe holder does not match the selected film format. Please select correct film "
            "format or insert correct holder.");
  EXPECT_EQ(sink.boxes[1].text, "Error = 50\n");
  EXPECT_EQ(sink.boxes[2].text, "Error = 34\n");
}

// A data folder gone after the start fails the library's files there as
// a file that cannot be opened (21) or a colour profile not found (28): a
// box of either kind names the folder instead, with its beep, buttons and
// answer. With the folder there, the code's own text.
TEST(ScannerMessages, AFailureWhileTheDataFolderIsAwayNamesTheFolder) {
  TestHome home;
  // A path inside the test's own folder that the test does not create, so it stands for a drive or
  // share that has gone.
  const std::string away = home.Path("away");
  const std::string told = "The data folder " + away +
                           " cannot be reached.\nConnect the drive or the network folder that holds it, then try again.";
  // The missing folder comes first and the present one second, so the second round also shows that
  // the folder is looked at anew for each failure.
  for (const bool there : {false, true}) {
    SCOPED_TRACE(there);
    home.HomePath().Set(there ? home.Folder() : away);
    RecordingMessageSink sink;
    // Two answers for the two boxes expected and a spare. Code 0 returns 1, the same value as
    // IDOK, so the box count below is what proves that it showed nothing.
    sink.answers = {IDOK, IDCANCEL, IDOK};
    EXPECT_EQ(ShowScannerError(21), IDOK);
    EXPECT_EQ(ShowStartupScannerError(28, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ShowScannerError(0), 1);  // no failure: no box, nothing looked at
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.beeps.size(), 2u);
    if (there) {
      EXPECT_EQ(sink.boxes[0].text, "Error = 21\nFile cannot be opened.");
      EXPECT_EQ(sink.boxes[1].text, "Error = 28\nICC profile cannot be found.");
      EXPECT_EQ(sink.boxes[1].flags, UINT(MB_OKCANCEL));
    } else {
      EXPECT_EQ(sink.boxes[0].text, told);
      // The folder message adds the stop icon to the caller's buttons. MB_OK stays MB_OK and, in
      // the second box, MB_OKCANCEL is kept, so the caller can still read Cancel from the answer.
      EXPECT_EQ(sink.boxes[0].flags, UINT(MB_OK | MB_ICONSTOP));
      EXPECT_EQ(sink.boxes[1].text, told);
      EXPECT_EQ(sink.boxes[1].flags, UINT(MB_OKCANCEL | MB_ICONSTOP));
    }
    EXPECT_EQ(sink.boxes[1].caption, kCaption);
  }
}

TEST(ScannerMessages, ProgramMessageHasTheTitleAndNoBeep) {
  RecordingMessageSink sink;
  ShowProgramMessage(9007);
  ASSERT_EQ(sink.boxes.size(), 1u);
  // The number is a string id, not a scanner code, so there is no "Error =" line in front.
  EXPECT_EQ(sink.boxes[0].text, "Could not find necessary library.");
  EXPECT_EQ(sink.boxes[0].caption, kCaption);
  EXPECT_TRUE(sink.beeps.empty());
}

// The film format belongs to the case because the slide feeder's lines leave out the count: "2/5
// Adjusting focus..." becomes "Adjusting focus...".
struct StatusCase {
  int32_t state;
  int32_t action;
  FilmFormatCode format;
  const char* text;
};

// Current frame 2 of 5.
const StatusCase kStatusCases[] = {
    {TVX_STATE_SCANNING, TVX_ACTION_PRESCAN, kFormat35mm, "2/5 Prescanning..."},
    {TVX_STATE_SCANNING, TVX_ACTION_PRESCAN, kFormatSlideFeeder, "Scanning..."},
    {TVX_STATE_SCANNING, TVX_ACTION_FINAL_SCAN, kFormat35mm, "Scanning 2/5..."},
    {TVX_STATE_SCANNING, TVX_ACTION_INDEX_SCAN, kFormat35mm, "2/5 Frame currently being index scanned."},
    {TVX_STATE_SCANNING, TVX_ACTION_FOCUS_RUN, kFormat35mm, ""},
    {TVX_STATE_EXPOSURE, TVX_ACTION_FINAL_SCAN, kFormat35mm, "2/5 Adjusting exposure...."},
    {TVX_STATE_EXPOSURE, TVX_ACTION_FINAL_SCAN, kFormatSlideFeeder, "Adjusting exposure...."},
    {TVX_STATE_FOCUS, TVX_ACTION_PRESCAN, kFormat35mm, "2/5 Adjusting focus..."},
    {TVX_STATE_FOCUS, TVX_ACTION_PRESCAN, kFormatSlideFeeder, "Adjusting focus..."},
    {TVX_STATE_IDLE, TVX_ACTION_PRESCAN, kFormat35mm, "IDLE"},
    {TVX_STATE_SETTING_UP, TVX_ACTION_PRESCAN, kFormatSlideFeeder, "Setting up"},
    {TVX_STATE_FILM_TRANSPORT, TVX_ACTION_INDEX_SCAN, kFormat35mm, "Film is being transported."},
    {TVX_STATE_HOME_POSITION, TVX_ACTION_INDEX_SCAN, kFormat35mm, "HOMEPOSITION"},
    {TVX_STATE_INITIAL_LOAD, TVX_ACTION_INDEX_SCAN, kFormat35mm, "InitialLoad"},
    {TVX_STATE_BUSY, TVX_ACTION_INDEX_SCAN, kFormat35mm, "BUSY"},
    {9, TVX_ACTION_INDEX_SCAN, kFormat35mm, ""},
};

TEST(ScannerMessages, StatusTextsOfTheProgressStates) {
  for (const StatusCase& c : kStatusCases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " action " << c.action);
    // Starts zeroed, so the text can depend only on the three fields set below and on the action
    // and format passed in.
    TVXStatusRecord record{};
    record.state = c.state;
    record.currentCount = 2;
    // The two counts differ, so a line that printed them the wrong way round, 5/2, would fail.
    record.totalCount = 5;
    // An empty text is a valid result: state 9 gives one, and so does scanning during a focus run.
    EXPECT_STREQ(FormatScannerStatusText(record, c.action, c.format), c.text);
  }
}

}  // namespace
