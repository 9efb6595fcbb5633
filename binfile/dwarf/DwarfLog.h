// DwarfLog: the dump log of the DWARF reader, "/tmp/d2.out", written only
// while DwarfDumpSwitch is set. A debugging aid; nothing reads it back.
#pragma once

// printf-style line into the log; opens (truncating) the log on first use.
// Does nothing while the dump switch is clear; a log that cannot be made
// costs only this line.
void DwarfLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Closes the log when it is open (at the end of every DwarfMain call).
void DwarfLogClose();
// Where the log goes; null restores "/tmp/d2.out". For tests, which must
// not write the one shared log.
void DwarfLogSetPath(const char *path);
