/*
 * Runs a session's steps on the caller's thread while a second thread polls the watched processes
 * for message boxes. Both answer boxes through AnswerBoxes, and a step is charged with the boxes
 * added to m_boxes while it ran. m_boxLock guards the box lists and m_lock the log and screenshot
 * numbers; AnswerBoxes takes m_lock while holding m_boxLock, so nothing may take them the other
 * way round. Verdict comes last, as it ends the polling.
 */
#include "SessionRecord.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "SessionWindows.h"

namespace session {

namespace {
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
}  // namespace

SessionRecord::SessionRecord(const std::string& folder) : m_folder(folder), m_start(Clock::now()) {
  std::error_code ignored;
  std::filesystem::create_directories(m_folder, ignored);
  // QS_SESSION_KEEP_PICTURES=1: the pictures in the folder are a user's
  // own, which the program must not write over; only the session's own
  // screenshots and log go.
  char keep[8] = "";
  const bool keepPictures = GetEnvironmentVariableA("QS_SESSION_KEEP_PICTURES", keep, sizeof keep) && keep[0] == '1';
  // With the error code given, a folder that cannot be listed yields an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(m_folder, ignored)) {
    std::string ext = entry.path().extension().string();
    // Lower case lets SCAN.TIF match too; the cast keeps negative chars out of tolower, where they
    // are undefined.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool picture = ext == ".tif" || ext == ".ps";
    if (ext == ".bmp" || ext == ".log" || (picture && !keepPictures)) std::filesystem::remove(entry.path(), ignored);
  }
  // Opened only after the clean-up, which removes .log files. The name is appended directly, hence
  // the folder's closing backslash.
  m_file.open(m_folder + "steps.log", std::ios::trunc);
}

// A std::thread still joinable when destroyed ends the process, so the watcher is joined here
// unless Verdict already did it.
SessionRecord::~SessionRecord() {
  m_stop = true;
  if (m_watcher.joinable()) m_watcher.join();
}

bool SessionRecord::Run(const std::string& name, const std::function<std::string()>& step) {
  const auto begin = Clock::now();
  const size_t boxesBefore = BoxCount();
  Line("%7.1f s  %-22s ...", Seconds(m_start, begin), name.c_str());
  std::string outcome;
  try {
    outcome = step();
  } catch (const std::exception& error) {
    outcome = std::string("exception: ") + error.what();
  }
  // One more pass on this thread, so that a box raised since the watcher's last poll still counts
  // against this step.
  AnswerBoxes();
  {
    std::lock_guard<std::mutex> hold(m_boxLock);
    // With 2 boxes before the step and 3 after, m_boxes[2] is the one reported. A skipped step
    // stays skipped, but its box still counts in Verdict.
    if (m_boxes.size() > boxesBefore && outcome.rfind("skipped", 0) != 0) {
      if (!outcome.empty()) outcome += "; ";
      outcome += "message box \"" + m_boxes[boxesBefore] + "\"";
    }
  }
  const double took = Seconds(begin, Clock::now());
  const bool skipped = outcome.rfind("skipped", 0) == 0;
  const bool ok = outcome.empty() || skipped;
  if (!ok) ++m_failed;
  Line("%7.1f s  %-22s %s in %.1f s%s%s", Seconds(m_start, Clock::now()), name.c_str(),
       ok ? (skipped ? "skipped" : "done") : "FAILED", took, outcome.empty() || skipped ? "" : ": ",
       skipped ? (" (" + outcome + ")").c_str() : outcome.c_str());
  return ok;
}

// Text beyond 2047 characters is cut off. Callers must not hold m_lock, which is not recursive.
void SessionRecord::Line(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(m_lock);
  std::printf("%s\n", text);
  std::fflush(stdout);
  m_file << text << "\n";
  m_file.flush();
}

double SessionRecord::Elapsed() const { return Seconds(m_start, Clock::now()); }

// The third shot, named "main", becomes 03-main.bmp. The number is used up even when the capture
// fails, and m_lock is released before Line takes it again.
void SessionRecord::Shot(HWND window, const std::string& name) {
  char prefix[8];
  {
    std::lock_guard<std::mutex> hold(m_lock);
    std::snprintf(prefix, sizeof prefix, "%02d-", ++m_shot);
  }
  if (!window || !ui::SaveWindowBitmap(window, m_folder + prefix + name + ".bmp")) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_missingShots.push_back(name);
    }
    Line("           screenshot %s not taken", name.c_str());
  }
}

void SessionRecord::WatchBoxesOf(DWORD processId) {
  {
    std::lock_guard<std::mutex> hold(m_boxLock);
    m_watched.push_back(processId);
  }
  // Further processes join the list of the one running thread.
  if (!m_watcher.joinable())
    m_watcher = std::thread([this] {
      while (!m_stop) {
        AnswerBoxes();
        Sleep(100);
      }
    });
}

void SessionRecord::AnswerBoxes() {
  std::lock_guard<std::mutex> hold(m_boxLock);
  for (DWORD process : m_watched) {
    for (HWND box : WindowsOf(process)) {
      // Each box is answered once: one that stays after its answer has
      // already failed its step and is not waited for again.
      if (!IsMessageBox(box) || std::find(m_answered.begin(), m_answered.end(), box) != m_answered.end()) continue;
      // Noted before the answer, so a box that stays open is not counted again at the next pass.
      m_answered.push_back(box);
      const std::string text = ui::MessageBoxText(box);
      const bool expected = std::any_of(m_expectedFragments.begin(), m_expectedFragments.end(),
                                        [&](const std::string& f) { return text.find(f) != std::string::npos; });
      if (expected) {
        ++m_expectedBoxes;
      } else {
        m_boxes.push_back(text);
      }
      Line("           %s: \"%s\"", expected ? "expected message box" : "message box", text.c_str());
      // Taken before the answer, while the box is still on screen.
      Shot(box, "message-box");
      // A question whether to write over an existing file is refused: the
      // session never lets a program replace a picture it did not make.
      const bool replace = text.find("Replace?") != std::string::npos;
      // OK is tried first, then Yes, and Cancel when both calls return false.
      if (replace ? !ui::AnswerMessageBox(box, IDCANCEL)
                  : !ui::AnswerMessageBox(box, IDOK) && !ui::AnswerMessageBox(box, IDYES))
        ui::AnswerMessageBox(box, IDCANCEL);
      ui::WaitForWindowGone(box, 5000);
    }
  }
}

void SessionRecord::ExpectBox(const std::string& fragment) {
  std::lock_guard<std::mutex> hold(m_boxLock);
  // An empty fragment would be found in every text and make every box an expected one.
  if (!fragment.empty()) m_expectedFragments.push_back(fragment);
}

size_t SessionRecord::ExpectedBoxCount() {
  std::lock_guard<std::mutex> hold(m_boxLock);
  return m_expectedBoxes;
}

size_t SessionRecord::BoxCount() {
  std::lock_guard<std::mutex> hold(m_boxLock);
  return m_boxes.size();
}

int SessionRecord::Verdict(const std::string& what) {
  // Once the watcher is joined, m_missingShots can be read without the lock and no late box
  // changes the count.
  m_stop = true;
  if (m_watcher.joinable()) m_watcher.join();
  const size_t boxes = BoxCount();
  if (boxes) Line("message boxes shown: %zu", boxes);
  if (!m_missingShots.empty()) Line("screenshots not taken: %zu", m_missingShots.size());
  const bool whole = m_failed == 0 && m_missingShots.empty() && boxes == 0;
  Line("%s %s in %.1f s: %d step(s) failed; screenshots, pictures and this log in %s", what.c_str(),
       whole ? "done" : "FAILED", Elapsed(), m_failed, m_folder.c_str());
  return whole ? 0 : 1;
}

}  // namespace session
