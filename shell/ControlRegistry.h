// Every library's control classes, registered with the control factory once
// at start-up, plus the shell's own tab entry.
#pragma once

void RegisterOwnControls();
