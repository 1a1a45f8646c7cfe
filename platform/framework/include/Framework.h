// The programs' application framework: strings, collections, files,
// exceptions, threads and synchronisation objects; the application object,
// windows, dialogs, message maps and dialog data exchange. This is our own small
// library with the class names the programs are written against; it holds
// only what the programs use.
#pragma once

#include "CObject.h"
#include "CString.h"
#include "Collections.h"
#include "Exceptions.h"
#include "CFile.h"
#include "CMemFile.h"
#include "CWinThread.h"
#include "SyncObjects.h"
#include "Geometry.h"
#include "CCmdTarget.h"
#include "CWnd.h"
#include "CDialog.h"
#include "DataExchange.h"
#include "CWinApp.h"
#include "MessagePump.h"
#include "FrameworkResource.h"
