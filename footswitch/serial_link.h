#pragma once

#include <cstdint>

// The port name handed to the open call: "COM" followed by the port digit.
extern char ComPortName[5];
// The port digit, the fourth character of ComPortName: '0' no port, '1'..'4'.
extern char &PortDigit;
// Set when opening or reading the port failed; stops the detector.
extern std::uint8_t PortFailed;
// Each read puts its one byte in byte 0.
extern unsigned char RxBuffer[151];
// Written by each read, never looked at.
extern std::uint32_t BytesRead;
// Read time-out in milliseconds.
extern const std::uint32_t ReadTimeoutMs;
