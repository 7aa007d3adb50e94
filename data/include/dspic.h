/* Special function registers of the dsPIC30F family, as used by the
 * Tolvex examples. Written for this tool chain from the data sheets'
 * register addresses; select the chip with --chip (the driver defines
 * __dsPIC<chip>__). */
#ifndef TOLVEX_DSPIC_H
#define TOLVEX_DSPIC_H

#define SFR(addr) (*(volatile unsigned int *)(addr))

/* Core */
#define SR      SFR(0x0042)
#define CORCON  SFR(0x0044)

/* Interrupt controller */
#define IFS0    SFR(0x0084)
#define IEC0    SFR(0x008C)
#define IPC0    SFR(0x0094)
#define T1IF    0x0008
#define T1IE    0x0008

/* Timer 1 */
#define TMR1    SFR(0x0100)
#define PR1     SFR(0x0102)
#define T1CON   SFR(0x0104)
#define TON     0x8000

/* Interrupt vector addresses (for __attribute__((interrupt(...)))) */
#define VECTOR_INT0   0x14
#define VECTOR_T1     0x1A
#define VECTOR_T2     0x20
#define VECTOR_U1RX   0x26

#if defined(__dsPIC30F6014__) || defined(__dsPIC30F6014A__)
/* Port D of the 80-pin parts */
#define TRISD   SFR(0x02D2)
#define PORTD   SFR(0x02D4)
#define LATD    SFR(0x02D6)
#define LED_PORT LATD
#define LED_TRIS TRISD
#else
/* Port B on the smaller parts */
#define TRISB   SFR(0x02C6)
#define PORTB   SFR(0x02C8)
#define LATB    SFR(0x02CA)
#define LED_PORT LATB
#define LED_TRIS TRISB
#endif

#endif
