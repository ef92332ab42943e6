// tessmark-cli: the engine of Tessmark on the command line. The commands and the front door that
// reads their lines are in the tm_cli library (cli/CommandTable.h).
#include <csignal>

#include "base/Interruption.h"
#include "cli/CliCommon.h"
#include "cli/CommandTable.h"

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader that went away is a write error the run reports (exit 1), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // SIGINT, SIGTERM, SIGHUP (Ctrl+C, Ctrl+Break, the console closed): the run stops at its next
    // safe point, removes what it made and exits 128 + the signal.
    hxw::InstallInterruptionHandlers();
    return RunCli(argc, Utf8Arguments(argc, argv));
}
