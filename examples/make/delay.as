#include "board.h"
	; void delay(unsigned int loops): busy-waits; the count arrives in w0
	; (DELAY_LOOPS from board.h when it is 0).
	psect	text,class=CODE,delta=2,reloc=4
	global	_delay
_delay:
	cp0.w	w0
	bra	nz,delay_loop
	mov	#DELAY_LOOPS,w0
delay_loop:
	dec.w	w0,w0
	bra	nz,delay_loop
	return
	end
