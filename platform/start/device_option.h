// The device folder of a session: `--device DIR` on the command line, else the
// environment variable OSTRA_DEVICE, makes DIR the program's directory for
// every data file it reads and writes; without either the program's
// directory is the executable's. The scanner driver libraries always load
// from the executable's own folder.
#pragma once

// Takes "--device DIR" out of argv (argc shrinks) and sets the device folder
// it names, or the one OSTRA_DEVICE names. Result: 1 when done or when none is
// asked for, 0 after a message on standard error (no folder after the option,
// a folder that does not exist or is no folder).
int DeviceOptionTake(int* argc, char** argv);
