// Faults of the seam with no call of their own, one line each:
//
//   SEAM_EXTRA(id, "name")
//
// The non-throwing operator new gives back null (the objects the toolkit
// and the driver create).
SEAM_EXTRA(New, "new")
// The transfer succeeds but moves only half of the bytes asked for (at
// least one fewer).
SEAM_EXTRA(WriteFileShort, "WriteFile.short")
SEAM_EXTRA(ReadFileShort, "ReadFile.short")
