// Registers the feature panels with the control factory and installs the
// panel calls the page base makes (the panels sit above it).
#pragma once

void RegisterPanelClasses();
