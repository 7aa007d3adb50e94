/* Special function registers and interrupt vectors of the dsPIC30F,
 * dsPIC33F, PIC24H, PIC24F, dsPIC33E, PIC24E, dsPIC33EV and dsPIC33C
 * families, as used by the Tolvex examples. Written for this tool chain
 * from the data sheets and device linker scripts; select the chip with
 * --chip (the driver defines __dsPIC<chip>__, for a PIC24 too), and this
 * header defines TOLVEX_FAMILY_<family> for it. A chip it does not list is
 * taken as a dsPIC30F.
 *
 * The vector addresses and the page registers are those of the chip file's
 * reference figures; the timer 1, interrupt flag and port B registers of
 * the PIC24FJ GB6 and dsPIC33C parts are assumed, not checked against their
 * data sheets (marked so below). A family without a peripheral gets no name
 * for it (the dsPIC33C has no timer 2 vector). */
#ifndef TOLVEX_DSPIC_H
#define TOLVEX_DSPIC_H

#define SFR(addr) (*(volatile unsigned int *)(addr))

/* The family of the selected chip. */
#if defined(__dsPIC33FJ64GP206__) || defined(__dsPIC33FJ128GP706__) || defined(__dsPIC33FJ256GP710__) || \
    defined(__dsPIC33FJ128MC802__)
#define TOLVEX_FAMILY_33F 1
#elif defined(__dsPIC24HJ128GP506__) || defined(__dsPIC24HJ64GP502__)
#define TOLVEX_FAMILY_24H 1
#elif defined(__dsPIC24FJ128GA010__) || defined(__dsPIC24FJ256GB110__) || defined(__dsPIC24FJ64GA002__)
#define TOLVEX_FAMILY_24F 1
#elif defined(__dsPIC24FJ1024GB610__)
#define TOLVEX_FAMILY_24F_GB6 1
#elif defined(__dsPIC33EP512MU810__) || defined(__dsPIC33EP256MC506__) || defined(__dsPIC33EP128GP502__) || \
    defined(__dsPIC33EP64MC202__)
#define TOLVEX_FAMILY_33E 1
#elif defined(__dsPIC24EP512GU810__)
#define TOLVEX_FAMILY_24E 1
#elif defined(__dsPIC33EV256GM106__)
#define TOLVEX_FAMILY_33EV 1
#elif defined(__dsPIC33CK256MC005__)
#define TOLVEX_FAMILY_33C 1
#else
#define TOLVEX_FAMILY_30F 1
#endif

/* Core */
#define SR      SFR(0x0042)
#define CORCON  SFR(0x0044)

/* Page registers: TBLPAG for table reads; PSVPAG maps program memory into
 * data memory, on the parts with paged data space DSRPAG and DSWPAG. */
#if defined(TOLVEX_FAMILY_30F) || defined(TOLVEX_FAMILY_33F) || defined(TOLVEX_FAMILY_24H) || \
    defined(TOLVEX_FAMILY_24F)
#define TBLPAG  SFR(0x0032)
#define PSVPAG  SFR(0x0034)
#else
/* dsPIC33C: assumed as on the dsPIC33E. */
#define TBLPAG  SFR(0x0054)
#define DSRPAG  SFR(0x0032)
#define DSWPAG  SFR(0x0034)
#endif

/* Interrupt controller: the flags, enables and priorities of interrupts
 * 0-15. Timer 1 is interrupt 3 (its vector at 1Ah), on a dsPIC33C
 * interrupt 1 (16h). */
#if defined(TOLVEX_FAMILY_30F)
#define IFS0    SFR(0x0084)
#define IEC0    SFR(0x008C)
#define IPC0    SFR(0x0094)
#elif defined(TOLVEX_FAMILY_33F) || defined(TOLVEX_FAMILY_24H) || defined(TOLVEX_FAMILY_24F) || \
    defined(TOLVEX_FAMILY_24F_GB6)
/* PIC24FJ GB6: assumed as on the older PIC24FJ parts. */
#define IFS0    SFR(0x0084)
#define IEC0    SFR(0x0094)
#define IPC0    SFR(0x00A4)
#else
/* dsPIC33C: assumed as on the dsPIC33E. */
#define IFS0    SFR(0x0800)
#define IEC0    SFR(0x0820)
#define IPC0    SFR(0x0840)
#endif
#if defined(TOLVEX_FAMILY_33C)
#define T1IF    0x0002
#define T1IE    0x0002
#else
#define T1IF    0x0008
#define T1IE    0x0008
#endif

/* Timer 1 */
#if defined(TOLVEX_FAMILY_33C)
/* Assumed: the dsPIC33C's timer 1 registers lie further apart. */
#define T1CON   SFR(0x0100)
#define TMR1    SFR(0x0104)
#define PR1     SFR(0x010C)
#else
#define TMR1    SFR(0x0100)
#define PR1     SFR(0x0102)
#define T1CON   SFR(0x0104)
#endif
#define TON     0x8000

/* Interrupt vector addresses (for __attribute__((interrupt(...)))): the
 * traps, then external interrupt 0, timer 1, timer 2 and the UART 1
 * receiver. On a dsPIC30F, dsPIC33F, PIC24H and the older PIC24FJ parts the
 * first slot (4) is reserved; on the newer families it is the oscillator
 * fail trap. */
#if defined(TOLVEX_FAMILY_30F) || defined(TOLVEX_FAMILY_33F) || defined(TOLVEX_FAMILY_24H) || \
    defined(TOLVEX_FAMILY_24F)
#define VECTOR_OSCFAIL    0x06
#define VECTOR_ADDRERR    0x08
#define VECTOR_STACKERR   0x0A
#define VECTOR_MATHERR    0x0C
#if defined(TOLVEX_FAMILY_33F) || defined(TOLVEX_FAMILY_24H)
#define VECTOR_DMACERR    0x0E
#endif
#else
#define VECTOR_OSCFAIL    0x04
#define VECTOR_ADDRERR    0x06
#define VECTOR_STACKERR   0x0A
#define VECTOR_MATHERR    0x0C
#if defined(TOLVEX_FAMILY_24F_GB6)
#define VECTOR_NVMERR     0x08
#define VECTOR_GENERR     0x10
#else
#define VECTOR_HARDTRAP   0x08
#define VECTOR_SOFTTRAP   0x10
#if !defined(TOLVEX_FAMILY_33C)
#define VECTOR_DMACERR    0x0E
#endif
#endif
#endif

#define VECTOR_INT0   0x14
#if defined(TOLVEX_FAMILY_30F)
#define VECTOR_T1     0x1A
#define VECTOR_T2     0x20
#define VECTOR_U1RX   0x26
#elif defined(TOLVEX_FAMILY_33C)
/* No timer 2 vector. */
#define VECTOR_T1     0x16
#define VECTOR_U1RX   0x2A
#else
#define VECTOR_T1     0x1A
#define VECTOR_T2     0x22
#define VECTOR_U1RX   0x2A
#endif

/* The port of the examples' LED. */
#if defined(__dsPIC30F6014__) || defined(__dsPIC30F6014A__)
/* Port D of the 80-pin parts */
#define TRISD   SFR(0x02D2)
#define PORTD   SFR(0x02D4)
#define LATD    SFR(0x02D6)
#define LED_PORT LATD
#define LED_TRIS TRISD
#else
/* Port B on the other parts */
#if defined(TOLVEX_FAMILY_33E) || defined(TOLVEX_FAMILY_24E) || defined(TOLVEX_FAMILY_33EV) || \
    defined(TOLVEX_FAMILY_24F_GB6)
/* PIC24FJ GB6: assumed as on the dsPIC33E. */
#define TRISB   SFR(0x0E10)
#define PORTB   SFR(0x0E12)
#define LATB    SFR(0x0E14)
#elif defined(TOLVEX_FAMILY_33C)
/* Assumed. */
#define TRISB   SFR(0x0E34)
#define PORTB   SFR(0x0E38)
#define LATB    SFR(0x0E3C)
#else
#define TRISB   SFR(0x02C6)
#define PORTB   SFR(0x02C8)
#define LATB    SFR(0x02CA)
#endif
#define LED_PORT LATB
#define LED_TRIS TRISB
#endif

#endif
