// Transcendental kernels: logarithms, powers and roots, scalar forms only.
#pragma once

#include "LumoKernelTable.h"

LumoSig<LumoVcFn> LumoLog, Lumo10Pow, Lumo4thRoot, Lumo4thPower;
LumoSig<LumoVcVcFn> LumoVcDivLog;
LumoSig<LumoScVcFn> LumoPow;
