"""Sums what one quorvel-cli glue read and wrote, from `strace -ff -y` output (the files of all threads together):
the bytes read from the pieces (src.bin.NNN) against the set's size, the
bytes written against the split file's length, and what was read back from
the output (the rebuilding's sources) or from the set's other files.

    count_reads.py TRACE LENGTH SET_BYTES
"""
import re
import sys

pieces = output = written = other = 0
for line in open(sys.argv[1]):
    m = re.search(r'(\w+)\(\d+<([^>]*)>.*= (\d+)$', line)
    if not m:
        continue
    call, path, n = m.group(1), m.group(2), int(m.group(3))
    if call in ('read', 'pread64'):
        if re.search(r'src\.bin\.\d+$', path):
            pieces += n
        elif 'out.bin' in path.rsplit('/', 1)[-1]:
            output += n
        else:
            other += n
    elif path.startswith('/'):
        written += n
length, set_bytes = int(sys.argv[2]), int(sys.argv[3])
print("pieces read %.2f times, output written %.2f times (target 1.00 each); "
      "%.1f MiB read back from the output, %.1f MiB from other files"
      % (pieces / set_bytes, written / length, output / 2**20, other / 2**20))
