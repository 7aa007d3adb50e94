#!/usr/bin/env python3
"""A chip-information file of a chosen number of chips.

    make_chip_file.py CHIPS OUT

Laid out like the installation's dat/tolvex.ini: a common part, then one
section per chip with ARCH and the six memory keys, ranges written LOW-HIGH
in hexadecimal. The chips are named GEN00001, GEN00002, ... (all of one
length, so no name is the tail of another); first_chip() and last_chip(CHIPS)
are the names of the first and the last one. ranges_file writes one chip of many range lines instead.
"""
import sys

COMMON = """# Generated chip information for the driver's benchmarks.
MANUFACTURER=Microchip
COMPILER=Tolvex

"""
# Program memory ends and X RAM sizes the sections cycle through.
FLASH_ENDS = (0x1FFF, 0x3FFF, 0x7FFF, 0xBFFF, 0x17FFF, 0x2AFFF)
XDATA_SIZES = (0x200, 0x400, 0x800, 0x1000)


def chip_name(index):
    return "GEN%05u" % index


def first_chip():
    return chip_name(1)


def last_chip(chips):
    return chip_name(chips)


def section(index):
    flash = FLASH_ENDS[index % len(FLASH_ENDS)]
    x = XDATA_SIZES[index % len(XDATA_SIZES)]
    return ("[%s]\n"
            "ARCH=PIC30\n"
            "FLASH=0-%X\n"
            "XDATA=800-%X\n"
            "YDATA=%X-%X\n"
            "EEPROM=7FF000-7FFFFF\n"
            "ICD2RAM=800-84F\n"
            "ICD2ROM=800000-800FFF\n"
            "\n") % (chip_name(index), flash, 0x800 + x - 1, 0x800 + x, 0x800 + 2 * x - 1)


def chip_file(out, chips):
    out.write(COMMON)
    out.writelines(section(i) for i in range(1, chips + 1))


RANGES_CHIP = "RANGES"


def ranges_file(out, lines):
    """One chip, RANGES_CHIP, whose X memory is given in `lines` lines of
    twelve ranges each, two bytes apart, in ascending order (each range
    goes after all before it)."""
    out.write(COMMON)
    out.write("[%s]\nARCH=PIC30\nFLASH=0-17FFF\n" % RANGES_CHIP)
    for line in range(lines):
        ranges = []
        for k in range(12):
            lo = 0x800 + 4 * (12 * line + k)
            ranges.append("%X-%X" % (lo, lo + 1))
        out.write("XDATA=%s\n" % ",".join(ranges))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[2], "w") as out:
        chip_file(out, int(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
