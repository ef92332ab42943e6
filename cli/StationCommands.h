// Several units from the command line: the device commands on more than one unit at once
// (--unit given more than once, --unit all, --unit emulator-bay:DIR), and the station command,
// which waits for units and programs each as it appears. Both drive station/.
#pragma once
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/CommandTable.h"
#include "station/Station.h"

// Every value of --unit, in the order given.
std::vector<std::string> UnitValues(const CliArgs& args);
// Whether the values name several units: more than one, "all", or a bay.
bool NamesSeveralUnits(const std::vector<std::string>& values);
// Runs the job on every unit the values name, all at once, with a line and bar per unit on the
// terminal and a table at the end; with --json the report's "units" array holds one object per
// unit. Exit 0 only when every unit succeeded.
int RunOnUnits(const CliArgs& args, const std::vector<std::string>& values, StationJob job);

extern const CliCommandEntry kStationCommand;
