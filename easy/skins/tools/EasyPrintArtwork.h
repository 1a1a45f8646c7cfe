// The print preview's background and button pictures (see EasyPrintArtwork.cpp).
#pragma once

#include <string>

// Writes them into the folder (ending in '/'); false when one cannot be written.
bool WriteEasyPrintArtwork(const std::string& folder);
