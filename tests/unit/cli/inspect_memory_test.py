#!/usr/bin/env python3
"""inspect's memory does not grow with the image: a 512 MiB Normal image of alternating data and
fill pages (two million runs) is inspected by a child tessmark-cli whose peak resident memory must
stay under 32 MiB (GNU time measures it), and its map and verdict must be right. The image is made in a temporary folder
and removed afterwards.

usage: inspect_memory_test.py TESSMARK_CLI [--sanitized]
With --sanitized (an ASan build, whose memory is mostly the sanitizer's own) the peak is printed
but not held to the limit. Ends with "inspect_memory: N passed, N failed[, N skipped]"; exit
status 1 when anything failed."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])
SANITIZED = "--sanitized" in sys.argv[2:]
LIMIT_KIB = 32 * 1024
passed = failed = skipped = 0


def check(what, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok   " + what)
    else:
        failed += 1
        print("FAIL " + what + (("\n     " + detail.replace("\n", "\n     ")) if detail else ""))


def hex_record(rtype, address, data):
    b = [len(data), (address >> 8) & 0xFF, address & 0xFF, rtype] + list(data)
    return ":" + "".join("%02X" % x for x in b) + "%02X" % ((-sum(b)) & 0xFF)


def peak_of(args, work):
    """Runs the program under GNU time; its exit status, standard output and peak resident memory
    in KiB. (A child of this script would count the script's own memory from before its exec.)"""
    report = os.path.join(work, "time.txt")
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, CLI] + args, capture_output=True)
    with open(report) as f:
        lines = f.read().split()
    return p.returncode, p.stdout.decode("utf-8", "replace"), int(lines[-1]) if lines else 0


def main():
    global skipped
    work = tempfile.mkdtemp(prefix="tessmark-inspect-memory-")
    try:
        # The header comes from a conversion over 0..FF, then names 0..1FFFFFFF instead.
        src = os.path.join(work, "page.hex")
        with open(src, "w") as f:
            f.write(hex_record(0, 0, [0x5A] * 16) + "\n:00000001FF\n")
        small = os.path.join(work, "small.hxw")
        code = subprocess.run([CLI, "convert", src, small, "--start", "0", "--end", "FF"],
                              capture_output=True).returncode
        check("the header's conversion succeeds", code == 0)
        header = bytearray(open(small, "rb").read()[:512])
        at = header.find(b"00000000,000000FF")
        check("the header names 00000000,000000FF", at >= 0, bytes(header[:40]).decode("latin-1"))
        header[at:at + 17] = b"00000000,1FFFFFFF"
        # Pages of 5A and pages of FF: 2^20 pairs, whose 16-bit sum is 0.
        sum_field = header.find(b"\r\n", header.find(b"\r\n", at) + 2) + 2
        header[sum_field:sum_field + 4] = b"0000"
        image = os.path.join(work, "alternating.hxw")
        pattern = (b"\x5A" * 256 + b"\xFF" * 256) * 2048  # 1 MiB
        with open(image, "wb") as f:
            f.write(header)
            for _ in range(512):
                f.write(pattern)
        check("the image is 512 MiB and a header", os.path.getsize(image) == 512 + (512 << 20))

        code, out, peak = peak_of(["inspect", image, "--json"], work)
        print("inspect of a 512 MiB image of 2097152 runs: peak resident memory %d KiB" % peak)
        if SANITIZED:
            skipped += 1
            print("skip inspect's peak memory under %d KiB: a sanitizer build's memory is the sanitizer's"
                  % LIMIT_KIB)
        else:
            check("inspect's peak memory stays under %d KiB (was %d)" % (LIMIT_KIB, peak), 0 < peak < LIMIT_KIB)
        try:
            obj = json.loads(out)
        except ValueError:
            obj = {}
        check("inspect: exit 0, consistent", code == 0 and obj.get("consistent") is True, out[:2000])
        check("inspect: checksum 0000 stored and computed",
              obj.get("stored_checksum") == "0000" and obj.get("computed_checksum") == "0000", out[:2000])
        runs = [(r["kind"], r["first_address"], r["last_address"], r["addresses"]) for r in obj.get("map", [])]
        check("inspect: the page holes count with the data at 4096 addresses",
              runs == [("data", "00000000", "1FFFFFFF", 512 << 20)] and obj.get("map_merged_below") == 4096,
              str(runs)[:500] + " merged below %r" % obj.get("map_merged_below"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    check("the temporary folder is removed", not os.path.exists(work))
    print("inspect_memory: %d passed, %d failed%s" % (passed, failed, ", %d skipped" % skipped if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
