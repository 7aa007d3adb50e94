#!/usr/bin/env python3
"""Linker maps of a chosen size, in the layout the driver's map reader takes.

    make_map.py psects LINES OUT     LINES psect lines: most in CODE, some
                                     in XDATA, a few in a class of their own
    make_map.py classes BLOCKS PSECTS OUT
                                     BLOCKS class blocks of PSECTS psects,
                                     each block a class of its own

The reader skips everything up to the header line (TOTAL ... Name ...),
takes the columns by their titles, reads one block per class (a CLASS line,
then one psect line each, then a blank line) and stops at the SEGMENTS line.
"""
import sys

PREAMBLE = """Tolvex linker V9.50

Linker command line:

-z -Mbench.map -ol.obj startup.obj main.obj

Machine type is dsPIC

"""
HEADER = "TOTAL           Name                               Link     Load   Length     Space\n"
SEGMENTS = "SEGMENTS        Name                           Load    Length   Top    Selector   Space  Class\n"


def psect_line(name, address, length):
    return "                %-30s %8X %8X %8X       0\n" % (name, address, address, length)


def write_blocks(out, blocks):
    """blocks: (class name, [psect names]) pairs."""
    out.write(PREAMBLE)
    out.write(HEADER)
    for cls, names in blocks:
        out.write("        CLASS   %s\n" % cls)
        out.writelines(psect_line(name, 0x100 + 4 * i, 4) for i, name in enumerate(names))
        out.write("\n")
    out.write(SEGMENTS)


def psect_map(out, lines):
    """A map of `lines` psect lines: 90 % CODE, 9 % XDATA, 1 % UNKNOWN."""
    unknown = lines // 100
    xdata = lines // 100 * 9
    counts = [("CODE", lines - xdata - unknown), ("XDATA", xdata), ("UNKNOWN", unknown)]
    blocks = []
    n = 0
    for cls, count in counts:
        blocks.append((cls, ["ps%07u" % i for i in range(n, n + count)]))
        n += count
    write_blocks(out, blocks)


def class_map(out, block_count, psects):
    """A map of `block_count` classes of `psects` psects each."""
    blocks = [("C%06u" % b, ["p%06u_%u" % (b, i) for i in range(psects)]) for b in range(block_count)]
    write_blocks(out, blocks)


def main(argv):
    if len(argv) == 4 and argv[1] == "psects":
        with open(argv[3], "w") as out:
            psect_map(out, int(argv[2]))
    elif len(argv) == 5 and argv[1] == "classes":
        with open(argv[4], "w") as out:
            class_map(out, int(argv[2]), int(argv[3]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
