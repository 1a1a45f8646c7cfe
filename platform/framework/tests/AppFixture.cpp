// A whole program on the framework, started by the application test: its
// application object writes what it saw into the file named on its command
// line and ends with ExitInstance's code.
#include "Framework.h"

#include <fstream>

namespace {

class CFixtureApp : public CWinApp {
public:
  BOOL InitInstance() override {
    Append(CString("init: ") + m_pszAppName + "\n");
    return FALSE;
  }
  int ExitInstance() override {
    Append("exit\n");
    return 7;
  }

private:
  void Append(const CString& line) {
    std::ofstream file(m_lpCmdLine, std::ios::binary | std::ios::app);
    file << line.c_str();
  }
};

CFixtureApp theApp;

}  // namespace
