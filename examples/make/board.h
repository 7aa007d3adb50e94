/* What the board around the chip asks of the program; read by C and by the
 * assembler source (preprocessed with -P). */
#ifndef BOARD_H
#define BOARD_H

#define DELAY_LOOPS 5000

#endif
