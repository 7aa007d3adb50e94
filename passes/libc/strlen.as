	; size_t strlen(const char *s): w0 s, result in w0
	psect	text,class=CODE,delta=2,reloc=4
	global	_strlen
_strlen:
	mov.w	w0,w1
strlen_loop:
	cp0.b	[w1++]
	bra	nz,strlen_loop
	sub.w	w1,w0,w0
	dec.w	w0,w0
	return
	end
