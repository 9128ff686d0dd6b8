#!/usr/bin/python3
# bench/python-zip.py ARCHIVE FOLDER: Python's zipfile at deflate level 1 over FOLDER, folders and files in sorted
# order, as the peer the benchmarks compare the archiver with.
import os
import sys
import zipfile

archive, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            z.write(os.path.join(root, name))
