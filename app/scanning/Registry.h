// The program's registry values, above all "HomePath", the data folder:
// HKEY_LOCAL_MACHINE "SOFTWARE\BRAVEL QUENTAR\QS_Varo88_2".
#pragma once

#include <windows.h>

#include "CString.h"

// The root every program key is read under: HKEY_LOCAL_MACHINE unless start-up
// sets another.
void SetRegistryRoot(HKEY root);
HKEY GetRegistryRoot();

// The application key string: empty until start-up loads it from the string
// table (entry 10). Start-up only; read from any thread afterwards.
void LoadAppKeyString(UINT stringId);
const CString& GetAppKeyString();

// The application object's registry key and name, the fallback while the
// application key string is empty. Start-up only.
void SetApplicationRegistryNames(const char* registryKey, const char* applicationName);

// With a non-zero section whose string-table text is not empty: the
// application key string and that text joined with a backslash (or, while
// the key string is empty, "Software\<registry key>\<application>\<text>");
// otherwise the application key string (or the application object's
// registry key while it is empty).
CString BuildProgramRegistryKey(UINT sectionId);

// TRUE when the value is a terminated plain string (REG_SZ) of at most 259
// characters; then out holds it. Any other value, type or failure leaves out
// unchanged and gives FALSE. The key is always closed again.
BOOL ReadRegistryString(HKEY root, const char* keyPath, const char* valueName, CString& out);

// The test ReadRegistryString puts a queried value to: a plain string with
// its terminating zero inside the bytes returned.
BOOL AcceptRegistryString(DWORD type, const char* data, DWORD size, CString& out);

// The value under the program's key for the section; empty when absent.
// The data folder is section 0, value "HomePath".
CString ReadProgramRegistryString(UINT sectionId, const char* valueName);

// The value under the program's key for the section as a 32-bit number: a
// REG_DWORD value, else the default.
DWORD ReadProgramRegistryDword(UINT sectionId, const char* valueName, DWORD defaultValue);
// A value of at most maxBytes bytes, of any type, into data; its size in
// *size. FALSE, data untouched, when the value is missing or longer.
BOOL ReadProgramRegistryBinary(UINT sectionId, const char* valueName, void* data, DWORD maxBytes,
                               DWORD* size);
// Writing creates the section's key when missing; FALSE when the key cannot
// be created or the value not written.
BOOL WriteProgramRegistryDword(UINT sectionId, const char* valueName, DWORD value);
BOOL WriteProgramRegistryBinary(UINT sectionId, const char* valueName, const void* data, DWORD size);
// A plain string with its terminating zero.
BOOL WriteProgramRegistryString(UINT sectionId, const char* valueName, const char* value);
