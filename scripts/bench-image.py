#!/usr/bin/env python3
"""Writes DIR/DATA.bin and DIR/DATA1.bin for the station's benchmark: BLOCKS blocks of 512 random
bytes from a fixed seed (a file of one byte value throughout would be refused as blank), FW version
1.5 (the first byte). Usage: bench-image.py DIR BLOCKS"""
import pathlib
import random
import sys

folder, blocks = pathlib.Path(sys.argv[1]), int(sys.argv[2])
random.seed(2026)
image = bytearray(random.getrandbits(8) for _ in range(blocks * 512))
image[0] = 5
folder.mkdir(parents=True, exist_ok=True)
for name in ("DATA.bin", "DATA1.bin"):
    (folder / name).write_bytes(image)
