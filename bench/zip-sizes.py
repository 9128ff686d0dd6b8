#!/usr/bin/python3
# bench/zip-sizes.py ARCHIVE...: for each ZIP archive, the number of entries and files, the bytes of compressed
# data, and the rest of the archive (headers, names, extra fields, directory), so that archives whose entries
# carry different metadata can be compared by their data.
import os
import sys
import zipfile

print('%-28s %8s %8s %14s %14s %12s' % ('archive', 'entries', 'files', 'archive bytes', 'data bytes', 'metadata'))
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        data = sum(i.compress_size for i in infos)
        files = sum(1 for i in infos if not i.is_dir())
    size = os.path.getsize(path)
    print('%-28s %8d %8d %14d %14d %12d' % (os.path.basename(path), len(infos), files, size, data, size - data))
