// Colour mixers: a 3 x 3 matrix applied to three colour planes, optionally
// after adding a fourth plane to each.
#pragma once

#include "LumoKernelTable.h"

LumoSig<Lumo3VcMixerFn> Lumo3VcMixer;
LumoSig<LumoVcAdd3VcMixerFn> LumoVcAdd3VcMixer;
