; An assembler source of the program.
	psect	text,class=CODE,delta=2,reloc=4
	global	_idle
_idle:
	nop
	return
