// The application object: its title, message boxes from any thread, the
// wait cursor, and a whole program run through the framework's WinMain.
#include "TestStrings.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(Application, TitleIsTheProgramNameWithoutATitleString) {
  EXPECT_STREQ("framework_tests", TestApp().m_pszAppName);
  EXPECT_EQ(nullptr, TestApp().m_pszRegistryKey);
  EXPECT_EQ(nullptr, TestApp().m_pszProfileName);
  EXPECT_EQ(&TestApp(), AfxGetApp());
}

TEST(Application, OwnerlessBoxCarriesTheTitle) {
  ASSERT_EQ(nullptr, ::GetActiveWindow());  // nothing of this thread to own the box
  // Taken here because inside the driver's code the call would name the thread that runs that
  // code, not the one whose box is awaited.
  const DWORD testThread = GetCurrentThreadId();
  struct Case {
    UINT type;
    int answer;
  };
  for (const Case& c : {Case{MB_OK, IDOK}, Case{MB_YESNO, IDNO}}) {
    // AfxMessageBox does not return until its box is answered, so the driver has to be running
    // before the call below. It refers to c and testThread by reference, which both outlive it.
    Driver driver([&] {
      ui::MessageBoxQuery query;
      query.threadId = testThread;
      HWND box = ui::WaitForMessageBox(query);
      ASSERT_NE(nullptr, box);
      EXPECT_EQ("framework_tests", ui::WindowText(box));
      EXPECT_EQ(nullptr, GetWindow(box, GW_OWNER));
      EXPECT_EQ("Could not find necessary library.", ui::MessageBoxText(box));
      if (c.type == MB_OK) Screenshot(box, "ownerless_box");
      EXPECT_TRUE(ui::AnswerMessageBox(box, c.answer));
    });
    EXPECT_EQ(c.answer, AfxMessageBox(IDS_TEST_PLAIN, c.type));
  }
}

struct WorkerBox {
  int answer = 0;
};

// The thread's own return value is always 0; the box's answer travels back through the WorkerBox,
// which must outlive the worker.
UINT ShowBoxOnWorker(LPVOID param) {
  static_cast<WorkerBox*>(param)->answer = AfxMessageBox("Scanning stopped.", MB_OKCANCEL);
  return 0;
}

TEST(Application, BoxFromAWorkerThreadIsAnsweredByTheDriver) {
  WorkerBox run;
  // Created suspended, so the thread's id is known before the worker can show its box.
  std::unique_ptr<CWinThread> worker = AfxBeginThread(ShowBoxOnWorker, &run, THREAD_PRIORITY_NORMAL, 0,
                                                      CREATE_SUSPENDED);
  ASSERT_NE(nullptr, worker);
  const DWORD workerThread = worker->GetThreadId();
  worker->ResumeThread();
  {
    Driver driver([&] {
      ui::MessageBoxQuery query;
      query.threadId = workerThread;
      query.caption = "framework_tests";
      HWND box = ui::WaitForMessageBox(query);
      ASSERT_NE(nullptr, box);
      EXPECT_EQ("Scanning stopped.", ui::MessageBoxText(box));
      EXPECT_TRUE(ui::AnswerMessageBox(box, IDCANCEL));
    });
    EXPECT_EQ(DWORD(WAIT_OBJECT_0), worker->Join(20000));
  }
  EXPECT_EQ(IDCANCEL, run.answer);
}

TEST(Application, WaitCursorCountsItsUsers) {
  CWinApp& app = TestApp();
  ASSERT_FALSE(app.IsWaitCursorShown());
  {
    CWaitCursor outer;
    // The count goes to 2 here and back to 1 below, so the cursor stays until outer's destructor
    // takes it to 0.
    app.DoWaitCursor(1);
    EXPECT_TRUE(app.IsWaitCursorShown());
    app.DoWaitCursor(-1);
    EXPECT_TRUE(app.IsWaitCursorShown());  // the outer user still waits
  }
  EXPECT_FALSE(app.IsWaitCursorShown());
  // The count is already 0 and must stay there: if it fell to -1, the next DoWaitCursor(1) would
  // only reach 0 and show no wait cursor.
  app.DoWaitCursor(-1);  // never below zero
  app.DoWaitCursor(1);
  EXPECT_TRUE(app.IsWaitCursorShown());
  app.DoWaitCursor(-1);
  EXPECT_FALSE(app.IsWaitCursorShown());
}

// The fixture program (AppFixture.cpp) records what its application object
// saw and ends with ExitInstance's code.
TEST(Application, WinMainRunsInitInstanceThenExitInstance) {
  TempFolder folder;
  const CString record = folder.File("run.txt");
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string program(path);
  program = program.substr(0, program.find_last_of('\\') + 1) + "framework_app_fixture.exe";
  // The program's path is quoted because it may contain spaces. The record's path is not: the
  // fixture opens m_lpCmdLine as it stands, and quotes would become part of the file name.
  std::string commandLine = "\"" + program + "\" " + record.Str();

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  // The exit code and the record are final only once the process has ended; before that
  // GetExitCodeProcess gives STILL_ACTIVE.
  EXPECT_EQ(DWORD(WAIT_OBJECT_0), WaitForSingleObject(process.hProcess, 30000));
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // The fixture's InitInstance returns FALSE, yet ExitInstance still runs and its 7 becomes the
  // exit code.
  EXPECT_EQ(7u, exitCode);
  std::ifstream in(record.c_str());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ("init: Fixture Title\nexit\n", text.str());
}

}  // namespace
