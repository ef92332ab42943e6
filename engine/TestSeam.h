// For tests and fuzz targets only: what they may reach inside the engine that no caller of it
// may, to hold the one-walk conversions against the general passes.
#pragma once
#include "convert/ConversionOps.h"
#include "engine/HxwConverter.h"

namespace hxw::test {

struct EngineSeam {
    // The engine's conversion switches, in force from its next conversion on.
    static ConversionTuning& Tuning(HxwConverter& engine) { return engine.conversion_.tuning_; }
    // Whether the engine's last pre-scan read its source in two halves.
    static bool LastScanSplit(const HxwConverter& engine) { return engine.conversion_.lastSplit_; }
};

}  // namespace hxw::test
