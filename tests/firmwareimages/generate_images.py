#!/usr/bin/env python3
"""Writes stand-in firmware and preset images for the test build of ampbridge.

Firmware images have the exact sizes of the maker's images and start like a
Cortex-M program (initial stack pointer, then a Thumb reset address); the
rest is deterministic filler. The audio interface's image is a TL image for
its main target, as its model names that format: a metadata block asking for
its CRC, the standard CRC-32 in its last four bytes. Preset banks are zip
archives of 100 deflated JSON presets, "99.preset" stored first, padded to the
exact size.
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
    "pellor-io-firmware.bin": 375496,
}
# TL images: (target type id, DFU target id) that the metadata names.
TL_TARGETS = {
    "pellor-io-firmware.bin": (0, 0),
}
# After the vector table, on a 4-byte boundary as the reader requires.
TL_BLOCK_OFFSET = 0x200
TL_HEADER_SIZE = 60
PRESETS = {
    "halbrin-ltx-presets.zip": (82845, "halbrin-ltx"),
    "halbrin-micro-plus-presets.zip": (85039, "halbrin-micro-plus"),
}


def firmware(size, seed):
    rng = random.Random(seed)
    head = struct.pack("<II", 0x20020000, 0x08004001 + 8 * (seed % 16))
    return head + bytes(rng.getrandbits(8) for _ in range(size - len(head)))


def tl_header(covered, target_type, target_id):
    """The 60-byte metadata header of a TL image whose CRC follows the
    covered bytes directly (no padding)."""
    return struct.pack(
        "<HHI16sIHBBIIHHHHQHH",
        TL_HEADER_SIZE, 1, 0xE1BEADDE, b"TL#IMG#METADATA#", TL_HEADER_SIZE,
        0x0001,  # the CRC must be verified at load
        target_type, target_id,
        0, 0, 1, 0, 0, 0,
        covered, 0, 4)


def tl_image(program, target_type, target_id):
    """The program's bytes with a metadata block placed in them and the CRC
    over all but the last four bytes written into those; the size stays."""
    if len(program) % 4 or len(program) < TL_BLOCK_OFFSET + TL_HEADER_SIZE + 4:
        sys.exit("a TL image needs a size that is a multiple of 4 and room for its block")
    covered = len(program) - 4
    header = tl_header(covered, target_type, target_id)
    body = (program[:TL_BLOCK_OFFSET] + header + program[TL_BLOCK_OFFSET + len(header):covered])
    return body + struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)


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
        image = firmware(size, seed)
        if name in TL_TARGETS:
            image = tl_image(image, *TL_TARGETS[name])
        (out / name).write_bytes(image)
    for name, (size, product) in PRESETS.items():
        bank(out / name, size, product)


if __name__ == "__main__":
    main()
