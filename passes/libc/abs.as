	; int abs(int n): w0 n, result in w0
	psect	text,class=CODE,delta=2,reloc=4
	global	_abs
_abs:
	btsc	w0,#15
	neg.w	w0,w0
	return
	end
