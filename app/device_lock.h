// The device lock: one copy of the program per device folder.
//
// Two copies on one folder would both accept the same pack (and both write
// it). The first copy holds the device folder for as long as it runs
// (HoldFolderAlone: a lock on the folder itself, or on Windows the lock file
// ostrascan.lock beside the data files kept open with no sharing), so that
// nothing done in the folder lets a second copy in; the system lets go of it
// when the process ends, however it ends, so no lock left behind ever blocks
// a restart.
#pragma once

// Takes the device lock for the rest of the process. 1 when this copy holds
// it; 0 after the notice "Ostrascan is already running on this device." when
// another copy holds it, or "Ostrascan cannot lock this device folder:
// access denied." (or another reason) when it cannot be held: a copy that
// runs without the lock could run twice. Nothing but the folder (or its lock
// file) is opened, and a refused copy writes nothing.
int TakeDeviceLock(void);
