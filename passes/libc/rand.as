	; int rand(void), void srand(unsigned int seed): a 16-bit linear
	; congruential generator whose state lives in bss.
	psect	bss,space=1,class=XDATA
rand_state:
	ds	2
	psect	text,class=CODE,delta=2,reloc=4
	global	_rand,_srand
_srand:
	mov.w	w0,rand_state
	return
_rand:
	mov.w	rand_state,w0
	mov.w	#25173,w1
	mul.uu	w0,w1,w2
	mov.w	#13849,w0
	add.w	w2,w0,w0
	mov.w	w0,rand_state
	lsr.w	w0,#1,w0
	return
	end
