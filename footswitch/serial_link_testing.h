#pragma once

// What tests and benches may set in the serial link's state beyond what the
// program's own operations in serial_link.h set. The program never calls these.

// Sets or clears PortFailed as a failed open or read would, without a device:
// with it set, the start-up step opens no serial device and the detector,
// reads and probes leave the port alone.
void setPortFailedForTesting(bool failed);
