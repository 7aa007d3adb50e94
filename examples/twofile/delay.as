	; void delay(unsigned int loops): busy-waits; the count arrives in w0.
	psect	text,class=CODE,delta=2,reloc=4
	global	_delay
_delay:
	cp0.w	w0
	bra	z,delay_done
delay_loop:
	dec.w	w0,w0
	bra	nz,delay_loop
delay_done:
	return
	end
