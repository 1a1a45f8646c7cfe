// Message pumping of the framework's loops, and waits that keep a
// user-interface thread answering the threads that send to it.
#pragma once

#include <windows.h>

// The pre-translation walk: the message is offered to the PreTranslateMessage
// of the object of its window, then of each window up the parent and owner
// chain, stopping after the application's main window. Only objects of the
// calling thread are asked, and each at most once; TRUE when one took it.
BOOL AfxPreTranslateMessage(MSG* msg);

// Takes one message from the thread's queue (waiting for it), offers it to
// the pre-translation walk and otherwise translates and dispatches it.
// FALSE on a quit message, which is posted again so that every loop up the
// stack ends as well.
BOOL AfxPumpMessage();

// Waits for a handle, at most timeoutMs, while serving the messages other
// threads send to this thread: a user-interface thread that joins a thread
// which may SendMessage to it would otherwise wait for ever. Returns
// WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD AfxWaitServingSentMessages(HANDLE handle, DWORD timeoutMs);
