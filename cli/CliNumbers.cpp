// Strict number arguments of the command line (the window keeps its lenient reading).
#include "cli/CliCommon.h"

bool ParseStrictHexArg(const std::string& option, const std::string& text, uint32_t max, uint32_t& value,
                       std::string& problem) {
    // value is written only on success; on failure it is left untouched and problem gets the
    // option's name in front, as in "--end: '1G00' is not a hexadecimal number".
    const std::string reason = StrictHexProblem(text, max, &value);
    if (reason.empty()) return true;
    problem = option + ": " + reason;
    return false;
}

std::string StrictHexProblem(const std::string& text, uint32_t max, uint32_t* value) {
    size_t i = 0;
    // A prefix counts only when digits follow it: "0x" alone is read as digits and refused at the
    // 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    // Because of the length rule above, only empty text reaches this refusal.
    if (i == text.size()) return "'" + text + "' is not a hexadecimal number";
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return "'" + text + "' is not a hexadecimal number";
        v = (v << 4) | static_cast<uint64_t>(d);
        // The bound is checked after every digit, so v never exceeds max before the next shift and
        // the 64-bit value cannot overflow. With max FFFF, "10000" is refused at its fifth digit.
        if (v > max) {
            char limit[16];
            std::snprintf(limit, sizeof limit, "%X", static_cast<unsigned>(max));
            return "'" + text + "' is above the largest value, " + limit;
        }
    }
    if (value) *value = static_cast<uint32_t>(v);
    return {};
}
