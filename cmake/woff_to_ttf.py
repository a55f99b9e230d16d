"""Turns a WOFF font into a plain TrueType file.

usage: woff_to_ttf.py INPUT.woff OUTPUT.ttf
"""
import os
import sys

from fontTools.ttLib import TTFont


def main() -> int:
    src, out = sys.argv[1:3]
    font = TTFont(src)
    font.flavor = None
    tmp = out + ".tmp"
    font.save(tmp)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
