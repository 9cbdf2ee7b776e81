#include "footswitch/serial_link.h"

char ComPortName[5] = {'C', 'O', 'M', '1', '\0'};
char &PortDigit = ComPortName[3];
std::uint8_t PortFailed = 0;
unsigned char RxBuffer[151] = {};
std::uint32_t BytesRead = 0;
const std::uint32_t ReadTimeoutMs = 1;
