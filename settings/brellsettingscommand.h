#pragma once

class QCoreApplication;

// Whether the arguments ask for what runs without a window: --dnd, --missed,
// --help or --version.
bool brellSettingsCommandWanted(int argc, char **argv);
// Runs it, without a display: one line of result on standard output, exit
// status 0 for done, 1 for failed, 2 for bad use (with the usage line).
int runBrellSettingsCommand(QCoreApplication &app);
