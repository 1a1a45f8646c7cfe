/*
 * Throws the framework's exceptions by value and, at the other end, turns the exception being
 * handled into an integer code. Catch clauses sort the exception into a kind, then a fixed table
 * maps the kind to its code. Classifying belongs inside a catch handler, since it reads the
 * exception current on the thread.
 */
#include "Exceptions.h"

#include <exception>
#include <new>

namespace {

struct KindCode {
  CaughtExceptionKind kind;
  int code;
};

// The export hosts' codes; -10002 and -10005 belong to no framework exception.
constexpr KindCode kExportCodes[] = {
    {CaughtExceptionKind::Memory, -10000},
    {CaughtExceptionKind::File, -10001},
    {CaughtExceptionKind::Resource, -10003},
    {CaughtExceptionKind::User, -10004},
    {CaughtExceptionKind::OtherFramework, -10006},
    {CaughtExceptionKind::Foreign, -10006},
};

}  // namespace

void AfxThrowMemoryException() { throw CMemoryException(); }

void AfxThrowFileException(LONG osError, const char* path) { throw CFileException(osError, path); }

void AfxThrowResourceException() { throw CResourceException(); }

void AfxThrowUserException() { throw CUserException(); }

CaughtExceptionKind ClassifyCaughtException() noexcept {
  std::exception_ptr caught = std::current_exception();
  // Outside a handler there is no current exception, and rethrow_exception must not be given a
  // null pointer.
  if (!caught) return CaughtExceptionKind::Foreign;
  try {
    // The first matching clause wins, so the CException clause must stay below the more specific
    // ones.
    std::rethrow_exception(caught);
  } catch (const CMemoryException&) {
    return CaughtExceptionKind::Memory;
  } catch (const std::bad_alloc&) {
    return CaughtExceptionKind::Memory;
  } catch (const CFileException&) {
    return CaughtExceptionKind::File;
  } catch (const CResourceException&) {
    return CaughtExceptionKind::Resource;
  } catch (const CUserException&) {
    return CaughtExceptionKind::User;
  } catch (const CException&) {
    return CaughtExceptionKind::OtherFramework;
  } catch (...) {
    return CaughtExceptionKind::Foreign;
  }
}

int ExportErrorCodeOf(CaughtExceptionKind kind) {
  for (const KindCode& entry : kExportCodes) {
    if (entry.kind == kind) return entry.code;
  }
  // A kind without a row gets the same code as Foreign.
  return -10006;
}

int ExportErrorCodeForCaughtException() noexcept {
  return ExportErrorCodeOf(ClassifyCaughtException());
}
