#!/usr/bin/env python3
"""Writes stand-in firmware and preset images for the test build of ampbridge.

Firmware images have the exact sizes of the maker's images and start like a
Cortex-M program (initial stack pointer, then a Thumb reset address); the
rest is deterministic filler. The audio interface's image is a TL image: a
program whose metadata block (header, a name, the flash and image base
addresses) names its DFU target and sits after the vector table, and the
CRC-32 of all bytes before it in its last four. Beside it go two images of the same size the bootloader or
the loader must refuse: one with a bit flipped after its CRC was taken, and
one built for another target. Preset banks are zip archives of 100 deflated
JSON presets, "99.preset" stored first, padded to the exact size.
"""
import json
import random
import struct
import sys
import zipfile
import zlib
from pathlib import Path

FIRMWARE = {
    "halbrin-ltx-application.bin": 1946172,
    "halbrin-ltx-footswitch.bin": 73472,
    "halbrin-micro-plus-application.bin": 1916248,
    "brisavel-ii-application.bin": 1414744,
}
# TL images: name -> (size, DFU target, damaged after the CRC was taken).
TL_FIRMWARE = {
    "pellor-io-firmware.bin": (375496, 0, False),
    "pellor-io-firmware-damaged.bin": (375496, 0, True),
    "pellor-io-firmware-target1.bin": (375496, 1, False),
}
TL_HEADER_SIZE = 60
TL_BLOCK_OFFSET = 0x200  # after the vector table, on a 4-byte boundary as readers require
TL_HEADER_MAGIC = 0xE1BEADDE
TL_ITEM_MAGIC = 0xE2BEADDE
TL_TAG = b"TL#IMG#METADATA#"
TL_FLAG_CRC = 0x0013  # bit 0: the CRC must be verified at load
ITEM_STRING1, ITEM_FLASH_BASE, ITEM_IMAGE_BASE = 1, 20, 21
TYPE_STRING, TYPE_UINT32 = 1, 3
PRESETS = {
    "halbrin-ltx-presets.zip": (82845, "halbrin-ltx"),
    "halbrin-micro-plus-presets.zip": (85039, "halbrin-micro-plus"),
}


def firmware(size, seed):
    rng = random.Random(seed)
    head = struct.pack("<II", 0x20020000, 0x08004001 + 8 * (seed % 16))
    return head + bytes(rng.getrandbits(8) for _ in range(size - len(head)))


def tl_item(item_id, value_type, value):
    return struct.pack("<HHIIHH", 16, 1, TL_ITEM_MAGIC, 16 + len(value), item_id, value_type) + value


def tl_image(size, target, damaged, seed):
    """A TL image of `size` bytes (a multiple of 4) for the DFU target."""
    if size % 4:
        sys.exit(f"a TL image carrying a CRC has a size divisible by 4, not {size}")
    items = (tl_item(ITEM_STRING1, TYPE_STRING, b"Pellor I/O application\0\0")
             + tl_item(ITEM_FLASH_BASE, TYPE_UINT32, struct.pack("<I", 0x08000000))
             + tl_item(ITEM_IMAGE_BASE, TYPE_UINT32, struct.pack("<I", 0x08004000)))
    metadata_size = TL_HEADER_SIZE + len(items)
    covered = size - 4
    header = (struct.pack("<HHI", TL_HEADER_SIZE, 1, TL_HEADER_MAGIC) + TL_TAG
              + struct.pack("<IHBB", metadata_size, TL_FLAG_CRC, 0, target)
              + struct.pack("<II", 0, 0) + struct.pack("<HHHH", 0x0104, 0, 0, 0)
              + struct.pack("<QHH", covered, 0, 4))
    assert len(header) == TL_HEADER_SIZE and metadata_size % 4 == 0
    program = firmware(covered, seed)
    block = header + items
    body = program[:TL_BLOCK_OFFSET] + block + program[TL_BLOCK_OFFSET + len(block):]
    image = bytearray(body + struct.pack("<I", zlib.crc32(body)))
    if damaged:
        image[covered // 2] ^= 0x10
    return bytes(image)


def preset(number, product, rng):
    return json.dumps({
        "product_id": product,
        "name": f"Preset {number:02d}",
        "parameters": {f"p{k:02d}": round(rng.uniform(0, 10), 2) for k in range(48)},
    }, indent=1).encode()


def write_bank(path, product, extras):
    rng = random.Random(product)
    names = ["99"] + [f"{n:02d}" for n in range(99)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for position, name in enumerate(names):
            info = zipfile.ZipInfo(f"{name}.preset", date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if position < len(extras):
                info.extra = extras[position]
            archive.writestr(info, preset(int(name), product, rng))
        

def bank(path, size, product):
    # Readers look for the end record near the end, so the archive is padded
    # with unknown extra fields (kept in the local and the central header)
    # rather than a long comment.
    write_bank(path, product, [])
    pad = size - path.stat().st_size
    if pad < 0:
        sys.exit(f"{path.name}: {path.stat().st_size} bytes is over {size}")
    extras = []
    while pad >= 10:
        data = min((pad - (pad % 2)) // 2 - 4, 60000)
        extras.append(struct.pack("<HH", 0x6750, data) + b"\0" * data)
        pad -= 2 * (4 + data)
    write_bank(path, product, extras)
    if pad:
        with zipfile.ZipFile(path, "a") as archive:
            archive.comment = b" " * pad
    if path.stat().st_size != size:
        sys.exit(f"{path.name}: {path.stat().st_size} bytes, wanted {size}")


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for seed, (name, size) in enumerate(FIRMWARE.items()):
        (out / name).write_bytes(firmware(size, seed))
    for name, (size, target, damaged) in TL_FIRMWARE.items():
        (out / name).write_bytes(tl_image(size, target, damaged, 4))
    for name, (size, product) in PRESETS.items():
        bank(out / name, size, product)


if __name__ == "__main__":
    main()
