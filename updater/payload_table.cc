#include "updater/payload_table.h"

// Stamps: year, month, day of week (Sunday = 0), day, hour, minute, second, ms.
const PayloadEntry kPayloadTable[kPayloadCount] = {
    {"BIN_VQS", 102, "", "PLOVIK.vqs", {2005, 12, 3, 21, 17, 51, 6, 0}},
    {"BIN_DLL1", 103, "DLL", "\\Brisel2.dll", {2005, 12, 2, 13, 10, 29, 45, 0}},
    {"BIN_DLL2", 104, "DLL", "\\Ostrel14.dll", {2005, 12, 5, 9, 14, 28, 26, 0}},
};
