// The unit's transport of a Windows program: Dorlink's ordinal imports in a 32-bit program,
// Fenlink's named imports in a 64-bit one (never both: the two libraries share export names).
// The build compiles exactly one of DorlinkPort.cpp and FenlinkImports.cpp.
//
// MakeSystemUnitBay gives the station's bench over the same transport: Fenlink's bay holds several units
// at once; Dorlink reaches one unit only, so its bay is that one unit, "dorlink:1".
#pragma once
#include <memory>

class UnitPort;
class UnitBay;

UnitPort& SystemUnitPort();
std::unique_ptr<UnitBay> MakeSystemUnitBay();
