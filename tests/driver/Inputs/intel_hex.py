# Reading the Intel hex files the driver's conversions write, for the test
# scripts beside this one.


def data_bytes(path):
    """Every data byte of an Intel hex file, by its address in the file (a
    program word at address a is bytes 2a to 2a+3: low, middle, high, 0)."""
    data = {}
    base = 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            count, addr, kind = int(line[1:3], 16), int(line[3:7], 16), int(line[7:9], 16)
            payload = bytes.fromhex(line[9:9 + 2 * count])
            if kind == 4:
                base = int.from_bytes(payload, 'big') << 16
            elif kind == 2:
                base = int.from_bytes(payload, 'big') << 4
            elif kind == 0:
                for i, b in enumerate(payload):
                    data[base + addr + i] = b
    return data


def program_word(path, address):
    """The program word at `address` of an Intel hex file, or None."""
    data = data_bytes(path)
    word = [data.get(address * 2 + i) for i in range(3)]
    return None if None in word else int.from_bytes(bytes(word), 'little')
