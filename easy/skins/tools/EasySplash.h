// The easy-mode program's start-up picture (see EasySplash.cpp).
#pragma once

#include <string>

// Writes it as an 8-bit bitmap file; false when it cannot.
bool WriteEasySplash(const std::string& path);
