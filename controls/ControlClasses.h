// Registers the custom controls with the control factory, under the names
// skins and composite panels use (the builder also finds "SelectPanel" and
// the like through them).
#pragma once

void RegisterControlClasses();
