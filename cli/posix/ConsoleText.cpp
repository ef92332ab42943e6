/*
 * On POSIX the separator is a UTF-8 em dash and argv is handed back unchanged.
 */
#include "cli/CliCommon.h"

const char* DetailSeparator() { return " \xE2\x80\x94 "; }  // em dash

char** Utf8Arguments(int, char** argv) { return argv; }
