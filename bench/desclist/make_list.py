#!/usr/bin/env python3
"""Writes a description list of N entries, CR LF line ends, about 90 bytes an entry."""
import sys

count, path = int(sys.argv[1]), sys.argv[2]
with open(path, "wb") as out:
    for i in range(count):
        out.write(b"f%07d.zip Description of file number %d, a demo@nSecond line of it   @d%d @f \r\n"
                  % (i, i, i % 1000))
