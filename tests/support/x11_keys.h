#pragma once

// True when the X server of this application holds Page Down down
// (XQueryKeymap); false when it is up or there is no X display.
bool pageDownHeldOnDisplay();

