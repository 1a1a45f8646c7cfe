// Root of the framework's class family: a polymorphic base, so that objects
// held in the object arrays and maps can be deleted through a base pointer.
#pragma once

class CObject {
public:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
  virtual ~CObject() = default;
};
