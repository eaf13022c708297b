// The updater's whole run: ask, find the game, write the payloads, report.
#pragma once

#include "updater/update_status.h"

// Runs the update and returns the process's exit code, 0 on every path.
int RunUpdate();
