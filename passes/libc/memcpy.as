	; void *memcpy(void *dest, const void *src, size_t n): w0 dest, w1 src, w2 n
	psect	text,class=CODE,delta=2,reloc=4
	global	_memcpy
_memcpy:
	mov.w	w0,w3
	cp0.w	w2
	bra	z,memcpy_done
	dec.w	w2,w2
	repeat	w2
	mov.b	[w1++],[w3++]
memcpy_done:
	return
	end
