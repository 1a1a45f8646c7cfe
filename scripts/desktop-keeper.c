/* Keeps a Wine machine's desktop for as long as the machine runs.
 *
 * Wine makes a desktop (its explorer.exe, the X driver, themes) when the
 * first program needs one and closes it a second after the last program on
 * it ends, so test programs that work windows one after another would each
 * pay for a new one. This program stays on the desktop, asleep, until the
 * machine's wineserver is stopped.
 *
 *   desktop-keeper          loads user32, which puts it on the desktop
 *                           without making one: the first desktop a test
 *                           makes stays, and a run whose tests need none
 *                           makes none (the emulated 32-bit machine)
 *   desktop-keeper --make   makes the desktop now and prints "ready" once it
 *                           is there (a pooled Wine machine's boot) */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--make") == 0) {
    GetDesktopWindow();
    puts("ready");
    fflush(stdout);
  } else {
    LoadLibraryA("user32.dll");
  }
  Sleep(INFINITE);
  return 0;
}
