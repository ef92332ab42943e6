// Drives the system's bay (MakeSystemUnitBay: Fenlink's in x86_64 programs, Dorlink's one unit
// in i686 ones) over the emulated transport DLL beside it, for tests/e2e/test_bays_wine.sh:
//   bay_check list            prints "ID product XXXX" per attached unit
//   bay_check download FILE   downloads FILE to every attached unit at once, one thread and one
//                             link per unit; prints "ID 0xCODE" per unit, exits 1 unless all
//                             gave 0
//   bay_check watch SECONDS   prints "units: ID ..." at the start and each time the list changes,
//                             until a file "stop" appears in the current folder or SECONDS pass
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/File.h"
#include "base/Progress.h"
#include "device/UnitBay.h"
#include "device/win32/SystemPort.h"
#include "device/DeviceOps.h"

namespace {
std::vector<AttachedUnit> List(UnitBay& bay) {
    std::vector<AttachedUnit> units;
    if (bay.List(units) != PortOk) std::printf("list failed: %s\n", bay.Problem().c_str());
    return units;
}

std::string Line(const std::vector<AttachedUnit>& units) {
    std::string line = "units:";
    for (const auto& u : units) line += " " + u.Id;
    return line;
}

int Download(UnitBay& bay, const std::string& file) {
    const auto units = List(bay);
    std::vector<uint32_t> results(units.size(), 0);
    std::vector<std::thread> workers;
    for (size_t i = 0; i < units.size(); ++i)
        workers.emplace_back([&, i] {
            std::unique_ptr<UnitPort> port;
            if (bay.Open(units[i].Id, port) != PortOk) {
                results[i] = 0x4000;
                return;
            }
            SharedState state;
            LinkState link;
            DeviceOps engine(state, link);
            engine.SetUnitPort(port.get());
            NullProgress progress;
            const size_t cut = file.find_last_of("\\/");
            results[i] = engine.DownloadFile(file, cut == std::string::npos ? file : file.substr(cut + 1), progress);
        });
    for (auto& w : workers) w.join();
    bool all = !units.empty();
    for (size_t i = 0; i < units.size(); ++i) {
        std::printf("%s 0x%04X\n", units[i].Id.c_str(), unsigned(results[i]));
        all = all && results[i] == 0;
    }
    return all ? 0 : 1;
}

int Watch(UnitBay& bay, int seconds) {
    const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds) * 1000;
    std::string last = Line(List(bay));
    std::printf("%s\n", last.c_str());
    std::fflush(stdout);
    while (GetTickCount64() < end && hxw::KindOf("stop") == hxw::PathKind::Missing) {
        bay.WaitForChange(500);
        const std::string now = Line(List(bay));
        if (now != last) {
            std::printf("%s\n", now.c_str());
            std::fflush(stdout);
            last = now;
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<UnitBay> bay = MakeSystemUnitBay();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && argc == 2) {
        for (const auto& u : List(*bay)) std::printf("%s product %04X\n", u.Id.c_str(), unsigned(u.ProductId));
        return 0;
    }
    if (command == "download" && argc == 3) return Download(*bay, argv[2]);
    if (command == "watch" && argc == 3) return Watch(*bay, std::atoi(argv[2]));
    std::fprintf(stderr, "usage: bay_check list | download FILE | watch SECONDS\n");
    return 2;
}
