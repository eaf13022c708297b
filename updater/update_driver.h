// The updater's whole run: ask, find the game, write the payloads, report.
#pragma once

#include "updater/update_status.h"

// Runs the update. False when nothing was done: the question was not
// answered Yes (or the updater could not start); else true, with the status
// its outcome box reported in `outcome`.
bool RunUpdate(UpdateStatus* outcome);
