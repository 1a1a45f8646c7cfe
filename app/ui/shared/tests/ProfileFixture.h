// A colour profile file for the tests of the dialogs that load a monitor
// profile: the 128-byte header of the device class ("mntr", "scnr" ...)
// and an empty tag table, enough for the profile check to tell a monitor
// profile from another device's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TestHome.h"

inline void WriteProfile(const std::string& path, const char deviceClass[5]) {
  Bytes bytes(132, 0);
  auto put = [&bytes](size_t at, const char* text) {
    for (size_t i = 0; i < 4; ++i) bytes[at + i] = uint8_t(text[i]);
  };
  bytes[3] = 132;  // size, big-endian
  bytes[8] = 2;    // version 2.1
  bytes[9] = 0x10;
  put(12, deviceClass);
  put(16, "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  WriteFileBytes(path, bytes);
}
