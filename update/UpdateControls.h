// The control classes of the update subsystem, registered with the control
// factory once at start-up so skins can name them.
#pragma once

void RegisterUpdateControls();
