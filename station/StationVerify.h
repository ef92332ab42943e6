// A unit's read-back after its download: the unit must describe the file it holds by the name
// and size sent, and its bytes read back must be the file's.
#pragma once
#include <cstdint>
#include <string>

class HxwConverter;
class Progress;

// Reads the unit's file information and its file back (into a temporary folder of its own,
// removed again whatever happens) and compares them with path. Returns the failing operation's
// code (0 when the unit answered); same says whether everything matched, verdict says how it
// ended: "verified: N bytes identical", or what differs.
uint32_t VerifyUnitFile(HxwConverter& engine, const std::string& path, const std::string& name, uint64_t size,
                        Progress& progress, bool& same, std::string& verdict);
