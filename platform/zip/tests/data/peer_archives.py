# Writes zip archives shaped unlike ours into a folder, with python3's zipfile, Info-ZIP's zip
# and 7-Zip, and prints what python3's zipfile reads in each, one line an entry:
#   <archive> <index> <name as hex of its UTF-8> <file holding the content, named by its SHA-1>
# or "<archive> error" when python3 cannot read an entry. Names stored without the UTF-8 flag
# are printed as "-" unless they are ASCII: python3 reads them as code page 437, we as GBK.
import hashlib
import io
import os
import subprocess
import sys
import zipfile

out = sys.argv[1]
os.chdir(out)
TEXT = ("纳税申报 " * 2000).encode("utf-8")
NOISE = bytes((i * 7919 + (i >> 3)) & 0xFF for i in range(100000))


def archive(name, entries, compression=zipfile.ZIP_DEFLATED, **options):
    with zipfile.ZipFile(name, "w", compression, **options) as z:
        for entry, data in entries:
            z.writestr(entry, data)


archive("stored.zip", [("a.txt", TEXT), ("b.bin", NOISE)], zipfile.ZIP_STORED)
archive("deflated-9.zip", [("a.txt", TEXT), ("b.bin", NOISE)], compresslevel=9)
archive("bzip2.zip", [("a.txt", TEXT)], zipfile.ZIP_BZIP2)
archive("lzma.zip", [("a.txt", TEXT)], zipfile.ZIP_LZMA)
archive("utf8-names.zip", [("目录/报表 2026.xls", TEXT), ("空.txt", b""), ("目录/", b"")])
archive("odd-names.zip", [("../escape.txt", b"up"), ("/absolute.txt", b"abs"),
                          ("a\\b.txt", b"backslash"), ("./dot.txt", b"dot"), ("dup.txt", b"1"),
                          ("dup.txt", b"2"), ("C:/drive.txt", b"drive")])
with zipfile.ZipFile("zip64-entries.zip", "w") as z:
    for index, data in enumerate([TEXT, NOISE]):
        with z.open("e%d" % index, "w", force_zip64=True) as f:
            f.write(data)
archive("many-entries.zip", [("n/%05d" % i, b"%d" % (i % 10)) for i in range(70000)],
        zipfile.ZIP_STORED)
with zipfile.ZipFile("commented.zip", "w") as z:
    z.writestr("a.txt", TEXT)
    z.comment = "注释".encode("utf-8") * 10000
# Written to a stream that cannot seek: each entry's sizes follow it in a data descriptor.
stream = io.BytesIO()


class Unseekable(io.RawIOBase):
    def writable(self):
        return True

    def write(self, data):
        return stream.write(data)


with zipfile.ZipFile(Unseekable(), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.txt", TEXT)
    z.writestr("b.bin", NOISE)
open("streamed.zip", "wb").write(stream.getvalue())
with open("prefixed.zip", "wb") as f:
    f.write(b"#!/bin/sh\nexit 0\n" + b"\0" * 1000 + open("deflated-9.zip", "rb").read())
# The standard tools.
os.makedirs("tree/子目录", exist_ok=True)
open("tree/子目录/数据.txt", "wb").write(TEXT)
open("tree/noise.bin", "wb").write(NOISE)
subprocess.run(["zip", "-qr", "../info-zip.zip", "."], cwd="tree", check=True)
subprocess.run(["zip", "-qr", "-P", "secret", "../info-zip-password.zip", "."], cwd="tree",
               check=True)
subprocess.run(["7z", "a", "-tzip", "-bd", "-y", "../seven-zip.zip", "."], cwd="tree", check=True,
               stdout=subprocess.DEVNULL)
subprocess.run(["7z", "a", "-tzip", "-bd", "-y", "-mcu=off", "-mcp=936", "../seven-zip-gbk.zip",
                "."], cwd="tree", check=True, stdout=subprocess.DEVNULL)
full = open("deflated-9.zip", "rb").read()
for cut in (len(full) // 3, len(full) - 30, len(full) - 1):
    open("truncated-%d.zip" % cut, "wb").write(full[:cut])

os.makedirs("content")
for name in sorted(f for f in os.listdir(".") if f.endswith(".zip")):
    lines = []
    try:
        with zipfile.ZipFile(name) as z:
            for index, info in enumerate(z.infolist()):
                data = z.read(info, pwd=b"secret")
                content = "content/" + hashlib.sha1(data).hexdigest()
                if not os.path.exists(content):
                    open(content, "wb").write(data)
                shown = info.filename if info.flag_bits & 0x800 or info.filename.isascii() else None
                lines.append("%s %d %s %s" % (name, index, shown.encode("utf-8").hex()
                                               if shown is not None else "-", content))
    except Exception:
        lines = [name + " error"]
    print("\n".join(lines))
