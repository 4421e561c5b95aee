// The Loading Report lock: while the form is open the program holds
// report.lock in the device folder with no sharing, so that a host can ask,
// without waiting, whether it may replace LR.TXT or LR.PRV (docs/files.md,
// "report.lock"). A host holding it keeps the form from opening meanwhile.
#pragma once

// Takes the lock as the form opens, before LR.TXT is read. 1 held; 0 after
// the notice "Loading Report is being updated by the host. Try again in a
// moment." when another process holds it, or "Loading Report cannot lock
// report.lock: <reason>." when it cannot be held: the form must not open.
int TakeReportLock(void);

// Lets go of the lock (the form has closed). Harmless when not held.
void ReleaseReportLock(void);
