// Registers the update subsystem's control classes with the control
// factory, under the names skins use.
#pragma once

void RegisterUpdateClasses();
