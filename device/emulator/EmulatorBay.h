// A bay of emulated units: every sub-folder of the bay's folder is one attached unit, keeping its
// file there as "--unit emulator:DIR" does. A folder made is a unit plugged in; a folder removed
// (or renamed away) is a unit pulled out. Names beginning with "." are not units, so a unit can be
// prepared beside the others and renamed into place in one step.
//
// Each unit's faults are the bay's own (TESSMARK_UNIT_FAULT) followed by the list in its file
// "fault", read again at every open; a list that cannot be read makes that unit refuse every open
// and is named in its listing.
#pragma once
#include <string>

#include "device/UnitBay.h"
#include "device/emulator/UnitEmulator.h"

class EmulatorBay final : public UnitBay {
  public:
    static constexpr char kPrefix[] = "emulator-bay:";
    static constexpr char kFaultFile[] = "fault";

    EmulatorBay(std::string folder, UnitFaults faults = {});

    int List(std::vector<AttachedUnit>& units) override;
    void WaitForChange(uint32_t timeoutMs) override;
    int Open(const std::string& id, std::unique_ptr<UnitPort>& port) override;
    std::string Problem() const override { return problem_; }

    // The unit's id for a sub-folder name: "emulator-bay:DIR/NAME".
    std::string IdOf(const std::string& name) const;

  private:
    // The faults of the unit in sub-folder name; false and the reason when its list is bad.
    bool FaultsOf(const std::string& name, UnitFaults& faults, std::string& problem) const;

    std::string folder_;  // as given, without a closing separator
    UnitFaults faults_;
    std::string problem_;
};
