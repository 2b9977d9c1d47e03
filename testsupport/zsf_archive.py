#!/usr/bin/python3
"""An independent writer and reader of the directory archive, the peer of the client's own.

  zsf_archive.py pack <folder> <archive>     packs every file below <folder>
  zsf_archive.py unpack <archive> <folder>   unpacks into <folder>; prints the entry count
  zsf_archive.py list <archive>              prints "<path>|<inflated size>" per entry

Layout: byte 3, "zsf", version 1, the list length (uint32 LE), the GBK list of
"<path with backslashes>|<compressed size>" CR LF lines, then one zlib stream per entry.
"""
import os
import struct
import sys
import zlib


def pack(folder, archive):
    lines, data = [], []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(root, name)
            relative = os.path.relpath(full, folder).replace(os.sep, "\\")
            with open(full, "rb") as f:
                stream = zlib.compress(f.read(), 9)
            lines.append(relative.encode("gbk") + b"|" + str(len(stream)).encode() + b"\r\n")
            data.append(stream)
    listing = b"".join(lines)
    with open(archive, "wb") as f:
        f.write(b"\x03zsf\x01" + struct.pack("<I", len(listing)) + listing + b"".join(data))


def entries(archive):
    with open(archive, "rb") as f:
        raw = f.read()
    if raw[:5] != b"\x03zsf\x01":
        raise SystemExit("not a directory archive")
    (length,) = struct.unpack("<I", raw[5:9])
    listing = raw[9:9 + length].decode("gbk")
    offset = 9 + length
    for line in listing.split("\r\n")[:-1]:
        path, size = line.split("|", 1)
        size = int(size)
        yield path, zlib.decompress(raw[offset:offset + size])
        offset += size


def unpack(archive, folder):
    count = 0
    for path, content in entries(archive):
        target = os.path.join(folder, *path.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(content)
        count += 1
    print(count)


def main():
    command = sys.argv[1]
    if command == "pack":
        pack(sys.argv[2], sys.argv[3])
    elif command == "unpack":
        unpack(sys.argv[2], sys.argv[3])
    elif command == "list":
        for path, content in entries(sys.argv[2]):
            sys.stdout.buffer.write(path.encode("utf-8") + b"|" + str(len(content)).encode() + b"\n")


main()
