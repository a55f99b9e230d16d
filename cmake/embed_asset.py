"""Writes a C++ source file holding one file's bytes as a constant array.

usage: embed_asset.py INPUT OUTPUT SYMBOL
"""
import os
import sys


def main() -> int:
    src, out, symbol = sys.argv[1:4]
    with open(src, "rb") as f:
        data = f.read()
    lines = []
    for start in range(0, len(data), 20):
        chunk = data[start:start + 20]
        lines.append("    " + ",".join(str(b) for b in chunk) + ",")
    body = "\n".join(lines)
    text = (
        "// Generated from {name}. Do not edit.\n"
        "#include <cstddef>\n\n"
        "namespace orvconfig {{\n"
        "extern const unsigned char {sym}[];\n"
        "extern const std::size_t {sym}Size;\n"
        "const unsigned char {sym}[] = {{\n{body}\n    0}};\n"
        "const std::size_t {sym}Size = {size};\n"
        "}}  // namespace orvconfig\n"
    ).format(name=os.path.basename(src), sym=symbol, body=body, size=len(data))
    os.makedirs(os.path.dirname(out), exist_ok=True)
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
