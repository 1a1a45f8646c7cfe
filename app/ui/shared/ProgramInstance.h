// One running copy of each of the suite's programs: a named semaphore held
// for the program's life, and a second start that brings the running copy's
// window (or its open prompt) to the front instead.
#pragma once

#include <windows.h>

#include <memory>

#include "SyncObjects.h"

// How long a start waits for the semaphore.
constexpr DWORD kSingleInstanceWaitMs = 200;

// One running copy of a program: 0 when the named semaphore (count 1) is
// taken within 200 ms (it is then held in `held`), 1 when another copy
// holds it (its window, found by caption, or the prompt open over that
// window, is brought to the front; `running`, when given, receives the
// window found, or null) or the semaphore cannot be made.
int CheckSingleInstanceOf(const char* semaphoreName, const char* windowCaption, std::unique_ptr<CSemaphore>& held,
                          HWND* running = nullptr);
