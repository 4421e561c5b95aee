// The device lock: one copy of the program per device folder.
//
// Two copies on one folder would both accept the same pack (and both write
// it). The first copy holds the lock file in the folder open with no sharing
// for as long as it runs; the system lets go of it when the process ends,
// however it ends, so no lock left behind ever blocks a restart. The lock
// file, ostrascan.lock beside the data files, stays in the folder and holds
// nothing.
#pragma once

// Takes the device lock for the rest of the process. 1 when this copy holds
// it, or when the folder cannot hold a lock file at all (read-only storage:
// nothing can be written there either); 0 after the notice "Ostrascan is
// already running on this device." when another copy holds it. Nothing but
// the lock file is opened, and a refused copy writes nothing.
int TakeDeviceLock(void);
