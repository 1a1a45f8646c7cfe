// What a scripted session keeps of itself, the same for the three
// programs' sessions: the steps log (each step with its start, its time
// and its outcome), a numbered screenshot after each step, the one watcher
// of message boxes (a box the steps did not expect is answered, its text
// logged, its picture taken, and the step it came in fails) and the closing
// verdict.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace session {

class SessionRecord {
public:
  // The session's folder (made when missing; ending with a backslash); the
  // pictures and log of an earlier run are removed from it (the pictures
  // kept with QS_SESSION_KEEP_PICTURES=1 in the environment).
  explicit SessionRecord(const std::string& folder);
  ~SessionRecord();
  SessionRecord(const SessionRecord&) = delete;
  SessionRecord& operator=(const SessionRecord&) = delete;

  const std::string& Folder() const { return m_folder; }

  // Runs a step; it returns an empty text when done, "skipped: ..." when it
  // could not apply, anything else as the reason it failed. A message box
  // that came while it ran fails it too.
  bool Run(const std::string& name, const std::function<std::string()>& step);
  void Line(const char* format, ...);
  int Failed() const { return m_failed; }
  double Elapsed() const;

  // A picture of the window as NN-name.bmp; a window that cannot be
  // pictured is logged and fails the session.
  void Shot(HWND window, const std::string& name);

  // The watcher: message boxes of the process are answered (OK, Yes or
  // Cancel; a "Replace?" question Cancel) from now on, by a thread of the watcher's own and by every
  // AnswerBoxes call.
  void WatchBoxesOf(DWORD processId);
  void AnswerBoxes();
  size_t BoxCount();
  // A box whose text holds the fragment is one the session expects (a
  // notice it asked for): answered and logged as expected, it fails
  // nothing; ExpectedBoxCount() tells how many came.
  void ExpectBox(const std::string& fragment);
  size_t ExpectedBoxCount();

  // The closing line; the exit status: 0 only when every step was done,
  // every screenshot taken and no message box shown.
  int Verdict(const std::string& what);

private:
  using Clock = std::chrono::steady_clock;
  std::string m_folder;
  std::ofstream m_file;
  Clock::time_point m_start;
  int m_failed = 0;
  int m_shot = 0;
  std::vector<std::string> m_missingShots;
  std::mutex m_lock;     // the log file and the screenshots' numbers, shared with the watcher
  std::mutex m_boxLock;  // one answerer at a time
  std::vector<DWORD> m_watched;
  std::vector<std::string> m_boxes;
  std::vector<std::string> m_expectedFragments;
  size_t m_expectedBoxes = 0;
  std::vector<HWND> m_answered;
  std::atomic<bool> m_stop{false};
  std::thread m_watcher;
};

}  // namespace session
