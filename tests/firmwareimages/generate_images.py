#!/usr/bin/env python3
"""Writes stand-in firmware and preset images for the test build of ampbridge.

Firmware images have the exact sizes of the maker's images and start like a
Cortex-M program (initial stack pointer, then a Thumb reset address); the
rest is deterministic filler. Preset banks are zip archives of 100 deflated
JSON presets, "99.preset" stored first, padded to the exact size.
"""
import json
import random
import struct
import sys
import zipfile
from pathlib import Path

FIRMWARE = {
    "halbrin-ltx-application.bin": 1946172,
    "halbrin-ltx-footswitch.bin": 73472,
    "halbrin-micro-plus-application.bin": 1916248,
    "brisavel-ii-application.bin": 1414744,
    "pellor-io-firmware.bin": 375496,
}
PRESETS = {
    "halbrin-ltx-presets.zip": (82845, "halbrin-ltx"),
    "halbrin-micro-plus-presets.zip": (85039, "halbrin-micro-plus"),
}


def firmware(size, seed):
    rng = random.Random(seed)
    head = struct.pack("<II", 0x20020000, 0x08004001 + 8 * (seed % 16))
    return head + bytes(rng.getrandbits(8) for _ in range(size - len(head)))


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
    for name, (size, product) in PRESETS.items():
        bank(out / name, size, product)


if __name__ == "__main__":
    main()
