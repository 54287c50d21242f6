#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes a small seed corpus of ZIP archives (made by python3's zipfile, zip and 7z) into $1.
set -euo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$out" <<'PY'
import io, os, struct, sys, zipfile, zlib
out = sys.argv[1]
def save(name, build, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', **kw) as z:
        build(z)
    open(os.path.join(out, name), 'wb').write(buf.getvalue())
    return buf.getvalue()
text = b'hello fuzz world ' * 40
save('stored.zip', lambda z: z.writestr('a.txt', text), compression=zipfile.ZIP_STORED)
save('deflated.zip', lambda z: (z.writestr('dir/', b''), z.writestr('dir/a.txt', text), z.writestr('b.bin', os.urandom(300))),
     compression=zipfile.ZIP_DEFLATED)
save('empty.zip', lambda z: None)
def commented(z):
    z.writestr('c.txt', b'comment')
    z.comment = b'#' * 300
save('comment.zip', commented)
save('utf8.zip', lambda z: z.writestr('\u00fcber/\u65e5\u672c.txt', b'utf8'))
save('hostile.zip', lambda z: [z.writestr(zipfile.ZipInfo(n), b'x') for n in ('../up', '/abs', '..', 'C:\\x\\..\\y')])
def forced(z):
    with z.open('big.bin', 'w', force_zip64=True) as f:
        f.write(text)
save('zip64-local.zip', forced, compression=zipfile.ZIP_DEFLATED)
# A descriptor-carrying archive, as written to a pipe.
class Pipe(io.RawIOBase):
    def __init__(self): self.data = bytearray()
    def writable(self): return True
    def write(self, b): self.data += b; return len(b)
p = Pipe()
with zipfile.ZipFile(p, 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('d.txt', text)
open(os.path.join(out, 'descriptor.zip'), 'wb').write(bytes(p.data))
stub = bytes(range(256)) * 4
open(os.path.join(out, 'stub.zip'), 'wb').write(stub + open(os.path.join(out, 'deflated.zip'), 'rb').read())
# ZIP64 end records and extra fields on a small scale: lowered limits make zipfile use them.
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 100, 3
save('zip64.zip', lambda z: [z.writestr('m%d' % i, text[:50 + 40 * i]) for i in range(6)],
     compression=zipfile.ZIP_DEFLATED)
PY

printf 'secret data\n' > s.txt
printf 'plain data %.0s' {1..50} > p.txt
zip -q -P pw "$out/encrypted.zip" s.txt p.txt
zip -q -r "$out/infozip.zip" s.txt p.txt
cat p.txt | zip -q - - | cat > "$out/infozip-stream.zip"
if command -v 7z >/dev/null; then
  7z a -tzip -bd "$out/7z.zip" s.txt p.txt >/dev/null
fi
