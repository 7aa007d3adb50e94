#include "hal.h"
static int tx_pin = UART_TX_PIN;
void uart_send(int c) { tx_pin = c; }
