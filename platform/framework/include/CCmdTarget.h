// Message maps and command routing.
//
// A class that handles messages declares DECLARE_MESSAGE_MAP() and lists its
// handlers in a static table (BEGIN_MESSAGE_MAP ... END_MESSAGE_MAP, with the
// entries of MessageMapEntries.h). Each entry names a message, a notification
// code, an id or id range and a typed handler; a class's table chains to its
// base class's, so a handler the derived class does not list is looked up in
// the base. Every entry's handler is a small function made by the entry
// macro that unpacks the message and calls the member with its own
// parameter types, so a handler of the wrong shape does not compile.
#pragma once

#include "CObject.h"
#include "CString.h"

#include <windows.h>

class CCmdTarget;

// One message as a map handler sees it.
struct MessageCall {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;  // what the window procedure returns when the handler took the message
  UINT id;         // command or control id (commands and notifications)
  void* extra;     // CCmdUI* for update handlers, AFX_NOTIFY* for WM_NOTIFY
};

// Returns TRUE when the message was handled.
using MessageHandler = BOOL (*)(CCmdTarget* target, MessageCall& call);

struct MessageMapEntry {
  UINT message;  // WM_*, or kReflectedMessage + WM_* for a control's reflected form
  UINT code;     // notification code of WM_COMMAND and WM_NOTIFY entries, else 0
  UINT firstId;  // command or control ids; 0 for window messages
  UINT lastId;
  MessageHandler handler;  // null ends a table
};

struct MessageMap {
  const MessageMap* (*base)();  // the base class's map; null at the root
  const MessageMapEntry* entries;
};

// Messages that a parent offers back to the control they came from are
// looked up under this offset in the control's own map.
constexpr UINT kReflectedMessage = 0xBC00;

// Codes of OnCmdMsg: a command (menu, accelerator, button click), and the
// question put to the update handlers before a command without a control.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// OnCmdMsg's code for a WM_NOTIFY notification of the given code.
inline int NotifyCommandCode(UINT notifyCode) { return int(MAKELONG(WORD(notifyCode), WM_NOTIFY)); }

// The extra argument of OnCmdMsg for WM_NOTIFY.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Filled by OnCmdMsg instead of calling the handler: which object and entry
// would take the command.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const MessageMapEntry* entry;
};

// The answer of an update handler: whether the command is enabled now, and
// its check state. The base records the answer; a subclass may also apply
// it to a control or menu item.
class CCmdUI {
public:
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);

  UINT m_nID = 0;
  BOOL m_bEnabled = TRUE;  // enabled unless an update handler says otherwise
  int m_nCheck = -1;       // -1: no handler set a check state
};

class CCmdTarget : public CObject {
public:
  // Offers a command, notification or update question to this object's map
  // (and, in subclasses, along their routing). TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo);

  // The entry of this object's map chain for the message, code and id; null
  // when the chain has none.
  const MessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;

protected:
  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
  static const MessageMap* GetThisMessageMap();    \
  const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const MessageMap* theClass::GetThisMessageMap() {                              \
    using ThisClass [[maybe_unused]] = theClass;                                 \
    using TheBaseClass = baseClass;                                              \
    static const MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                  \
  {0, 0, 0, 0, nullptr}};                                                  \
  static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                             \
  }

// The handler of one entry: `body` runs with `self` (the object as its own
// class) and `call` (the message); the entry reports the message handled.
#define FRAMEWORK_HANDLER(body)                                      \
  [](CCmdTarget* target_, MessageCall& call) -> BOOL {                \
    ThisClass* self = static_cast<ThisClass*>(target_);              \
    (void)self;                                                      \
    (void)call;                                                      \
    body;                                                            \
    return TRUE;                                                     \
  }

// As FRAMEWORK_HANDLER, for handlers that decide themselves whether they took
// the message: `body` is an expression giving that decision.
#define FRAMEWORK_HANDLER_IF(body)                       \
  [](CCmdTarget* target_, MessageCall& call) -> BOOL {    \
    ThisClass* self = static_cast<ThisClass*>(target_);  \
    (void)self;                                          \
    (void)call;                                          \
    return (body) ? TRUE : FALSE;                        \
  }

#include "MessageMapEntries.h"
