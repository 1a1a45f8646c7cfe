/*
 * Finds the handler for a command or notification by searching the object's message map and then
 * the maps of its bases. The first match wins, so an entry in a derived map hides the same one in
 * a base, and OnCmdMsg either calls it or reports it.
 */
#include "CCmdTarget.h"

namespace {

// FindMessageEntry stops at a null handler, so every entry list must end with one.
const MessageMapEntry kNoEntries[] = {{0, 0, 0, 0, nullptr}};

}  // namespace

void CCmdUI::Enable(BOOL on) { m_bEnabled = on ? TRUE : FALSE; }

void CCmdUI::SetCheck(int check) { m_nCheck = check; }

const MessageMap* CCmdTarget::GetThisMessageMap() {
  static const MessageMap map = {nullptr, kNoEntries};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* entry = map->entries; entry->handler; ++entry) {
      if (entry->message == message && entry->code == code && id >= entry->firstId && id <= entry->lastId) {
        return entry;
      }
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // The code packs the message in its high word (WM_NOTIFY) and the
  // notification code in its low word; a high word of 0 means WM_COMMAND.
  UINT message = WM_COMMAND;
  UINT notification = UINT(code);
  if (code != CN_UPDATE_COMMAND_UI) {
    if (HIWORD(UINT(code)) != 0) message = HIWORD(UINT(code));
    notification = LOWORD(UINT(code));
  }
  const MessageMapEntry* entry = FindMessageEntry(message, notification, id);
  if (!entry) return FALSE;
  // With handlerInfo the caller only learns which target and entry match; the handler does not
  // run.
  if (handlerInfo) {
    handlerInfo->pTarget = this;
    handlerInfo->entry = entry;
    return TRUE;
  }
  MessageCall call = {message, 0, 0, 0, id, extra};
  return entry->handler(this, call);
}
