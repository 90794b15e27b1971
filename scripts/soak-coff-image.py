#!/usr/bin/env python3
"""Writes a small COFF file for the fault soak and prints "<pages> <crc>".

usage: soak-coff-image.py [--update] SEED FILE
       soak-coff-image.py --each FOLDER SEED...

The file holds one loadable section of 400 words at 0x1000 whose words come
from SEED, so each run programs an image of its own.  400 words span two
512-byte flash pages; the rest of the second page is erased flash (0xFF),
which the CRC covers as turbinectl and the bootloader do.  The CRC is
CRC-16/ARC of the padded image, computed here and not taken from turbinectl,
so that the soak compares the bootloader against an independent figure.

With --update the section is 1024 words, four pages: the plain image's two
pages as the flash holds them (its 400 words, then erased words 0xFFFF to
the end of the second page), then two pages more from SEED.  Over a flash
that holds the plain image, boot update writes only those two and leaves the
plain image's pages as they are, so the soak can judge both steps.

With --each, both images of every SEED are written into FOLDER as
image-SEED.coff and update-SEED.coff, and one line per seed is printed:
"SEED <pages> <crc> <update pages> <update crc>".  One process for all the
runs of a soak job: starting Python took most of a virtual run's time.
"""
import struct
import sys

LOAD_ADDRESS = 0x1000  # words; the lowest address turbinectl programs
WORDS = 400
UPDATE_PAGES = 4
PAGE_BYTES = 512
TARGET_ID = 146  # the inverter's processor


def crc16_arc_byte(value):
    for _ in range(8):
        value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return value


# CRC-16/ARC a byte at a time (reflected polynomial 0xA001, initial 0).
CRC16_ARC_TABLE = [crc16_arc_byte(value) for value in range(256)]


def crc16_arc(data):
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ CRC16_ARC_TABLE[(crc ^ byte) & 0xFF]
    return crc


def section_words(seed, count):
    # A 32-bit linear congruential sequence: cheap, and different per seed.
    state = (seed * 2654435761 + 1) & 0xFFFFFFFF
    words = []
    for _ in range(count):
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        words.append(state >> 16)
    return words


def coff_file(data):
    # 22-byte file header, a 28-byte optional header, one 40-byte section
    # header, then the raw data; all little-endian, addresses and sizes in words.
    file_header = struct.pack("<HHIIIHHH", 0x00C2, 1, 0, 0, 0, 28, 0, TARGET_ID)
    optional_header = bytes(28)
    raw_offset = len(file_header) + len(optional_header) + 40
    section_header = struct.pack("<8sIIIIIIHHHBB", b".text", LOAD_ADDRESS, LOAD_ADDRESS,
                                 len(data) // 2, raw_offset, 0, 0, 0, 0, 0, 0, 0)
    return file_header + optional_header + section_header + data


def image_words(seed, update):
    words = section_words(seed, WORDS)
    if update:
        # The plain image's pages, then the sequence continued: the first
        # 400 words are the same whatever the length asked.
        page_words = PAGE_BYTES // 2
        padded = (WORDS + page_words - 1) // page_words * page_words
        more = section_words(seed, WORDS + UPDATE_PAGES * page_words - padded)[WORDS:]
        words = words + [0xFFFF] * (padded - WORDS) + more
    return words


def write_image(seed, update, path):
    """Writes the image and returns its page count and CRC."""
    words = image_words(seed, update)
    data = struct.pack("<%dH" % len(words), *words)
    with open(path, "wb") as out:
        out.write(coff_file(data))
    pages = (len(data) + PAGE_BYTES - 1) // PAGE_BYTES
    image = data + b"\xff" * (pages * PAGE_BYTES - len(data))
    return pages, crc16_arc(image)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--each"]:
        if len(args) < 2:
            sys.exit("usage: soak-coff-image.py --each FOLDER SEED...")
        folder = args[1]
        for seed_text in args[2:]:
            seed = int(seed_text)
            pages, crc = write_image(seed, False, "%s/image-%d.coff" % (folder, seed))
            update_pages, update_crc = write_image(seed, True, "%s/update-%d.coff" % (folder, seed))
            print(seed, pages, crc, update_pages, update_crc)
        return
    update = args[:1] == ["--update"]
    if update:
        args = args[1:]
    if len(args) != 2:
        sys.exit("usage: soak-coff-image.py [--update] SEED FILE")
    print(*write_image(int(args[0]), update, args[1]))


if __name__ == "__main__":
    main()
