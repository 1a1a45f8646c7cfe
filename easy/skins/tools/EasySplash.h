// The easy-mode program's start-up picture and icon (see EasySplash.cpp).
#pragma once

#include <string>

// Writes it as an 8-bit bitmap file; false when it cannot.
bool WriteEasySplash(const std::string& path);
// Writes the program's 32 x 32 icon; false when it cannot.
bool WriteEasyIcon(const std::string& path);
