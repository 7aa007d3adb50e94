	; void *memset(void *dest, int c, size_t n): w0 dest, w1 c, w2 n
	psect	text,class=CODE,delta=2,reloc=4
	global	_memset
_memset:
	mov.w	w0,w3
	cp0.w	w2
	bra	z,memset_done
	dec.w	w2,w2
	repeat	w2
	mov.b	w1,[w3++]
memset_done:
	return
	end
