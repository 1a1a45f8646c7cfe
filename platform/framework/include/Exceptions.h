// The framework's exceptions. They are thrown by value and caught by
// reference (catch (const CFileException& e)). None may leave a callback on
// another library's thread or a DLL export: at every such boundary a
// catch (...) turns whatever arrived into a code with
// ExportErrorCodeForCaughtException.
#pragma once

#include "CObject.h"
#include "CString.h"

#include <windows.h>

#include <new>

// Root of the framework's exceptions. It is deliberately not a
// std::exception: the memory exception is also a std::bad_alloc, and a
// second std::exception base would make it slip past a
// catch (const std::exception&).
class CException : public CObject {};

// Memory could not be had. Every failed operator new of a program linked
// with the framework raises it (OperatorNew.cpp); being a std::bad_alloc too,
// the standard library's handlers see it as theirs. A plain std::bad_alloc
// counts as one wherever exceptions are classified.
class CMemoryException : public CException, public std::bad_alloc {
public:
  const char* what() const noexcept override { return "out of memory"; }
};

// A file operation failed: the operating-system error (GetLastError) and the
// path of the file (empty for a memory file).
class CFileException : public CException {
public:
  CFileException() = default;
  CFileException(LONG osError, const char* path) : m_lOsError(osError), m_strFileName(path) {}

  LONG m_lOsError = 0;
  CString m_strFileName;
};

// A system object (a semaphore, a window resource) could not be made.
class CResourceException : public CException {};

// Ends an operation that has already told the user why, or that a caller
// abandons on purpose.
class CUserException : public CException {};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(LONG osError, const char* path);
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();

// What a catch (...) caught.
enum class CaughtExceptionKind {
  Memory,          // CMemoryException or std::bad_alloc
  File,            // CFileException
  Resource,        // CResourceException
  User,            // CUserException
  OtherFramework,  // any other CException
  Foreign,         // anything else (a thrown code, a standard exception), or none
};

// Call only inside a catch block; outside one the answer is Foreign.
CaughtExceptionKind ClassifyCaughtException() noexcept;

// The export hosts' code of a kind: -10000 memory, -10001 file, -10003
// resource, -10004 user, -10006 everything else.
int ExportErrorCodeOf(CaughtExceptionKind kind);

// ExportErrorCodeOf(ClassifyCaughtException()).
int ExportErrorCodeForCaughtException() noexcept;
