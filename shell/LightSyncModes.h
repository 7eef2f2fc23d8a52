// Which light mode of each device kind shows which light-synchronisation
// type, and back: the "same mode for all devices" choice takes the current
// device's mode to a type and gives every device its own mode of that type.
#pragma once

// The type (LightSyncType) of a kind's light mode; -1 when the mode has
// none, or the kind is none of keyboard, mouse, mouse pad and headset.
int SyncTypeOfMode(int kind, int mode);
// The kind's light mode of a type; -1 for a kind or type without one.
int ModeOfSyncType(int kind, int type);
