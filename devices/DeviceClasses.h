// Registers the device pages with the control factory: under the factory
// name a page class is known by, and under the skin name the page layouts
// use (which the main window's builder callback resolves through the
// factory).
#pragma once

void RegisterDeviceClasses();
