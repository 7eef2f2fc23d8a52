// The program's own control classes, registered with the control factory so
// that skins and composite panels can name them.
#pragma once

void RegisterOwnControls();
